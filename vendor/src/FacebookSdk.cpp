// The simulated access-token refresh.
#include "vendor/FacebookSdk.h"

#include "engine/MainThread.h"
#include "vendor/CallLog.h"

#include <atomic>
#include <utility>

namespace vendor {
namespace {

std::atomic<bool> g_refreshSucceeds{true};

}  // namespace

void FacebookSdk::RefreshCurrentAccessToken(std::function<void(const AccessTokenRefreshResult&)> callback) {
  CallLog::Record(std::string(kClassName), "RefreshCurrentAccessToken", {});
  AccessTokenRefreshResult result;
  result.success = g_refreshSucceeds.load();
  if (!result.success) result.error = "the access token could not be refreshed";
  engine::MainThread::Post([callback = std::move(callback), result = std::move(result)] {
    if (callback) callback(result);
  });
}

void FacebookSdk::SetRefreshSucceeds(bool succeeds) { g_refreshSucceeds.store(succeeds); }

}  // namespace vendor
