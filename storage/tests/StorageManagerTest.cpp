// The save registry and its local save: registration, the stored form, reading it back in a
// second run, the frame loop under virtual time, the saves at pause, focus loss and quit, and
// the reset operations.
#include "storage/StorageManager.h"

#include "core/DeviceHelper.h"
#include "core/EventManager.h"
#include "core/SDKEvents/ProfileEvents.h"
#include "storage/StorageCommon.h"

#include "SampleRecords.h"
#include "StorageFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace storagetest {
namespace {

using ::testing::StartsWith;
using Storage::StorageCommon;
using Storage::StorageManager;

class StorageManagerTest : public StorageFixture {
 protected:
  // Looks only for the key of the tree itself; the counters have keys of their own, read by
  // StoredCounter.
  bool Saved() { return Prefs().HasKey(StorageManager::storageKey); }
  // Reads what the preferences hold, not the manager's live counter, so comparing the two tells
  // whether a change has been saved. The key must have been written before: std::stoull throws on
  // text that does not start with a number.
  std::uint64_t StoredCounter(std::string_view key) { return std::stoull(Deciphered(key)); }
};

// With nothing stored, Init succeeds, leaves all three counters at 0 and does not call onRebuild,
// which is kept for a tree read back from a save.
TEST_F(StorageManagerTest, AFreshInstallKeepsTheDefaultsAndSavesItsFirstChangeOnTheNextFrame) {
  EXPECT_EQ(Manager().GetStorage<StorageCommon>(), nullptr);  // before Init
  int rebuilds = 0;
  StorageManager::onRebuild = [&] { ++rebuilds; };
  ASSERT_TRUE(InitCommon().ok());
  EXPECT_TRUE(Manager().Inited());
  EXPECT_EQ(rebuilds, 0);
  EXPECT_EQ(Manager().LocalVersion(), 0u);
  EXPECT_EQ(Manager().RemoteVersionACK(), 0u);
  EXPECT_EQ(Manager().RemoteVersionSYN(), 0u);
  EXPECT_EQ(Manager().GetStorage<StorageSample>(), nullptr);  // never registered
  EXPECT_FALSE(Saved());

  // The first refresh, after 1 s, fills in the device facts: the first changes, saved on
  // the frame after them since the local tick has passed its interval.
  Step(5, 0.25f);
  EXPECT_GT(Manager().LocalVersion(), 0u);
  // Five frames of 0.25 s make 1.25 s, enough for the refresh to change the record, but the save
  // waits for the following frame, however short that one is.
  EXPECT_FALSE(Saved());
  Step(1, 0.01f);
  ASSERT_TRUE(Saved());
  // The text pins the stored form: one object keyed by the class name of the root, with the
  // record's fields inside in a fixed order.
  EXPECT_THAT(Deciphered(StorageManager::storageKey), StartsWith(R"({"StorageCommon":{"playerId":0,"deviceId":"",)"));
  EXPECT_EQ(StoredCounter(StorageManager::localVersionKey), Manager().LocalVersion());
  EXPECT_EQ(Manager().LastSavedLocalVersion(), Manager().LocalVersion());
}

// A record counts its changes in the live registry's counters; without one it counts them
// nowhere and never creates the registry (it is a lower piece than the registry). The
// counters go with the registry that Instance() made: a later one starts from its own.
TEST_F(StorageManagerTest, ARecordCountsInTheLiveRegistryAndNeverCreatesOne) {
  // This record lives on the stack and outlasts both runtimes, so it meets every state in turn: no
  // registry, a live one, none again after the restart, and a second one.
  StorageCommon common;
  common.SetName("before any registry");
  common.SetInstalledAt(7);
  // The lookup goes through the runtime because Manager() calls Instance(), which would itself
  // create the registry and hide the result.
  EXPECT_EQ(Runtime().FindFirstObjectOfType<StorageManager>(), nullptr);

  StorageManager& manager = Manager();
  EXPECT_EQ(manager.LocalVersion(), 0u);
  common.SetName("counted");
  common.SetName("counted");  // no change
  EXPECT_EQ(manager.LocalVersion(), 1u);

  Restart();  // the registry goes with its runtime
  common.SetName("between registries");
  EXPECT_EQ(Runtime().FindFirstObjectOfType<StorageManager>(), nullptr);
  // The new registry starts at 0: neither the change made between the registries nor the one
  // counted in the first is carried over.
  EXPECT_EQ(Manager().LocalVersion(), 0u);
  common.SetName("counted again");
  EXPECT_EQ(Manager().LocalVersion(), 1u);
}

// A second Init reports success but ignores its roots: the pointer to the first StorageCommon
// stays valid, and the StorageSample offered with it is not registered.
TEST_F(StorageManagerTest, OnlyTheFirstInitRegisters) {
  ASSERT_TRUE(InitCommon().ok());
  StorageCommon* first = &Common();
  std::vector<std::unique_ptr<Storage::StorageBase>> again;
  again.push_back(std::make_unique<StorageCommon>());
  again.push_back(std::make_unique<StorageSample>());
  ASSERT_TRUE(Manager().Init(std::move(again)).ok());
  EXPECT_EQ(&Common(), first);
  EXPECT_EQ(Manager().GetStorage<StorageSample>(), nullptr);
}

// The replacement is passed last, after StorageDefaults, yet StorageCommon still comes first in
// the JSON: the later root takes over the position of the earlier one as well as its lookup.
TEST_F(StorageManagerTest, ALaterRootOfTheSameClassTakesTheEarliersPlace) {
  std::vector<std::unique_ptr<Storage::StorageBase>> roots;
  roots.push_back(std::make_unique<StorageCommon>());
  roots.push_back(std::make_unique<StorageDefaults>());
  auto replacement = std::make_unique<StorageCommon>();
  // The raw pointer is taken before the move, since the unique_ptr is empty afterwards.
  StorageCommon* kept = replacement.get();
  roots.push_back(std::move(replacement));
  ASSERT_TRUE(Manager().Init(std::move(roots)).ok());
  EXPECT_EQ(&Common(), kept);
  EXPECT_THAT(Manager().ToJson(), StartsWith(R"({"StorageCommon":{)"));
}

TEST_F(StorageManagerTest, ASecondRunReadsTheTreeAndTheCountersBack) {
  {
    std::vector<std::unique_ptr<Storage::StorageBase>> more;
    more.push_back(std::make_unique<StorageSample>());
    ASSERT_TRUE(InitCommon(std::move(more)).ok());
  }
  Common().SetPlayerId(42);
  Common().Extensions().Set("k", "v");
  Manager().GetStorage<StorageSample>()->Numbers().Add(5);
  Manager().SetRemoteVersionACK(2);
  Manager().SetRemoteVersionSYN(3);
  ASSERT_TRUE(Manager().SaveToLocal());
  // Virtual time moves only with a step, so the clock read here still equals the stamp the save
  // has just written.
  EXPECT_EQ(Common().UpdatedAt(), BrindleCore::DeviceHelper::CurrentTimeMillis());

  Restart();
  int rebuilds = 0;
  // Set before Init, because the call comes while Init reads the save back.
  StorageManager::onRebuild = [&] { ++rebuilds; };
  std::vector<std::unique_ptr<Storage::StorageBase>> more;
  more.push_back(std::make_unique<StorageSample>());
  ASSERT_TRUE(InitCommon(std::move(more)).ok());
  EXPECT_EQ(rebuilds, 1);
  EXPECT_EQ(Common().PlayerId(), 42u);
  EXPECT_EQ(Common().Extensions()["k"], "v");
  EXPECT_EQ(Manager().GetStorage<StorageSample>()->Numbers().Untracked(), (std::vector<std::int32_t>{5}));
  // Three changes were counted in the first run: the player id, the extension entry and the added
  // number. Assigning the two remote counters and stamping the save added nothing.
  EXPECT_EQ(Manager().LocalVersion(), 3u);
  EXPECT_EQ(Manager().LastSavedLocalVersion(), 3u);
  EXPECT_EQ(Manager().RemoteVersionACK(), 2u);
  EXPECT_EQ(Manager().RemoteVersionSYN(), 3u);
}

// Only SetName counts, so the local version stays 1 through three saves. If the stamp counted too,
// each save would leave a new unsaved change behind it and the loop would never come to rest.
TEST_F(StorageManagerTest, TheStampOfASaveCountsNothing) {
  ASSERT_TRUE(InitCommon().ok());
  Common().SetName("x");
  ASSERT_TRUE(Manager().SaveToLocal());
  const std::uint64_t stamp = Common().UpdatedAt();
  ASSERT_TRUE(Manager().SaveToLocal());  // within the same millisecond of virtual time
  EXPECT_EQ(Common().UpdatedAt(), stamp);
  EXPECT_EQ(Manager().LocalVersion(), 1u);
  // Half a second of virtual time lets the next stamp differ from the one before.
  Step(1, 0.5f);
  ASSERT_TRUE(Manager().SaveToLocal());
  EXPECT_GT(Common().UpdatedAt(), stamp);
  EXPECT_EQ(Manager().LocalVersion(), 1u);
}

TEST_F(StorageManagerTest, TheCountersAreWrittenAtOnceWhenAssigned) {
  ASSERT_TRUE(InitCommon().ok());
  // No SaveToLocal follows these assignments, so the stored values checked below can only come
  // from the setters.
  Manager().SetRemoteVersionACK(7);
  Manager().SetRemoteVersionSYN(9);
  EXPECT_EQ(StoredCounter(StorageManager::remoteVersionAckKey), 7u);
  EXPECT_EQ(StoredCounter(StorageManager::remoteVersionLocalKey), 9u);
  Restart();  // committed, not only set in memory
  EXPECT_EQ(StoredCounter(StorageManager::remoteVersionAckKey), 7u);
}

// Works from the quiet state Settle leaves, with the tick back at 0, and compares the stored
// counter with base after each group of frames to see exactly which frame saved.
TEST_F(StorageManagerTest, TheFrameLoopSavesAfterTheIntervalOrAtOnceWhenForced) {
  ASSERT_TRUE(InitCommon().ok());
  Settle();
  const std::uint64_t base = Manager().LocalVersion();
  ASSERT_EQ(StoredCounter(StorageManager::localVersionKey), base);
  // An interval of zero or less is refused and the value before it stays: 1 s for the local save,
  // 30 s for the remote one.
  Manager().SetLocalInterval(0);
  Manager().SetLocalInterval(-1);
  EXPECT_EQ(Manager().LocalInterval(), 1.0f);
  Manager().SetRemoteInterval(0);
  EXPECT_EQ(Manager().RemoteInterval(), 30.0f);

  Step(1, 0.6f);  // a quiet tick of more than 1 s saves nothing
  EXPECT_EQ(Manager().LocalTickTime(), 0.6f);
  Common().SetName("a");  // not forcing
  // The tick is now 0.6 + 0.3 = 0.9 s, still under the interval, so the change waits; the next 0.2
  // s brings it to 1.1 s, which saves and sets the tick back to 0.
  Step(1, 0.3f);
  EXPECT_EQ(StoredCounter(StorageManager::localVersionKey), base);
  Step(1, 0.2f);  // the tick passes 1 s
  EXPECT_EQ(StoredCounter(StorageManager::localVersionKey), base + 1);
  EXPECT_EQ(Manager().LocalTickTime(), 0.0f);

  Common().SetPlayerId(1);  // forces a save on the next frame, whatever the tick
  EXPECT_TRUE(Manager().SyncForce());
  Step(1, 0.01f);
  EXPECT_FALSE(Manager().SyncForce());
  EXPECT_EQ(StoredCounter(StorageManager::localVersionKey), base + 2);

  // Four frames of 1 s stay below the interval of 5 s and two more pass it, so the check does not
  // depend on what happens at exactly 5 s.
  Manager().SetLocalInterval(5);
  Common().SetName("b");
  Step(4, 1.0f);
  EXPECT_EQ(StoredCounter(StorageManager::localVersionKey), base + 2);
  Step(2, 1.0f);
  EXPECT_EQ(StoredCounter(StorageManager::localVersionKey), base + 3);
}

TEST_F(StorageManagerTest, PauseFocusLossAndQuitSaveWhatChanged) {
  struct Case {
    const char* name;
    std::function<void(engine::Runtime&)> event;
    bool saves;
  };
  const Case cases[] = {
      {"pause", [](engine::Runtime& r) { r.SetPaused(true); }, true},
      {"resume", [](engine::Runtime& r) { r.SetPaused(false); }, false},
      {"focus loss", [](engine::Runtime& r) { r.SetFocused(false); }, true},
      {"focus gain", [](engine::Runtime& r) { r.SetFocused(true); }, false},
      {"quit", [](engine::Runtime& r) { r.Quit(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new runtime on the same files, so the name saved by the case before is read
    // back first.
    Restart();
    ASSERT_TRUE(InitCommon().ok());
    Common().SetName("before");
    ASSERT_TRUE(Manager().SaveToLocal());
    // Taken after the save, so the counter is exact whether or not setting "before" was a change;
    // the case's own name then adds one.
    const std::uint64_t saved = Manager().LocalVersion();
    Common().SetName(c.name);
    c.event(Runtime());
    Restart();  // ended right after: only what was committed counts
    EXPECT_EQ(StoredCounter(StorageManager::localVersionKey), c.saves ? saved + 1 : saved);
    ASSERT_TRUE(InitCommon().ok());
    EXPECT_EQ(Common().Name(), c.saves ? std::string(c.name) : std::string("before"));
  }
}

TEST_F(StorageManagerTest, ReleaseSavesAndStopsTheLoopAndReloadReadsTheSaveAgain) {
  ASSERT_TRUE(InitCommon().ok());
  Settle();
  ASSERT_TRUE(Manager().Reload().ok());  // while inited: nothing
  Common().SetCountry("FR");
  // Includes the change to "FR", which no frame has saved yet, so finding it stored below shows
  // that Release itself saved.
  const std::uint64_t saved = Manager().LocalVersion();
  Manager().Release();
  EXPECT_FALSE(Manager().Inited());
  EXPECT_EQ(StoredCounter(StorageManager::localVersionKey), saved);
  Common().SetCountry("IT");  // not saved: the loop has stopped
  Step(5, 1.0f);
  EXPECT_EQ(StoredCounter(StorageManager::localVersionKey), saved);
  EXPECT_EQ(Common().Country(), "IT");  // the roots stay readable

  // After Release, Reload reads the stored tree again: the unsaved "IT" gives way to "FR", and the
  // counter goes back to its stored value.
  ASSERT_TRUE(Manager().Reload().ok());
  EXPECT_TRUE(Manager().Inited());
  EXPECT_EQ(Common().Country(), "FR");
  EXPECT_EQ(Manager().LocalVersion(), saved);
}

// The mark is kept in the preferences, so it holds in the second run too. Of the four calls only
// the first and the one after ClearAll run, which makes two.
TEST_F(StorageManagerTest, RunOnceRunsOnceUntilClearAll) {
  ASSERT_TRUE(InitCommon().ok());
  int runs = 0;
  EXPECT_TRUE(Manager().RunOnce([&] { ++runs; }));
  EXPECT_FALSE(Manager().RunOnce([&] { ++runs; }));
  EXPECT_EQ(Prefs().GetString(StorageManager::runOnceKey), "True");
  Restart();
  ASSERT_TRUE(InitCommon().ok());
  EXPECT_FALSE(Manager().RunOnce([&] { ++runs; }));
  Manager().ClearAll();
  EXPECT_TRUE(Manager().RunOnce([&] { ++runs; }));
  EXPECT_EQ(runs, 2);
}

TEST_F(StorageManagerTest, ClearAllDeletesEveryKeyAndTakesTheClearedTreeOverAsAForcedProfile) {
  ASSERT_TRUE(InitCommon().ok());
  // A key that does not belong to the save, to show that ClearAll empties all the preferences.
  Prefs().SetString("token", "secret");
  Common().SetPlayerId(9);
  Common().SetFirebaseInstanceId("");
  Common().Abtests().Set("t", "g");
  Manager().SetRemoteVersionACK(4);
  Manager().SetRemoteVersionSYN(6);
  ASSERT_TRUE(Manager().SaveToLocal());
  // A resolution also calls a callback still waiting from an earlier conflict.
  Storage::Profile open;
  open.set_version(100);
  bool called = false;
  // Leaves a conflict open with its callback waiting; ClearAll must close it and call back with
  // true.
  Manager().OnServerProfileConfict(open, [&](bool ok) { called = ok; });
  ASSERT_TRUE(Manager().InConflict());

  std::vector<bool> replaced;
  std::vector<bool> resolved;
  auto replacedHandle = BrindleCore::EventManager::Instance().Subscribe<BrindleCore::SDKEvents::ProfileReplacedEvent>(
      [&](const BrindleCore::SDKEvents::ProfileReplacedEvent& e) { replaced.push_back(e.clear); });
  auto resolvedHandle = BrindleCore::EventManager::Instance().Subscribe<BrindleCore::SDKEvents::ProfileResolvedEvent>(
      [&](const BrindleCore::SDKEvents::ProfileResolvedEvent& e) { resolved.push_back(e.server); });
  // Drops the events recorded so far, so that the list compared below holds only what ClearAll
  // sends.
  analytics_->events.clear();
  Manager().ClearAll();
  // The handlers capture local vectors, so they must be gone before the test returns.
  // Unsubscribing right after the call also means that both events have to arrive during ClearAll.
  BrindleCore::EventManager::Instance().Unsubscribe(replacedHandle);
  BrindleCore::EventManager::Instance().Unsubscribe(resolvedHandle);

  EXPECT_FALSE(Prefs().HasKey("token"));
  EXPECT_FALSE(Prefs().HasKey(StorageManager::runOnceKey));
  EXPECT_EQ(Common().PlayerId(), 0u);
  EXPECT_EQ(Common().Abtests().Count(), 0u);
  EXPECT_EQ(Manager().LocalVersion(), 0u);
  EXPECT_EQ(Manager().RemoteVersionACK(), 0u);
  EXPECT_EQ(Manager().RemoteVersionSYN(), 0u);
  EXPECT_FALSE(Manager().InConflict());
  EXPECT_TRUE(called);
  EXPECT_EQ(replaced, (std::vector<bool>{true}));
  EXPECT_EQ(resolved, (std::vector<bool>{true}));
  using Event = RecordingAnalytics::Event;
  // The order matters as well: the replacement is reported before the resolution, each with
  // "True".
  EXPECT_EQ(analytics_->SaveEvents(),
            (std::vector<Event>{{API::Protocol::BiEventCommon::COMMON_GAME_EVENT_TYPE_PROFILE_REPLACED, {"True"}},
                                {API::Protocol::BiEventCommon::COMMON_GAME_EVENT_TYPE_PROFILE_CONFLICT_RESOLVED, {"True"}}}));

  // The new save is on the disk, and nothing else.
  Restart();
  EXPECT_FALSE(Prefs().HasKey("token"));
  // The counters are stored again as 0 rather than missing, as ClearAll writes a new save after
  // deleting the keys.
  EXPECT_EQ(StoredCounter(StorageManager::localVersionKey), 0u);
  EXPECT_EQ(StoredCounter(StorageManager::remoteVersionAckKey), 0u);
  ASSERT_TRUE(InitCommon().ok());
  EXPECT_EQ(Common().PlayerId(), 0u);
}

}  // namespace
}  // namespace storagetest
