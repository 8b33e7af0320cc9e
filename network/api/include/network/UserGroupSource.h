// Where the API client reads the player's predicted ad user group ("x-user-group"): the
// common save record, which the save storage (a higher folder) registers once it exists.
// Until then there is no value and the header is left out. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace BrindleCore::Network::API {

class IUserGroupSource {
 public:
  virtual ~IUserGroupSource() = default;
  // The common save record's AdsPredictUserGroup, or nullopt while the record is not
  // registered.
  virtual std::optional<std::int32_t> AdsPredictUserGroup() const = 0;
};

// Installs `source`; null removes it. Shared: the storage and this registry both hold it.
void SetUserGroupSource(std::shared_ptr<IUserGroupSource> source);
// The registered group, or nullopt when no source is registered.
std::optional<std::int32_t> CurrentAdsPredictUserGroup();

}  // namespace BrindleCore::Network::API
