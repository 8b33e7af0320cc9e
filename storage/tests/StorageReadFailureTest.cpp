// A local save that cannot be read, and one that cannot be committed: what is kept, what the
// roots and counters start from, what is reported and what is tried again.
#include "storage/StorageCommon.h"
#include "storage/StorageManager.h"

#include "StorageFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace storagetest {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Storage::StorageManager;

class StorageReadFailureTest : public StorageFixture {
 protected:
  // A first run that leaves a good save: player 42, L = 2, A = 3, S = 4.
  void WriteGoodSave() {
    ASSERT_TRUE(InitCommon().ok());
    Common().SetPlayerId(42);
    Common().SetCountry("SE");
    Manager().SetRemoteVersionACK(3);
    Manager().SetRemoteVersionSYN(4);
    ASSERT_TRUE(Manager().SaveToLocal());
    ASSERT_EQ(Manager().LocalVersion(), 2u);
  }
};

TEST_F(StorageReadFailureTest, AnUnreadableKeyIsKeptAsideAndTheSaveStartsOverAsAFreshInstall) {
  struct Case {
    const char* name;
    std::string_view key;
    std::string text;  // the damaged value
    bool encipher;     // stored enciphered, as the save stores its keys
    const char* reason;
    bool treeKept;  // only a counter was bad
  };
  const std::string_view data = StorageManager::storageKey;
  const std::string_view l = StorageManager::localVersionKey;
  const std::string_view a = StorageManager::remoteVersionAckKey;
  const std::string_view s = StorageManager::remoteVersionLocalKey;
  const Case cases[] = {
      {"data not Base64", data, "%%%%", false, "cannot be deciphered", false},
      {"data that does not decipher", data, "MDEyMzQ1Njc4OWFiY2RlZg==", false, "", false},
      {"data not JSON", data, R"({"StorageCommon":)", true, "does not fill the save", false},
      {"data not an object", data, "[1]", true, "does not fill the save: expected an object", false},
      {"data that does not fit", data, R"({"StorageCommon":{"playerId":"x"}})", true,
       "does not fill the save: StorageCommon.playerId: expected an integer", false},
      {"L not Base64", l, "?", false, "cannot be deciphered", true},
      {"L not a number", l, "12a", true, "is not an unsigned decimal number", true},
      {"A negative", a, "-1", true, "is not an unsigned decimal number", true},
      {"S beyond 64 bits", s, "18446744073709551616", true, "is not an unsigned decimal number", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    Prefs().DeleteAll();
    ASSERT_TRUE(Prefs().Save());
    Restart();
    WriteGoodSave();
    if (c.encipher) {
      StoreEnciphered(c.key, c.text);
    } else {
      Prefs().SetString(c.key, c.text);
      ASSERT_TRUE(Prefs().Save());
    }
    const std::string damaged = Prefs().GetString(c.key);

    Restart();
    log_.Clear();
    const engine::Status result = InitCommon();
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.Code(), std::errc::invalid_argument);
    // The one side copy of the key is the one the failure names.
    const std::vector<std::string> copies =
        Prefs().KeysStartingWith(std::string(c.key) + std::string(StorageManager::unreadablePrefix));
    ASSERT_EQ(copies.size(), 1u);
    const std::string keptUnder = copies.front();
    EXPECT_THAT(result.Message(), StartsWith(std::string(c.key) + " could not be read ("));
    EXPECT_THAT(result.Message(), HasSubstr(c.reason));
    EXPECT_THAT(result.Message(), EndsWith("); kept under " + keptUnder));
    EXPECT_TRUE(log_.Contains(engine::LogType::Error, std::string(c.key)));
    EXPECT_EQ(Prefs().GetString(keptUnder), damaged);
    EXPECT_EQ(Common().PlayerId(), c.treeKept ? 42u : 0u);
    EXPECT_EQ(Common().Country(), c.treeKept ? "SE" : "");
    EXPECT_EQ(Manager().LocalVersion(), 0u);
    EXPECT_EQ(Manager().RemoteVersionACK(), 0u);
    EXPECT_EQ(Manager().RemoteVersionSYN(), 0u);
    EXPECT_TRUE(Manager().Inited());

    // The next save overwrites the key but not the copy, which a third run still finds.
    Common().SetName("after");
    ASSERT_TRUE(Manager().SaveToLocal());
    Restart();
    EXPECT_EQ(Prefs().GetString(keptUnder), damaged);
    ASSERT_TRUE(InitCommon().ok());
    EXPECT_EQ(Common().Name(), "after");
  }
}

// A value that stays unreadable from start to start (a wrong "Local_Data_Key" setting makes
// every enciphered key so) leaves a side copy at each start: the newest three are kept.
TEST_F(StorageReadFailureTest, AValueUnreadableAtEveryStartKeepsItsNewestThreeCopies) {
  const std::string prefix = std::string(StorageManager::storageKey) + std::string(StorageManager::unreadablePrefix);
  WriteGoodSave();
  Prefs().SetString(prefix + "note", "not a copy");  // a name of another form is left alone
  std::vector<std::string> keptUnder;
  for (int start = 0; start < 5; ++start) {
    Prefs().SetString(StorageManager::storageKey, "%%%%" + std::to_string(start));
    ASSERT_TRUE(Prefs().Save());
    Restart();
    const engine::Status result = InitCommon();
    ASSERT_FALSE(result.ok());
    const std::string::size_type at = result.Message().rfind("kept under ");
    ASSERT_NE(at, std::string::npos) << result.Message();
    keptUnder.push_back(result.Message().substr(at + std::string_view("kept under ").size()));
  }
  std::vector<std::string> expected(keptUnder.end() - 3, keptUnder.end());
  expected.push_back(prefix + "note");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Prefs().KeysStartingWith(prefix), expected);
  for (int start = 2; start < 5; ++start) {
    EXPECT_EQ(Prefs().GetString(keptUnder[start]), "%%%%" + std::to_string(start));
  }
  Restart();  // what the last start kept was committed
  EXPECT_EQ(Prefs().KeysStartingWith(prefix), expected);
}

TEST_F(StorageReadFailureTest, AMissingKeyIsNoFailure) {
  WriteGoodSave();
  Prefs().DeleteKey(StorageManager::remoteVersionAckKey);
  ASSERT_TRUE(Prefs().Save());
  Restart();
  ASSERT_TRUE(InitCommon().ok());
  EXPECT_EQ(Common().PlayerId(), 42u);
  EXPECT_EQ(Manager().LocalVersion(), 2u);
  EXPECT_EQ(Manager().RemoteVersionACK(), 0u);
  EXPECT_EQ(Manager().RemoteVersionSYN(), 4u);
}

class StorageCommitFailureTest : public StorageFixture {
 protected:
  engine::RuntimeOptions MakeOptions() override {
    engine::RuntimeOptions options = StorageFixture::MakeOptions();
    // A folder where the database should be: the store works in memory and cannot save.
    std::filesystem::create_directories(options.dataRoot / "persistent" / "preferences.db");
    return options;
  }
};

TEST_F(StorageCommitFailureTest, ASaveThatCannotBeCommittedIsReportedAndTriedAgain) {
  ASSERT_TRUE(InitCommon().ok());
  Common().SetCountry("PT");
  log_.Clear();
  EXPECT_FALSE(Manager().SaveToLocal());
  EXPECT_EQ(Manager().LastSavedLocalVersion(), 0u);
  const auto failures = [&] {
    int count = 0;
    for (const std::string& line : log_.Messages(engine::LogType::Error)) {
      if (line.find("the local save could not be committed") != std::string::npos) ++count;
    }
    return count;
  };
  EXPECT_EQ(failures(), 1);
  Step(1, 0.5f);
  EXPECT_EQ(failures(), 1);
  Step(1, 0.6f);  // LocalInterval passed: the frame loop tries again
  EXPECT_EQ(failures(), 2);
  EXPECT_EQ(Manager().LastSavedLocalVersion(), 0u);
}

}  // namespace
}  // namespace storagetest
