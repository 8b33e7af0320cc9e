// Loading the plug-in configuration from its built-in resource, good and bad.
#include "platform/PluginsInfoManager.h"

#include "core/Base64.h"
#include "core/EncryptDecrypt.h"
#include "engine/FileEnv.h"
#include "platform/Constants.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace Ferrule {
namespace {

namespace fs = std::filesystem;
using engine::LogType;

// A runtime whose resources are a temporary copy of the repository's settings, so that each
// case writes its own "PluginsConfig".
class PluginsConfigTest : public testsupport::RuntimeTest {
 protected:
  // Copies only the two settings documents and no plug-in configuration, so a case begins without
  // one until it writes its own. Existing copies are overwritten because the table test below sets
  // the runtime up again for each row.
  engine::RuntimeOptions MakeOptions() override {
    engine::RuntimeOptions options = RuntimeTest::MakeOptions();
    // Taken before the next line replaces the root, since the settings are still to be copied from
    // there.
    const fs::path repository = options.resourcesRoot;
    options.resourcesRoot = Temp() / "resources";
    fs::create_directories(options.resourcesRoot / "Settings");
    for (const char* name : {"ConfigurationController.json", "PluginSettings.json"}) {
      fs::copy_file(repository / "Settings" / name, options.resourcesRoot / "Settings" / name,
                    fs::copy_options::overwrite_existing);
    }
    return options;
  }

  // Binary mode keeps the text byte for byte. The stream is a temporary, so it is flushed and
  // closed by the end of the statement and the resource can be read straight afterwards.
  void WriteResource(const std::string& text) {
    std::ofstream(Temp() / "resources" / "PluginsConfig.txt", std::ios::binary) << text;
  }
  // Uses the program's own cipher, so the result is what the loader expects. Should enciphering
  // fail, value() throws and the case stops there instead of testing an empty resource.
  static std::string Encipher(const std::string& json) {
    return BrindleCore::Asset::EncryptDecrypt::Encrypt(json).value();
  }
  // AES-128-ECB under another key than the settings', Base64 outside.
  static std::string EncipherWithOtherKey(const std::string& json) {
    const unsigned char key[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, EVP_aes_128_ecb(), nullptr, key, nullptr);
    // Block padding adds between 1 and 16 bytes, so 16 more than the input is enough room.
    std::vector<std::uint8_t> out(json.size() + 16);
    int written = 0;
    int last = 0;
    EVP_EncryptUpdate(context, out.data(), &written, reinterpret_cast<const unsigned char*>(json.data()),
                      static_cast<int>(json.size()));
    // The update writes whole blocks only, and the padded rest goes right behind them. For a text
    // of 53 bytes that is 48 and then 16, so the result is cut to 64 bytes.
    EVP_EncryptFinal_ex(context, out.data() + written, &last);
    EVP_CIPHER_CTX_free(context);
    out.resize(static_cast<std::size_t>(written + last));
    return BrindleCore::Base64Encode(out);
  }
};

// Each row puts one resource in place, loads it in a fresh runtime, and then compares the outcome,
// the plug-ins found and the log lines.
TEST_F(PluginsConfigTest, LoadsEachResourceAsTheTableSays) {
  struct Case {
    const char* name;
    std::optional<std::string> resource;  // nullopt: no file; else the text written as it stands
    bool loaded;
    std::vector<std::string> configured;
    std::vector<std::string> notConfigured;
    const char* errorFragment;  // in an error line, or "" for none
  };
  const std::string good = R"({"m_Map":{"FireBase":{},"Adjust":{"appToken":"tok"}}})";
  // One bad record rejects the whole configuration: FireBase is not available in "record not an
  // object" although its own record is fine. A null record is merely skipped, and an absent or
  // mistyped "m_Map" loads as an empty configuration. 2147483648 is one more than an int holds. An
  // unknown plug-in's content must still be well-formed JSON, and keys match by exact case.
  const std::vector<Case> cases = {
      {"missing", std::nullopt, false, {}, {"FireBase"}, "the PluginConfig.txt file is not exist!!"},
      {"not Base64", std::string("%%% not base64 %%%"), false, {}, {"FireBase"}, "the text is not Base64"},
      {"wrong key", EncipherWithOtherKey(good), false, {}, {"FireBase"}, "PluginsConfig"},
      {"not JSON", Encipher("{\"m_Map\": {"), false, {}, {"FireBase"}, "malformed JSON"},
      {"not an object", Encipher(R"(["m_Map"])"), false, {}, {"FireBase"}, "expected an object"},
      {"no m_Map", Encipher(R"({"other":{}})"), true, {}, {"FireBase", "Adjust"}, ""},
      {"m_Map not an object", Encipher(R"({"m_Map":[{"FireBase":{}}]})"), true, {}, {"FireBase"}, ""},
      {"null member", Encipher(R"({"m_Map":{"FireBase":null,"Adjust":{}}})"), true, {"Adjust"}, {"FireBase"}, ""},
      {"malformed record", Encipher(R"({"m_Map":{"MAX":{"adsWeight":"heavy"}}})"), false, {}, {"MAX"},
       "m_Map.MAX.adsWeight: expected an integer"},
      {"record not an object", Encipher(R"({"m_Map":{"FireBase":{},"MAX":[]}})"), false, {}, {"FireBase"},
       "m_Map.MAX: expected an object"},
      {"weight out of range", Encipher(R"({"m_Map":{"MAX":{"adsWeight":2147483648}}})"), false, {}, {"MAX"},
       "m_Map.MAX.adsWeight: integer out of range"},
      {"malformed pair", Encipher(R"({"m_Map":{"Adjust":{"events":[{"key":"a","value":"t"},{"value":1}]}}})"),
       false, {}, {"Adjust"}, "m_Map.Adjust.events[1].value: expected a string"},
      {"malformed unknown member", Encipher(R"({"m_Map":{"Other":{"x":[1,}}}})"), false, {}, {"FireBase"},
       "malformed JSON"},
      {"key case", Encipher(R"({"m_Map":{"Firebase":{},"FireBase":{}}})"), true, {"FireBase"}, {"Firebase"}, ""},
      {"good", Encipher(good), true, {"FireBase", "Adjust"}, {"MAX", "FaceBook"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The runtime is started anew so that a row does not see the configuration loaded for the one
    // before. Any resource left by that row is removed as well, which is what makes a row without
    // a text a missing one.
    DestroyRuntime();
    SetUp();
    fs::remove(Temp() / "resources" / "PluginsConfig.txt");
    if (c.resource) WriteResource(*c.resource);
    // Installed before the manager is first asked for, so that the lines written while loading are
    // caught.
    testsupport::CapturingLogSink log(false);
    PluginsInfoManager& manager = PluginsInfoManager::Instance();
    EXPECT_EQ(manager.Loaded(), c.loaded);
    for (const std::string& key : c.configured) EXPECT_TRUE(manager.UsePlugin(key)) << key;
    for (const std::string& key : c.notConfigured) EXPECT_FALSE(manager.UsePlugin(key)) << key;
    // Compared with the negated result, so the warning must appear on each failure and must be
    // absent from each success.
    EXPECT_EQ(log.Contains(LogType::Warning, "Load Plugin Config Failed!!"), !c.loaded);
    if (*c.errorFragment != '\0') {
      EXPECT_TRUE(log.Contains(LogType::Error, c.errorFragment));
    }
    // Only a configuration with an "m_Map" object completes.
    const bool hadMap = c.loaded && std::string(c.name) != "no m_Map" && std::string(c.name) != "m_Map not an object";
    // The two rows that load without a map are picked out by their names, so renaming one in the
    // table means changing it here too.
    EXPECT_EQ(log.Contains(LogType::Log, "Load PluginConfig.txt from Resources Complete!"), hadMap);
    // A failure names the resource and the fault, never the text.
    if (c.resource && !c.loaded) {
      for (const auto& line : log.Lines()) EXPECT_EQ(line.message.find(*c.resource), std::string::npos);
    }
  }
}

TEST_F(PluginsConfigTest, RecordsKeepTheirDefaultsForMissingMembersAndAreTyped) {
  WriteResource(Encipher(R"({"m_Map":{
      "Adjust":{"appToken":"app","events":[{"key":"a","value":"t1"},{"key":"a","value":"t2"}]},
      "MAX":{"SDKKey":"k","adsWeight":3,"AndroidRewardedPlacementsWithEcpmFloor":[{"key":"rv1","value":"0.5"}]},
      "Unknown":{"x":1}}})"));
  testsupport::CapturingLogSink log(false);
  PluginsInfoManager& manager = PluginsInfoManager::Instance();
  const auto* adjust = manager.GetPluginConfig<AdjustConfigInfo>("Adjust");
  ASSERT_NE(adjust, nullptr);
  EXPECT_EQ(adjust->pluginName, "Adjust");  // not in the JSON: the constructor's value
  EXPECT_EQ(adjust->appToken, "app");
  // The key "a" occurs twice and the first pair wins, giving "t1" and not "t2". An unknown key
  // gives an empty text and no error.
  EXPECT_EQ(adjust->GetValue("a"), "t1");
  EXPECT_EQ(adjust->GetValue("b"), "");
  const auto* max = manager.GetPluginConfig<MAXConfigInfo>("MAX");
  ASSERT_NE(max, nullptr);
  EXPECT_EQ(max->adsWeight, 3);
  // The weight is not in the JSON, so it stays at its default of 0, while the other weight was
  // read as 3.
  EXPECT_EQ(max->interstitialWeight, 0);
  ASSERT_EQ(max->AndroidRewardedPlacementsWithEcpmFloor.size(), 1u);
  EXPECT_EQ(max->AndroidRewardedPlacementsWithEcpmFloor[0].key, "rv1");
  // Another class than the record's: nothing, without the missing-key error.
  EXPECT_EQ(manager.GetPluginConfig<AdjustConfigInfo>("MAX"), nullptr);
  // Has to come before the lookup of FaceBook below: the sink keeps its lines, and that lookup
  // writes the very message ruled out here.
  EXPECT_FALSE(log.Contains(LogType::Error, "Don't contain the plugin config"));
  EXPECT_EQ(manager.GetPluginConfig<FacebookConfigInfo>("FaceBook"), nullptr);
  EXPECT_TRUE(log.Contains(LogType::Error, "Don't contain the plugin config : FaceBook"));
  // The unknown record did not stop the loading, but it is not kept as a plug-in either.
  EXPECT_FALSE(manager.UsePlugin("Unknown"));
}

TEST_F(PluginsConfigTest, EveryRecordReadsBackWithEachFieldUnderItsStoredName) {
  // Each record with every field set, its bases' fields first, in the order the records are
  // written: reading it and writing it again gives the same text.
  const auto pairs = [](const std::string& name) { return "\"" + name + R"(":[{"key":"k","value":"v"}])"; };
  // Values that differ from the defaults, one of them negative, so that a field dropped on reading
  // or writing changes the text.
  std::string ads = R"("adsWeight":3,"interstitialWeight":-4)";
  for (const char* list : {"iOSInterstitialPlacementsWithEcpmFloor", "AndroidInterstitialPlacementsWithEcpmFloor",
                           "iOSRewardedPlacementsWithEcpmFloor", "AndroidRewardedPlacementsWithEcpmFloor",
                           "iOSOfferWallPlacements", "AndroidOfferWallPlacements", "iOSBannerPlacementsWithEcpmFloor",
                           "AndroidBannerPlacementsWithEcpmFloor", "iOSMRECPlacementsWithEcpmFloor",
                           "AndroidMRECPlacementsWithEcpmFloor"}) {
    ads += "," + pairs(list);
  }
  std::map<std::string, std::string> records;  // by key, in the order the configuration writes them
  // Builds one record in the order of writing: the name, then the shared ad fields if the record
  // has them, then its own. FaceBook becomes
  // "FaceBook":{"pluginName":"name-FaceBook","AppID":"f"}. The "name-" prefix keeps the stored
  // name apart from the one the constructor sets.
  const auto add = [&](const std::string& key, bool adsBase, const std::string& own) {
    std::string text = "\"" + key + R"(":{"pluginName":"name-)" + key + "\"";
    if (adsBase) text += "," + ads;
    records[key] = text + (own.empty() ? "" : "," + own) + "}";
  };
  add("Admob", true, R"("iOSAppID":"a","AndroidAppID":"b")");
  add("Adjust", false, R"("appToken":"t",)" + pairs("events") + "," + pairs("trackers"));
  add("AdColony", true, R"("iOSAppID":"a","iOSZoneID":"b","AndroidAppID":"c","AndroidZoneID":"d")");
  add("AudienceNetWork", true, "");
  add("FireBase", false, "");
  add("FaceBook", false, R"("AppID":"f")");
  add("Chartboost", true,
      R"("iOSAppID":"a","iOSAppSecret":"b","AndroidAppID":"c","AndroidAppSecret":"d",)"
      R"("supportRewardVideo":true,"supportInterstitial":true)");
  add("IronSource", true, R"("iOSAppKey":"a","AndroidAppKey":"b","ExclusivehMaxiOS":true,"ExclusivehMaxAndroid":true)");
  add(Constants::EngineAds(), true, R"("iOSAppID":"a","AndroidAppID":"b")");
  add("OneSignal", false, R"("appID":"o")");
  add("AppLovin", true, R"("SDKKey":"s")");
  add("MAX", true, R"("SDKKey":"s")");
  add("Tapjoy", true, R"("iOSSDKKey":"a","AndroidSDKKey":"b")");
  add("AndroidPerformanceTuner", false, R"("APIKey":"a")");
  std::string document = R"({"m_Map":{)";
  // A comma goes before each record but the first. Only the first finds '{' at the end of the
  // document; later ones follow the '}' of the record before.
  for (const auto& [key, text] : records) document += (document.back() == '{' ? "" : ",") + text;
  document += "}}";

  const std::unique_ptr<PluginConfigInfo> info = PluginsInfoManager::ParseConfig(document);
  // One for each call of add above, so a record whose key the parser does not know shows up here,
  // ahead of the long text comparison.
  ASSERT_EQ(info->m_Map.size(), 14u);
  // Compares plain text, so field names, their order and the order of the keys all count. A field
  // added to a record has to be added to its text above as well.
  EXPECT_EQ(PluginsInfoManager::ToJson(*info), document);
  // Equal text would not reveal two fields swapped in both reading and writing, nor a record of
  // the wrong class, so one record is also checked through its members.
  const auto* chartboost = dynamic_cast<const ChartboostConfigInfo*>(info->m_Map.at("Chartboost").get());
  ASSERT_NE(chartboost, nullptr);
  EXPECT_EQ(chartboost->interstitialWeight, -4);
  EXPECT_TRUE(chartboost->supportInterstitial);
  EXPECT_EQ(chartboost->AndroidMRECPlacementsWithEcpmFloor.at(0).value, "v");
}

TEST_F(PluginsConfigTest, AFailedSaveKeepsTheResourceThatWasThere) {
  PluginConfigInfo info;
  info.m_Map.emplace("FireBase", std::make_unique<FirebaseConfigInfo>());
  ASSERT_TRUE(PluginsInfoManager::SaveToResourceJson(info));
  const fs::path saved = Runtime().DataPath() / "Resources" / "PluginsConfig.txt";
  std::ifstream in(saved, std::ios::binary);
  // The extra parentheses keep this from being read as the declaration of a function.
  const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The temporary file of the write cannot be made.
  fs::create_directories(engine::AtomicTemporaryPath(saved) / "in the way");
  // Changes the configuration, so that a save which got through after all would leave a different
  // text behind.
  info.m_Map.emplace("Adjust", std::make_unique<AdjustConfigInfo>());
  testsupport::CapturingLogSink log(false);
  EXPECT_FALSE(PluginsInfoManager::SaveToResourceJson(info));
  EXPECT_TRUE(log.Contains(LogType::Error, saved.string()));
  std::ifstream again(saved, std::ios::binary);
  // Read again through a new stream and compared in full, so a resource that was cut short or
  // emptied would be noticed too.
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), before);
}

TEST_F(PluginsConfigTest, SavedResourceLoadsBackAsTheSameConfiguration) {
  PluginConfigInfo info;
  auto adjust = std::make_unique<AdjustConfigInfo>();
  adjust->appToken = "tok";
  adjust->events = {{"purchase", "abc123"}};
  info.m_Map.emplace("Adjust", std::move(adjust));
  info.m_Map.emplace("FireBase", std::make_unique<FirebaseConfigInfo>());
  ASSERT_TRUE(PluginsInfoManager::SaveToResourceJson(info));
  const fs::path saved = Runtime().DataPath() / "Resources" / "PluginsConfig.txt";
  ASSERT_TRUE(fs::exists(saved));
  std::ifstream in(saved, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Saving writes below the data path, but the manager loads from the runtime's resources, so the
  // text is carried over by hand. This must happen before the manager is first asked for, as it
  // would otherwise find no configuration.
  WriteResource(text);
  PluginsInfoManager& manager = PluginsInfoManager::Instance();
  EXPECT_TRUE(manager.UsePlugin("FireBase"));
  const auto* loaded = manager.GetPluginConfig<AdjustConfigInfo>("Adjust");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetValue("purchase"), "abc123");
  // Both sides are turned into JSON, which compares each stored field of the two records without
  // needing an equality operator for them.
  EXPECT_EQ(PluginsInfoManager::ToJson(*manager.ConfigInfo()), PluginsInfoManager::ToJson(info));
}

}  // namespace
}  // namespace Ferrule
