// Utils::GetADIDByPlatformAsync: the platform's advertising-id service, called directly as
// the real SDK would be.
#include "core/Utils.h"

#include "vendor/AdvertisingId.h"

#include <utility>

namespace BrindleCore {

void Utils::GetADIDByPlatformAsync(AdvertisingIdCallback callback) {
  vendor::AdvertisingId::Request(std::move(callback));
}

}  // namespace BrindleCore
