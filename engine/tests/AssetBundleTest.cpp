/*
 * Covers the basic contract of a bundle: listing entries, loading them as typed assets, unloading
 * with or without destroying them, and opening enciphered files. The entry table is shared by the
 * tests and packed either into a file or into a buffer, and both sources must behave alike. The
 * decryption key belongs to the process and not to a bundle, so it has to be set before the open
 * and cleared after each test.
 */
#include "engine/AssetBundle.h"
#include "engine/Fields.h"
#include "engine/Resources.h"
#include "engine/SceneTemplate.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"
#include "testsupport/BundleFiles.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using engine::AssetBundle;
using engine::BundleKey;
using engine::LogType;
using engine::TextAsset;
using testsupport::BundleFileEntries;
using testsupport::CapturingLogSink;
using testsupport::MakeBundleBytes;
using testsupport::WriteBundleFile;

// The default of 3 differs from the 7 stored in the bundle's entry, so a settings object that was
// built but never filled in would be caught. The record type is built once, on the first call.
struct ShopSettings : engine::SettingsAsset {
  std::int32_t slots = 3;
  static const engine::RecordType& Fields() {
    static const engine::RecordType type =
        engine::Record<ShopSettings>("ShopSettings", {engine::Field<&ShopSettings::slots>("slots")});
    return type;
  }
};

// Two entries sit in folders, so loading "shop" and "panel" also tests lookup by file name alone.
// The sprite's 2 by 2 rectangle lies inside its 4 by 2 texture.
const BundleFileEntries kShop = {
    {"readme.txt", "hello"},
    {"config/shop.json", R"({"slots": 7})"},
    {"ui/panel.prefab.json", R"({"name": "Panel", "children": [{"name": "Title"}]})"},
    {"icons.texture.json", R"({"width": 4, "height": 2})"},
    {"coin.sprite.json", R"({"texture": "icons", "rect": [0, 0, 2, 2]})"},
};

// Every test starts and ends without a process-wide key.
class AssetBundleTest : public ::testing::Test {
 protected:
  void TearDown() override { AssetBundle::SetDecryptionKey(std::nullopt); }
  testsupport::TempDir temp_;
};

TEST_F(AssetBundleTest, FileAndMemoryBundlesListTheirEntriesAndLoadTypedAssets) {
  const fs::path file = WriteBundleFile(temp_ / "shop.ab", "shop", kShop);
  for (bool fromFile : {true, false}) {
    SCOPED_TRACE(fromFile ? "file" : "memory");
    std::shared_ptr<AssetBundle> bundle =
        fromFile ? AssetBundle::LoadFromFile(file) : AssetBundle::LoadFromMemory(MakeBundleBytes("shop", kShop));
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->Name(), "shop");
    EXPECT_EQ(bundle->GetAllAssetNames(),
              (std::vector<std::string>{"readme.txt", "config/shop.json", "ui/panel.prefab.json", "icons.texture.json",
                                        "coin.sprite.json"}));

    std::shared_ptr<TextAsset> text = bundle->LoadAsset<TextAsset>("readme");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Text(), "hello");
    EXPECT_EQ(text->Name(), "readme");
    // A different case still finds the entry, and a second load returns the cached object instead
    // of a copy.
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("README"), text) << "the same object while loaded";

    std::shared_ptr<ShopSettings> settings = bundle->LoadAsset<ShopSettings>("shop");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->slots, 7);

    std::shared_ptr<engine::SceneTemplate> panel = bundle->LoadAsset<engine::SceneTemplate>("panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Root().children.size(), 1u);

    std::shared_ptr<engine::Sprite> coin = bundle->LoadAsset<engine::Sprite>("coin");
    ASSERT_NE(coin, nullptr);
    ASSERT_NE(coin->GetTexture(), nullptr);
    EXPECT_EQ(coin->SharedTexture(), bundle->LoadAsset<engine::Texture>("icons")) << "the bundle's own texture";

    EXPECT_EQ(bundle->LoadAsset<TextAsset>("missing"), nullptr);
    // The entry exists, but its ".txt" extension does not belong to a template, so the typed load
    // finds nothing.
    EXPECT_EQ(bundle->LoadAsset<engine::SceneTemplate>("readme"), nullptr);
  }
}

TEST_F(AssetBundleTest, UnloadKeepsOrDestroysTheLoadedAssets) {
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "Unload(true)" : "Unload(false)");
    std::shared_ptr<AssetBundle> bundle = AssetBundle::LoadFromFile(WriteBundleFile(temp_ / "shop.ab", "shop", kShop));
    ASSERT_NE(bundle, nullptr);
    std::shared_ptr<TextAsset> text = bundle->LoadAsset<TextAsset>("readme");
    std::shared_ptr<engine::Sprite> coin = bundle->LoadAsset<engine::Sprite>("coin");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(coin, nullptr);
    // The handle follows the asset without owning it. The shared pointers keep the objects
    // themselves in memory, so they can still be asked whether they are destroyed after
    // Unload(true).
    const engine::Handle<TextAsset> handle(text.get());

    bundle->Unload(destroy);
    EXPECT_TRUE(bundle->IsUnloaded());
    EXPECT_TRUE(bundle->GetAllAssetNames().empty());
    // Even with Unload(false), where the readme is still alive in the test's hands, an unloaded
    // bundle no longer gives it out.
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("readme"), nullptr);
    EXPECT_EQ(text->IsDestroyed(), destroy);
    EXPECT_EQ(coin->IsDestroyed(), destroy);
    // The texture was loaded only through the sprite, yet it shares the fate of the assets asked
    // for directly.
    EXPECT_EQ(coin->GetTexture()->IsDestroyed(), destroy);
    EXPECT_EQ(static_cast<bool>(handle), !destroy);
    if (!destroy) {
      EXPECT_EQ(text->Text(), "hello");
    }
  }
}

TEST_F(AssetBundleTest, EncipheredBundlesNeedTheProcessKey) {
  const BundleKey key = BundleKey::FromSecret("right secret");
  const fs::path file = WriteBundleFile(temp_ / "locked.ab", "locked", kShop, &key);
  struct Case {
    const char* label;
    std::optional<BundleKey> key;
    bool opens;
  };
  // A wrong key must fail as early as no key does: the open itself returns null, rather than a
  // bundle whose entries fail later.
  const Case cases[] = {
      {"no key", std::nullopt, false},
      {"wrong key", BundleKey::FromSecret("wrong secret"), false},
      {"right key", key, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    AssetBundle::SetDecryptionKey(c.key);
    // A new sink for each case keeps the count of error lines per open, so an earlier failure
    // cannot add to it.
    CapturingLogSink log(false);
    std::shared_ptr<AssetBundle> bundle = AssetBundle::LoadFromFile(file);
    EXPECT_EQ(bundle != nullptr, c.opens);
    if (bundle != nullptr) {
      ASSERT_NE(bundle->LoadAsset<TextAsset>("readme"), nullptr);
      EXPECT_EQ(bundle->LoadAsset<TextAsset>("readme")->Text(), "hello");
    } else {
      EXPECT_EQ(log.Messages(LogType::Error).size(), 1u);
      EXPECT_TRUE(log.Contains(LogType::Error, file.string()));
    }
  }
}

}  // namespace
