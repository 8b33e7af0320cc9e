/*
 * Checks how ServerClock derives server time from one saved pair of server and local times. Before
 * a sync it hands back the local time it is given. After SaveServerTime it adds the elapsed local
 * time, but only while that lies between zero and two hours; outside that range it stays at the
 * synced server time and logs an error until the next sync.
 */
#include "network/ServerClock.h"

#include "engine/Log.h"
#include "testsupport/CapturingLogSink.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using BrindleCore::Network::API::ServerClock;

constexpr std::uint64_t kSyncLocal = 1'767'225'600'000;  // 2026-01-01 UTC

TEST(ServerClockTest, BeforeAnySyncTheServerTimeIsTheLocalTime) {
  const ServerClock clock;
  EXPECT_EQ(clock.GetServerTime(kSyncLocal), kSyncLocal);
  EXPECT_EQ(clock.GetServerTime(5), 5u);
  EXPECT_EQ(clock.GetLastSyncLocalTime(), 0u);
}

TEST(ServerClockTest, FollowsTheLocalClockForTwoHoursThenFreezesAtTheLastSync) {
  struct Case {
    const char* what;
    std::int64_t serverAhead;     // server time minus local time at the sync
    std::int64_t localSinceSync;  // local ms after the sync (negative: the clock went back)
    std::int64_t expectedSinceSync;
    bool frozen;
  };
  for (const Case& c : {
           Case{"right after the sync", 5000, 0, 0, false},
           Case{"a minute later", 5000, 60'000, 60'000, false},
           Case{"exactly two hours later", 5000, 7'200'000, 7'200'000, false},
           Case{"two hours and a millisecond later", 5000, 7'200'001, 0, true},
           Case{"clock set back a minute", 5000, -60'000, 0, true},
           Case{"server behind the local clock", -90'000, 1000, 1000, false},
       }) {
    SCOPED_TRACE(c.what);
    testsupport::CapturingLogSink log(false);
    ServerClock clock;
    // A negative serverAhead wraps when converted to unsigned, and the sum wraps back: -90'000
    // gives kSyncLocal - 90'000.
    const std::uint64_t serverAtSync = kSyncLocal + c.serverAhead;
    clock.SaveServerTime(serverAtSync, kSyncLocal);
    EXPECT_EQ(clock.GetServerTimeOffset(), c.serverAhead);
    EXPECT_EQ(clock.GetLastSyncServerTime(), serverAtSync);
    EXPECT_EQ(clock.GetLastSyncLocalTime(), kSyncLocal);

    const std::uint64_t serverTime = clock.GetServerTime(kSyncLocal + c.localSinceSync);
    // The unsigned difference is cast to signed so that a result before the sync would show as a
    // negative number.
    EXPECT_EQ(static_cast<std::int64_t>(serverTime - serverAtSync), c.expectedSinceSync);
    EXPECT_EQ(log.Contains(engine::LogType::Error, "时间前调"), c.frozen);
    if (c.frozen) {
      // Logged on every call, and the next sync thaws it.
      (void)clock.GetServerTime(kSyncLocal + c.localSinceSync);
      EXPECT_EQ(log.Messages(engine::LogType::Error).size(), 2u);
      // This sync takes the out-of-range local time as its new base, so one millisecond later the
      // clock reads 10 + 1 = 11 past the first sync.
      clock.SaveServerTime(serverAtSync + 10, kSyncLocal + c.localSinceSync);
      EXPECT_EQ(clock.GetServerTime(kSyncLocal + c.localSinceSync + 1), serverAtSync + 11);
    }
  }
}

}  // namespace
