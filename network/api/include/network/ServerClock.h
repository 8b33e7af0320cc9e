// The server time the client keeps: the offset of the server's clock from the local one,
// taken at each sync, and the rule that freezes the server time after a backward clock
// change or two hours without a sync. Main thread.
#pragma once

#include <cstdint>

namespace BrindleCore::Network::API {

class ServerClock {
 public:
  // A sync older than this (ms of local time) no longer moves the server time forward.
  static constexpr std::uint64_t kMaxSyncAgeMilliseconds = 7'200'000;

  // Records a sync: the server's time `serverTime` seen at local time `localNow` (both ms
  // since 1970-01-01 UTC). Overwrites the previous sync.
  void SaveServerTime(std::uint64_t serverTime, std::uint64_t localNow);

  // The server time at local time `localNow`: the local time shifted by the last offset.
  // Before any sync that is the local time itself. When `localNow` is earlier than the
  // last sync (the clock went back), or more than kMaxSyncAgeMilliseconds after it, logs
  // the error "时间前调" and answers the server time of the last sync instead.
  std::uint64_t GetServerTime(std::uint64_t localNow) const;

  std::uint64_t GetLastSyncServerTime() const { return lastSyncServerTime_; }
  std::uint64_t GetLastSyncLocalTime() const { return lastSyncLocalTime_; }
  // Server time minus local time at the last sync; 0 before it.
  std::int64_t GetServerTimeOffset() const { return serverTimeOffset_; }

 private:
  std::int64_t serverTimeOffset_ = 0;
  std::uint64_t lastSyncServerTime_ = 0;
  std::uint64_t lastSyncLocalTime_ = 0;
};

}  // namespace BrindleCore::Network::API
