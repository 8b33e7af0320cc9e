// The simulated platform advertising-id service: an asynchronous request answered on a
// later frame with a scripted identifier. Main thread only; every request is recorded in
// the CallLog under kClassName.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vendor {

class AdvertisingId {
 public:
  static constexpr std::string_view kClassName = "AdvertisingIdClient";

  struct Answer {
    std::string advertisingId = "5f0c2a7e-93b4-4d1a-8e6f-1b2c3d4e5f60";
    bool trackingEnabled = true;
    std::string error;  // empty on success
  };

  using Callback = std::function<void(const std::string& advertisingId, bool trackingEnabled, const std::string& error)>;

  // `callback` runs once on the main thread's next drain (a later frame) with the scripted
  // answer, never inside this call.
  static void Request(Callback callback);
  // The answer of the next requests; Answer{} restores the default.
  static void SetAnswer(Answer answer);
};

}  // namespace vendor
