// The resources manager's synchronous loads: keys and bundle names, the object cache and
// its sweep, the delayed bundle release in game time, the dependency walk, releases, the
// download-finished unload, non-bundle mode and enciphered bundles.
#include "BundleFixture.h"
#include "assets/AssetConfigController.h"
#include "core/EventManager.h"
#include "core/SDKEvents/UpdateEvents.h"
#include "engine/AudioClip.h"
#include "engine/BlobAssets.h"
#include "engine/Font.h"
#include "engine/Material.h"
#include "engine/SceneNode.h"
#include "engine/SceneTemplate.h"
#include "engine/Sprite.h"
#include "engine/SpriteAtlas.h"
#include "engine/Texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace assettest {
namespace {

using BrindleCore::Asset::ResourcesManager;
using engine::TextAsset;

class ResourcesManagerTest : public BundleTest {
 protected:
  void FireDownloadFinished(const std::string& name, const std::string& stage = "finish") {
    BrindleCore::EventManager::Instance()
        .Trigger<BrindleCore::SDKEvents::DownloadFileEvent>()
        .Data(name, stage, 1, "")
        .Trigger();
  }
  bool Cached(const std::string& key) { return Res().dicCacheObject.Contains(key); }
};

TEST_F(ResourcesManagerTest, KeysBundleNamesAndAssetNames) {
  struct Case {
    std::string path;
    std::string key;
    std::string bundle;
    std::string asset;
  };
  const std::vector<Case> cases = {
      {"UI\\Icons\\Coin", "ui/icons/coin", "ui/icons.ab", "coin"},
      {"ui/icons/coin", "ui/icons/coin", "ui/icons.ab", "coin"},
      {"ui/icons/coin.png", "ui/icons/coin.png", "ui/icons.ab", "coin.png"},
      {"Home/Icons/Coin ", "home/icons/coin ", "home/icons.ab", "coin "},
      {"coin", "coin", ".ab", "coin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string key = ResourcesManager::CacheKey(c.path);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(ResourcesManager::BundleNameOf(key), c.bundle);
    EXPECT_EQ(ResourcesManager::AssetNameOf(key), c.asset);
  }
}

TEST_F(ResourcesManagerTest, SuffixTableOfNonBundleMode) {
  struct Case {
    std::type_index type;
    std::vector<std::string> candidates;
  };
  const std::vector<Case> cases = {
      {typeid(engine::Sprite), {"n.png", "n.jpg", "n.tga"}},
      {typeid(engine::Texture), {"n.png", "n.jpg"}},
      {typeid(engine::SceneTemplate), {"n.prefab", "n.FBX"}},
      {typeid(engine::AudioClip), {"n.mp3", "n.wav"}},
      {typeid(engine::Material), {"n.mat"}},
      {typeid(TextAsset), {"n.txt", "n.json", "n.xml", "n.bytes"}},
      {typeid(engine::SpriteAtlas), {"n.spriteatlas"}},
      {typeid(engine::Font), {"n.asset"}},
      {typeid(engine::AnimatorControllerAsset), {"n.controller"}},
      {typeid(engine::SkeletonDataAsset), {"n.asset"}},
      {typeid(engine::SkeletonAtlasAsset), {"n.asset"}},
      {typeid(engine::Object), {"n"}},
      {typeid(engine::AssetBundle), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type.name());
    std::vector<std::string> candidates;
    Res().AddSuffix(c.type, "n", candidates);
    EXPECT_EQ(candidates, c.candidates);
  }
  EXPECT_EQ(Res().typeArray.size(), 12u);
  // Registering keeps an existing entry and adds a new one.
  Res().RegisterTypeSuffix(typeid(engine::Material), {".other"});
  Res().RegisterTypeSuffix(typeid(engine::AssetBundle), {".ab"});
  std::vector<std::string> candidates;
  Res().AddSuffix(typeid(engine::Material), "n", candidates);
  Res().AddSuffix(typeid(engine::AssetBundle), "n", candidates);
  EXPECT_EQ(candidates, (std::vector<std::string>{"n.mat", "n.ab"}));
}

TEST_F(ResourcesManagerTest, WakeUpTurnsBundleModeOnAndListensToDownloads) {
  auto settings = BrindleCore::Asset::AssetConfigController::Instance();
  ASSERT_NE(settings, nullptr);
  settings->UseAssetBundle = false;
  Res();
  EXPECT_TRUE(settings->UseAssetBundle);
  EXPECT_EQ(Res().typeSuffixArray.size(), Res().typeArray.size());
  AddBundle("ui.ab", {{"a.txt", "A"}});
  ASSERT_NE(Res().LoadResource<TextAsset>("ui/a"), nullptr);
  FireDownloadFinished("ui.ab", "IOException");
  EXPECT_TRUE(CountOf("ui.ab").has_value());
  FireDownloadFinished("ui.ab");
  EXPECT_FALSE(CountOf("ui.ab").has_value());
}

TEST_F(ResourcesManagerTest, OnePathInTwoSpellingsIsOneEntryAndOneBundle) {
  AddBundle("ui/icons.ab", {{"coin.txt", "coin"}, {"coin.png.txt", "other"}});
  auto first = Res().LoadResource<TextAsset>("UI\\Icons\\Coin");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Text(), "coin");
  EXPECT_EQ(Res().LoadResource<TextAsset>("ui/icons/coin"), first);
  EXPECT_EQ(Res().dicCacheObject.Size(), 1u);
  EXPECT_EQ(CountOf("ui/icons.ab"), 0);
  auto other = Res().LoadResource<TextAsset>("ui/icons/coin.png");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->Text(), "other");
  EXPECT_EQ(Res().dicCacheObject.Size(), 2u);
  EXPECT_EQ(CountOf("ui/icons.ab"), 1);  // the second load found the bundle registered
}

TEST_F(ResourcesManagerTest, AHitNeitherRefreshesTheEntryNorCountsTheBundleAndTheSweepIsStrictlyAfter120s) {
  AddBundle("ui.ab", {{"a.txt", "A"}, {"b.txt", "B"}});
  Res().SetBundleCacheDuration(1000);
  auto a = Res().LoadResource<TextAsset>("ui/a");
  ASSERT_NE(a, nullptr);
  const float stored = Res().dicCacheObject.Find("ui/a")->time;
  Seconds(60);
  EXPECT_EQ(Res().LoadResource<TextAsset>("ui/a"), a);
  EXPECT_EQ(Res().dicCacheObject.Find("ui/a")->time, stored);
  EXPECT_EQ(CountOf("ui.ab"), 0);
  Seconds(60);  // exactly 120 s old: a miss sweeps, and keeps it
  Res().LoadResource<TextAsset>("ui/b");
  EXPECT_TRUE(Cached("ui/a"));
  Seconds(1);
  Res().LoadResource<TextAsset>("ui/missing");
  EXPECT_FALSE(Cached("ui/a"));
  EXPECT_TRUE(Cached("ui/b"));
  EXPECT_TRUE(Cached("ui/missing"));  // a null is cached too
  EXPECT_TRUE(engine::IsAlive(a.get()));  // leaving the cache unloads nothing
}

TEST_F(ResourcesManagerTest, AlwaysCacheKeepsEntriesAndBundles) {
  AddBundle("ui.ab", {{"a.txt", "A"}, {"b.txt", "B"}});
  Res().SetAlwaysCache(true);
  ASSERT_NE(Res().LoadResource<TextAsset>("ui/a"), nullptr);
  Seconds(300);
  ASSERT_NE(Res().LoadResource<TextAsset>("ui/b"), nullptr);
  EXPECT_TRUE(Cached("ui/a"));
  EXPECT_EQ(CountOf("ui.ab"), 1);
}

// One bundle read by a synchronous load is released 20 s of game time later: the delayed
// release takes one reference, and a count below 1 unloads it.
TEST_F(ResourcesManagerTest, DelayedReleaseAfter20sOfGameTime) {
  struct Case {
    const char* what;
    int moreLoads;  // loads of other assets of the bundle within the 20 s
    std::optional<int> countAfter;
  };
  const std::vector<Case> cases = {
      {"one load: 0, then -1, unloaded", 0, std::nullopt},
      {"one more load: 1, then 0, unloaded", 1, std::nullopt},
      {"two more loads: 2, then 1, kept", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Res().Clear();
    AddBundle("ui.ab", {{"a.txt", "A"}, {"b.txt", "B"}, {"c.txt", "C"}});
    auto a = Res().LoadResource<TextAsset>("ui/a", false, false);
    ASSERT_NE(a, nullptr);
    const char* more[] = {"ui/b", "ui/c"};
    for (int i = 0; i < c.moreLoads; ++i) ASSERT_NE(Res().LoadResource<TextAsset>(more[i], false, false), nullptr);
    EXPECT_EQ(CountOf("ui.ab"), c.moreLoads);
    Seconds(19);
    EXPECT_EQ(CountOf("ui.ab"), c.moreLoads);
    Seconds(2);
    EXPECT_EQ(CountOf("ui.ab"), c.countAfter);
    EXPECT_EQ(a->Text(), "A");
  }
}

// b0 -> b1 -> ... -> b7: the walk reads six levels below the requested bundle and refuses
// the seventh with a warning; the load still succeeds.
TEST_F(ResourcesManagerTest, DependencyWalkStopsBelowSixLevels) {
  for (int i = 7; i >= 0; --i) {
    std::vector<std::string> deps;
    if (i < 7) deps.push_back("b" + std::to_string(i + 1) + ".ab");
    AddBundle("b" + std::to_string(i) + ".ab", {{"x.txt", std::to_string(i)}}, deps);
  }
  auto x = Res().LoadResource<TextAsset>("b0/x");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->Text(), "0");
  for (int i = 0; i <= 6; ++i) EXPECT_EQ(CountOf("b" + std::to_string(i) + ".ab"), 0) << i;
  EXPECT_FALSE(CountOf("b7.ab").has_value());
  EXPECT_TRUE(log->Contains(engine::LogType::Warning,
                            "ResourcesManager.LoadBundle, path = b7.ab, dependency stack reach max count(6, check if "
                            "its a bad bundle strategy or a dead code cycle!)"));
}

TEST_F(ResourcesManagerTest, SelfAndCyclicDependencies) {
  AddBundle("self.ab", {{"x.txt", "X"}, {"y.txt", "Y"}}, {"self.ab"});
  AddBundle("a.ab", {{"x.txt", "A"}}, {"b.ab"});
  AddBundle("b.ab", {{"x.txt", "B"}}, {"a.ab"});
  // Read by this load: visited, not visited again.
  ASSERT_NE(Res().LoadResource<TextAsset>("self/x"), nullptr);
  EXPECT_EQ(CountOf("self.ab"), 0);
  EXPECT_FALSE(log->Contains(engine::LogType::Warning, "dependency stack"));
  // Registered and naming itself: one reference for the load, the name met again passed
  // over with a warning.
  ASSERT_NE(Res().LoadResource<TextAsset>("self/y"), nullptr);
  EXPECT_EQ(CountOf("self.ab"), 1);
  EXPECT_FALSE(log->Contains(engine::LogType::Warning, "dependency stack"));
  EXPECT_TRUE(log->Contains(engine::LogType::Warning,
                            "path = self.ab, dependency self.ab was visited before in this load"));
  // A cycle read by one load: each bundle once.
  ASSERT_NE(Res().LoadResource<TextAsset>("a/x"), nullptr);
  EXPECT_EQ(CountOf("a.ab"), 0);
  EXPECT_EQ(CountOf("b.ab"), 0);
}

// A record that names a bundle many times, or itself, or a cycle back, is walked once per
// bundle: a load of bundles already in memory adds one reference to each, and logs one
// warning, however often the names repeat.
TEST_F(ResourcesManagerTest, EachBundleIsVisitedOncePerLoad) {
  struct Case {
    const char* what;
    std::vector<std::string> dependencies;  // of p.ab
  };
  const auto times = [](const std::string& name, int count) { return std::vector<std::string>(count, name); };
  std::vector<std::string> mixed = times("d.ab", 3);
  mixed.insert(mixed.end(), {"p.ab", "e.ab", "d.ab", "p.ab"});
  const std::vector<Case> cases = {
      {"itself three times", times("p.ab", 3)},
      {"one dependency three times", times("d.ab", 3)},
      {"itself and two dependencies, repeated", mixed},
      {"one dependency ten thousand times", times("d.ab", 10000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Res().Clear();
    records.clear();
    AddBundle("d.ab", {{"x.txt", "D"}}, {"p.ab", "d.ab"});  // back to the requester and itself
    AddBundle("e.ab", {{"x.txt", "E"}}, {"d.ab"});
    AddBundle("p.ab", {{"x.txt", "P"}, {"y.txt", "Y"}}, c.dependencies);
    ASSERT_NE(Res().LoadResource<TextAsset>("p/x"), nullptr);  // read and registered: count 0
    log->Clear();
    ASSERT_NE(Res().LoadResource<TextAsset>("p/y"), nullptr);  // registered: one reference each
    EXPECT_EQ(CountOf("p.ab"), 1);
    for (const std::string name : {"d.ab", "e.ab"}) {
      const bool named = std::find(c.dependencies.begin(), c.dependencies.end(), name) != c.dependencies.end();
      EXPECT_EQ(CountOf(name), named ? std::optional<int>(1) : std::nullopt) << name;
    }
    EXPECT_EQ(log->Messages(engine::LogType::Warning).size(), 1u);
  }
}

TEST_F(ResourcesManagerTest, MissingBundleFileOrDependencyOrAsset) {
  AddBundle("ui.ab", {{"a.txt", "A"}}, {"gone.ab", "unlisted.ab"});
  AddBundle("gone.ab", {}, {}, true, false);
  AddBundle("nofile.ab", {}, {}, true, false);
  EXPECT_NE(Res().LoadResource<TextAsset>("ui/a"), nullptr);
  EXPECT_FALSE(CountOf("gone.ab").has_value());
  EXPECT_EQ(Res().LoadResource<TextAsset>("nofile/a"), nullptr);
  EXPECT_FALSE(Cached("nofile/a"));  // no bundle: nothing cached
  EXPECT_EQ(Res().LoadResource<TextAsset>("ui/none"), nullptr);
  EXPECT_TRUE(Cached("ui/none"));
}

TEST_F(ResourcesManagerTest, CorruptedOrEscapingBundlesGiveNothingAndALogLine) {
  AddBundle("bad.ab", {}, {}, true, false);
  std::string bytes = BundleBytes("bad.ab", {{"a.txt", "A"}});
  bytes.resize(bytes.size() / 2);
  WriteFile(DownloadFolder() / "bad.ab", bytes);
  EXPECT_EQ(Res().LoadResource<TextAsset>("bad/a"), nullptr);
  EXPECT_TRUE(log->Contains(engine::LogType::Error, "bad.ab"));
  WriteFile(DownloadFolder().parent_path() / "outside.ab", BundleBytes("outside.ab", {{"a.txt", "A"}}));
  EXPECT_EQ(Res().LoadResource<TextAsset>("../outside/a"), nullptr);
  EXPECT_TRUE(log->Contains(engine::LogType::Error, "../outside.ab"));
}

TEST_F(ResourcesManagerTest, ADeepPathNamesTheBundleFolder) {
  AddBundle("ui/panel.ab", {{"shop/item.txt", "item"}});
  auto item = Res().LoadResource<TextAsset>("UI/Panel/Shop/Item", false, true, "Shop/Item");
  EXPECT_EQ(CountOf("ui/panel.ab"), 0);
  // The entry is found by the last component of the path.
  (void)item;
  EXPECT_EQ(Res().LoadResource<TextAsset>("ui/panel/x", false, true, "nothere"), nullptr);
  EXPECT_TRUE(log->Contains(engine::LogType::Error, "ResourcesManager.LoadResource, path = ui/panel/x"));
}

TEST_F(ResourcesManagerTest, CacheEntriesOfAnotherTypeOrWithoutTextureAreNotServed) {
  AddBundle("ui.ab", {{"coin.txt", "text"}, {"coin.png", PngBytes()}});
  auto text = Res().LoadResource<TextAsset>("ui/coin");
  ASSERT_NE(text, nullptr);
  auto sprite = Res().LoadResource<engine::Sprite>("ui/coin");
  ASSERT_NE(sprite, nullptr);  // a miss: loaded, and the entry replaced
  EXPECT_EQ(Res().dicCacheObject.Find("ui/coin")->obj, sprite);
  EXPECT_EQ(Res().LoadResource<engine::Sprite>("ui/coin"), sprite);
  // Its texture unloaded: not served; loaded again, and the entry stored anew.
  const float stored = Res().dicCacheObject.Find("ui/coin")->time;
  engine::Assets::UnloadAsset(sprite->GetTexture());
  Seconds(5);
  Res().LoadResource<engine::Sprite>("ui/coin");
  EXPECT_EQ(Res().dicCacheObject.Find("ui/coin")->time, stored + 5.0f);
}

TEST_F(ResourcesManagerTest, ReleaseRes) {
  AddBundle("ui.ab", {{"a.txt", "A"}, {"coin.png", PngBytes()}, {"panel.prefab.json", R"({"name": "Panel"})"}});
  Res().SetAlwaysCache(true);  // no delayed release in the way

  // Not cached: nothing released.
  ASSERT_NE(Res().LoadResource<TextAsset>("ui/a", false, false), nullptr);
  Res().ReleaseRes("ui/a", true);
  EXPECT_EQ(CountOf("ui.ab"), 0);

  // A path written with "\" releases the bundle of its key.
  auto a = Res().LoadResource<TextAsset>("ui/a");
  EXPECT_EQ(CountOf("ui.ab"), 1);
  Res().ReleaseRes("UI\\A", false);
  EXPECT_FALSE(Cached("ui/a"));
  EXPECT_FALSE(CountOf("ui.ab").has_value());  // 1 to 0: below 1, unloaded
  EXPECT_TRUE(engine::IsAlive(a.get()));

  // free on a sprite: its texture and the sprite go, the bundle is released once.
  auto sprite = Res().LoadResource<engine::Sprite>("ui/coin");
  ASSERT_NE(sprite, nullptr);
  Res().AssetBundleCache().GetAssetBundle("ui.ab");
  Res().AssetBundleCache().GetAssetBundle("ui.ab");  // count 2
  Res().ReleaseRes("ui/coin", true);
  EXPECT_FALSE(engine::IsAlive(sprite.get()));
  EXPECT_FALSE(engine::IsAlive(sprite->GetTexture()));
  EXPECT_EQ(CountOf("ui.ab"), 1);

  // free on a template: instances made from it stay valid.
  auto panel = Res().LoadResource<engine::SceneTemplate>("ui/panel");
  ASSERT_NE(panel, nullptr);
  engine::SceneNode* instance = Runtime().Instantiate(*panel);
  ASSERT_NE(instance, nullptr);
  engine::Handle<engine::SceneNode> handle(instance);
  Res().ReleaseRes("ui/panel", true);
  EXPECT_FALSE(engine::IsAlive(panel.get()));
  Step();
  EXPECT_TRUE(handle);
  EXPECT_EQ(handle->Name(), "Panel(Clone)");
}

TEST_F(ResourcesManagerTest, ObjectsStayValidAfterTheirBundleIsUnloadedOrReplaced) {
  AddBundle("ui.ab", {{"a.txt", "A"}});
  auto a = Res().LoadResource<TextAsset>("ui/a", false, false);
  Seconds(21);
  EXPECT_FALSE(CountOf("ui.ab").has_value());
  EXPECT_EQ(a->Text(), "A");
  // Read again, then a download replaces the file: the registered copy is dropped at once.
  ASSERT_NE(Res().LoadResource<TextAsset>("ui/a", false, false), nullptr);
  EXPECT_EQ(CountOf("ui.ab"), 0);
  AddBundle("ui.ab", {{"a.txt", "A2"}});
  FireDownloadFinished("ui.ab");
  EXPECT_FALSE(CountOf("ui.ab").has_value());
  EXPECT_EQ(a->Text(), "A");
  EXPECT_EQ(Res().LoadResource<TextAsset>("ui/a", false, false)->Text(), "A2");
  Res().Clear();
  EXPECT_EQ(Res().dicCacheObject.Size(), 0u);
  EXPECT_EQ(Registry().Count(), 0u);
  EXPECT_EQ(a->Text(), "A");
}

TEST_F(ResourcesManagerTest, UnLoadAllCacheUnloadsWhatNothingHoldsAndKeepsTheCache) {
  AddBundle("ui.ab", {{"a.txt", "A"}, {"b.txt", "B"}});
  Res().SetAlwaysCache(true);
  std::weak_ptr<TextAsset> unheld = Res().LoadResource<TextAsset>("ui/a", false, false);
  auto cached = Res().LoadResource<TextAsset>("ui/b");
  std::weak_ptr<TextAsset> cachedOnly = cached;
  cached.reset();
  ASSERT_FALSE(unheld.expired());
  Res().UnLoadAllCache();
  EXPECT_TRUE(unheld.expired());
  ASSERT_FALSE(cachedOnly.expired());
  EXPECT_EQ(cachedOnly.lock()->Text(), "B");
}

TEST_F(ResourcesManagerTest, NonBundleModeTriesTheSuffixesOnTheNameAsGiven) {
  AddBundle("Texts.ab", {{"hello.json", "json"}, {"hello.xml", "xml"}});
  Res();
  BrindleCore::Asset::AssetConfigController::Instance()->UseAssetBundle = false;
  auto hello = Res().LoadResource<TextAsset>("Texts\\hello");
  ASSERT_NE(hello, nullptr);
  EXPECT_EQ(hello->Text(), "json");  // .txt first, then .json
  EXPECT_TRUE(Cached("Texts/hello.json"));
  EXPECT_EQ(CountOf("Texts.ab"), 1);  // the .txt candidate found it registered
  EXPECT_EQ(Res().LoadResource<TextAsset>("Texts/none"), nullptr);
  // forceBundle loads by the cache key.
  EXPECT_EQ(Res().LoadResource<TextAsset>("Texts/hello.xml", true), nullptr);  // texts.ab does not exist
}

TEST_F(ResourcesManagerTest, EncipheredBundlesReadWithTheSettingsSecretOnly) {
  WriteAssetSettings(R"({"EnhancedEncryptionSecret": "right secret"})");
  const engine::BundleKey right = engine::BundleKey::FromSecret("right secret");
  const engine::BundleKey wrong = engine::BundleKey::FromSecret("wrong secret");
  AddBundle("good.ab", {{"a.txt", "A"}}, {}, true, true, &right);
  AddBundle("bad.ab", {{"a.txt", "A"}}, {}, true, true, &wrong);
  auto a = Res().LoadResource<TextAsset>("good/a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Text(), "A");
  EXPECT_EQ(Res().LoadResource<TextAsset>("bad/a"), nullptr);
  EXPECT_TRUE(log->Contains(engine::LogType::Error, "bad.ab"));
  EXPECT_FALSE(CountOf("bad.ab").has_value());
}

}  // namespace
}  // namespace assettest
