/*
 * Holds the registered source of the ads-predict user group and queries it on demand, without
 * caching the answer.
 */
#include "network/UserGroupSource.h"

namespace BrindleCore::Network::API {
namespace {

std::shared_ptr<IUserGroupSource>& Slot() {
  static std::shared_ptr<IUserGroupSource> slot;
  return slot;
}

}  // namespace

void SetUserGroupSource(std::shared_ptr<IUserGroupSource> source) { Slot() = std::move(source); }

std::optional<std::int32_t> CurrentAdsPredictUserGroup() {
  const std::shared_ptr<IUserGroupSource>& source = Slot();
  // No source gives nullopt, not group 0.
  if (source == nullptr) return std::nullopt;
  return source->AdsPredictUserGroup();
}

}  // namespace BrindleCore::Network::API
