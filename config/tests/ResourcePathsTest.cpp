// The resource path rules: the map folders' paths, the decoration worlds' paths, the paths
// by resource kind with their errors, the live events' decoration bundles, the loads by
// path and the localised-text shortcut before and after a source registers.
#include "config/ActivityDecoDownloadManager.h"
#include "config/ConfigErrors.h"
#include "config/DecorationUtils.h"
#include "config/LocalizedTextSource.h"
#include "config/MainUtils.h"
#include "config/UtilsProject.h"
#include "engine/Resources.h"
#include "PathsFixture.h"
#include "assets/AssetBundleInfo.h"
#include "assets/ResourcesManager.h"
#include "assets/VersionInfo.h"
#include "assets/VersionItemInfo.h"
#include "assets/VersionManager.h"
#include "testsupport/BundleFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using BrindleCore::Config::ArgumentOutOfRangeError;
using Wardline::UtilsProject;

// A table of path builders and the exact path each must give. The cases pin down odd results as
// well, such as a cut inside a folder name or a missing separator, because the paths have to match
// the resource folders letter for letter.
TEST(ResourcePathsTest, EveryBuilderGivesTheGamesFolders) {
  struct Case {
    const char* label;
    // The call is stored and not its result, so it runs inside the loop, under the trace that
    // names its case.
    std::function<std::string()> build;
    std::string path;
  };
  // getPath puts "Game/" in front and cuts from the last dot on, wherever that dot is: "a.b.json"
  // becomes "Game/a.b", but "Games/Game1.5/x" loses its file name and becomes "Game/Games/Game1".
  // For a Role, the map number -1 selects the shared guest folder, and for an area -1 leaves the
  // number off, while 0 is an ordinary area. The event types are matched with their case, and an
  // unknown, empty or absent one gives an empty string.
  const std::vector<Case> cases = {
      {"getPath cuts the extension", [] { return UtilsProject::getPath("Prefabs/MainCamera.prefab"); },
       "Game/Prefabs/MainCamera"},
      {"getPath keeps the first of two extensions", [] { return UtilsProject::getPath("a.b.json"); }, "Game/a.b"},
      {"getPath cuts at a dot in a folder name", [] { return UtilsProject::getPath("Games/Game1.5/x"); },
       "Game/Games/Game1"},
      {"map folder by number", [] { return UtilsProject::getPathMap(3, "Config/level.json"); },
       "Game/Games/Game3/Config/level"},
      {"negative map number", [] { return UtilsProject::getPathMap(-2, "Config/level.json"); },
       "Game/Games/Game-2/Config/level"},
      {"map folder by name", [] { return UtilsProject::getPathMap("MapCopy", "Config/copy.json"); },
       "Game/Games/GameMapCopy/Config/copy"},
      {"named config folder", [] { return UtilsProject::getPathConfig("GameGuestCollect", "Config/guest.json"); },
       "Game/Games/GameGuestCollect/Config/guest"},
      {"map layout asset", [] { return UtilsProject::getPathMap(1, "Prefabs/mapdata.json"); },
       "Game/Games/Game1/Prefabs/mapdata"},
      {"camera", [] { return MainUtils::ResGetFilePath(eResType::Camera); }, "Game/Prefabs/MainCamera"},
      {"item", [] { return MainUtils::ResGetFilePath(eResType::Item); }, "Game/Prefabs/Item"},
      {"flying item", [] { return MainUtils::ResGetFilePath(eResType::ItemFly); }, "Game/Prefabs/ItemFly"},
      {"effect", [] { return MainUtils::ResGetFilePath(eResType::Vfx, "Spark"); }, "Game/Prefabs/Spark"},
      {"guest of a map", [] { return MainUtils::ResGetFilePath(eResType::Role, "Nurse", 4); },
       "Game/Games/Game4/Guests/Nurse"},
      {"shared guest", [] { return MainUtils::ResGetFilePath(eResType::Role, "Doctor", -1); }, "Game/Guests/Doctor"},
      {"screen", [] { return MainUtils::ResGetFilePath(eResType::UI, "Shop"); }, "Game/UI/Prefabs/Shop"},
      {"map template", [] { return MainUtils::ResGetFilePathMap(2, eResType::Map); }, "Game/Games/Game2/Prefabs/Map"},
      {"device", [] { return MainUtils::ResGetFilePathMap(2, eResType::Device, "Xray"); },
       "Game/Games/Game2/Prefabs/Xray"},
      {"device group", [] { return MainUtils::ResGetFilePathMap(2, eResType::DeviceGroup, "Xray"); },
       "Game/Games/Game2/Prefabs/Group_Xray"},
      {"nurse item picture", [] { return MainUtils::ResGetFilePathMap(5, eResType::NurseItem, "Bandage"); },
       "Game/Games/Game5/NurseItem/Bandage"},
      {"upgrade screen", [] { return MainUtils::ResGetFilePathMap(5, eResType::UIUpgrade, "Bed"); },
       "Game/Games/Game5/Upgrade/Bed"},
      {"name of a device group without a name", [] { return MainUtils::ResGetName(eResType::DeviceGroup); },
       "Group_"},
      {"name of a device without a name", [] { return MainUtils::ResGetName(eResType::Device); }, ""},
      {"name of the camera ignores the name", [] { return MainUtils::ResGetName(eResType::Camera, "x"); },
       "MainCamera"},
      {"sprite atlas", [] { return Decoration::Utils::PathSpriteAtlas(); }, "Home/SpriteAtlas"},
      {"world map", [] { return Decoration::Utils::PathPrefabMap(2); }, "Home/Homes/Home2/Prefabs/Map"},
      {"every area", [] { return Decoration::Utils::PathPrefabArea(1, -1); }, "Home/Homes/Home1/Prefabs/Area"},
      {"area 0", [] { return Decoration::Utils::PathPrefabArea(1, 0); }, "Home/Homes/Home1/Prefabs/Area/0"},
      {"buildings", [] { return Decoration::Utils::PathPrefabBuilding(3, true); },
       "Home/Homes/Home3/Prefabs/Building/"},
      {"buildings, flag ignored", [] { return Decoration::Utils::PathPrefabBuilding(3, false); },
       "Home/Homes/Home3/Prefabs/Building/"},
      {"event buildings", [] { return Decoration::Utils::PathPrefabBuilding("xmas"); },
       "Home/Activity/Prefabs/Building/xmas"},
      {"skeletons, no separator", [] { return Decoration::Utils::PathPrefabSkeletons("Cat"); }, "Home/SkeletonsCat"},
      {"event bundle", [] { return ActivityDecoDownloadManager::GetActivityDecoResPath("OPS_EVENT_TYPE_XMAS2021"); },
       "Prefabs/Decoration/Building/christmas.ab"},
      {"event bundle name", [] { return ActivityDecoDownloadManager::GetActivityResFileName("OPS_EVENT_TYPE_BATTLE_PASS_4"); },
       "battlepass4"},
      {"a fifth battle pass has none",
       [] { return ActivityDecoDownloadManager::GetActivityDecoResPath("OPS_EVENT_TYPE_BATTLE_PASS_5"); }, ""},
      {"nor has a type in other case",
       [] { return ActivityDecoDownloadManager::GetActivityResFileName("ops_event_type_xmas2021"); }, ""},
      {"nor an empty type", [] { return ActivityDecoDownloadManager::GetActivityDecoResPath(""); }, ""},
      {"nor no type", [] { return ActivityDecoDownloadManager::GetActivityDecoResPath(std::nullopt); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.build(), c.path);
  }
  EXPECT_EQ(ActivityDecoDownloadManager::NeedCheckActivityDecoResList().size(), 8u);
  // The list's order is checked at its end only; the other seven types are covered by the count.
  EXPECT_EQ(ActivityDecoDownloadManager::NeedCheckActivityDecoResList().back(), "OPS_EVENT_TYPE_XMAS2021");
  EXPECT_EQ(&ActivityDecoDownloadManager::Instance(), &ActivityDecoDownloadManager::Instance());
}

// Each builder accepts only some resource kinds. Any other value must raise the error that names
// the parameter and carries the value given, not return a path that leads nowhere.
TEST(ResourcePathsTest, AKindOutsideABuildersTableIsOutOfRangeNamingT) {
  struct Case {
    const char* label;
    std::function<std::string()> build;
    // The parameter name the error should carry.
    std::string param;
    // The rejected value as text; for a resource kind this is its number.
    std::string value;
  };
  // Without a dot getPath has no place to cut, and its error names "length" and holds the path
  // with "Game/" already in front. The other cases name "t". Kinds that are valid elsewhere fail
  // in the wrong builder, such as Map, number 1, in the shared folders, and 11, 42 and -1 lie
  // outside the kinds altogether.
  const std::vector<Case> cases = {
      {"getPath without a dot", [] { return UtilsProject::getPath("Config/level"); }, "length", "Game/Config/level"},
      {"a map kind in the shared folders", [] { return MainUtils::ResGetFilePath(eResType::Map); }, "t", "1"},
      {"a nurse item in the shared folders", [] { return MainUtils::ResGetFilePath(eResType::NurseItem, "x"); }, "t",
       "8"},
      {"the camera in a map folder", [] { return MainUtils::ResGetFilePathMap(1, eResType::Camera); }, "t", "0"},
      {"a screen in a map folder", [] { return MainUtils::ResGetFilePathMap(1, eResType::UI, "Shop"); }, "t", "9"},
      {"a value past the kinds", [] { return MainUtils::ResGetName(static_cast<eResType>(11)); }, "t", "11"},
      {"a negative value", [] { return MainUtils::ResGetName(static_cast<eResType>(-1), "x"); }, "t", "-1"},
      {"a value past the kinds, shared",
       [] { return MainUtils::ResGetFilePath(static_cast<eResType>(42), "x"); }, "t", "42"},
      {"a value past the kinds, map", [] { return MainUtils::ResGetFilePathMap(1, static_cast<eResType>(11)); }, "t",
       "11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A plain try block is used because the error's fields are inspected, which EXPECT_THROW does
    // not allow. An error of another type is not caught here and fails the test.
    try {
      const std::string path = c.build();
      // Reached only when no error was thrown; the path built by mistake is printed.
      ADD_FAILURE() << "built " << path;
    } catch (const ArgumentOutOfRangeError& error) {
      EXPECT_EQ(error.ParamName(), c.param);
      EXPECT_EQ(error.ActualValue(), c.value);
    }
  }
}

// Runs the path fixture in bundle mode, so that loads are answered from bundle files which a test
// adds with AddBundle.
class ResourceLoadTest : public configtest::PathsRuntimeTest {
 protected:
  engine::RuntimeOptions MakeOptions() override {
    engine::RuntimeOptions options = PathsRuntimeTest::MakeOptions();
    // This must come after the base call, which writes the same settings file. WriteFile
    // truncates, so the later text wins and turns bundles on before the runtime starts.
    configtest::WriteFile(Resources() / "Settings" / "AssetConfigController.json", R"({"UseAssetBundle": true})");
    return options;
  }
  void TearDown() override {
    // The text source is set globally and would otherwise stay registered for later tests, which
    // expect keys to come back unchanged.
    BrindleCore::Config::SetLocalizedTextSource(nullptr);
    PathsRuntimeTest::TearDown();
  }
  // Puts the bundle into the download folder and the local manifest.
  void AddBundle(const std::string& name, const testsupport::BundleFileEntries& entries) {
    // The bundle file itself goes under "DownLoad/android" in the persistent data folder, with the
    // bundle's name as its relative path.
    testsupport::WriteBundleFile(Runtime().PersistentDataPath() / "DownLoad" / "android" / name, name, entries);
    BrindleCore::Asset::AssetBundleInfo record;
    record.AssetBundleName = name;
    record.Md5 = std::string(32, '0');
    record.HashString = "h";
    // The manifest is built from the inside out: the bundle's record goes into a version item
    // under the bundle name, and the item into the version info under "Main".
    auto group = std::make_shared<BrindleCore::Asset::VersionItemInfo>();
    group->Version = "1";
    group->Refresh(name, record);
    auto info = std::make_shared<BrindleCore::Asset::VersionInfo>();
    info->Version = "1";
    info->Add("Main", group);
    // This replaces the whole local manifest, so after a second AddBundle only the newer bundle
    // would be listed.
    BrindleCore::Asset::VersionManager::Instance()->localVersionFile = info;
  }
};

// Loads one text by path through both LoadResource helpers and checks that the first load leaves
// no entry in the object cache.
TEST_F(ResourceLoadTest, LoadResourceReadsFromItsBundleWithoutCachingIt) {
  // The bundle name is the resource's folder in lower case plus ".ab":
  // "Game/Games/Game1/Config/level" is looked for in "game/games/game1/config.ab", where the entry
  // is "level.json".
  AddBundle("game/games/game1/config.ab", {{"level.json", R"([{"Id": 1}])"}});
  const std::string path = UtilsProject::getPathMap(1, "Config/level.json");
  const auto text = UtilsProject::LoadResource<engine::TextAsset>(path);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Text(), R"([{"Id": 1}])");
  BrindleCore::Asset::ResourcesManager& resources = *BrindleCore::Asset::ResourcesManager::Instance();
  // The cache is keyed by CacheKey, not by the bare path, so the lookup has to go through it to
  // mean anything.
  EXPECT_FALSE(resources.dicCacheObject.Contains(BrindleCore::Asset::ResourcesManager::CacheKey(path)));
  EXPECT_NE(Decoration::Utils::LoadResource<engine::TextAsset>(path), nullptr);
  // The bundle is there but has no such entry, and the answer is null, not an exception.
  EXPECT_EQ(UtilsProject::LoadResource<engine::TextAsset>(UtilsProject::getPathMap(1, "Config/none.json")), nullptr);
}

// Covers GetString first without a source and then with one, in that order, since registering is
// what changes the answers.
TEST_F(ResourceLoadTest, GetStringAnswersTheKeyUntilALocalisationRegisters) {
  const std::vector<std::string> args = {"3"};
  EXPECT_EQ(UtilsProject::GetString("&key.UI_title"), "&key.UI_title");
  // Without a source the arguments are dropped and the bare key is returned.
  EXPECT_EQ(UtilsProject::GetString("&key.UI_title", args), "&key.UI_title");
  // An empty key yields no value at all, which differs from an empty string.
  EXPECT_EQ(UtilsProject::GetString(""), std::nullopt);

  // The prefixes in its answers reveal which of the two methods GetString called.
  class Recording final : public BrindleCore::Config::ILocalizedTextSource {
   public:
    std::optional<std::string> GetLocalizedString(std::string_view key) override {
      return "plain:" + std::string(key);
    }
    std::optional<std::string> GetLocalizedStringWithFormats(std::string_view key,
                                                             std::span<const std::string> values) override {
      // Taking the front of an empty span is undefined, so this relies on GetString coming here
      // only with at least one argument.
      return "formatted:" + std::string(key) + ":" + values.front();
    }
  };
  BrindleCore::Config::SetLocalizedTextSource(std::make_shared<Recording>());
  EXPECT_EQ(UtilsProject::GetString("k"), "plain:k");
  EXPECT_EQ(UtilsProject::GetString("k", args), "formatted:k:3");
  // An empty argument list goes to the plain lookup, just as if none had been passed.
  EXPECT_EQ(UtilsProject::GetString("k", {}), "plain:k");
}

}  // namespace
