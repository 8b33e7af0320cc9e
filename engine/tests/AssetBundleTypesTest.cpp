/*
 * Checks how a name and a requested type together select an entry, and which asset type each entry
 * becomes. The bundles are built in memory, and two of the tests run tables of names against one
 * bundle, with an empty string standing for no asset. The last test follows an atlas to the
 * texture and sprites it is made of, including atlases that must be refused.
 */
#include "engine/AssetBundle.h"
#include "engine/AudioClip.h"
#include "engine/BlobAssets.h"
#include "engine/Font.h"
#include "engine/Material.h"
#include "engine/MediaAssetKinds.h"
#include "engine/SceneTemplate.h"
#include "engine/Sprite.h"
#include "engine/SpriteAtlas.h"
#include "engine/Texture.h"
#include "testsupport/BundleFiles.h"
#include "testsupport/CapturingLogSink.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using engine::AssetBundle;
using engine::LogType;
using engine::Object;
using engine::SceneTemplate;
using engine::TextAsset;
using testsupport::BundleFileEntries;
using testsupport::CapturingLogSink;
using testsupport::MakeBundleBytes;

// Which entry an asset came from: text entries hold their own name, the template names
// its root after its entry.
std::string EntryOf(const std::shared_ptr<Object>& asset) {
  // Null maps to the empty string that the table uses for "none". An asset of an unexpected type
  // gives "?", which matches no row and so fails the comparison.
  if (asset == nullptr) return "";
  if (auto* text = dynamic_cast<const TextAsset*>(asset.get())) return text->Bytes();
  if (auto* scene = dynamic_cast<const SceneTemplate*>(asset.get())) return scene->Root().name;
  return "?";
}

TEST(AssetBundleNamesTest, ANameFindsTheEntryThatTheRequestedTypesExtensionsGive) {
  const BundleFileEntries entries = {
      {"Readme.TXT", "Readme.TXT"},
      {"config/shop.json", "config/shop.json"},
      {"notes.json", "notes.json"},
      {"notes.txt", "notes.txt"},
      {"ui/panel.prefab.json", R"({"name": "ui/panel.prefab.json"})"},
      {"LICENSE", "LICENSE"},
  };
  std::shared_ptr<AssetBundle> bundle = AssetBundle::LoadFromMemory(MakeBundleBytes("names", entries));
  ASSERT_NE(bundle, nullptr);
  enum class As { Text, Template, Any };
  struct Case {
    const char* name;
    As as;
    const char* entry;  // "" for none
  };
  // "notes" finds notes.txt although notes.json comes first in the bundle, so bundle order does
  // not decide. A name without a folder may match an entry's file name, but one with a folder must
  // match from the start: "config/shop" is found, "other/shop" and "onfig/shop" are not. For a
  // plain Object, "panel.prefab" works because only ".json" is missing, while "panel" would need
  // two extensions removed.
  const Case cases[] = {
      {"readme", As::Text, "Readme.TXT"},            // case is ignored
      {"README.txt", As::Text, "Readme.TXT"},        // the name with the type's extension
      {"notes", As::Text, "notes.txt"},              // the type's extension order decides
      {"notes.json", As::Text, "notes.json"},
      {"config/shop", As::Text, "config/shop.json"}, // the whole entry name
      {"shop", As::Text, "config/shop.json"},        // or its file name
      {"other/shop", As::Text, ""},
      {"onfig/shop", As::Text, ""},
      {"LICENSE", As::Text, ""},                     // no extension of the type
      {"panel", As::Template, "ui/panel.prefab.json"},
      {"ui/panel.prefab.json", As::Template, "ui/panel.prefab.json"},
      {"ui/panel.prefab", As::Template, ""},          // half of the type's extension
      {"readme", As::Template, ""},
      {"", As::Text, ""},
      {"readme.txt", As::Any, "Readme.TXT"},
      {"readme", As::Any, "Readme.TXT"},             // without its last extension
      {"panel.prefab", As::Any, "ui/panel.prefab.json"},
      {"panel", As::Any, ""},                        // only the last extension may be left out
      {"LICENSE", As::Any, ""},                      // found, but of no known type
      {"notes.json", As::Any, "notes.json"},
      {"", As::Any, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " as " + std::to_string(static_cast<int>(c.as)));
    std::shared_ptr<Object> asset;
    // The requested type is a template argument, fixed at compile time, so the table's value has
    // to be turned into one of three separate calls.
    switch (c.as) {
      case As::Text: asset = bundle->LoadAsset<TextAsset>(c.name); break;
      case As::Template: asset = bundle->LoadAsset<SceneTemplate>(c.name); break;
      case As::Any: asset = bundle->LoadAsset<Object>(c.name); break;
    }
    EXPECT_EQ(EntryOf(asset), c.entry);
  }
}

TEST(AssetBundleNamesTest, EachExtensionGivesItsTypeWhenAnyObjectIsAsked) {
  // The media kinds are registered before the bundle is opened, so they are in place when entries
  // are loaded by extension or kind.
  engine::RegisterMediaAssetKinds();
  // For ".asset" entries the extension is not enough: m, n, o and p share it and become four
  // different types through their "kind" field. An entry without a kind, or with an unknown one,
  // gives no asset when a plain Object is asked for. The texture entry is there as a case of its
  // own and as the source for the sprite and the atlas.
  const BundleFileEntries entries = {
      {"a.txt", "text"},
      {"b.json", "{}"},
      {"c.bytes", "\x01\x02"},
      {"d.prefab.json", "{}"},
      {"e.prefab", "{}"},
      {"tex.texture.json", R"({"width": 8, "height": 8})"},
      {"f.sprite.json", R"({"texture": "tex"})"},
      {"g.spriteatlas", R"({"texture": "tex", "sprites": [{"name": "s", "rect": [0, 0, 4, 4]}]})"},
      {"h.font.json", R"({"advance": 0.6})"},
      {"i.ttf", "font bytes"},
      {"j.mat.json", R"({"shader": "UI/Default"})"},
      {"k.clip.json", R"({"length": 1.5})"},
      {"l.controller", R"({"states": []})"},
      {"m.asset", R"({"kind": "animatorController"})"},
      {"n.asset", R"({"kind": "skeletonData", "bones": []})"},
      {"o.asset", R"({"kind": "skeletonAtlas"})"},
      {"p.asset", R"({"kind": "font", "advance": 0.7})"},
      {"q.asset", R"({"slots": 3})"},          // settings: only a settings type reads it
      {"r.asset", R"({"kind": "spaceship"})"},
      {"s.unknown", "?"},
  };
  std::shared_ptr<AssetBundle> bundle = AssetBundle::LoadFromMemory(MakeBundleBytes("types", entries));
  ASSERT_NE(bundle, nullptr);
  struct Case {
    const char* name;
    const char* type;  // "" for no asset
  };
  const Case cases[] = {
      {"a.txt", "TextAsset"},          {"b.json", "TextAsset"},          {"c.bytes", "TextAsset"},
      {"d.prefab.json", "SceneTemplate"}, {"e.prefab", "SceneTemplate"}, {"tex.texture.json", "Texture"},
      {"f.sprite.json", "Sprite"},     {"g.spriteatlas", "SpriteAtlas"}, {"h.font.json", "Font"},
      {"i.ttf", "Font"},               {"j.mat.json", "Material"},       {"k.clip.json", "AudioClip"},
      {"l.controller", "AnimatorController"}, {"m.asset", "AnimatorController"},
      {"n.asset", "SkeletonDataAsset"}, {"o.asset", "SkeletonAtlasAsset"}, {"p.asset", "Font"},
      {"q.asset", ""},                 {"r.asset", ""},                  {"s.unknown", ""},
  };
  std::size_t typed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<Object> asset = bundle->LoadAsset<Object>(c.name);
    // A missing asset is compared as an empty string, so one check covers both the typed rows and
    // those that expect nothing.
    EXPECT_EQ(asset != nullptr ? std::string(asset->TypeName()) : std::string(), c.type);
    if (asset != nullptr) ++typed;
  }
  // Of the 20 entries 17 have a type; q, r and s do not. Loading everything must skip those three
  // instead of returning nulls or giving up.
  EXPECT_EQ(bundle->LoadAllAssets().size(), typed);

  // The typed loads agree, and an ".asset" of another kind is refused with a log line.
  auto font = bundle->LoadAsset<engine::Font>("p");
  ASSERT_NE(font, nullptr);
  // The value 0.7 comes from p.asset; the other JSON font in the bundle, h.font.json, has 0.6, so
  // a mix-up between them would show.
  EXPECT_FLOAT_EQ(font->Advance(), 0.7f);
  // The short name with a type and the full name without one must lead to the same loaded object.
  EXPECT_EQ(bundle->LoadAsset<Object>("p.asset"), font);
  EXPECT_NE(bundle->LoadAsset<engine::SkeletonDataAsset>("n"), nullptr);
  EXPECT_NE(bundle->LoadAsset<engine::AnimatorControllerAsset>("l"), nullptr);
  // The sink starts only here, after the loads above that were expected to fail, so their messages
  // cannot satisfy the check below.
  CapturingLogSink log(false);
  // The name and extension match, but the content's kind is "skeletonData", so the entry is found
  // and then refused.
  EXPECT_EQ(bundle->LoadAsset<engine::SkeletonAtlasAsset>("n"), nullptr);
  EXPECT_TRUE(log.Contains(LogType::Error, "n.asset"));
  EXPECT_EQ(bundle->LoadAsset<engine::Font>("n"), nullptr);
}

TEST(AssetBundleNamesTest, AnAtlasCutsItsBundlesTextureIntoNamedSprites) {
  const BundleFileEntries entries = {
      {"ui.texture.json", R"({"width": 64, "height": 32})"},
      {"ui.spriteatlas", R"({"texture": "ui", "pixelsPerUnit": 50, "sprites": [
          {"name": "coin", "rect": [0, 0, 32, 32], "pivot": [0, 1]},
          {"name": "gem", "rect": [32, 0, 32, 16]}]})"},
      {"twice.spriteatlas", R"({"texture": "ui", "sprites": [{"name": "a"}, {"name": "a"}]})"},
      {"lost.spriteatlas", R"({"texture": "nowhere", "sprites": []})"},
  };
  std::shared_ptr<AssetBundle> bundle = AssetBundle::LoadFromMemory(MakeBundleBytes("atlas", entries));
  ASSERT_NE(bundle, nullptr);
  // Two entries share the stem "ui", and the requested type chooses between them: the atlas load
  // takes ui.spriteatlas, while the texture load below takes ui.texture.json. The atlas's own
  // reference to "ui" must reach that same texture.
  auto atlas = bundle->LoadAsset<engine::SpriteAtlas>("ui");
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->SpriteCount(), 2u);
  EXPECT_EQ(atlas->GetSpriteNames(), (std::vector<std::string>{"coin", "gem"}));
  EXPECT_EQ(atlas->SharedTexture(), bundle->LoadAsset<engine::Texture>("ui"));
  std::shared_ptr<engine::Sprite> coin = atlas->GetSprite("coin");
  ASSERT_NE(coin, nullptr);
  EXPECT_EQ(coin->GetTexture(), atlas->GetTexture());
  EXPECT_FLOAT_EQ(coin->GetRect().width, 32);
  EXPECT_FLOAT_EQ(coin->NormalizedPivot().y, 1);
  EXPECT_FLOAT_EQ(coin->PixelsPerUnit(), 50);
  // "gem" states no pivot, so this is the default of one half, unlike the pivot written out for
  // "coin".
  EXPECT_FLOAT_EQ(atlas->GetSprite("gem")->NormalizedPivot().x, 0.5f);
  EXPECT_EQ(atlas->GetSprite("coin"), coin);
  // Sprite names inside an atlas are matched by exact case, unlike entry names in a bundle.
  EXPECT_EQ(atlas->GetSprite("Coin"), nullptr);
  EXPECT_EQ(atlas->GetSprite("missing"), nullptr);

  CapturingLogSink log(false);
  // Two sprites named "a" make a lookup by name ambiguous, so the whole atlas is refused rather
  // than one sprite dropped.
  EXPECT_EQ(bundle->LoadAsset<engine::SpriteAtlas>("twice"), nullptr);
  // The sprite list is empty, so the texture that is not in the bundle is enough on its own to
  // refuse the atlas. Together the two refusals must log exactly two errors.
  EXPECT_EQ(bundle->LoadAsset<engine::SpriteAtlas>("lost"), nullptr);
  EXPECT_EQ(log.Messages(LogType::Error).size(), 2u);
}

}  // namespace
