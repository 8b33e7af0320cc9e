// The A/B test fetch against the local game server: tests stored in the save and the
// preferences, the finish event, errors, overwrites, empty and unreadable payloads.
#include "TargetingFixture.h"

#include "core/EventManager.h"
#include "core/SDKEvents/ConfigEvents.h"
#include "engine/Preferences.h"
#include "network/ABTestManager.h"

namespace networktest {
namespace {

using BrindleCore::Network::ABTest::ABTestManager;
namespace SDKEvents = BrindleCore::SDKEvents;

// Records the success flag of every finish event. The handler captures `this`, so it is subscribed
// after the base set-up and removed before the base tear-down.
class ABTestManagerTest : public TargetingTest {
 protected:
  void SetUp() override {
    TargetingTest::SetUp();
    subscription_ = BrindleCore::EventManager::Instance().Subscribe<SDKEvents::ABTestRequestFinishEvent>(
        [this](const SDKEvents::ABTestRequestFinishEvent& event) { finished_.push_back(event.success); });
  }
  void TearDown() override {
    BrindleCore::EventManager::Instance().Unsubscribe(subscription_);
    TargetingTest::TearDown();
  }
  // Runs Init and pumps until the finish event; the events seen so far.
  std::vector<bool> InitAndWait() {
    // The count is taken before Init, so an event of an earlier round cannot end the wait. The
    // list is not cleared between rounds: a good round followed by a failed one returns {true,
    // false}.
    const std::size_t before = finished_.size();
    ABTestManager::Instance()->Init();
    EXPECT_TRUE(PumpFor([&] { return finished_.size() > before; }));
    return finished_;
  }
  ABTestManager& Tests() { return *ABTestManager::Instance(); }

  std::vector<bool> finished_;
  BrindleCore::EventHandlerPtr<SDKEvents::ABTestRequestFinishEvent> subscription_;
};

TEST_F(ABTestManagerTest, AnswerWithTwoTestsStoresBothAndFiresOnce) {
  server_->Targeting().SetABTests("player-1", {{"flow", {"B", R"({"steps":3})"}}, {"shop", {"A", "cols=2"}}});
  // Exactly one entry: the event belongs to the whole answer, not to each of its two tests.
  EXPECT_EQ(InitAndWait(), std::vector<bool>{true});
  EXPECT_EQ(save_->record->abtests, (std::map<std::string, std::string>{{"flow", "B"}, {"shop", "A"}}));
  EXPECT_EQ(Tests().GetConfig("flow"), R"({"steps":3})");
  EXPECT_EQ(Tests().GetConfig("shop"), "cols=2");
  // The preference must differ from the payload that GetConfig just returned, which shows that
  // reading undoes what storing did.
  EXPECT_NE(engine::Prefs().GetString("ABTEST_shop"), "cols=2") << "stored enciphered";
  EXPECT_EQ(CountLines(engine::LogType::Log, "### GetABTestConfigRequest response Success ### flow : B"), 1);
  // A test that was never stored and an empty name both read as an empty string, not as an error.
  EXPECT_EQ(Tests().GetConfig("never"), "");
  EXPECT_EQ(Tests().GetConfig(""), "");
}

// No test is assigned to the player here, so the server's answer is good but empty.
TEST_F(ABTestManagerTest, EmptyAnswerStoresNothingAndStillSucceeds) {
  EXPECT_EQ(InitAndWait(), std::vector<bool>{true});
  EXPECT_TRUE(save_->record->abtests.empty());
}

TEST_F(ABTestManagerTest, ErrorAnswerKeepsWhatWasStored) {
  server_->Targeting().SetABTests("player-1", {{"flow", {"B", "one"}}});
  InitAndWait();
  tools::RouteFault fault;
  fault.errnoValue = 1;
  fault.errmsg = "abtest down";
  // The fault is set only after a good first round, so there is something stored that the failed
  // round could damage.
  server_->SetFault("CGetABTestConfig", fault);
  EXPECT_EQ(InitAndWait(), (std::vector<bool>{true, false}));
  EXPECT_EQ(CountLines(engine::LogType::Error, "### GetABTestConfigRequest response Error ###abtest down"), 1);
  EXPECT_EQ(save_->record->abtests.at("flow"), "B");
  EXPECT_EQ(Tests().GetConfig("flow"), "one");
}

// Without the common save record the groups cannot be kept: an answer with tests stores
// nothing and reports the failure; an empty answer loses nothing and still succeeds.
TEST_F(ABTestManagerTest, AnswerWithoutASaveRecordIsAFailureAndStoresNothing) {
  struct Case {
    const char* what;
    std::map<std::string, tools::ABTestAssignment> tests;
    bool success;
  };
  const std::vector<Case> cases = {
      {"two tests", {{"flow", {"B", "steps"}}, {"shop", {"A", "cols=2"}}}, false},
      {"no test", {}, true},
  };
  // Gone for both cases, so the only difference between them is whether the answer holds tests.
  save_->record.reset();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.Clear();
    server_->Targeting().SetABTests("player-1", c.tests);
    // The events of both cases pile up in one list, so only the last one belongs to this case.
    EXPECT_EQ(InitAndWait().back(), c.success);
    EXPECT_FALSE(engine::Prefs().HasKey("ABTEST_flow"));
    // Exactly one of the two lines is expected in each case. The log is cleared at the top of the
    // loop, so the first case cannot add to the counts of the second.
    EXPECT_EQ(CountLines(engine::LogType::Log, "### GetABTestConfigRequest response Success ###"), c.success ? 1 : 0);
    EXPECT_EQ(CountLines(engine::LogType::Error, "### GetABTestConfigRequest response Error ###no common save "
                                                 "record to keep the 2 groups of the answer"),
              c.success ? 0 : 1);
  }
}

TEST_F(ABTestManagerTest, LaterAnswerOverwritesAndMissingTestsStay) {
  server_->Targeting().SetABTests("player-1", {{"flow", {"A", "first"}}, {"shop", {"A", "kept"}}});
  InitAndWait();
  // The second answer leaves out "shop". Its group and payload must survive, since an answer is
  // merged into what is stored and does not replace it.
  server_->Targeting().SetABTests("player-1", {{"flow", {"C", "second"}}});
  InitAndWait();
  EXPECT_EQ(save_->record->abtests, (std::map<std::string, std::string>{{"flow", "C"}, {"shop", "A"}}));
  EXPECT_EQ(Tests().GetConfig("flow"), "second");
  EXPECT_EQ(Tests().GetConfig("shop"), "kept");
}

TEST_F(ABTestManagerTest, EmptyPayloadDeletesItsKeyAndTheOtherTestsAreStored) {
  server_->Targeting().SetABTests("player-1", {{"flow", {"A", "old"}}});
  InitAndWait();
  // The group and the payload part ways here: "flow" moves to group B in the save, while its empty
  // payload removes the old text "old" from the preferences. Were the key kept, GetConfig would
  // pair group B with the payload of group A.
  server_->Targeting().SetABTests("player-1", {{"flow", {"B", ""}}, {"shop", {"A", "x"}}});
  EXPECT_EQ(InitAndWait(), (std::vector<bool>{true, true}));
  EXPECT_FALSE(engine::Prefs().HasKey("ABTEST_flow"));
  EXPECT_EQ(Tests().GetConfig("flow"), "");
  EXPECT_EQ(save_->record->abtests.at("flow"), "B");
  EXPECT_EQ(Tests().GetConfig("shop"), "x");
}

TEST_F(ABTestManagerTest, UnreadableStoredPayloadReadsEmptyAndIsLogged) {
  // Each text fails for a reason of its own: "%" is not in the Base64 alphabet, and the four
  // characters of "AAEC" give only three bytes, less than a whole block.
  const std::vector<std::pair<std::string, std::string>> stored = {
      {"not base64", "%%%"}, {"not whole blocks", "AAEC"}, {"wrong padding", "AAAAAAAAAAAAAAAAAAAAAA=="}};
  for (const auto& [what, text] : stored) {
    SCOPED_TRACE(what);
    engine::Prefs().SetString("ABTEST_bad", text);
    EXPECT_EQ(Tests().GetConfig("bad"), "");
  }
  // One line for each of the three reads. A bad payload is logged under its test's name and does
  // not throw to the caller.
  EXPECT_EQ(CountLines(engine::LogType::Error, "the stored payload of bad cannot be read"), 3);
}

}  // namespace
}  // namespace networktest
