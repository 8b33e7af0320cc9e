/*
 * Estimates server time from a local reading that the caller passes in, using the offset and the
 * local time stored by the last sync.
 */
#include "network/ServerClock.h"

#include "core/DebugUtil.h"

namespace BrindleCore::Network::API {

void ServerClock::SaveServerTime(std::uint64_t serverTime, std::uint64_t localNow) {
  lastSyncServerTime_ = serverTime;
  lastSyncLocalTime_ = localNow;
  // Two's-complement difference: the offset is negative when the server is behind.
  serverTimeOffset_ = static_cast<std::int64_t>(serverTime - localNow);
}

std::uint64_t ServerClock::GetServerTime(std::uint64_t localNow) const {
  std::uint64_t now = localNow;
  const bool wentBack = now < lastSyncLocalTime_;
  // The wentBack test comes first so that the unsigned subtraction cannot wrap; a stored local
  // time of 0 skips the age check.
  const bool stale = lastSyncLocalTime_ != 0 && !wentBack && now - lastSyncLocalTime_ > kMaxSyncAgeMilliseconds;
  if (wentBack || stale) {
    DebugUtil::LogError("时间前调");
    now = lastSyncLocalTime_;
  }
  // Modular addition applies a negative offset correctly: a sync at server 900, local 1000 stores
  // -100, so local 1050 gives 950. After the fallback above, the result is the server time of the
  // last sync.
  return now + static_cast<std::uint64_t>(serverTimeOffset_);
}

}  // namespace BrindleCore::Network::API
