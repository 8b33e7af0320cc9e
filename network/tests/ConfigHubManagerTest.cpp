// The configuration hub against the local game server: group choice with pins, full and
// second requests, the take-over spread over frames, version refusal and replacement,
// unregistered guids, raised minimums, unreadable entries, the registry's texts and the
// debug operations.
#include "ConfigTestModule.h"
#include "TargetingFixture.h"

#include "core/EventManager.h"
#include "core/SDKEvents/ConfigEvents.h"
#include "core/Utils.h"
#include "engine/Preferences.h"

namespace networktest {
namespace {

namespace SDKEvents = BrindleCore::SDKEvents;
using Hub::ConfigHubManager;

// Counts the hub's update events and owns the modules under test. The hub announces an update once
// a reply has been worked through, so the tests use the count as their signal that a take-over is
// over.
class ConfigHubManagerTest : public TargetingTest {
 protected:
  void SetUp() override {
    TargetingTest::SetUp();
    BI::BIManager::Instance()->StartUp();  // the queue the segmentation's game events go to
    // The handler captures this fixture, so the subscription is kept and ended in TearDown before
    // the fixture is destroyed.
    subscription_ = BrindleCore::EventManager::Instance().Subscribe<SDKEvents::ConfigHubUpdatedEvent>(
        [this](const SDKEvents::ConfigHubUpdatedEvent&) { ++updates_; });
  }
  void TearDown() override {
    BrindleCore::EventManager::Instance().Unsubscribe(subscription_);
    // The modules are destroyed while what the base fixture set up is still there, hence before
    // the base TearDown.
    modules_.clear();
    TargetingTest::TearDown();
  }

  // Init registers the module with the hub. The returned reference stays valid when more modules
  // are added, because the vector moves only the pointers; it ends when the module is erased from
  // modules_.
  TestModule& AddModule(std::string guid = "config_adbox", std::int32_t minAndroid = 1) {
    modules_.push_back(std::make_unique<TestModule>(std::move(guid), minAndroid));
    modules_.back()->Init();
    return *modules_.back();
  }
  ConfigHubManager& Hub() { return *ConfigHubManager::Instance(); }
  // Serves `guid` with the player assigned to `assigned`; each group (id, reward, version).
  void Serve(const std::string& guid, std::uint32_t assigned,
             const std::vector<std::tuple<std::uint32_t, std::int32_t, std::uint32_t>>& groups) {
    // One version number is used for both platforms. Several groups can be served while the player
    // is assigned to one of them, which lets a test pin a group other than the assigned one.
    tools::SegmentModule module;
    module.assignedGroup = assigned;
    for (const auto& [id, reward, version] : groups) {
      module.groups[id] = {ModuleJson(static_cast<std::int32_t>(id), reward), version, version};
    }
    server_->Targeting().SetSegmentModule(guid, module);
  }
  void Pin(const std::string& guid, std::int32_t group, std::int64_t duration = -1, std::int32_t version = 1) {
    // Writes the pin straight into the save data, past the module's own cache operations, and
    // replaces an earlier pin of the same guid. It is created now, and the default duration of -1
    // never expires.
    save_->configHub[guid] = {guid, version, version, group, BrindleCore::Utils::GetTimeStamp(), duration};
  }
  // The count runs over the whole test and is never reset, so callers pass the total they expect
  // so far. A total already reached returns true without telling anything about a newer request.
  bool WaitUpdates(int count) { return PumpFor([&] { return updates_ >= count; }); }
  static std::int32_t Reward(TestModule& module) {
    const auto rows = module.GetConfig<AdBoxRow>();
    // No rows give -1, which differs from the rewards served in these tests.
    return rows->empty() ? -1 : rows->front().reward;
  }

  int updates_ = 0;
  BrindleCore::EventHandlerPtr<SDKEvents::ConfigHubUpdatedEvent> subscription_;
  std::vector<std::unique_ptr<TestModule>> modules_;
};

TEST_F(ConfigHubManagerTest, PinnedGroupWinsAndTheSecondRequestFetchesItsData) {
  Serve("config_adbox", 5, {{5, 50, 3}, {2, 20, 3}});
  TestModule& module = AddModule();
  // The module's Init removes a pin whose group is not available, so the pin is written after
  // AddModule to stay out of that check.
  Pin("config_adbox", 2);
  Hub().Init();
  ASSERT_TRUE(WaitUpdates(1));
  // The first reply brings the data of the assigned group 5 only. It is cached although the module
  // does not use it, since the pin selects group 2.
  EXPECT_EQ(Hub().GetGroupIdSpecified("config_adbox"), 5);
  EXPECT_TRUE(Hub().CacheExist("config_adbox", 5));
  EXPECT_EQ(module.MetaData->GroupId, 2) << "the pin wins even without its data";
  EXPECT_FALSE(module.IsRemote);
  // The second update belongs to a follow-up request that the hub sends by itself for the pinned
  // group whose data was missing.
  ASSERT_TRUE(WaitUpdates(2));
  EXPECT_EQ(server_->RequestCount("CGetSegmentationConfig"), 2u);
  EXPECT_TRUE(Hub().CacheExist("config_adbox", 2));
  EXPECT_EQ(Hub().GetGroupIdSpecified("config_adbox"), 5) << "a second reply leaves the assigned group";
  EXPECT_TRUE(module.IsRemote);
  EXPECT_EQ(Reward(module), 20);
  // The status reports the group in use, 2, and not the assigned group 5.
  EXPECT_EQ(Hub().GetStatusInfo(), (std::map<std::string, std::string>{{"config_adbox", "2"}}));
}

TEST_F(ConfigHubManagerTest, OlderDataIsRefusedAndAnEqualVersionReplaces) {
  TestModule& module = AddModule();
  struct Case {
    std::uint32_t version;
    std::int32_t reward;
    std::int32_t expected;
  };
  // Cached first at version 4 (reward 40); then 3 is refused, 4 replaces.
  const std::vector<Case> cases = {{4, 40, 40}, {3, 30, 40}, {4, 41, 41}};
  int seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Serve("config_adbox", 5, {{5, c.reward, c.version}});
    Hub().Init();
    // A refused reply is announced like an accepted one, so the count rises to 1, 2 and 3 over the
    // three rounds.
    ASSERT_TRUE(WaitUpdates(seen += 1));
    // In the second round the server offers reward 30 at version 3, but the entry cached at
    // version 4 stays and the module still answers 40.
    EXPECT_EQ(Reward(module), c.expected);
  }
}

TEST_F(ConfigHubManagerTest, ReplyForAnUnregisteredGuidIsLoggedAndStillAnnounced) {
  Serve("stranger", 1, {{1, 10, 1}});
  tools::SegmentationSwitches switches;
  // Makes the reply carry a guid that no module has registered, next to what the registered module
  // gets.
  switches.extraGuid = "stranger";
  server_->Targeting().SetSegmentationSwitches(switches);
  AddModule();
  Hub().Init();
  ASSERT_TRUE(WaitUpdates(1));
  EXPECT_EQ(CountLines(engine::LogType::Error, "ConfigHub -> the stranger is unregister when initial from server."), 1);
  // Level-1 entries are stored under "ConfigHub_" followed by the guid. Without a registered
  // module nothing is written there.
  EXPECT_FALSE(engine::Prefs().HasKey("ConfigHub_stranger"));
}

TEST_F(ConfigHubManagerTest, ReplyIsTakenOverOneModuleAFrameAndSkipsAModuleReleasedMeanwhile) {
  for (const char* guid : {"config_adbox", "config_daily", "config_shop"}) Serve(guid, 1, {{1, 10, 1}});
  TestModule& adbox = AddModule("config_adbox");
  AddModule("config_daily");
  TestModule& shop = AddModule("config_shop");
  Hub().Init();
  // Pumping stops as soon as the first module has its data, so the checks below see the take-over
  // half done.
  ASSERT_TRUE(PumpFor([&] { return adbox.IsRemote; }));
  EXPECT_FALSE(shop.IsRemote) << "the next modules wait for later frames";
  EXPECT_EQ(updates_, 0) << "the update is announced after the last module";

  // Destroys the module that is next in line while its data is still waiting in the reply. The hub
  // must find it gone and go on to config_shop instead of using the old pointer.
  std::erase_if(modules_, [](const auto& module) { return module->Guid() == "config_daily"; });
  // One update is announced for the whole reply, not one for each module.
  ASSERT_TRUE(WaitUpdates(1));
  EXPECT_TRUE(shop.IsRemote);
  EXPECT_EQ(Reward(shop), 10);
  EXPECT_TRUE(engine::Prefs().HasKey("ConfigHub_config_shop"));
  EXPECT_FALSE(engine::Prefs().HasKey("ConfigHub_config_daily")) << "a released module is not taken over";
}

TEST_F(ConfigHubManagerTest, MissingMetadataOrDataIsNotTakenOver) {
  Serve("config_adbox", 5, {{5, 50, 3}});
  Serve("config_shop", 1, {{1, 10, 1}});
  tools::SegmentationSwitches switches;
  // Each module lacks a different half: config_adbox its version metadata, config_shop its data.
  // Either half alone is not enough for a take-over, yet the reply as a whole is still announced.
  switches.omitVersion = {"config_adbox"};
  switches.omitData = {"config_shop"};
  server_->Targeting().SetSegmentationSwitches(switches);
  AddModule();
  AddModule("config_shop");
  Hub().Init();
  ASSERT_TRUE(WaitUpdates(1));
  // The answer is -1 when the hub holds no assigned group for the guid.
  EXPECT_EQ(Hub().GetGroupIdSpecified("config_adbox"), -1);
  EXPECT_EQ(Hub().GetGroupIdSpecified("config_shop"), -1);
}

// The reply's numbers are unsigned; one beyond the signed range of a module's group or
// versions refuses that module's metadata with a line naming it, and never wraps.
TEST_F(ConfigHubManagerTest, GroupsAndVersionsBeyondTheSignedRangeAreRefused) {
  struct Case {
    const char* what;
    std::uint32_t group;
    std::uint32_t android;
    std::uint32_t ios;
  };
  // As signed 32-bit numbers, 2147483648 would become -2147483648 and 4294967295 would become -1,
  // which the hub also answers for "no group". Each case puts one value out of range and keeps the
  // others small, so group, android and ios are checked separately.
  const std::vector<Case> cases = {
      {"group 4294967295", 4294967295u, 3, 3},
      {"group 2147483648", 2147483648u, 3, 3},
      {"android version 2147483648", 5, 2147483648u, 3},
      {"ios version 4294967295", 5, 3, 4294967295u},
  };
  // One module serves all the cases, because a refused reply leaves no entry behind and the next
  // case starts from the same state.
  TestModule& module = AddModule();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.Clear();
    tools::SegmentModule served;
    served.assignedGroup = c.group;
    // The JSON keeps the ordinary group 5 in each case, so the metadata is the only thing that can
    // cause the refusal.
    served.groups[c.group] = {ModuleJson(5, 50), c.android, c.ios};
    server_->Targeting().SetSegmentModule("config_adbox", served);
    const int before = updates_;
    Hub().Init();
    ASSERT_TRUE(WaitUpdates(before + 1));
    EXPECT_EQ(Hub().GetGroupIdSpecified("config_adbox"), -1);
    EXPECT_FALSE(engine::Prefs().HasKey("ConfigHub_config_adbox"));
    EXPECT_FALSE(module.IsRemote);
    // Without a taken-over entry the module is on its built-in data, reported as group 0.
    EXPECT_EQ(Hub().GetStatusInfo().at("config_adbox"), "0");
    EXPECT_EQ(CountLines(engine::LogType::Error, "ConfigHub -> the reply's metadata of config_adbox (group " +
                                                     std::to_string(c.group) + ", android " +
                                                     std::to_string(c.android) + ", ios " + std::to_string(c.ios) +
                                                     ") is beyond 2147483647; not taken over"),
              1);
  }
  // The largest value in range is taken over as it is.
  Serve("config_adbox", 2147483647u, {{2147483647u, 70, 2147483647u}});
  const int before = updates_;
  Hub().Init();
  ASSERT_TRUE(WaitUpdates(before + 1));
  EXPECT_EQ(Hub().GetGroupIdSpecified("config_adbox"), 2147483647);
}

TEST_F(ConfigHubManagerTest, RaisedMinimumDropsTheWholeEntryAtTheNextLoad) {
  Serve("config_adbox", 5, {{5, 50, 3}});
  TestModule& module = AddModule();
  Hub().Init();
  ASSERT_TRUE(WaitUpdates(1));
  ASSERT_EQ(Reward(module), 50);
  // The cached entry has version 3, which is below the new minimum of 4. The test then calls
  // LoadConfig, where the entry is compared with the minimum and removed.
  module.SetVersionMinAndroid(4);
  Hub().LoadConfig("config_adbox");
  EXPECT_FALSE(engine::Prefs().HasKey("ConfigHub_config_adbox"));
  EXPECT_EQ(CountLines(engine::LogType::Log, "remove cacheL1:[config_adbox] - version out of date.(v3 < v4)"), 1);
  EXPECT_FALSE(module.IsRemote);
  // With the entry gone the load falls back to the built-in group 0.
  EXPECT_EQ(module.MetaData->GroupId, 0);
}

TEST_F(ConfigHubManagerTest, EntriesStayWhenTheServerStopsSendingAModuleAndFailuresChangeNothing) {
  Serve("config_adbox", 5, {{5, 50, 3}});
  TestModule& module = AddModule();
  Hub().Init();
  ASSERT_TRUE(WaitUpdates(1));
  // The next reply names no module at all. It still counts as an update, but a missing module is
  // no order to delete its cached entry.
  server_->Targeting().ClearSegmentModules();
  Hub().Init();
  ASSERT_TRUE(WaitUpdates(2));
  EXPECT_EQ(Reward(module), 50);

  tools::RouteFault fault;
  fault.errnoValue = 1;
  server_->SetFault("CGetSegmentationConfig", fault);
  const std::size_t before = server_->RequestCount("CGetSegmentationConfig");
  Hub().Init();
  // A failed request announces no update, so waiting for the count would time out. The failure
  // event in the game event queue is the signal instead, and that queue is started in SetUp.
  ASSERT_TRUE(PumpFor([&] { return !QueuedGameEvents(P::BiEventCommon::COMMON_GAME_EVENT_TYPE_USER_GROUP_CONFIG_FAILURE)
                                        .empty(); }));
  EXPECT_EQ(server_->RequestCount("CGetSegmentationConfig"), before + 1) << "no second request after a failure";
  EXPECT_EQ(updates_, 2);
  EXPECT_EQ(Reward(module), 50);
}

TEST_F(ConfigHubManagerTest, CheckRemoteConfigWithoutMissingPinsSendsNothing) {
  AddModule();
  Pin("config_adbox", 1);  // a built-in group, not in level 1... but asked only when pinned and missing
  save_->configHub.clear();
  Hub().CheckRemoteConfig();
  // A request needs frames to reach the server, so a count of 0 right after the call would prove
  // nothing.
  Step(3);
  EXPECT_EQ(server_->RequestCount("CGetSegmentationConfig"), 0u);
  EXPECT_EQ(updates_, 0);
}

TEST_F(ConfigHubManagerTest, UnreadableEntryIsRemovedWithItsReason) {
  // The two texts fail at different steps: the first cannot be decoded from base64, the second can
  // but does not decipher. Both end in the same removal and the same log text.
  const std::vector<std::pair<std::string, std::string>> stored = {{"not base64", "%%"},
                                                                   {"not a cipher text", "AAECAwQ="}};
  TestModule& module = AddModule();
  for (const auto& [what, text] : stored) {
    SCOPED_TRACE(what);
    // Without clearing, the second round would count the first round's line as well and find two.
    log_.Clear();
    engine::Prefs().SetString("ConfigHub_config_adbox", text);
    Hub().LoadConfig("config_adbox");
    EXPECT_FALSE(engine::Prefs().HasKey("ConfigHub_config_adbox"));
    EXPECT_EQ(CountLines(engine::LogType::Log, "remove cacheL1:[config_adbox] - unreadable cache"), 1);
    EXPECT_FALSE(module.IsRemote);
  }
}

TEST_F(ConfigHubManagerTest, RegistryRefusesRepeatsAndNamesUnknownModules) {
  TestModule& module = AddModule();
  // The twin is not initialised, so the call below is its only registration. It shares the guid
  // but is a different object.
  TestModule twin("config_adbox");
  Hub().Register(&twin);
  EXPECT_EQ(CountLines(engine::LogType::Error, "ConfigHub -> register config_adbox to config hub repeated."), 1);
  // IsRegistered goes by the object and not just by the guid, otherwise the twin would pass for
  // the module already registered.
  EXPECT_FALSE(Hub().IsRegistered(&twin));
  // Release takes the module out of the registry, so the explicit Unregister after it finds
  // nothing and logs the error.
  module.Release();
  EXPECT_FALSE(Hub().IsRegistered(&module));
  Hub().Unregister(&module);
  EXPECT_EQ(CountLines(engine::LogType::Error, "unregister config_adbox from config hub cannot be found."), 1);
}

TEST_F(ConfigHubManagerTest, DebugOperationsAnswerTheirTexts) {
  Serve("config_adbox", 5, {{5, 50, 3}});
  AddModule();
  AddModule("config_shop");
  Hub().Init();
  ASSERT_TRUE(WaitUpdates(1));
  // The index in front of each guid is what the cache operations below take as their argument.
  // config_shop was not served and shows its built-in version 1 and group 0.
  EXPECT_EQ(Hub().DebugGroupList(),
            "Modules:\n0 - [config_adbox]:(ios<3> android<3> group<5>)\n1 - [config_shop]:(ios<1> android<1> group<0>)\n");
  // An index that names no module lists them all: -1 here, and 7 with two modules in the level-2
  // call further down.
  EXPECT_EQ(Hub().DebugCacheL1Get(-1), "Modules:\n0 - [config_adbox]:cached\n1 - [config_shop]:null\n");
  EXPECT_EQ(Hub().DebugCacheL1Get(1), "[config_shop] - null");
  const std::string entry = Hub().DebugCacheL1Get(0);
  // rfind with position 0 tests only the beginning of the text, so the JSON after the opening
  // brace is not compared.
  EXPECT_EQ(entry.rfind("[config_adbox]\n(ios<3> android<3> group<5>) json:\n{", 0), 0u) << entry;
  EXPECT_EQ(Hub().DebugCacheL2Get(7), "Modules:\n0 - [config_adbox]\n1 - [config_shop]\n");
  EXPECT_EQ(Hub().DebugCacheL2Get(0), "cache:[null]");
  EXPECT_EQ(Hub().DebugCacheL2Clear(0), "the cacheL2 of config_adbox is not exist");
  // Gives config_shop alone a pin, so clearing with -1 has to report one module without a pin and
  // one whose pin is removed.
  Pin("config_shop", 1);
  EXPECT_EQ(Hub().DebugCacheL2Clear(-1),
            "the cacheL2 of config_adbox is not exist\nremove cacheL2:[config_shop] - from debug\n");
  EXPECT_EQ(Hub().DebugCacheL1Clear(0), "[config_adbox] cleared!");
  EXPECT_EQ(Hub().DebugCacheL1Clear(-1), "L1 all cleared");
  EXPECT_FALSE(engine::Prefs().HasKey("ConfigHub_config_adbox"));
  EXPECT_EQ(Hub().DebugCacheGetRemote(), "ok");
}

TEST_F(ConfigHubManagerTest, DebugStringCutsAtTwoHundredCharacters) {
  using Hub::ConfigHubUtil;
  EXPECT_EQ(ConfigHubUtil::DebugString(""), "");
  EXPECT_EQ(ConfigHubUtil::DebugString(std::string(200, 'a')), std::string(200, 'a'));
  // The limit applies to the text kept and the dots come on top, so 201 characters become 200 plus
  // three.
  EXPECT_EQ(ConfigHubUtil::DebugString(std::string(201, 'a')), std::string(200, 'a') + "...");
}

// Characters count as UTF-16 code units and are never cut apart: what is cut off is whole
// characters, and what is kept is valid UTF-8.
TEST_F(ConfigHubManagerTest, DebugStringCutsOnACharacterBoundary) {
  using Hub::ConfigHubUtil;
  const auto repeat = [](const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
  };
  const std::string e = "\xC3\xA9";             // U+00E9: two bytes, one unit
  const std::string han = "\xE4\xB8\x96";      // U+4E16: three bytes, one unit
  const std::string face = "\xF0\x9F\x98\x80";  // U+1F600: four bytes, two units
  struct Case {
    const char* what;
    std::string text;
    std::string expected;
  };
  // With 199 letters one unit is left. A two-byte character takes one unit and fits, so only the
  // "b" after it is cut. A character above U+FFFF needs two, which would make 201, so it is
  // dropped whole and 199 letters remain.
  const std::vector<Case> cases = {
      {"199 letters and a two-byte character", std::string(199, 'a') + e + "b", std::string(199, 'a') + e + "..."},
      {"200 two-byte characters", repeat(e, 200), repeat(e, 200)},
      {"201 two-byte characters", repeat(e, 201), repeat(e, 200) + "..."},
      {"three-byte characters", repeat(han, 250), repeat(han, 200) + "..."},
      {"100 characters above U+FFFF", repeat(face, 100), repeat(face, 100)},
      {"one unit left for a character of two", std::string(199, 'a') + face, std::string(199, 'a') + "..."},
      {"bytes that are no UTF-8 count one each", std::string(201, '\xFF'), std::string(200, '\xFF') + "..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ConfigHubUtil::DebugString(c.text), c.expected);
  }
}

TEST_F(ConfigHubManagerTest, LoginStartsAFullRequestOnlyWithAutoSync) {
  Serve("config_adbox", 5, {{5, 50, 3}});
  AddModule();
  Hub().OnLoginSuccess();
  // Gives a request sent in error the frames it needs to show up in the count.
  Step(2);
  EXPECT_EQ(server_->RequestCount("CGetSegmentationConfig"), 0u);
  // AutoSync is off until here, as the count of 0 above shows; the same login call then starts a
  // full request.
  Hub().AutoSync = true;
  Hub().OnLoginSuccess();
  ASSERT_TRUE(WaitUpdates(1));
  EXPECT_EQ(Hub().GetGroupIdSpecified("config_adbox"), 5);
}

}  // namespace
}  // namespace networktest
