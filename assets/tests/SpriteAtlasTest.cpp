// Sprite atlases through the resources manager: the atlas table, the prefix folders, and
// the HD/SD variants chosen from the atlas settings, the SD switch and the download folder.
#include "BundleFixture.h"
#include "assets/AssetConfigController.h"
#include "engine/SpriteAtlas.h"

#include <gtest/gtest.h>

namespace assettest {
namespace {

using engine::SpriteAtlas;

// An atlas entry over the texture entry "sheet" with one sprite "coin" of `size` pixels.
std::string AtlasJson(int size) {
  // AtlasJson(4) gives the rect [0, 0, 4, 4], which covers the whole 4 by 4 sheet it is paired
  // with.
  return R"({"texture": "sheet", "sprites": [{"name": "coin", "rect": [0, 0, )" + std::to_string(size) + ", " +
         std::to_string(size) + "]}]}";
}

// Gives each source of an atlas its own sprite size, so the width of a loaded sprite reveals which
// bundle it came from.
class SpriteAtlasTest : public BundleTest {
 protected:
  void SetUp() override {
    BundleTest::SetUp();
    // Maps a bare atlas name to its two paths. The variant calls take the bare name, while the
    // prefix calls take a path such as "Home/HomeAtlas" and do not need this table.
    WriteFile(Resources() / "Settings" / "AtlasConfigController.json", R"({"AtlasPathNodeList": [
      {"AtlasName": "HomeAtlas", "HdPath": "Atlas/Hd/HomeAtlas", "SdPath": "Atlas/Sd/HomeAtlas"},
      {"AtlasName": "Extra", "HdPath": "Atlas/Hd/Extra", "SdPath": "Atlas/Sd/Extra"}]})");
  }
  // HD atlases have 4-pixel sprites, SD ones 2-pixel sprites.
  void AddVariants(bool hd = true, bool sd = true) {
    if (hd) {
      AddBundle("atlas/hd.ab", {{"sheet.png", PngBytes(4, 4)}, {"HomeAtlas.spriteatlas", AtlasJson(4)},
                                {"Extra.spriteatlas", AtlasJson(4)}});
    }
    if (sd) {
      AddBundle("atlas/sd.ab", {{"sheet.png", PngBytes(2, 2)}, {"HomeAtlas.spriteatlas", AtlasJson(2)},
                                {"Extra.spriteatlas", AtlasJson(2)}});
    }
  }
  void AddPrefixed() {
    // The load path "SpriteAtlas/Home/HomeAtlas" splits into the lower-case bundle
    // "spriteatlas/home.ab" and the asset "HomeAtlas" inside it.
    AddBundle("spriteatlas/home.ab", {{"sheet.png", PngBytes(4, 4)}, {"HomeAtlas.spriteatlas", AtlasJson(4)}});
  }
  // A missing sprite counts as width 0, so the tables can expect a failed load without a separate
  // null check.
  static float Width(const std::shared_ptr<engine::Sprite>& sprite) {
    return sprite != nullptr ? sprite->GetRect().width : 0.0f;
  }
};

TEST_F(SpriteAtlasTest, VariantChoice) {
  struct Case {
    const char* what;
    bool bundleMode;
    bool useSd;
    bool hdFile;
    std::string path;
    float width;  // of the sprite loaded, 0 for none
    // Follows useSd alone, not the files present or the bundle mode. In the second row the path
    // falls back to SD while this stays "atlas/hd.ab"; in the fourth the path is HD while this is
    // "atlas/sd.ab".
    std::string normalBundle;
  };
  const std::vector<Case> cases = {
      {"HD downloaded", true, false, true, "Atlas/Hd/HomeAtlas", 4, "atlas/hd.ab"},
      {"HD not downloaded: SD", true, false, false, "Atlas/Sd/HomeAtlas", 2, "atlas/hd.ab"},
      {"SD device", true, true, true, "Atlas/Sd/HomeAtlas", 2, "atlas/sd.ab"},
      {"non-bundle mode: HD, whatever is downloaded", false, true, false, "Atlas/Hd/HomeAtlas", 0, "atlas/sd.ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, the hd.ab of the first row would still be there for the second, which needs it
    // to be missing.
    std::filesystem::remove_all(DownloadFolder());
    AddVariants(c.hdFile, true);
    // Both the cached objects and the atlas table must go, or an atlas loaded by an earlier row
    // could answer for this one.
    Res().Clear();
    Res().loadedAtlasDict.clear();
    BrindleCore::Asset::AssetConfigController::Instance()->UseAssetBundle = c.bundleMode;
    Res().UseSDAtlas(c.useSd);
    // Reports the switch, not the variant in use: it is false in the second row although the SD
    // atlas is loaded.
    EXPECT_EQ(Res().IsSdVariant(), c.useSd);
    EXPECT_EQ(Res().GetExistingSpriteAtlasPath("HomeAtlas"), c.path);
    EXPECT_EQ(Width(Res().GetSpriteVariant("HomeAtlas", "coin")), c.width);
    EXPECT_EQ(Res().GetNormalSpriteAtlasPath("HomeAtlas"), c.normalBundle);
  }
}

TEST_F(SpriteAtlasTest, VariantErrorsAndTheirSilencing) {
  AddVariants();
  struct Case {
    const char* what;
    std::string atlas;
    std::string sprite;
    std::vector<std::string> logged;
  };
  // An unknown atlas logs two lines, one for the path and one for the sprite. A known atlas
  // without the sprite logs a single line with different wording.
  const std::vector<Case> cases = {
      {"not in the settings", "Nope", "coin", {"SpriteAtlas Path Error:Nope", "sprite load error:Nope:coin"}},
      {"no such sprite", "HomeAtlas", "nope", {"sprite load error, atlas : HomeAtlas, sprite name : nope"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log->Clear();
    // The silenced call has to run first, since the next call fills the log that must still be
    // empty here.
    EXPECT_EQ(Res().GetSpriteVariant(c.atlas, c.sprite, false, true), nullptr);
    EXPECT_TRUE(log->Messages(engine::LogType::Error).empty());
    EXPECT_EQ(Res().GetSpriteVariant(c.atlas, c.sprite), nullptr);
    for (const std::string& line : c.logged) EXPECT_TRUE(log->Contains(engine::LogType::Error, line)) << line;
  }
}

TEST_F(SpriteAtlasTest, PrefixFamilyTableAndReleases) {
  AddPrefixed();
  Res().SetAlwaysCache(true);
  auto atlas = Res().LoadSpriteAtlas("Home/HomeAtlas");
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(Width(Res().GetSprite("Home/HomeAtlas", "coin")), 4);
  // Three forms of the name are in play: the bare "HomeAtlas" here, the full prefixed path as the
  // table's key, and the lower-cased path in the object cache.
  EXPECT_EQ(Res().GetAllCachedAtlasName(), std::vector<std::string>{"HomeAtlas"});
  ASSERT_TRUE(Res().loadedAtlasDict.contains("SpriteAtlas/Home/HomeAtlas"));
  // A second load answers from the table, without the object cache.
  Res().RemoveCacheByPath("SpriteAtlas/Home/HomeAtlas");
  EXPECT_EQ(Res().LoadSpriteAtlas("Home/HomeAtlas"), atlas);
  EXPECT_FALSE(Res().dicCacheObject.Contains("spriteatlas/home/homeatlas"));
  Res().UnloadSpriteAtlas("Home/HomeAtlas");
  EXPECT_TRUE(Res().loadedAtlasDict.empty());

  // Loaded again (a cache entry and one more reference), then released at once.
  ASSERT_EQ(Res().LoadSpriteAtlas("Home/HomeAtlas"), atlas);
  // Takes an extra reference, so the count stays above zero and a single release can be seen as a
  // drop of one.
  Res().AssetBundleCache().GetAssetBundle("spriteatlas/home.ab");
  const int count = *CountOf("spriteatlas/home.ab");
  // The plain unload only forgets the table entry; the cached object and the bundle's count stay
  // as they were.
  Res().UnloadSpriteAtlas("Home/HomeAtlas");
  EXPECT_TRUE(Res().dicCacheObject.Contains("spriteatlas/home/homeatlas"));
  EXPECT_EQ(CountOf("spriteatlas/home.ab"), count);
  // The table is empty now, so the same atlas comes from the object cache and is entered in the
  // table again.
  ASSERT_EQ(Res().LoadSpriteAtlas("Home/HomeAtlas"), atlas);
  Res().UnloadSpriteAtlasImmediate("Home/HomeAtlas");
  EXPECT_TRUE(Res().loadedAtlasDict.empty());
  EXPECT_FALSE(Res().dicCacheObject.Contains("spriteatlas/home/homeatlas"));
  EXPECT_EQ(CountOf("spriteatlas/home.ab"), count - 1);
  // The local shared_ptr still owns the object, so the pointer remains valid to ask about; what
  // has ended is the engine's side of it.
  EXPECT_FALSE(engine::IsAlive(atlas.get()));

  EXPECT_EQ(Res().GetSprite("Nope", "coin"), nullptr);
  EXPECT_TRUE(log->Contains(engine::LogType::Error, "sprite load error:Nope:coin"));
}

// A prefix and a name are joined as a path, with one "/" between them whether or not the
// prefix ends with one.
TEST_F(SpriteAtlasTest, APrefixIsJoinedToTheNameAsAFolder) {
  AddBundle("extra/home.ab", {{"sheet.png", PngBytes(3, 3)}, {"HomeAtlas.spriteatlas", AtlasJson(3)}});
  struct Case {
    const char* prefix;
    const char* path;  // the table's key
  };
  for (const Case& c : {Case{"Extra", "Extra/Home/HomeAtlas"}, Case{"Extra/", "Extra/Home/HomeAtlas"}}) {
    SCOPED_TRACE(c.prefix);
    // Reset in each round, so the prefix added by the first row cannot answer for the second.
    Res().atlasPrefixList = {"SpriteAtlas/"};  // no bundle there here
    Res().AddAtlasPrefix(c.prefix);
    auto atlas = Res().LoadSpriteAtlas("Home/HomeAtlas");
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(Width(Res().GetSprite("Home/HomeAtlas", "coin")), 3);
    EXPECT_TRUE(Res().loadedAtlasDict.contains(c.path));
    std::vector<std::shared_ptr<SpriteAtlas>> got;
    // A table hit would answer the asynchronous call at once; emptying the table makes it go
    // through the prefixes.
    Res().loadedAtlasDict.clear();
    Res().LoadSpriteAtlasAsync("Home/HomeAtlas", [&](std::shared_ptr<SpriteAtlas> loaded) { got.push_back(loaded); });
    // Waits for the loader to become idle as well as for the answer, so the unload below does not
    // overlap a running load.
    PumpFor([&] { return !got.empty() && !Res()._isCurrentLoading; });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0], nullptr);
    Res().UnloadSpriteAtlasImmediate("Home/HomeAtlas");
    EXPECT_FALSE(Res().loadedAtlasDict.contains(c.path));
  }
}

TEST_F(SpriteAtlasTest, AsyncTriesEveryPrefixAndAnswersNullOnceWhenAllFail) {
  AddPrefixed();
  Res().AddAtlasPrefix("Other/");
  std::vector<std::shared_ptr<SpriteAtlas>> got;
  Res().LoadSpriteAtlasAsync("Home/HomeAtlas", [&](std::shared_ptr<SpriteAtlas> atlas) { got.push_back(atlas); });
  PumpFor([&] { return !got.empty() && !Res()._isCurrentLoading; });
  // A few more frames give a wrongly repeated callback the chance to arrive before the count is
  // checked.
  Step(3, 0.0f);
  ASSERT_EQ(got.size(), 1u);
  ASSERT_NE(got[0], nullptr);
  EXPECT_EQ(Res().loadedAtlasDict.find("SpriteAtlas/Home/HomeAtlas")->second, got[0]);
  // A table hit answers at once.
  std::vector<std::shared_ptr<SpriteAtlas>> hit;
  Res().LoadSpriteAtlasAsync("Home/HomeAtlas", [&](std::shared_ptr<SpriteAtlas> atlas) { hit.push_back(atlas); });
  // No frame is run between the call and this check, so the callback must have been made inside
  // the call itself.
  EXPECT_EQ(hit, got);
  std::vector<std::shared_ptr<SpriteAtlas>> none;
  Res().LoadSpriteAtlasAsync("Home/Nope", [&](std::shared_ptr<SpriteAtlas> atlas) { none.push_back(atlas); });
  PumpFor([&] { return !none.empty() && !Res()._isCurrentLoading; });
  Step(3, 0.0f);
  // Both "SpriteAtlas/" and "Other/" fail for this name, yet the caller gets one null rather than
  // one for each prefix.
  EXPECT_EQ(none, std::vector<std::shared_ptr<SpriteAtlas>>{nullptr});
}

// The release at unload chooses the variant again: the path recorded at load is released,
// also for names ending in "a" or "b"; an HD atlas whose file has gone is no longer found.
TEST_F(SpriteAtlasTest, ImmediateUnloadOfVariants) {
  AddVariants();
  Res().SetAlwaysCache(true);
  auto extra = Res().LoadSpriteAtlasVariant("Extra");
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(CountOf("atlas/hd.ab"), 0);
  // Loading left the count at 0, where a release could not be seen. Two references raise it to 2,
  // and the immediate unload brings it to 1.
  Res().AssetBundleCache().GetAssetBundle("atlas/hd.ab");
  Res().AssetBundleCache().GetAssetBundle("atlas/hd.ab");
  Res().UnloadSpriteAtlasImmediateExist("Extra");
  EXPECT_FALSE(Res().loadedAtlasDict.contains("Atlas/Hd/Extra"));
  EXPECT_FALSE(Res().dicCacheObject.Contains("atlas/hd/extra"));
  EXPECT_FALSE(engine::IsAlive(extra.get()));
  EXPECT_EQ(CountOf("atlas/hd.ab"), 1);

  ASSERT_NE(Res().LoadSpriteAtlasVariant("HomeAtlas"), nullptr);
  // With the HD file gone, the choice made at unload falls to "Atlas/Sd/HomeAtlas", as in the
  // second row of VariantChoice, so the entry recorded under the HD path stays in the table.
  std::filesystem::remove(DownloadFolder() / "atlas" / "hd.ab");
  Res().UnloadSpriteAtlasImmediateVariant("HomeAtlas");
  EXPECT_TRUE(Res().loadedAtlasDict.contains("Atlas/Hd/HomeAtlas"));
  // A name that was never loaded is reported as a warning, not as an error.
  Res().UnloadSpriteAtlasByName("Nope");
  EXPECT_TRUE(log->Contains(engine::LogType::Warning, "Nope"));
}

}  // namespace
}  // namespace assettest
