// The segmentation requester against the local game server: both request forms, the order
// of callback and save writes, the campaign code by form, the analytics events, failures.
#include "TargetingFixture.h"

#include "network/UserGroupConfigManager.h"

#include "remote_config.pb.h"

namespace networktest {
namespace {

using BrindleCore::Network::RemoteConfig::UserGroupConfigManager;

// Seeds the loopback server with three segmentation modules and a campaign code, and records what
// a request's callback sees.
class UserGroupConfigManagerTest : public TargetingTest {
 protected:
  void SetUp() override {
    TargetingTest::SetUp();
    BI::BIManager::Instance()->StartUp();  // the queue the game events go to
    // Each module assigns its own group (a 1, b 2, c 3) and also holds a group 9 with different
    // content, so a test can tell an explicitly requested group from the assigned one.
    for (const auto& [name, group] : std::vector<std::pair<std::string, std::uint32_t>>{{"a", 1}, {"b", 2}, {"c", 3}}) {
      tools::SegmentModule module;
      module.assignedGroup = group;
      module.groups[group] = {"{}", 1, 1};
      module.groups[9] = {"{\"nine\":1}", 1, 1};
      server_->Targeting().SetSegmentModule(name, module);
    }
    server_->Targeting().SetCampaignTypeCode(6);
  }

  struct Seen {
    int calls = 0;
    bool success = false;
    bool hadReply = false;
    std::size_t groupsInSaveAtCallback = 0;
    API::Protocol::SGetSegmentationConfig reply;
  };
  // The callback keeps a reference to `seen`, so that object must outlive the pumping that
  // delivers the answer. The reply is copied because the tests read it after the callback has
  // returned.
  UserGroupConfigManager::Callback Recorder(Seen& seen) {
    return [this, &seen](bool success, const API::Protocol::SGetSegmentationConfig* reply) {
      ++seen.calls;
      seen.success = success;
      seen.hadReply = reply != nullptr;
      if (reply != nullptr) seen.reply = *reply;
      // Sampled inside the callback, since afterwards the save no longer shows whether its writes
      // came before or after the call.
      seen.groupsInSaveAtCallback = save_->remoteGroupIdDatas.size();
    };
  }
};

TEST_F(UserGroupConfigManagerTest, ReplyByNamesCallsBackFirstThenStoresEveryGroupAndTheCampaign) {
  Seen seen;
  UserGroupConfigManager::Instance()->Request(std::vector<std::string>{"a", "b", "c"}, Recorder(seen), false);
  ASSERT_TRUE(PumpFor([&] { return seen.calls > 0; }));
  EXPECT_TRUE(seen.success);
  EXPECT_EQ(seen.groupsInSaveAtCallback, 0u) << "the caller sees the reply before the save changes";
  EXPECT_EQ(save_->remoteGroupIdDatas, (std::map<std::string, std::uint32_t>{{"a", 1}, {"b", 2}, {"c", 3}}));
  EXPECT_EQ(save_->record->campaignTypeCode, 6);
  // Success queues one event per group, with the name and the group number as text.
  EXPECT_EQ(QueuedGameEvents(P::BiEventCommon::COMMON_GAME_EVENT_TYPE_USER_GROUP_CONFIG_SUCCESS),
            (std::vector<std::vector<std::string>>{{"a", "1"}, {"b", "2"}, {"c", "3"}}));
}

TEST_F(UserGroupConfigManagerTest, RequestByNamesWithoutNamesIsStillSent) {
  Seen seen;
  UserGroupConfigManager::Instance()->Request(std::vector<std::string>{}, Recorder(seen), true);
  ASSERT_TRUE(PumpFor([&] { return seen.calls > 0; }));
  EXPECT_EQ(server_->RequestCount("CGetSegmentationConfig"), 1u);
  EXPECT_EQ(save_->record->campaignTypeCode, 6) << "an empty reply by names still sets the campaign";
}

TEST_F(UserGroupConfigManagerTest, RequestByNameAndGroupKeepsTheCampaignAndAnEmptyMapSendsNothing) {
  // Differs from the server's 6, so a campaign write by this form of request would show at the end
  // of the test.
  save_->record->campaignTypeCode = 2;
  Seen empty;
  UserGroupConfigManager::Request(std::map<std::string, std::uint32_t>{}, Recorder(empty), false);
  Seen seen;
  UserGroupConfigManager::Request(std::map<std::string, std::uint32_t>{{"b", 9}}, Recorder(seen), false);
  ASSERT_TRUE(PumpFor([&] { return seen.calls > 0; }));
  // The one request counted is the second: the empty map sent nothing, and its callback was not
  // called either.
  EXPECT_EQ(server_->RequestCount("CGetSegmentationConfig"), 1u);
  EXPECT_EQ(empty.calls, 0);
  // Group 9's content comes back although the server assigns b to group 2, and 9 is also what the
  // save stores.
  EXPECT_EQ(seen.reply.config_data().at("b"), "{\"nine\":1}");
  EXPECT_EQ(save_->remoteGroupIdDatas.at("b"), 9u);
  EXPECT_EQ(save_->record->campaignTypeCode, 2);
}

TEST_F(UserGroupConfigManagerTest, FailureQueuesOneEventWithTheMessageAndCallsBackWithoutReply) {
  tools::RouteFault fault;
  fault.errnoValue = 3;
  fault.errmsg = "segmentation down";
  // The fault makes the server answer this route with an error number and message; the message
  // must then reach both the analytics event and the log line.
  server_->SetFault("CGetSegmentationConfig", fault);
  Seen seen;
  UserGroupConfigManager::Instance()->Request(std::vector<std::string>{"a"}, Recorder(seen), false);
  ASSERT_TRUE(PumpFor([&] { return seen.calls > 0; }));
  EXPECT_FALSE(seen.success);
  EXPECT_FALSE(seen.hadReply);
  EXPECT_TRUE(save_->remoteGroupIdDatas.empty());
  // A failure event carries the message as its only parameter, with no group name.
  EXPECT_EQ(QueuedGameEvents(P::BiEventCommon::COMMON_GAME_EVENT_TYPE_USER_GROUP_CONFIG_FAILURE),
            std::vector<std::vector<std::string>>{{"segmentation down"}});
  EXPECT_EQ(CountLines(engine::LogType::Error, "### SGetSegmentationConfig response Error ###segmentation down"), 1);
}

}  // namespace
}  // namespace networktest
