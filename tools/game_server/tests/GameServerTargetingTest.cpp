// The game server's targeting routes over loopback: A/B tests per player, the two forms of
// the segmentation request with the switches that bend the answer, personas kept per
// player, the test-group mapping, the login they need, and the fixture file.
#include "ProtocolClient.h"
#include "abtest_api.pb.h"
#include "account.pb.h"
#include "error_code.pb.h"
#include "personas_api.pb.h"
#include "remote_config.pb.h"
#include "testsupport/TempDir.h"
#include "tools/GameServerProgram.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

namespace P = BrindleCore::Network::API::Protocol;
using game_server_test::Client;
using game_server_test::StartServer;

// Sends one request and returns the typed reply. A body that can't be parsed yields a default
// Reply, so a failure shows up as empty fields and not as a crash. Tests that care about the error
// pass errnoText, which becomes "none" if the x-errno header is absent.
template <class Reply>
Reply Ask(Client& client, const tools::GameServer& server, std::string_view path, std::string_view method,
          const google::protobuf::Message& request, std::string_view token = "token-1",
          std::string* errnoText = nullptr) {
  const auto answer = client.Post(server, path, method, request, token);
  if (errnoText != nullptr) *errnoText = answer.First("x-errno").value_or("none");
  // The parser finds the type by its message name, so the template argument alone decides how the
  // body is read, and CopyFrom gets a message of the matching type.
  const auto parsed = answer.Parse(Reply::descriptor()->name());
  Reply reply;
  if (parsed != nullptr) reply.CopyFrom(*parsed);
  return reply;
}

P::SGetSegmentationConfig Segmentation(Client& client, const tools::GameServer& server,
                                       const P::CGetSegmentationConfig& request) {
  return Ask<P::SGetSegmentationConfig>(client, server, "/api/segmentation_config", "GET", request);
}

// Gives "adbox" two groups so that the assigned one (5) can be told from one asked for by number
// (2). "shop" has a single group, which the tests use for an unknown group and for the switches.
void AddModules(tools::TargetingData& data) {
  tools::SegmentModule adbox;
  adbox.assignedGroup = 5;
  // The values are the config text, the Android version and the iOS version, so group 5 must come
  // back as 3 and 2. They differ so that swapped versions would be noticed.
  adbox.groups[5] = {"{\"a\":5}", 3, 2};
  adbox.groups[2] = {"{\"a\":2}", 1, 1};
  data.SetSegmentModule("adbox", adbox);
  tools::SegmentModule shop;
  shop.assignedGroup = 1;
  shop.groups[1] = {"{\"s\":1}", 4, 4};
  data.SetSegmentModule("shop", shop);
  data.SetCampaignTypeCode(7);
}

// A/B tests are looked up by token: "token-1" sees its two, "token-2" gets an empty map, and an
// empty token is refused with an error. The test named "empty" must still be listed although its
// payload is "".
TEST(GameServerTargetingTest, ABTestsAreThePlayersOwnAndNeedALogin) {
  auto server = StartServer();
  server->Targeting().SetABTests("token-1", {{"flow", {"B", "{\"x\":1}"}}, {"empty", {"A", ""}}});
  Client client;
  const auto mine = Ask<P::SGetABTestConfig>(client, *server, "/api/abtest", "GET", P::CGetABTestConfig());
  ASSERT_EQ(mine.abtest_config_size(), 2);
  EXPECT_EQ(mine.abtest_config().at("flow").group(), "B");
  EXPECT_EQ(mine.abtest_config().at("empty").payload(), "");
  EXPECT_EQ(Ask<P::SGetABTestConfig>(client, *server, "/api/abtest", "GET", P::CGetABTestConfig(), "token-2")
                .abtest_config_size(),
            0);
  std::string errnoText;
  (void)Ask<P::SGetABTestConfig>(client, *server, "/api/abtest", "GET", P::CGetABTestConfig(), "", &errnoText);
  // The error number travels in a header as text, so the enum value is turned into a string for
  // the comparison.
  EXPECT_EQ(errnoText, std::to_string(P::TOKEN_EXPIRE_ERROR));
}

TEST(GameServerTargetingTest, SegmentationAnswersByNamesAndByNameAndGroup) {
  auto server = StartServer();
  AddModules(server->Targeting());
  Client client;

  // Asking by names alone returns the group assigned to the player, hence 5 for "adbox".
  P::CGetSegmentationConfig byNames;
  byNames.add_config_key("adbox");
  byNames.add_config_key("shop");
  byNames.add_config_key("unknown");
  const auto all = Segmentation(client, *server, byNames);
  EXPECT_EQ(all.group_id_data().size(), 2u) << "unknown names are left out";
  EXPECT_EQ(all.group_id_data().at("adbox"), 5u);
  EXPECT_EQ(all.config_data().at("adbox"), "{\"a\":5}");
  EXPECT_EQ(all.version_code().at("adbox").android_version(), 3u);
  EXPECT_EQ(all.version_code().at("adbox").ios_version(), 2u);
  EXPECT_EQ(all.campaign_type_code(), 7);

  // Once the request has a group map, the map decides: "adbox" comes back as group 2 instead of
  // the assigned 5. "shop" is left out because its group 9 doesn't exist, and the answer has one
  // entry, not an error.
  P::CGetSegmentationConfig byGroup;
  byGroup.add_config_key("adbox");
  (*byGroup.mutable_config_group_id())["adbox"] = 2;
  (*byGroup.mutable_config_group_id())["shop"] = 9;  // a group the server does not know
  const auto asked = Segmentation(client, *server, byGroup);
  EXPECT_EQ(asked.group_id_data().size(), 1u);
  EXPECT_EQ(asked.group_id_data().at("adbox"), 2u);
  EXPECT_EQ(asked.config_data().at("adbox"), "{\"a\":2}");

  // Each switch spoils one part of the answer: "adbox" loses its version but keeps its data, and
  // "shop" is added to the group ids without data, though the request names only "adbox".
  tools::SegmentationSwitches switches;
  switches.omitVersion = {"adbox"};
  switches.omitData = {"shop"};
  switches.extraGuid = "shop";
  server->Targeting().SetSegmentationSwitches(switches);
  P::CGetSegmentationConfig onlyAdbox;
  onlyAdbox.add_config_key("adbox");
  const auto bent = Segmentation(client, *server, onlyAdbox);
  EXPECT_TRUE(bent.group_id_data().contains("shop")) << "the guid nobody asked for";
  EXPECT_FALSE(bent.version_code().contains("adbox"));
  EXPECT_TRUE(bent.config_data().contains("adbox"));
  EXPECT_FALSE(bent.config_data().contains("shop"));
}

TEST(GameServerTargetingTest, PersonasAreKeptPerPlayerAndCanBeAnsweredWithoutARecord) {
  auto server = StartServer();
  Client client;
  P::CUpdatePersonas push;
  push.mutable_personas()->set_player_id(42);
  push.mutable_personas()->set_country("DE");
  (void)Ask<P::SUpdatePersonas>(client, *server, "/api/personas", "POST", push);
  const auto pulled = Ask<P::SGetPersonas>(client, *server, "/api/personas", "GET", P::CGetPersonas());
  ASSERT_TRUE(pulled.has_personas());
  EXPECT_EQ(pulled.personas().player_id(), 42u);
  EXPECT_EQ(server->Targeting().PushedPersonas("token-1")->country(), "DE");
  // A player who has pushed nothing still gets a personas record, with player id 0. That differs
  // from the switch below, which leaves the record out even for "token-1", whose personas are
  // stored.
  const auto other = Ask<P::SGetPersonas>(client, *server, "/api/personas", "GET", P::CGetPersonas(), "token-2");
  EXPECT_TRUE(other.has_personas());
  EXPECT_EQ(other.personas().player_id(), 0u);
  server->Targeting().SetAnswerWithoutPersonas(true);
  EXPECT_FALSE(Ask<P::SGetPersonas>(client, *server, "/api/personas", "GET", P::CGetPersonas()).has_personas());
}

// "none" is deliberately not registered: an unknown group must give an empty list.
TEST(GameServerTargetingTest, TestGroupsMapToNoneOneOrTwoIds) {
  auto server = StartServer();
  server->Targeting().SetTestGroups("one", {"T1"});
  server->Targeting().SetTestGroups("two", {"T1", "T2"});
  Client client;
  // The temporary vector is bound directly as the loop's range, so it lives until the loop ends
  // and the references to its pairs stay valid.
  for (const auto& [group, count] : std::vector<std::pair<std::string, int>>{{"none", 0}, {"one", 1}, {"two", 2}}) {
    SCOPED_TRACE(group);
    P::CGetTestGroups request;
    request.set_group_id(group);
    EXPECT_EQ(Ask<P::SGetTestGroups>(client, *server, "/api/account/test_groups", "GET", request).group_ids_size(),
              count);
  }
}

TEST(GameServerTargetingTest, FixtureFileFillsTheRoutesAndABadOneChangesNothing) {
  auto server = StartServer();
  std::string error;
  // The values expected next, group 5 for "config_adbox" and two A/B tests for "player:1001", come
  // from the default fixture file and must be changed together with it.
  ASSERT_TRUE(server->LoadFixtureFile(tools::DefaultFixtureFile(), error)) << error;
  Client client;
  P::CGetSegmentationConfig byNames;
  byNames.add_config_key("config_adbox");
  EXPECT_EQ(Segmentation(client, *server, byNames).group_id_data().at("config_adbox"), 5u);
  EXPECT_EQ(Ask<P::SGetABTestConfig>(client, *server, "/api/abtest", "GET", P::CGetABTestConfig(), "player:1001")
                .abtest_config_size(),
            2);

  testsupport::TempDir temp;
  const auto bad = temp.Path() / "bad.json";
  // The JSON is well formed, and only the group number -1 is invalid. The load must therefore fail
  // on the value and name the module in its error.
  std::ofstream(bad) << R"({"segmentation": {"modules": {"config_adbox": {"group": -1}}}})";
  EXPECT_FALSE(server->LoadFixtureFile(bad, error));
  EXPECT_NE(error.find("config_adbox"), std::string::npos);
  // The same request as before the bad file must still give 5, which shows that a failed load
  // neither clears the module nor replaces its group.
  EXPECT_EQ(Segmentation(client, *server, byNames).group_id_data().at("config_adbox"), 5u);
}

}  // namespace
