// Core's text resources through the resources manager: the table loader reads bundles in
// bundle mode and the built-in resources otherwise.
#include "BundleFixture.h"
#include "assets/AssetConfigController.h"
#include "assets/ResourcesTextLoader.h"
#include "core/TextResourceLoader.h"

#include <gtest/gtest.h>

namespace assettest {
namespace {

class ResourcesTextLoaderTest : public BundleTest {
 protected:
  void SetUp() override {
    BundleTest::SetUp();
    // The same resource name gets different text in the two places, so the text alone tells which
    // source answered.
    WriteFile(Resources() / "Configs" / "Shop.json", "built-in");
    AddBundle("configs.ab", {{"Shop.json", "from the bundle"}});
    BrindleCore::SetTextResourceLoader(std::make_shared<BrindleCore::Asset::ResourcesTextLoader>());
  }
  void TearDown() override {
    // Uninstalls the loader before the base fixture is torn down, the reverse of SetUp, so it does
    // not stay installed for later tests.
    BrindleCore::SetTextResourceLoader(nullptr);
    BundleTest::TearDown();
  }
};

TEST_F(ResourcesTextLoaderTest, BundleModeReadsBundlesAndOtherwiseTheBuiltInResources) {
  struct Case {
    bool bundleMode;
    bool forceBundle;
    const char* text;
  };
  // The third row shows that forceBundle alone is enough: with bundle mode off it still yields the
  // bundle's text.
  for (const Case& c : {Case{true, false, "from the bundle"}, Case{false, false, "built-in"},
                        Case{false, true, "from the bundle"}}) {
    SCOPED_TRACE(testing::Message() << c.bundleMode << c.forceBundle);
    Res();  // awake: bundle mode on
    // Has to come after Res(), whose awake switches bundle mode on and would overwrite a value set
    // earlier.
    BrindleCore::Asset::AssetConfigController::Instance()->UseAssetBundle = c.bundleMode;
    auto asset = BrindleCore::GetTextResourceLoader().LoadTextResource("Configs/Shop", c.forceBundle, false);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->Text(), c.text);
  }
  // The last row left bundle mode off, so this looks in the built-in resources, where a missing
  // name gives null.
  EXPECT_EQ(BrindleCore::GetTextResourceLoader().LoadTextResource("Configs/Missing", false, true), nullptr);
}

}  // namespace
}  // namespace assettest
