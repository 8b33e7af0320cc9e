#include "network/UserGroupSource.h"

#include "core/Registered.h"

namespace BrindleCore::Network::API {
namespace {

// No common save record: no group.
class NoUserGroup final : public IUserGroupSource {
 public:
  std::optional<std::int32_t> AdsPredictUserGroup() const override { return std::nullopt; }
};

using UserGroupSlot = Registered<IUserGroupSource, NoUserGroup>;

}  // namespace

void SetUserGroupSource(std::shared_ptr<IUserGroupSource> source) { UserGroupSlot::Set(std::move(source)); }

// Nullopt means that no group is known, which callers must keep apart from a group numbered 0.
std::optional<std::int32_t> CurrentAdsPredictUserGroup() { return UserGroupSlot::Shared()->AdsPredictUserGroup(); }

}  // namespace BrindleCore::Network::API
