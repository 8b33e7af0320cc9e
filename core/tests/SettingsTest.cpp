/*
 * Checks the two settings assets, ConfigurationController and AtlasConfigController, first as
 * plain objects whose fields a test sets itself, then as Instance() loads them from JSON. Tests
 * that load run inside a runtime, and those that need their own files give it a temporary resource
 * folder. There WriteSettings replaces the file and also destroys the asset loaded from it;
 * without the second step the next Instance() would go on returning the old object. Because a
 * failed load yields an object with defaults, errors are observed through a captured log. The
 * atlas tests cover lookup by name, building the table from a folder tree, and loading it.
 */
#include "TempSettings.h"
#include "core/AtlasConfigController.h"
#include "core/ConfigurationController.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using engine::LogType;

TEST(ConfigurationControllerTest, EnvironmentAccessorsFollowTheVersion) {
  struct Case {
    VersionStatus version;
    bool release;
  };
  // RELEASE selects the _Release fields, while DEBUG and LOCAL both select the _Beta ones. The two
  // fields of each pair get different values below, so an accessor that reads the wrong one cannot
  // pass by chance.
  for (const Case& c : {Case{VersionStatus::RELEASE, true}, Case{VersionStatus::DEBUG, false},
                        Case{VersionStatus::LOCAL, false}}) {
    SCOPED_TRACE(static_cast<int>(c.version));
    ConfigurationController settings;
    settings.version = c.version;
    settings.API_Server_URL_Release = "https://release.example";
    settings.API_Server_URL_Beta = "https://beta.example";
    settings.API_Server_Secret_Release = "release-secret";
    settings.API_Server_Secret_Beta = "beta-secret";
    settings.API_Server_Timeout_Release = 30;
    settings.API_Server_Timeout_Beta = 45;
    settings.Res_Server_URL_Release = "https://res.release.example/";
    settings.Res_Server_URL_Beta = "https://res.beta.example/";
    settings.Chat_App_Id_Release = "chat-release";
    settings.Chat_App_Id_Beta = "chat-beta";
    // True for release and false for debug makes the expected flag equal to c.release itself.
    settings.ReleaseBuildAppBundle = true;
    settings.DebugBuildAppBundle = false;

    EXPECT_EQ(settings.APIServerURL(), c.release ? "https://release.example" : "https://beta.example");
    EXPECT_EQ(settings.APIServerSecret(), c.release ? "release-secret" : "beta-secret");
    EXPECT_EQ(settings.APIServerTimeout(), c.release ? 30 : 45);
    EXPECT_EQ(settings.ResServerURL(),
              c.release ? "https://res.release.example/" : "https://res.beta.example/");
    EXPECT_EQ(settings.ChatAppId(), c.release ? "chat-release" : "chat-beta");
    EXPECT_EQ(settings.BuildAppBundle(), c.release);
  }
}

TEST(ConfigurationControllerTest, ANewAssetIsADebugBuildWithFifteenSecondTimeouts) {
  const ConfigurationController settings;
  EXPECT_EQ(settings.version, VersionStatus::DEBUG);
  EXPECT_EQ(settings.API_Server_Timeout_Release, 15);
  EXPECT_EQ(settings.API_Server_Timeout_Beta, 15);
  // A new asset is a DEBUG one, so this goes through the _Beta timeout.
  EXPECT_EQ(settings.APIServerTimeout(), 15);
  EXPECT_FALSE(settings.SocketIOEnabled());
  EXPECT_TRUE(settings.kUserPermissionLoginToken);
  EXPECT_TRUE(settings.kUserPermissionBasicInfo);
  EXPECT_FALSE(settings.kUserPermissionPublish);
  EXPECT_TRUE(settings.kUserPermissionFriendList);
  // Secrets and keys have no value in code.
  EXPECT_TRUE(settings.API_Server_Secret_Beta.empty());
  EXPECT_TRUE(settings.Local_Data_Key.empty());
  EXPECT_TRUE(settings.Resource_Cipher_Key.empty());
}

// The repository's settings file, as the app ships it.
using ShippedSettingsTest = testsupport::RuntimeTest;

TEST_F(ShippedSettingsTest, LoadsWithoutErrorsAndCarriesTheBuiltInKeys) {
  // The sink has to exist before the first Instance(), since loading, and any error it logs,
  // happens within that call.
  testsupport::CapturingLogSink log(false);
  const auto settings = ConfigurationController::Instance();
  EXPECT_TRUE(log.Messages(LogType::Error).empty());
  // The second access must return the same object, not a second copy read from the file.
  EXPECT_EQ(settings, ConfigurationController::Instance());
  EXPECT_EQ(settings->Name(), "ConfigurationController");

  // Only the form of the values is checked, never the values themselves, so they do not appear in
  // the test. A result of npos means that no character lies outside the given set.
  const std::string& secret = settings->API_Server_Secret_Beta;
  EXPECT_EQ(secret.size(), 6u);
  EXPECT_EQ(secret.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos);
  // Two hex digits make one byte: 64 digits hold 32 bytes, and the 32 digits of Local_Data_IV hold
  // 16. Resource_Cipher_Key is checked for its length alone.
  EXPECT_EQ(settings->Local_Data_Key.size(), 64u);
  EXPECT_EQ(settings->Local_Data_Key.find_first_not_of("0123456789abcdefABCDEF"), std::string::npos);
  EXPECT_EQ(settings->Local_Data_IV.size(), 32u);
  EXPECT_EQ(settings->Local_Data_IV.find_first_not_of("0123456789abcdefABCDEF"), std::string::npos);
  EXPECT_EQ(settings->Resource_Cipher_Key.size(), 16u);

  EXPECT_NE(AtlasConfigController::Instance(), nullptr);
  EXPECT_TRUE(log.Messages(LogType::Error).empty());
}

class SettingsFileTest : public coretest::TempResourcesTest {
 protected:
  // A resource path without extension; WriteSettings appends ".json" to find the file, and the
  // same path finds the loaded asset.
  static constexpr std::string_view kPath = ConfigurationController::ConfigurationControllerPath;
};

TEST_F(SettingsFileTest, FillsTheNamedFieldsAndKeepsTheDefaultsOfTheOthers) {
  // The text opens with a UTF-8 byte order mark and ends with a member no field is named after;
  // neither may spoil the load. Version 0 is RELEASE, so APIServerURL() and APIServerTimeout()
  // below read the _Release fields that the file sets.
  WriteSettings<ConfigurationController>(
      kPath,
      "\xEF\xBB\xBF{\"version\": 0, \"API_Server_URL_Release\": \"https://api.example\", "
      "\"API_Server_Timeout_Release\": 20, \"Socket_IO_Enabled\": true, \"unknown\": [1, 2]}");
  const auto settings = ConfigurationController::Instance();
  EXPECT_EQ(settings->version, VersionStatus::RELEASE);
  EXPECT_EQ(settings->APIServerURL(), "https://api.example");
  EXPECT_EQ(settings->APIServerTimeout(), 20);
  EXPECT_TRUE(settings->SocketIOEnabled());
  // The file gives only the _Release timeout, so its _Beta partner keeps 15.
  EXPECT_EQ(settings->API_Server_Timeout_Beta, 15);
  EXPECT_TRUE(settings->kUserPermissionFriendList);
}

TEST_F(SettingsFileTest, AMissingOrUnreadableFileGivesDefaultsAndIsTriedAgainOnTheNextAccess) {
  struct Case {
    const char* name;
    const char* content;  // null: no file
    const char* logged;   // a fragment of the error line
  };
  // With no file, the error must mention the resource path; with a file that cannot be read as
  // settings, it must mention the file name with its extension. The missing case has to stay
  // first: it skips WriteSettings, which is what destroys the asset loaded at the end of an
  // earlier round.
  const Case cases[] = {
      {"missing", nullptr, "Settings/ConfigurationController"},
      {"malformed JSON", "{\"version\": ", "ConfigurationController.json"},
      {"wrong type", "{\"API_Server_Timeout_Beta\": \"soon\"}", "ConfigurationController.json"},
  };
  const std::filesystem::path file = ResourcesRoot() / "Settings" / "ConfigurationController.json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears away the valid file that the previous round left. In the first round there is none,
    // and remove() then just returns false.
    std::filesystem::remove(file);
    if (c.content != nullptr) WriteSettings<ConfigurationController>(kPath, c.content);

    // Created after the file is written, because WriteSettings itself tries to load the resource
    // and its messages must not count here.
    testsupport::CapturingLogSink log(false);
    const auto fallback = ConfigurationController::Instance();
    // A failed load still gives an object, so callers need no null check. Its DEBUG version and 15
    // second timeout are the defaults of a new asset.
    ASSERT_NE(fallback, nullptr);
    EXPECT_TRUE(log.Contains(LogType::Error, c.logged));
    EXPECT_EQ(fallback->version, VersionStatus::DEBUG);
    EXPECT_EQ(fallback->APIServerTimeout(), 15);
    EXPECT_TRUE(fallback->APIServerURL().empty());

    // Each access tries the file again, and logs again while it fails.
    log.Clear();
    // Repeated failures share one fallback object. The log was cleared just before, so the error
    // found next can only come from this second attempt.
    EXPECT_EQ(ConfigurationController::Instance(), fallback);
    EXPECT_TRUE(log.Contains(LogType::Error, c.logged));

    WriteSettings<ConfigurationController>(kPath, "{\"API_Server_URL_Beta\": \"https://beta.example\"}");
    log.Clear();
    const auto loaded = ConfigurationController::Instance();
    // The loaded asset is a new object and not the fallback filled in, so code that kept the
    // earlier pointer must call Instance() again to see the file's values.
    EXPECT_NE(loaded, fallback);
    EXPECT_EQ(loaded->APIServerURL(), "https://beta.example");
    EXPECT_TRUE(log.Messages(LogType::Error).empty());
  }
}

TEST_F(SettingsFileTest, ADestroyedAssetIsLoadedAnew) {
  WriteSettings<ConfigurationController>(kPath, "{\"API_Server_Timeout_Beta\": 7}");
  const auto first = ConfigurationController::Instance();
  EXPECT_EQ(ConfigurationController::Instance(), first);

  WriteSettings<ConfigurationController>(kPath, "{\"API_Server_Timeout_Beta\": 8}");
  // WriteSettings destroyed the asset while `first` still refers to it: destruction marks the
  // object, which can still be asked about its state. The next Instance() must notice the mark and
  // load again, giving 8 instead of 7.
  EXPECT_TRUE(first->IsDestroyed());
  const auto second = ConfigurationController::Instance();
  EXPECT_FALSE(second->IsDestroyed());
  EXPECT_EQ(second->APIServerTimeout(), 8);
}

// --- the atlas table ---

AtlasPathNode Node(const char* name, const char* hd, const char* sd) { return AtlasPathNode{name, hd, sd}; }

TEST(AtlasConfigControllerTest, LooksAtlasesUpByTheLastPartOfTheirNameExactly) {
  AtlasConfigController table;
  EXPECT_EQ(table.GetAtlasPath("Main"), nullptr);  // never filled
  // Two rows share the name "Main" with different paths, so the results show that the first one in
  // list order wins.
  table.AtlasPathNodeList = {Node("Main", "Atlas/Hd/Main", "Atlas/Sd/Main"),
                             Node("Shop", "Atlas/Hd/Shop", "Atlas/Hd/Shop"),
                             Node("Main", "Other/Hd/Main", "Other/Sd/Main")};
  struct Case {
    const char* query;
    const char* hdPath;  // null: not found
  };
  // The query is cut after its last "/" and the rest must equal a row's name, case included.
  // "Ui/Common/Main" becomes "Main" and is found; "Main/" leaves an empty name, which no row has;
  // "Mai" shows that a prefix is not enough.
  const Case cases[] = {
      {"Main", "Atlas/Hd/Main"},
      {"Ui/Common/Main", "Atlas/Hd/Main"},
      {"Shop", "Atlas/Hd/Shop"},
      {"main", nullptr},
      {"Main/", nullptr},
      {"Mai", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const AtlasPathNode* node = table.GetAtlasPath(c.query);
    if (c.hdPath == nullptr) {
      EXPECT_EQ(node, nullptr);
    } else {
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(node->HdPath, c.hdPath);
    }
  }
}

class AtlasRefreshTest : public testsupport::RuntimeTest {
 protected:
  // Creates an empty file at `relative` under the data folder.
  void Touch(const std::string& relative) {
    // ParseAtlasPath resolves its argument below the same data folder. The parent folders must be
    // created first, as an ofstream creates the file but no directories.
    const std::filesystem::path file = engine::Application::DataPath() / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "";
  }
};

TEST_F(AtlasRefreshTest, BuildsTheTableFromTheAtlasFilesBelowTheExportRoot) {
  // The walk meets Hero, A/Sd/Shop, Atlas/Hd/Common, Atlas/Sd/Common and B/Hd/Shop in that order.
  // A row keeps the place of its first file, so Shop stands before Common although both its paths
  // finally come from B.
  Touch("Art/Export/Atlas/Hd/Common.spriteatlas");
  Touch("Art/Export/Atlas/Sd/Common.spriteatlas");  // Hd before Sd: keeps the Sd path
  Touch("Art/Export/A/Sd/Shop.spriteatlas");        // Sd before another: both end there
  Touch("Art/Export/B/Hd/Shop.spriteatlas");
  Touch("Art/Export/Atlas/Hd/Icons.SD.spriteatlas");
  Touch("Art/Export/Atlas/Hd/Readme.txt");
  Touch("Art/Export/Atlas/Hd/Common.spriteatlas.meta");
  Touch("Art/Export/Hero.spriteatlas");

  testsupport::CapturingLogSink log(false);
  AtlasConfigController table;
  // Table paths are relative to Art/Export and lose the extension:
  // "Art/Export/Atlas/Hd/Common.spriteatlas" is stored as "Atlas/Hd/Common".
  table.ParseAtlasPath("/Art");

  ASSERT_EQ(table.AtlasPathNodeList.size(), 3u);
  // Depth first, a folder's own files before its subfolders, names in ordinal order.
  EXPECT_EQ(table.AtlasPathNodeList[0].AtlasName, "Hero");
  EXPECT_EQ(table.AtlasPathNodeList[0].HdPath, "Hero");
  EXPECT_EQ(table.AtlasPathNodeList[0].SdPath, "Hero");
  EXPECT_EQ(table.AtlasPathNodeList[1].AtlasName, "Shop");
  EXPECT_EQ(table.AtlasPathNodeList[1].HdPath, "B/Hd/Shop");
  EXPECT_EQ(table.AtlasPathNodeList[1].SdPath, "B/Hd/Shop");
  EXPECT_EQ(table.AtlasPathNodeList[2].AtlasName, "Common");
  EXPECT_EQ(table.AtlasPathNodeList[2].HdPath, "Atlas/Hd/Common");
  EXPECT_EQ(table.AtlasPathNodeList[2].SdPath, "Atlas/Sd/Common");
  // A second dot in the file name keeps the atlas out of the table, under its short name as well
  // as its full one.
  EXPECT_EQ(table.GetAtlasPath("Icons"), nullptr);
  EXPECT_EQ(table.GetAtlasPath("Icons.SD"), nullptr);

  const std::vector<std::string> infos = log.Messages(LogType::Log);
  // Five is one line for each file that feeds the table: Hero, two for Common and two for Shop.
  EXPECT_EQ(infos.size(), 5u);
  EXPECT_TRUE(log.Contains(LogType::Log,
                           (engine::Application::DataPath() / "Art/Export/B/Hd/Shop.spriteatlas").string()));
  EXPECT_TRUE(log.Messages(LogType::Error).empty());
}

TEST_F(AtlasRefreshTest, AMissingFolderChangesNothingAndAFileOutsideTheExportRootIsLeftOut) {
  AtlasConfigController table;
  // The row is there beforehand so that a parse which clears the table would be noticed.
  table.AtlasPathNodeList = {Node("Main", "Atlas/Hd/Main", "Atlas/Sd/Main")};
  table.ParseAtlasPath("/NoSuchFolder");
  ASSERT_EQ(table.AtlasPathNodeList.size(), 1u);

  Touch("Loose/Stray.spriteatlas");
  testsupport::CapturingLogSink log(false);
  // This folder exists but lies outside Art/Export, so its atlas has no path relative to that
  // root. It is reported as an error and the existing row stays.
  table.ParseAtlasPath("/Loose");
  EXPECT_EQ(table.AtlasPathNodeList.size(), 1u);
  EXPECT_TRUE(log.Contains(LogType::Error, "Stray.spriteatlas"));
}

class AtlasSettingsFileTest : public coretest::TempResourcesTest {};

TEST_F(AtlasSettingsFileTest, LoadsTheTableAndFallsBackToAnEmptyOne) {
  testsupport::CapturingLogSink log(false);
  // No file has been written yet, so this is the fallback: an empty table on which lookups still
  // work and find nothing.
  EXPECT_EQ(AtlasConfigController::Instance()->GetAtlasPath("Main"), nullptr);
  EXPECT_TRUE(log.Contains(LogType::Error, "Settings/AtlasConfigController"));

  WriteSettings<AtlasConfigController>(
      AtlasConfigController::AtlasConfigPath,
      R"({"AtlasPathNodeList": [{"AtlasName": "Main", "HdPath": "Atlas/Hd/Main", "SdPath": "Atlas/Sd/Main"}]})");
  const AtlasPathNode* node = AtlasConfigController::Instance()->GetAtlasPath("Ui/Main");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->SdPath, "Atlas/Sd/Main");
}

}  // namespace
