// The tracking-consent preferences and the state request against the loopback HTTP server.
#include "PlatformFixture.h"

#include "platform/iOSATTManager.h"

#include "engine/Http.h"
#include "engine/Messages.h"
#include "testsupport/CapturingLogSink.h"
#include "tools/TestHttpServer.h"

#include <gtest/gtest.h>

namespace Ferrule {
namespace {

using engine::LogType;

// Exercises the manager through its singleton and reads the outcome from the engine preferences
// and the log. The state request is a coroutine, so RequestState starts it on the manager's node
// and pumps the runtime until the routine sets a flag. Tests that make the request write its
// address into the plugin settings before they first touch the manager.
class iOSATTManagerTest : public testing::PlatformTest {
 protected:
  engine::Preferences& Prefs() { return Runtime().GetPreferences(); }

  // Runs the manager's state request as a routine of its node, until it ends.
  ::testing::AssertionResult RequestState(iOSATTManager& att) {
    bool done = false;
    // The manager and the flag are passed as parameters, not captured. The lambda object dies at
    // the end of this statement, and a coroutine resumed later would read its captures from freed
    // storage, whereas parameters are held in the coroutine's own frame.
    att.StartRoutine([](iOSATTManager& manager, bool& finished) -> engine::Routine {
      co_await manager.RequestATTState();
      finished = true;
    }(att, done));
    if (PumpUntil([&] { return done; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the state request did not end";
  }
};

TEST_F(iOSATTManagerTest, KeepsTheForbidStateAndTheAnswerWithoutAPrompt) {
  testsupport::CapturingLogSink log(false);
  iOSATTManager& att = *iOSATTManager::Instance();
  att.AutoTracking();
  // A state that was never set counts as not forbidden. The sink keeps every line since its
  // creation, so these negative checks must come before the call that does log.
  EXPECT_FALSE(log.Contains(LogType::Log, "[iOSATTManager] alrady forbid."));
  att.SetForbidAutoModeState(false);
  // The default of -1 tells a stored 0 from a missing key.
  EXPECT_EQ(Prefs().GetInt("ATTFORBIDKeyVersion2", -1), 0);
  att.AutoTracking();
  EXPECT_FALSE(log.Contains(LogType::Log, "[iOSATTManager] alrady forbid."));
  att.SetForbidAutoModeState(true);
  att.AutoTracking();
  EXPECT_TRUE(log.Contains(LogType::Log, "[iOSATTManager] alrady forbid."));
  EXPECT_EQ(att.GetNeedTrackingAuthorizationType(), iOSATTManager::NeedTrackingType::Null);

  // The prompt's answer arrives as an engine message to the manager's node.
  EXPECT_FALSE(Prefs().HasKey("ATTREQUESTALREADY"));
  engine::Messages::Send(att.Node()->Name(), "OnATTRefused", "denied");
  // Lets the engine run so the message is handled before the preference is read. What gets stored
  // is "1", not the "denied" text that was sent.
  Step();
  EXPECT_EQ(Prefs().GetString("ATTREQUESTALREADY"), "1");
  EXPECT_TRUE(log.Contains(LogType::Log, "[iOSATTManager] OnATTRefused"));
  att.OnATTAccepted("");
  EXPECT_TRUE(log.Contains(LogType::Log, "[iOSATTManager] OnATTAccepted"));
}

// The rows share one manager and one preference, so their order matters: the first stores "v2" and
// each failure after it must leave that value in place.
TEST_F(iOSATTManagerTest, TheStateRequestStoresATextAndLogsEveryFailure) {
  tools::TestHttpServer server;
  ASSERT_TRUE(server.Start());
  WriteResource("Settings/PluginSettings.json",
                R"({"ATT_STATE_URL":")" + server.BaseUrl() + R"(/att/version.txt"})");
  struct Case {
    const char* name;
    std::optional<std::string> body;  // nullopt: no file (404)
    std::optional<std::string> stored;
    LogType type;
    std::string logged;
  };
  // An empty body is an error although the request itself succeeds. The last body is one byte over
  // the limit: kMaxStateBytes is 65536, so 65537 bytes are refused.
  const std::vector<Case> cases = {
      {"a state", "v2", "v2", LogType::Log, "[iOSATTManager] State Value : v2"},
      {"empty keeps the stored value", "", "v2", LogType::Error, "[iOSATTManager] text is null"},
      {"not found", std::nullopt, "v2", LogType::Error, "[iOSATTManager] Error : HTTP 404"},
      {"too long", std::string(iOSATTManager::kMaxStateBytes + 1, 'x'), "v2", LogType::Error,
       "[iOSATTManager] Error : the state file has 65537 bytes"},
  };
  iOSATTManager& att = *iOSATTManager::Instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.body) {
      server.AddFile("/att/version.txt", *c.body, "text/plain");
    } else {
      // Takes away the file served for the row before, so the request gets a 404.
      server.RemoveFile("/att/version.txt");
    }
    // A new sink per row keeps an earlier row's line from satisfying this row's check.
    testsupport::CapturingLogSink log(false);
    ASSERT_TRUE(RequestState(att));
    EXPECT_EQ(Prefs().GetString("ATTSTATEVALUE"), c.stored.value_or(""));
    EXPECT_TRUE(log.Contains(c.type, c.logged));
  }
  // The client's kept-alive connections end first, so the server stops at once.
  engine::HttpClient::Instance().Shutdown();
  server.Stop();
}

TEST_F(iOSATTManagerTest, AnUnreachableStateServerIsLogged) {
  WriteResource("Settings/PluginSettings.json", R"({"ATT_STATE_URL":"http://127.0.0.1:1/att/version.txt"})");
  testsupport::CapturingLogSink log(false);
  ASSERT_TRUE(RequestState(*iOSATTManager::Instance()));
  // Checks the prefix alone, as the rest of the line depends on how the connection failed.
  EXPECT_TRUE(log.Contains(LogType::Error, "[iOSATTManager] Error : "));
  // A failed first request must not create the key, not even with an empty value.
  EXPECT_FALSE(Prefs().HasKey("ATTSTATEVALUE"));
}

}  // namespace
}  // namespace Ferrule
