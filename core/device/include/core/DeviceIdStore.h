// Where DeviceHelper keeps the device id: the common save record, reached through a store
// that the save storage registers at start-up. Until one is registered there is no
// record, and the device id is the engine's, stored nowhere. Main thread only.
#pragma once

#include <memory>
#include <string>

namespace BrindleCore {

class IDeviceIdStore {
 public:
  virtual ~IDeviceIdStore() = default;
  // True when the save storage holds a common record to keep the id in.
  virtual bool HasCommonRecord() = 0;
  // The stored id; empty until first set. REQUIRES: HasCommonRecord().
  virtual std::string GetDeviceId() = 0;
  // Stores the id in the common record (marking the save as changed when it differs).
  // REQUIRES: HasCommonRecord().
  virtual void SetDeviceId(const std::string& deviceId) = 0;
};

// Makes `store` the one in effect; null restores the default (no record).
void SetDeviceIdStore(std::shared_ptr<IDeviceIdStore> store);

}  // namespace BrindleCore
