/*
 * Runs the asset check against an initial package and a resource server and compares the log it
 * leaves. The settings put Home/Icons in the initial package and Home/Maps outside it, so one run
 * covers both copied and downloaded bundles. Prepare lays out the package and the server, then
 * RunCheck opens the check and pumps frames until it has finished; a test that damages the
 * server's files does so between the two. The remaining tests drive the log lines, the tap gesture
 * and the missing scene directly.
 */
#include "DownloadFixture.h"
#include "assets/AssetCheck.h"
#include "core/EventManager.h"
#include "core/SDKEvents/UpdateEvents.h"
#include "engine/Bundle.h"
#include "engine/Runtime.h"
#include "engine/World.h"
#include "engine/ui/UiComponentTypes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using BrindleCore::Asset::AssetCheck;
using BrindleCore::Asset::EnterAssetCheck;
using ::testing::HasSubstr;
using ::testing::Not;

// A template of one node with the given component types.
std::string Prefab(const std::string& name, const std::string& componentType) {
  // The component sits on an inactive child, so an unknown type is found only by a search that
  // goes below the root and includes inactive nodes.
  return R"({"name": ")" + name + R"(", "components": [{"type": "RectTransform"}], "children": [{"name": "child",
      "active": false, "components": [{"type": ")" + componentType + R"("}]}]})";
}

// Packs the entries into one bundle in memory and returns its bytes. The same bytes can then be
// shipped, published or used for a digest.
std::string Bundle(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) {
  engine::BundleWriter writer(name);
  for (const auto& [entry, bytes] : entries) EXPECT_TRUE(writer.Add(entry, bytes, nullptr));
  return writer.Finish();
}

class AssetCheckTest : public assettest::DownloadTest {
 protected:
  void SetUp() override {
    DownloadTest::SetUp();
    // The scene and the prefabs name their components by type, so the types are registered before
    // a test loads any of them.
    engine::RegisterUiComponentTypes();
    BrindleCore::Asset::RegisterAssetCheckComponents();
    // The check scene, as the build ships it.
    std::string scene = assettest::ReadFile(std::filesystem::path(BRINDLE_SOURCE_ROOT) / "resources" /
                                            "AssetCheckScene" / "AssetCheck.prefab.json");
    ASSERT_FALSE(scene.empty());
    assettest::WriteFile(Resources() / "Android" / "AssetCheck.bytes",
                         Bundle("assetcheck.ab", {{"AssetCheck.prefab.json", scene}}));
    WriteAssetSettings(R"({"VersionCode": "1", "Groups": [{"GroupName": "Main", "Paths": [
        {"Path": "Home/Icons", "InInitialPacket": true}, {"Path": "Home/Maps", "InInitialPacket": false}]}]})");
  }

  // Ships `icons` in the initial package under a built-in manifest that records the digest
  // of `recorded` for it, and publishes it with `maps` on the resource server.
  void Prepare(const std::string& icons, const std::string& recorded, const std::string& maps) {
    assettest::WriteFile(Runtime().StreamingAssetsPath() / "assetpack" / "home/icons.ab", icons);
    // Only the icons are recorded as built in. The maps bundle appears on the server alone, so the
    // check can get it only by downloading.
    WriteBuiltinManifest(ManifestText("v1", {{"home/icons.ab", {recorded}}}));
    Publish("v1", {{"home/icons.ab", {icons}}, {"home/maps.ab", {maps}}});
  }

  // Opens the check and pumps until its verdict; the log.
  std::string RunCheck() {
    EXPECT_TRUE(AssetCheck::CheckStart());
    AssetCheck* check = nullptr;
    // The lookup is repeated on each pass because the component exists only once the scene is up.
    // If the minute runs out, the expectation fails and the log so far is still returned, which
    // shows the phase that was reached.
    EXPECT_TRUE(PumpUntil([&] {
      check = Runtime().GetWorld().FindFirstObjectOfType<AssetCheck>();
      return check != nullptr && check->Finished();
    }, std::chrono::seconds(60)));
    return check != nullptr ? check->logValue : std::string();
  }

  // A plain text entry and a prefab with a known component, so that nothing in this bundle gives
  // the check a reason to complain.
  const std::string good_ = Bundle("home/icons.ab", {{"coin.txt", "coin"}, {"Panel.prefab.json", Prefab("Panel", "Image")}});
  const std::string maps_ = Bundle("home/maps.ab", {{"map.json", "{}"}});
};

TEST_F(AssetCheckTest, ASoundPackageAndServerPass) {
  int cleared = 0;
  auto handler = BrindleCore::EventManager::Instance().Subscribe<BrindleCore::SDKEvents::AssetCheckClearEvent>(
      [&](const BrindleCore::SDKEvents::AssetCheckClearEvent&) { ++cleared; });
  // The same bytes serve as content and as the source of the recorded digest, so the two agree.
  Prepare(good_, good_, maps_);
  const std::string log = RunCheck();
  BrindleCore::EventManager::Instance().Unsubscribe<BrindleCore::SDKEvents::AssetCheckClearEvent>(handler);

  // One whole run raises the clear event exactly once.
  EXPECT_EQ(cleared, 1);
  // Progress lines overwrite each other: one of each phase is left, at 100.
  EXPECT_EQ(log,
            "init version done\n"
            "clean initpackage done\n"
            "copy progress：100.0%\n"
            "copy initpackage done\n"
            "unload bundle progress：100.0%\n"
            "check initpackage done\n"
            "download progress：100.0%\n"
            "download all asset done\n"
            "unload bundle progress：100.0%\n"
            "check all asset done\n"
            "<color=#00FF00FF>success!!!</color>\n");
  // The check leaves the bundles but no local manifest.
  EXPECT_TRUE(std::filesystem::exists(DownloadFolder() / "home/maps.ab"));
  EXPECT_FALSE(std::filesystem::exists(DownloadFolder() / "Version.txt"));
}

TEST_F(AssetCheckTest, EachProblemIsListedAndTheVerdictFails) {
  struct Case {
    const char* what;
    std::string icons;
    std::string recorded;  // the bytes whose digest the built-in manifest records; "" the icons'
    bool serverUp;
    std::vector<std::string> expected;
  };
  // No component is registered under this name. The check reports it twice, once for the loaded
  // prefab and once for the instance made from it, so both lines are expected.
  const std::string missing =
      Bundle("home/icons.ab", {{"coin.txt", "coin"}, {"Broken.prefab.json", Prefab("Broken", "NoSuchComponent")}});
  const std::vector<Case> cases = {
      {"a missing component", missing, "", true,
       {"Broken prefab exist null component in bundle ：home/icons.ab",
        "Broken instance exist null component in bundle ：home/icons.ab"}},
      {"a digest other than the built-in record", good_, "other bytes", true,
       {"assetpack/home/icons.ab md5 not equal version record"}},
      {"an unreachable server", good_, "", false, {"Unexpected response from server: ", "StatusCode = 404"}},
  };
  // The cases share one runtime and one server folder. Prepare writes package, manifest and
  // published version anew each time, so no case depends on the files of the one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Prepare(c.icons, c.recorded.empty() ? c.icons : c.recorded, maps_);
    // The server itself keeps running; without its version file it answers 404, and the log has to
    // carry that status.
    if (!c.serverUp) std::filesystem::remove(serverRoot / "android" / "Version.1.txt");
    const std::string log = RunCheck();
    for (const std::string& line : c.expected) EXPECT_THAT(log, HasSubstr(line));
    EXPECT_THAT(log, HasSubstr("<color=#880000FF>fail!!!</color>"));
    EXPECT_THAT(log, Not(HasSubstr("success!!!")));
  }
}

TEST_F(AssetCheckTest, AFailedDownloadIsListedAndTheCheckStillEnds) {
  Prepare(good_, good_, maps_);
  // The server lists a bundle it does not hold.
  std::filesystem::remove(serverRoot / "android" / "v1" / "home/maps.ab");
  // One missing file leaves two complaints, the failed download and later the failed load. The
  // download phase still reports its end, so the run reaches a verdict instead of waiting forever.
  const std::string log = RunCheck();
  EXPECT_THAT(log, HasSubstr("<color=#880000FF>can not download : "));
  EXPECT_THAT(log, HasSubstr("can not load bundle file : home/maps.ab"));
  EXPECT_THAT(log, HasSubstr("download all asset done"));
  EXPECT_THAT(log, HasSubstr("fail!!!"));
}

TEST_F(AssetCheckTest, ProgressLinesOverwriteUntilAPlainLine) {
  ASSERT_TRUE(AssetCheck::CheckStart());
  AssetCheck* check = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (check = Runtime().GetWorld().FindFirstObjectOfType<AssetCheck>()) != nullptr; }));
  // Stops the check's own run, so that only the lines written below reach the log.
  check->StopAllRoutines();
  check->logValue.clear();
  // With the log emptied there is no progress line left to overwrite, and the flag has to say the
  // same.
  check->lastRefreshEndLine = false;
  check->Log("a 1", true);
  check->Log("a 2", true);
  check->Fail("bad");
  check->Log("b 1", true);
  check->Log("b 2", true);
  // "a 2" replaces "a 1". The failure is a plain line, so "b 1" starts a line of its own after it,
  // and "b 2" then replaces only "b 1".
  EXPECT_EQ(check->logValue, "a 2\n<color=#880000FF>bad</color>\nb 2\n");
  EXPECT_TRUE(check->fail);
  // The text on screen is compared after a frame has passed, not straight after the calls.
  Step();
  EXPECT_EQ(check->text.Get()->GetText(), check->logValue);
}

TEST_F(AssetCheckTest, TheGestureNeedsExactCountsInEveryRound) {
  struct Case {
    const char* taps;  // L and R, in order
    bool opens;
  };
  // With two taps a side and two rounds, "LRRLLRRL" opens because each group of four holds two L
  // and two R, whatever their order. "LRLRLR" completes one round and only half of the next.
  // "LLLRRLLRR" has a third L before the first round is complete, which spoils it.
  for (const Case& c : {Case{"LRLRLR", false}, Case{"LLRRLLRR", true}, Case{"LRRLLRRL", true},
                        Case{"LLLRRLLRR", false}}) {
    SCOPED_TRACE(c.taps);
    auto* node = engine::SceneNode::Create("Gesture");
    auto* gesture = node->AddComponent<EnterAssetCheck>();
    gesture->tapCount = 2;
    gesture->rounds = 2;
    gesture->loopTime = 1;
    // The handle turns false once the component is destroyed, while the raw pointer would dangle.
    const engine::Handle<EnterAssetCheck> handle(gesture);
    int shown = 0;
    auto handler = BrindleCore::EventManager::Instance().Subscribe<BrindleCore::SDKEvents::AssetCheckClearEvent>(
        [&](const BrindleCore::SDKEvents::AssetCheckClearEvent&) { ++shown; });
    // The handle is tested before each tap, so the loop ends as soon as a tap has opened the check
    // and destroyed the gesture.
    for (const char* tap = c.taps; *tap != '\0' && handle; ++tap) *tap == 'L' ? handle->LeftOnClick() : handle->RightOnClick();
    BrindleCore::EventManager::Instance().Unsubscribe<BrindleCore::SDKEvents::AssetCheckClearEvent>(handler);
    EXPECT_EQ(shown, c.opens ? 1 : 0);
    // Opening the check replaced the scene the gesture was on.
    EXPECT_EQ(static_cast<bool>(handle), !c.opens);
    if (handle) {
      EXPECT_FALSE(handle->enter);
    }
    Step();
  }
}

TEST_F(AssetCheckTest, WithoutTheSceneResourceTheWindowSaysSo) {
  // SetUp has put the scene there, so it is taken away again for this test.
  std::filesystem::remove(Resources() / "Android" / "AssetCheck.bytes");
  std::string said;
  auto handler = BrindleCore::EventManager::Instance().Subscribe<BrindleCore::SDKEvents::ConfirmWindowEvent>(
      [&](const BrindleCore::SDKEvents::ConfirmWindowEvent& event) { said = event.UiData->DescString; });
  // The failed start is reported by the return value and by a confirm window, whose text the
  // handler picks up during the call.
  EXPECT_FALSE(AssetCheck::CheckStart());
  BrindleCore::EventManager::Instance().Unsubscribe<BrindleCore::SDKEvents::ConfirmWindowEvent>(handler);
  EXPECT_EQ(said, "Not supported on the current platform");
}

}  // namespace
