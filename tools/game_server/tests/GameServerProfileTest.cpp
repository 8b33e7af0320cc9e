// The game server's profile routes over loopback: the version rules of fetch, create and
// update per login token, the profiles file (kept across restarts, replaced whole by a
// rename, an unreadable one kept aside, a failed write refusing the change), and the test
// calls beside concurrent requests.
#include "ProtocolClient.h"
#include "engine/FileEnv.h"
#include "profile.pb.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace P = BrindleCore::Network::API::Protocol;
using engine::LogType;
using game_server_test::Answer;
using game_server_test::Client;
using game_server_test::StartServer;
using tools::StoredProfile;

// Builds profile requests with small helpers, sends them through Send, and compares the error
// number, the profile in the answer and the profile the server holds afterwards. Sessions are not
// checked here, so the token text itself is the key of a profile, and "token-1" and "token-2" are
// two players without any login. SetProfile, GetProfile and the clearing calls work on the same
// profiles as the routes, which lets a test prepare and inspect them directly. What was really
// written is shown by starting another server on the same file.
constexpr std::string_view kPath = "/api/profile";

// The version is the one the client claims to have. The helpers return the base message type, so
// one table can hold requests of different kinds.
std::shared_ptr<google::protobuf::Message> Fetch(std::uint64_t oldVersion) {
  auto request = std::make_shared<P::CGetProfile>();
  request->set_old_version(oldVersion);
  return request;
}

// A create request; without `json`, one that carries no profile.
std::shared_ptr<google::protobuf::Message> Create(std::optional<std::string> json,
                                                  std::uint64_t version = 0) {
  auto request = std::make_shared<P::CCreateProfile>();
  // Touching mutable_profile is what makes the field present, so it must not be called for a
  // request without a profile. The version is then dropped too.
  if (json) {
    request->mutable_profile()->set_json(*json);
    request->mutable_profile()->set_version(version);
  }
  return request;
}

// An update request; without `json`, one that carries no profile.
std::shared_ptr<google::protobuf::Message> Update(std::optional<std::string> json, std::uint64_t version,
                                                  std::uint64_t oldVersion) {
  auto request = std::make_shared<P::CUpdateProfile>();
  if (json) {
    request->mutable_profile()->set_json(*json);
    request->mutable_profile()->set_version(version);
  }
  // Set even without a profile, so that a request refused for its missing profile cannot be
  // mistaken for a version conflict.
  request->set_old_version(oldVersion);
  return request;
}

// Keeps apart an answer without a profile (nullopt) and one whose profile has empty JSON, as a
// successful update returns.
struct Reply {
  std::string errnoText;
  std::string errmsg;
  std::optional<StoredProfile> profile;  // the answer's `profile`, when it has one
};

// Sends a profile request as the client does and reads the answer.
Reply Send(Client& client, const tools::GameServer& server, const google::protobuf::Message& request,
           std::string_view token = "token-1") {
  // The message name decides both the HTTP method and the answer type: CGetProfile is sent as GET
  // and its answer is read as SGetProfile.
  const std::string name = request.GetDescriptor()->name();
  const char* method = name == "CGetProfile" ? "GET" : name == "CCreateProfile" ? "POST" : "PUT";
  const Answer answer = client.Post(server, kPath, method, request, token);
  EXPECT_EQ(answer.code, CURLE_OK);
  Reply reply{answer.First("x-errno").value_or("none"), answer.First("x-errmsg").value_or(""), std::nullopt};
  const auto parsed = answer.Parse("S" + name.substr(1));
  EXPECT_NE(parsed, nullptr) << name;
  const P::Profile* profile = nullptr;
  // The cast gives null for another answer type and also when parsing failed, so neither needs a
  // branch of its own. Answers to a create request match neither cast and leave the profile empty.
  if (const auto* fetched = dynamic_cast<const P::SGetProfile*>(parsed.get());
      fetched && fetched->has_profile()) {
    profile = &fetched->profile();
  }
  if (const auto* updated = dynamic_cast<const P::SUpdateProfile*>(parsed.get());
      updated && updated->has_profile()) {
    profile = &updated->profile();
  }
  // Copies the values out, because the pointer refers into the parsed message, which ends with
  // this function.
  if (profile != nullptr)
    reply.profile = StoredProfile{profile->json(), profile->version(), profile->force()};
  return reply;
}

tools::GameServerOptions WithFile(const fs::path& file) {
  tools::GameServerOptions options;
  options.profilesFile = file;
  return options;
}

// Binary mode keeps every byte as written. A file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(GameServerProfileTest, RoutesFollowTheVersionRules) {
  // Differs from the next profile only in its force flag, so rows can show when that flag is
  // returned, kept or cleared.
  const StoredProfile stored{R"({"coins":3})", 5, false};
  const StoredProfile forced{R"({"coins":3})", 5, true};
  struct Case {
    const char* name;
    std::optional<StoredProfile> before;  // the profile of token-1
    std::shared_ptr<google::protobuf::Message> request;
    const char* token;
    const char* errnoText;
    // A fetch in step returns no profile, a conflict returns the stored one, and a successful
    // update returns the new version with empty JSON.
    std::optional<StoredProfile> answered;
    std::optional<StoredProfile> after;  // the profile of token-1
  };
  // The stored version is 5. A fetch with 5 is in step and gives "0", while 3 and 7 both give
  // "50", so the rule is equality and not order. An update is judged by its old version alone: 5
  // lets it move to 8, 4 is a conflict even though 8 is higher. The other numbers are 49 for no
  // profile, 48 for one that exists already, 2 for a request without its profile and 16 for a
  // missing token.
  const std::vector<Case> cases = {
      {"fetch without a profile", std::nullopt, Fetch(0), "token-1", "49", std::nullopt, std::nullopt},
      {"fetch in step", stored, Fetch(5), "token-1", "0", std::nullopt, stored},
      {"fetch behind a forced profile", forced, Fetch(3), "token-1", "50", forced, forced},
      {"fetch ahead of the stored version", stored, Fetch(7), "token-1", "50", stored, stored},
      {"fetch by another player", stored, Fetch(5), "token-2", "49", std::nullopt, stored},
      {"fetch without a token", stored, Fetch(5), "", "16", std::nullopt, stored},
      {"create", std::nullopt, Create(R"({"new":1})", 9), "token-1", "0", std::nullopt,
       StoredProfile{R"({"new":1})", 9, false}},
      {"create over a profile", stored, Create("{}", 9), "token-1", "48", std::nullopt, stored},
      {"create without its profile", std::nullopt, Create(std::nullopt), "token-1", "2", std::nullopt,
       std::nullopt},
      {"update without a profile", std::nullopt, Update("{}", 6, 5), "token-1", "49", std::nullopt,
       std::nullopt},
      {"update in step, clearing force", forced, Update(R"({"coins":4})", 8, 5), "token-1", "0",
       StoredProfile{"", 8, false}, StoredProfile{R"({"coins":4})", 8, false}},
      {"update from an older version", forced, Update("{}", 8, 4), "token-1", "50", forced, forced},
      {"update without its profile", stored, Update(std::nullopt, 0, 5), "token-1", "2", std::nullopt,
       stored},
      {"update by another player", stored, Update("{}", 6, 5), "token-2", "49", std::nullopt, stored},
  };
  auto server = StartServer();
  Client client;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share one server, so each must start without the profiles of the row before.
    server->ClearProfiles();
    if (c.before) server->SetProfile("token-1", c.before->json, c.before->version, c.before->force);
    const Reply reply = Send(client, *server, *c.request, c.token);
    EXPECT_EQ(reply.errnoText, c.errnoText);
    // The message is empty exactly when the number is "0", so every refusal has to carry some
    // text.
    EXPECT_EQ(reply.errmsg.empty(), reply.errnoText == "0") << reply.errmsg;
    EXPECT_EQ(reply.profile, c.answered);
    EXPECT_EQ(server->GetProfile("token-1"), c.after);
    // Holds in every row, also in those sent as token-2: a refused request must not create a
    // profile for its sender.
    EXPECT_EQ(server->GetProfile("token-2"), std::nullopt);
  }
}

TEST(GameServerProfileTest, ProfilesOutliveTheServerInTheirFile) {
  testsupport::TempDir dir;
  const fs::path file = dir / "profiles.json";
  // Quotes, a line break, a NUL and a non-ASCII letter in the JSON; bytes that are no UTF-8
  // in a token.
  const std::string json = std::string("{\"name\":\"Zo\xc3\xab \\\"Q\\\"\",\n\"z\":\"") + '\0' + "\"}";
  // The byte 0xff never occurs in UTF-8, so the token cannot go into a JSON file unchanged and has
  // to survive some form of encoding.
  const std::string oddToken = "tok\xff\x01";
  // The largest 64-bit value. A JSON reader that took numbers as double would round it, since
  // double is exact only up to 2 to the power of 53.
  constexpr std::uint64_t kHighest = std::numeric_limits<std::uint64_t>::max();
  testsupport::CapturingLogSink log;
  {
    auto server = StartServer(WithFile(file));
    // Starting does not write the file; the first change does.
    EXPECT_FALSE(fs::exists(file));
    Client client;
    EXPECT_EQ(Send(client, *server, *Create(R"({"a":1})", 3)).errnoText, "0");
    EXPECT_EQ(Send(client, *server, *Update(json, 4, 3)).errnoText, "0");
    server->SetProfile(oddToken, json, kHighest, true);
    // Set and cleared within one run, to show that a removal reaches the file as well.
    server->SetProfile("gone", "{}", 1, false);
    server->ClearProfile("gone");
  }
  {
    auto server = StartServer(WithFile(file));
    EXPECT_EQ(server->GetProfile("token-1"), (StoredProfile{json, 4, false}));
    EXPECT_EQ(server->GetProfile(oddToken), (StoredProfile{json, kHighest, true}));
    EXPECT_EQ(server->GetProfile("gone"), std::nullopt);
    Client client;
    EXPECT_EQ(Send(client, *server, *Fetch(4)).errnoText, "0");
    // Clears through the second server, and the third one below must find both profiles gone.
    server->ClearProfiles();
  }
  auto server = StartServer(WithFile(file));
  EXPECT_EQ(server->GetProfile("token-1"), std::nullopt);
  EXPECT_EQ(server->GetProfile(oddToken), std::nullopt);
  // The sink has listened to all three servers, so no start may have reported an error, including
  // the first one, which found no file.
  EXPECT_FALSE(log.Contains(LogType::Error, "game server:"));
}

TEST(GameServerProfileTest, AChangeReplacesTheFileWhole) {
  testsupport::TempDir dir;
  const fs::path file = dir / "profiles.json";
  // Asks the engine for the name that its atomic write uses, so the test looks at the same path as
  // the server.
  const fs::path temp = engine::AtomicTemporaryPath(file);
  {
    auto server = StartServer(WithFile(file));
    server->SetProfile("token-1", R"({"v":1})", 1, false);
    // A second name for the file as it is now: a write into that file would show here.
    fs::create_hard_link(file, dir / "before.json");
    const std::string before = ReadFile(file);
    // Much longer than the first version, so a write into the existing file would plainly change
    // what the second name shows.
    server->SetProfile("token-1", std::string(200000, ' ') + "{}", 2, false);
    // A rename points profiles.json at a new file and leaves the old content under its hard link.
    // Equal bytes here mean that the old file was not written to.
    EXPECT_EQ(ReadFile(dir / "before.json"), before);
    EXPECT_NE(ReadFile(file), before);
    EXPECT_FALSE(fs::exists(temp));
  }
  // A crash during a write leaves a partial temporary behind: it is never read, and the
  // next write replaces it.
  std::ofstream(temp, std::ios::binary) << R"({"profiles":{"token-1":{"json":"{}","vers)";
  auto server = StartServer(WithFile(file));
  // Version 2 is the last complete write; the partial temporary next to it had no influence.
  EXPECT_EQ(server->GetProfile("token-1")->version, 2u);
  server->SetProfile("token-1", "{}", 3, false);
  EXPECT_FALSE(fs::exists(temp));
}

TEST(GameServerProfileTest, AnUnreadableFileIsKeptAsideAndTheServerStartsEmpty) {
  struct Case {
    const char* name;
    std::string text;
    // Only the start of the message is compared, so the text after it can change without breaking
    // the test.
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"empty", "", "not JSON"},
      {"cut short", R"({"profiles":{"t":{"json":"{}","vers)", "not JSON"},
      {"no profiles object", R"({"profiles":[]})", "no \"profiles\" object"},
      {"negative version", R"({"profiles":{"t":{"json":"{}","version":-1,"force":false}}})",
       "profile 1 of 1 is not"},
      {"fractional version", R"({"profiles":{"t":{"json":"{}","version":1.5,"force":false}}})",
       "profile 1 of 1 is not"},
      {"version as text", R"({"profiles":{"t":{"json":"{}","version":"1","force":false}}})",
       "profile 1 of 1 is not"},
      {"no force", R"({"profiles":{"t":{"json":"{}","version":1}}})", "profile 1 of 1 is not"},
  };
  // One folder for all: each file kept aside takes the next free name, and none is lost.
  testsupport::TempDir dir;
  const fs::path file = dir / "profiles.json";
  // Collects every file set aside so far, because each row checks all of them again and not just
  // its own.
  std::vector<std::pair<fs::path, std::string>> keptAside;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Overwrites the good file that the previous row left behind. The stream is a temporary that
    // closes at the end of the statement, so the text is on disk before the server starts.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
    // The first file gets ".corrupt", the second ".corrupt-1", and the seventh and last row ends
    // at ".corrupt-6".
    const fs::path aside =
        file.string() + (keptAside.empty() ? ".corrupt" : ".corrupt-" + std::to_string(keptAside.size()));
    testsupport::CapturingLogSink log(false);
    auto server = StartServer(WithFile(file));
    EXPECT_TRUE(log.Contains(LogType::Error, file.string() + " is unreadable (" + c.reason))
        << testing::PrintToString(log.Messages(LogType::Error));
    EXPECT_TRUE(log.Contains(LogType::Error, "kept as " + aside.string() + ", starting with no profiles"));
    EXPECT_EQ(server->GetProfile("t"), std::nullopt);
    keptAside.emplace_back(aside, c.text);
    // After setting the file aside the server must still be able to write a new one under the
    // original name.
    server->SetProfile("t", "{}", 1, false);
    server.reset();
    EXPECT_EQ(StartServer(WithFile(file))->GetProfile("t"), (StoredProfile{"{}", 1, false}));
    // Compares contents and not just existence, so a later row that overwrote an earlier file
    // would be caught.
    for (const auto& [path, text] : keptAside) EXPECT_EQ(ReadFile(path), text) << path;
  }
}

TEST(GameServerProfileTest, AFailedWriteRefusesTheRoutesChange) {
  testsupport::TempDir dir;
  const fs::path file = dir / "profiles.json";
  const fs::path temp = engine::AtomicTemporaryPath(file);
  const StoredProfile stored{R"({"coins":3})", 5, false};
  auto server = StartServer(WithFile(file));
  server->SetProfile("token-1", stored.json, stored.version, stored.force);
  // The file as it stood before any failed write, to compare with after all of them.
  const std::string written = ReadFile(file);
  fs::create_directory(temp);  // the temporary cannot be created

  testsupport::CapturingLogSink log(false);
  Client client;
  const Reply update = Send(client, *server, *Update("{}", 6, 5));
  EXPECT_EQ(update.errnoText, "1");
  // The message names the path that could not be written, so the cause can be seen from the
  // client's side.
  EXPECT_NE(update.errmsg.find(temp.string()), std::string::npos) << update.errmsg;
  // The refused update must not show in memory either, or the server would hold a state that the
  // file does not have.
  EXPECT_EQ(server->GetProfile("token-1"), stored);
  EXPECT_EQ(Send(client, *server, *Create("{}", 1), "token-2").errnoText, "1");
  EXPECT_EQ(server->GetProfile("token-2"), std::nullopt);
  EXPECT_TRUE(log.Contains(LogType::Error, "profile change refused"));
  // A test call keeps its change in memory and says so.
  server->SetProfile("token-3", "{}", 1, false);
  EXPECT_EQ(server->GetProfile("token-3"), (StoredProfile{"{}", 1, false}));
  EXPECT_TRUE(log.Contains(LogType::Error, "profiles kept in memory only"));
  // Three changes have failed to reach the disk by now, and the file still has its old bytes.
  EXPECT_EQ(ReadFile(file), written);

  fs::remove(temp);
  // The same update as before. It passes only if the stored version is still 5, which confirms
  // that the refusal changed nothing.
  EXPECT_EQ(Send(client, *server, *Update("{}", 6, 5)).errnoText, "0");
  server.reset();
  EXPECT_EQ(StartServer(WithFile(file))->GetProfile("token-1"), (StoredProfile{"{}", 6, false}));
}

TEST(GameServerProfileTest, ConcurrentUpdatesAndTestCallsLoseNoChange) {
  constexpr int kWriters = 4;
  constexpr std::uint64_t kUpdatesEach = 10;
  testsupport::TempDir dir;
  const fs::path file = dir / "profiles.json";
  auto server = StartServer(WithFile(file));
  // Starting at version 0 and moving by one per update makes the final version equal to the number
  // of successful updates.
  server->SetProfile("shared", "{}", 0, false);
  // Each writer advances the shared profile by one version at a time, learning the stored
  // version from the conflicts it runs into.
  std::vector<std::unique_ptr<Client>> clients;
  // Made before the threads start, one for each, so no client is shared. The pointers keep the
  // clients in place while the vector grows.
  for (int i = 0; i < kWriters; ++i) clients.push_back(std::make_unique<Client>());
  std::vector<std::thread> writers;
  for (int i = 0; i < kWriters; ++i) {
    // The index is copied because the loop changes it while threads are running; the client is
    // bound by reference to this writer's own.
    writers.emplace_back([&server, &client = *clients[i], i] {
      std::uint64_t known = 0;
      // Only a successful update counts, so a writer retries after a conflict until it has made
      // its ten.
      for (std::uint64_t done = 0; done < kUpdatesEach;) {
        const std::string json = "{\"writer\":" + std::to_string(i) + "}";
        const Reply reply = Send(client, *server, *Update(json, known + 1, known), "shared");
        // Success and conflict both return a profile, and the next step needs its version. A
        // failed ASSERT leaves only this writer's function.
        ASSERT_TRUE(reply.profile.has_value()) << reply.errnoText << " " << reply.errmsg;
        if (reply.errnoText == "0") ++done;
        ASSERT_TRUE(reply.errnoText == "0" || reply.errnoText == "50") << reply.errnoText;
        // Two writers may both try to go from 0 to 1. The loser gets "50" together with version 1
        // and next tries to go from 1 to 2.
        known = reply.profile->version;
      }
    });
  }
  std::uint64_t seen = 0;
  for (int round = 0; round < 50; ++round) {
    const std::string token = "side-" + std::to_string(round % 3);
    server->SetProfile(token, "{}", static_cast<std::uint64_t>(round), false);
    // Only this thread uses the side tokens, so the value just set must come back however busy the
    // writers are.
    EXPECT_EQ(server->GetProfile(token)->version, static_cast<std::uint64_t>(round));
    // Mixes removals in with the changes, in rounds 0, 5, 10 and so on, without touching the
    // shared profile.
    if (round % 5 == 0) server->ClearProfile(token);
    const std::uint64_t now = server->GetProfile("shared")->version;
    // The version may stand still between two rounds but must not go back, which would mean that
    // an update was overwritten.
    EXPECT_GE(now, seen);
    seen = now;
  }
  // All writers must be done before the total is read and before the server is reset.
  for (auto& writer : writers) writer.join();
  constexpr std::uint64_t kTotal = kWriters * kUpdatesEach;
  // 4 writers with 10 updates each give 40. A lower version would mean that two updates were
  // accepted for the same step.
  EXPECT_EQ(server->GetProfile("shared")->version, kTotal);
  server.reset();
  // The file must hold the final state too, so a write of an older state may not land after a
  // newer one.
  EXPECT_EQ(StartServer(WithFile(file))->GetProfile("shared")->version, kTotal);
}

}  // namespace
