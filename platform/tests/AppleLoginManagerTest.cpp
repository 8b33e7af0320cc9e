// The Sign in with Apple front: the platform flag, the front without a login service (the
// start-up never makes one), and, with the Apple plug-in installed through the hub's test
// hook, sign-in and sign-out with their outcomes and the one waiting callback.
#include "PlatformFixture.h"
#include "LoginDispatcherLog.h"

#include "platform/AccountManager.h"
#include "platform/AppleLoginManager.h"
#include "platform/AppleLoginPlugin.h"
#include "platform/SDK.h"

#include "storage/StorageCommon.h"
#include "storage/StorageManager.h"
#include "vendor/ProviderTokens.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace BrindleCore::Account {
namespace {

using Ferrule::PluginStructs::SDKError;
using Ferrule::PluginStructs::UserInfo;
using vendor::AppleSignInOutcome;
using vendor::SignInWithApple;

// Exercises the Apple sign-in front against the hub, first with no login service behind it and
// then with the plug-in installed by hand. Requests go in through the manager, and Record turns
// what their callbacks receive into a list of answers that the tests compare after pumping frames.
// The hub, the storage and the preferences are shared state, so the order matters: storage and hub
// are set up first, then the platform flag and the plug-in, then the requests.
struct Answer {
  std::string pluginId;
  // A copy of the user, so a recorded answer does not depend on how long the callback's pointer
  // stays valid.
  std::optional<UserInfo> user;
  // Stays at -100 when the callback got no error object, which keeps that case apart from 0, the
  // code for success.
  int err = -100;
};

class AppleLoginManagerTest : public Ferrule::testing::PlatformTest {
 protected:
  // Storage gets its common root before the hub starts, because the bind check reads the Apple
  // account id from there. A failed assertion here ends the set-up and keeps the test body from
  // running.
  void SetUp() override {
    PlatformTest::SetUp();
    std::vector<std::unique_ptr<Storage::StorageBase>> roots;
    roots.push_back(std::make_unique<Storage::StorageCommon>());
    ASSERT_TRUE(Storage::StorageManager::Instance()->Init(std::move(roots)).ok());
    WriteConfig("{}");
    Ferrule::SDK::GetInstance().Initialize(false);
  }
  // The hub takes ownership of the plug-in. SetUp has already started the hub, which leaves the
  // service null until this is called.
  void InstallPlugin() {
    Ferrule::SDK::GetInstance().InstallAppleLoginServiceForTesting(std::make_unique<Ferrule::AppleLoginPlugin>());
  }
  AppleLoginManager& Manager() { return *AppleLoginManager::Instance(); }
  // The callback holds the vector by reference, so the vector must outlive the answer. The tests
  // keep to this by pumping until the answer has arrived before the vector goes out of scope.
  AppleLoginManager::LoginCallback Record(std::vector<Answer>& answers) {
    return [&answers](const std::string& pluginId, const UserInfo* user, const SDKError* error) {
      Answer answer{pluginId, std::nullopt, error != nullptr ? error->err : -100};
      if (user != nullptr) answer.user = *user;
      answers.push_back(answer);
    };
  }
};

TEST_F(AppleLoginManagerTest, ThisPlatformHasNoSignInWithAppleAndTheHubNoService) {
  EXPECT_FALSE(AppleLoginManager::IsCurrentPlatformSupported());
  EXPECT_FALSE(Manager().CanShowAppleLogin());
  EXPECT_EQ(Ferrule::SDK::GetInstance().AppleLoginService(), nullptr);
  // A stored Apple id alone does not make the account count as bound here: HasBindApple still
  // answers false.
  Storage::StorageManager::Instance()->GetStorage<Storage::StorageCommon>()->SetAppleAccountId(std::string("a-1"));
  EXPECT_FALSE(AccountManager::Instance()->HasBindApple());

  std::vector<Answer> answers;
  EXPECT_FALSE(Manager().IsLoggedIn());
  EXPECT_EQ(Manager().GetUserInfo(), nullptr);
  EXPECT_EQ(Manager().Login(Record(answers)), nullptr);
  Manager().LogOut(Record(answers));
  // Neither callback may run inside its own request; both answers arrive with the next frame.
  EXPECT_TRUE(answers.empty());
  Step(1, 0);
  // Without a service the two requests do not replace one another: each callback gets its own
  // answer, with code 7.
  ASSERT_EQ(answers.size(), 2u);
  for (const Answer& answer : answers) {
    EXPECT_EQ(answer.err, 7);
    EXPECT_EQ(answer.pluginId, "Apple");
  }

  // The plug-in on this platform: its sign-in and sign-out fail.
  InstallPlugin();
  // The list still holds the two earlier answers, so the new ones land at index 2 and 3 and the
  // wait is for a size of 4.
  Manager().Login(Record(answers));
  Manager().LogOut(Record(answers));
  PumpUntil([&] { return answers.size() == 4; });
  ASSERT_EQ(answers.size(), 4u);
  // The sign-out replaced the sign-in's callback (1); the first report answers the other.
  EXPECT_EQ(std::min(answers[2].err, answers[3].err), 1);
  // Taking the smaller and the larger code checks the pair 1 and 7 without fixing which of the two
  // callbacks is answered first.
  EXPECT_EQ(std::max(answers[2].err, answers[3].err), 7);
}

TEST_F(AppleLoginManagerTest, SignInAndOutWithTheAppleLoginPlugin) {
  // The flag is switched on before the plug-in is made, so this test sees a platform that can sign
  // in.
  SignInWithApple::SetPlatformSupported(true);
  InstallPlugin();
  Ferrule::testing::LoginDispatcherLog log(*Ferrule::SDK::GetInstance().AppleLoginDispatcher());
  EXPECT_TRUE(Manager().CanShowAppleLogin());
  struct Case {
    const char* name;
    AppleSignInOutcome outcome;
    int err;
  };
  // Success has to come last. Once signed in, Login returns the user instead of null and does not
  // call back, so a row after it would fail.
  const std::vector<Case> cases = {
      {"cancelled", AppleSignInOutcome::Of(AppleSignInOutcome::Kind::Cancel), 3},
      {"failed", AppleSignInOutcome::Of(AppleSignInOutcome::Kind::Error, "", "no keychain"), 8},
      {"signed in", AppleSignInOutcome::Of(AppleSignInOutcome::Kind::Success, "apple-7"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The outcome is scripted for the next sign-in, so it has to be set before Login is called.
    SignInWithApple::ScriptNextSignIn(c.outcome);
    std::vector<Answer> answers;
    EXPECT_EQ(Manager().Login(Record(answers)), nullptr);
    PumpUntil([&] { return !answers.empty(); });
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].err, c.err);
    // A user comes with code 0 and with no other code in the table.
    EXPECT_EQ(answers[0].user.has_value(), c.err == 0);
  }
  ASSERT_TRUE(Manager().IsLoggedIn());
  const UserInfo* user = Manager().GetUserInfo();
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->userId, "apple-7");
  // The identity token can be resolved back to the same user id, which ties the token to this
  // sign-in and not just to a non-empty text.
  EXPECT_EQ(vendor::ProviderTokenUser(vendor::ProviderKind::Apple, user->appleIdentityToken), "apple-7");
  EXPECT_FALSE(user->appleAuthorizationCode.empty());
  // The user id is also written to the preferences; the sign-out further down must remove the key
  // again.
  EXPECT_EQ(Runtime().GetPreferences().GetString(Ferrule::AppleLoginPlugin::kUserIdKey), "apple-7");

  // Signed in, a login answers with the user at once and leaves the waiting sign-out alone.
  std::vector<Answer> signOut;
  std::vector<Answer> whileIn;
  Manager().LogOut(Record(signOut));
  EXPECT_NE(Manager().Login(Record(whileIn)), nullptr);
  PumpUntil([&] { return !signOut.empty(); });
  // One more frame gives a wrongly queued answer to the second login the chance to appear before
  // the list is checked to be empty.
  Step(1, 0);
  EXPECT_TRUE(whileIn.empty());
  ASSERT_EQ(signOut.size(), 1u);
  EXPECT_EQ(signOut[0].err, 0);
  EXPECT_FALSE(Manager().IsLoggedIn());
  EXPECT_FALSE(Runtime().GetPreferences().HasKey(Ferrule::AppleLoginPlugin::kUserIdKey));
  // Asserted, not just expected, because calling back on an empty list is undefined.
  ASSERT_FALSE(log.reports.empty());
  EXPECT_EQ(log.reports.back().kind, "logout");
  EXPECT_EQ(log.reports.back().pluginId, "Apple");
}

}  // namespace
}  // namespace BrindleCore::Account
