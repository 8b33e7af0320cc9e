/*
 * Exercises bundles over their lifetime: opens and loads that finish on later frames, unloads that
 * overtake pending reads, a file replaced while it is open, and assets destroyed singly or by a
 * sweep. The tests write small bundle files into the fixture's temporary directory, open them, and
 * hold shared pointers or handles to what they load. Requests advance only as frames are pumped,
 * so a test first checks that nothing is done yet and then pumps until it is. Open files are
 * counted through /proc, which ties that helper to Linux.
 */
#include "engine/AssetBundle.h"
#include "engine/ComponentTypes.h"
#include "engine/MainThread.h"
#include "engine/Scene.h"
#include "engine/SceneNode.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"
#include "testsupport/BundleFiles.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine::AssetBundle;
using engine::Assets::UnloadAsset;
using engine::Assets::UnloadUnusedAssets;
using engine::LogType;
using engine::Sprite;
using engine::TextAsset;
using engine::Texture;
using testsupport::BundleFileEntries;
using testsupport::CapturingLogSink;
using testsupport::WriteBundleFile;

// The order matters to the tests below: the readme is entry 0, which the replacement test edits by
// index, and the sprite is last, so damage to the file's final byte hits it alone. The sprite
// names its texture as "icons", without the extension.
const BundleFileEntries kLoadEntries = {
    {"readme.txt", "first"},
    {"icons.texture.json", R"({"width": 4, "height": 4})"},
    {"coin.sprite.json", R"({"texture": "icons"})"},
};

// How many of this process's open files are `path`.
int OpenDescriptorsOf(const fs::path& path) {
  int count = 0;
  std::error_code ec;
  // The links under /proc/self/fd hold resolved paths, so the wanted path is resolved too;
  // otherwise a temporary directory reached through a symlink would never match.
  const fs::path wanted = fs::canonical(path, ec);
  for (const auto& link : fs::directory_iterator("/proc/self/fd", ec)) {
    // The overload with an error code keeps a link that cannot be read from throwing; it yields an
    // empty path, which does not equal the path of an existing file.
    std::error_code linkError;
    if (fs::read_symlink(link.path(), linkError) == wanted) ++count;
  }
  return count;
}

class AssetBundleLoadTest : public testsupport::RuntimeTest {
 protected:
  // The name stored inside the bundle is "shop" whatever the file is called, so "other.ab" also
  // holds a bundle named "shop".
  fs::path Write(const std::string& file, const BundleFileEntries& entries = kLoadEntries) {
    return WriteBundleFile(Temp() / file, "shop", entries);
  }
};

TEST_F(AssetBundleLoadTest, AsyncOpenFinishesOnALaterFrameWithTheBundleOrWithNone) {
  const fs::path good = Write("shop.ab");
  const fs::path missing = Temp() / "missing.ab";
  CapturingLogSink log(false);
  auto ok = AssetBundle::LoadFromFileAsync(good);
  auto bad = AssetBundle::LoadFromFileAsync(missing);
  // No frame has run since the two calls, so neither request may be done, not even the one whose
  // file does not exist.
  EXPECT_FALSE(ok->IsDone());
  EXPECT_FALSE(bad->IsDone());
  ASSERT_TRUE(PumpUntil([&] { return ok->IsDone() && bad->IsDone(); }));
  ASSERT_NE(ok->Bundle(), nullptr);
  EXPECT_EQ(ok->Bundle()->Name(), "shop");
  EXPECT_EQ(ok->Bundle()->LoadAsset<TextAsset>("readme")->Text(), "first");
  EXPECT_EQ(bad->Bundle(), nullptr);
  // One line for two opens: the failed open logs once and the good one adds nothing.
  ASSERT_EQ(log.Messages(LogType::Error).size(), 1u);
  EXPECT_TRUE(log.Contains(LogType::Error, missing.string()));
}

TEST_F(AssetBundleLoadTest, AsyncAssetLoadsFinishOnALaterFrame) {
  std::shared_ptr<AssetBundle> bundle = AssetBundle::LoadFromFile(Write("shop.ab"));
  ASSERT_NE(bundle, nullptr);
  auto text = bundle->LoadAssetAsync<TextAsset>("readme");
  auto missing = bundle->LoadAssetAsync<TextAsset>("nothing");
  // Asked for as a plain Object, the entry is given by its full name and its extension picks the
  // type. The comparison further down expects the very object that a Sprite load of "coin"
  // returns.
  auto anything = bundle->LoadAssetAsync<engine::Object>("coin.sprite.json");
  EXPECT_FALSE(text->IsDone());
  EXPECT_FALSE(missing->IsDone());
  ASSERT_TRUE(PumpUntil([&] { return text->IsDone() && missing->IsDone() && anything->IsDone(); }));
  EXPECT_EQ(text->Asset(), bundle->LoadAsset<TextAsset>("readme")) << "the same object as the sync load";
  ASSERT_TRUE(missing->IsDone());
  EXPECT_EQ(missing->Asset(), nullptr);
  ASSERT_TRUE(anything->IsDone());
  EXPECT_EQ(anything->Asset(), bundle->LoadAsset<Sprite>("coin"));

  // Loaded already: the same object, still on a later frame.
  auto again = bundle->LoadAssetAsync<TextAsset>("readme");
  EXPECT_FALSE(again->IsDone());
  ASSERT_TRUE(PumpUntil([&] { return again->IsDone(); }));
  EXPECT_EQ(again->Asset(), text->Asset());

  // A load asked for before the bundle is unloaded or gone finds nothing.
  auto afterUnload = bundle->LoadAssetAsync<TextAsset>("readme");
  // No frame runs between the request and the unload, so the request is still pending here. It
  // must still finish, with null, or the pump below would not succeed.
  bundle->Unload(false);
  ASSERT_TRUE(PumpUntil([&] { return afterUnload->IsDone(); }));
  EXPECT_EQ(afterUnload->Asset(), nullptr);
  std::shared_ptr<AssetBundle> other = AssetBundle::LoadFromFile(Write("other.ab"));
  auto afterRelease = other->LoadAssetAsync<TextAsset>("readme");
  // This drops the test's only reference to the bundle while the request is kept, so completion
  // must not depend on the caller holding the bundle.
  other.reset();
  ASSERT_TRUE(PumpUntil([&] { return afterRelease->IsDone(); }));
  EXPECT_EQ(afterRelease->Asset(), nullptr);
}

// The entry reads of asynchronous loads run on reader threads: a bundle unloaded or
// released while they run answers null and its file closes once they end; an entry that
// fails its digest there answers null with an error naming the bundle's file.
TEST_F(AssetBundleLoadTest, AsyncReadsInFlightOutliveAnUnloadAndReportADamagedEntry) {
  BundleFileEntries big;
  // Eight entries of 1 << 20 = 1,048,576 bytes each, filled with 'a' to 'h', give the readers real
  // work, so that reads can still be running when the bundles go away.
  for (int i = 0; i < 8; ++i) big.emplace_back("blob" + std::to_string(i) + ".bytes", std::string(std::size_t{1} << 20, 'a' + i));
  const fs::path unloadedFile = Write("unloaded.ab", big);
  const fs::path releasedFile = Write("released.ab", big);
  std::shared_ptr<AssetBundle> unloaded = AssetBundle::LoadFromFile(unloadedFile);
  std::shared_ptr<AssetBundle> released = AssetBundle::LoadFromFile(releasedFile);
  ASSERT_NE(unloaded, nullptr);
  ASSERT_NE(released, nullptr);
  std::vector<std::shared_ptr<engine::AssetBundleRequest>> requests;
  // Each round asks both bundles, so 16 requests are pending, half typed and half as plain Object.
  for (int i = 0; i < 8; ++i) {
    requests.push_back(unloaded->LoadAssetAsync<TextAsset>("blob" + std::to_string(i)));
    requests.push_back(released->LoadAssetAsync<engine::Object>("blob" + std::to_string(i)));
  }
  // Both ways of losing a bundle are taken before any frame is pumped: an explicit unload that
  // also destroys assets, and the release of the last reference the test holds.
  unloaded->Unload(true);
  released.reset();
  ASSERT_TRUE(PumpUntil([&] {
    return std::all_of(requests.begin(), requests.end(), [](const auto& request) { return request->IsDone(); });
  }));
  for (const auto& request : requests) EXPECT_EQ(request->Asset(), nullptr);
  // Checked straight after the last request finishes, so the files must be closed by then and not
  // at some later frame.
  EXPECT_EQ(OpenDescriptorsOf(unloadedFile), 0);
  EXPECT_EQ(OpenDescriptorsOf(releasedFile), 0);

  // The last byte of the file is the last entry's.
  const fs::path damagedFile = Write("damaged.ab");
  // The bundle is opened before the damage is done, so the open succeeds and the mismatch can only
  // show when the entry itself is read.
  std::shared_ptr<AssetBundle> damaged = AssetBundle::LoadFromFile(damagedFile);
  ASSERT_NE(damaged, nullptr);
  {
    // Opening for both input and output keeps the contents and writes into the same file the
    // bundle has open. The closing brace of the sprite's JSON becomes '#', and the end of the
    // scope flushes it before the loads start.
    std::fstream file(damagedFile, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(-1, std::ios::end);
    file.put('#');
  }
  CapturingLogSink log(false);
  auto sprite = damaged->LoadAssetAsync<Sprite>("coin");
  auto text = damaged->LoadAssetAsync<TextAsset>("readme");
  ASSERT_TRUE(PumpUntil([&] { return sprite->IsDone() && text->IsDone(); }));
  EXPECT_EQ(sprite->Asset(), nullptr);
  ASSERT_NE(text->Asset(), nullptr);
  EXPECT_EQ(std::static_pointer_cast<TextAsset>(text->Asset())->Text(), "first");
  // Damage stays local to its entry: the sprite fails with one line, while the readme from the
  // same file loads without any.
  ASSERT_EQ(log.Messages(LogType::Error).size(), 1u);
  EXPECT_TRUE(log.Contains(LogType::Error, damagedFile.string()));
}

TEST_F(AssetBundleLoadTest, AnOpenBundleReadsItsOwnFileWhenADownloadReplacesIt) {
  const fs::path file = Write("shop.ab");
  std::shared_ptr<AssetBundle> bundle = AssetBundle::LoadFromFile(file);
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(OpenDescriptorsOf(file), 1);
  // The download writes the new file beside it and renames it into place.
  BundleFileEntries changed = kLoadEntries;
  // This edit by index must come before the insertion, which moves the readme from position 0 to
  // position 1.
  changed[0].second = "second, longer than the first";
  changed.insert(changed.begin(), {"added.txt", "moves every offset"});
  WriteBundleFile(Temp() / "shop.ab.new", "shop", changed);
  // A rename swaps only the directory entry; the bundle's open descriptor still refers to the old
  // file. Overwriting in place would change the bytes under the open bundle instead.
  fs::rename(Temp() / "shop.ab.new", file);

  std::shared_ptr<TextAsset> text = bundle->LoadAsset<TextAsset>("readme");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Text(), "first");
  EXPECT_NE(bundle->LoadAsset<Sprite>("coin"), nullptr);
  // This entry exists only in the new file, so finding it would mean the open bundle had picked up
  // the new index.
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("added"), nullptr);
  EXPECT_EQ(AssetBundle::LoadFromFile(file)->LoadAsset<TextAsset>("readme")->Text(), "second, longer than the first");

  bundle->Unload(false);
  EXPECT_EQ(OpenDescriptorsOf(Temp() / "shop.ab"), 0) << "the file is closed on unload";
  EXPECT_EQ(text->Text(), "first");
}

TEST_F(AssetBundleLoadTest, UnloadingOneAssetDestroysItAndTheNextLoadBuildsItAgain) {
  std::shared_ptr<AssetBundle> bundle = AssetBundle::LoadFromFile(Write("shop.ab"));
  ASSERT_NE(bundle, nullptr);
  std::shared_ptr<Sprite> coin = bundle->LoadAsset<Sprite>("coin");
  ASSERT_NE(coin, nullptr);
  // The handle turns false once the texture is destroyed, which can be seen without asking the
  // sprite.
  const engine::Handle<Texture> texture(coin->GetTexture());

  // A sprite's texture is unloaded through the sprite.
  UnloadAsset(coin->GetTexture());
  EXPECT_FALSE(texture);
  // Destroyed is a state, not freed memory: the sprite still returns the texture object, and it
  // can still be asked.
  EXPECT_TRUE(coin->GetTexture()->IsDestroyed());
  EXPECT_FALSE(coin->IsDestroyed());
  // The destroyed texture must not be handed out again from what the bundle has already loaded.
  std::shared_ptr<Texture> again = bundle->LoadAsset<Texture>("icons");
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(again->IsDestroyed());

  UnloadAsset(coin.get());
  EXPECT_TRUE(coin->IsDestroyed());
  std::shared_ptr<Sprite> rebuilt = bundle->LoadAsset<Sprite>("coin");
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_FALSE(rebuilt->IsDestroyed());
  // A null asset must be accepted; the test passes here simply by getting through the call.
  UnloadAsset(nullptr);
}

TEST_F(AssetBundleLoadTest, UnloadUnusedAssetsDestroysWhatOnlyTheEngineHolds) {
  std::shared_ptr<AssetBundle> bundle = AssetBundle::LoadFromFile(Write("shop.ab"));
  ASSERT_NE(bundle, nullptr);
  // The shared pointer is a temporary that dies with this statement, so the handle being true just
  // below shows that the engine itself keeps the asset alive.
  const engine::Handle<TextAsset> dropped(bundle->LoadAsset<TextAsset>("readme").get());
  std::shared_ptr<Sprite> coin = bundle->LoadAsset<Sprite>("coin");
  ASSERT_TRUE(dropped);

  // Only the readme counts: the test holds the sprite, and the sprite holds its texture.
  EXPECT_EQ(UnloadUnusedAssets(), 1u);
  EXPECT_FALSE(dropped);
  EXPECT_FALSE(coin->IsDestroyed());
  EXPECT_FALSE(coin->GetTexture()->IsDestroyed()) << "the sprite holds its texture";

  const engine::Handle<Texture> texture(coin->GetTexture());
  coin.reset();
  // A single call has to follow the chain, since the texture becomes unused only once the sprite
  // is gone.
  EXPECT_EQ(UnloadUnusedAssets(), 2u) << "the sprite, then the texture it alone held";
  EXPECT_FALSE(texture);
  EXPECT_EQ(UnloadUnusedAssets(), 0u);
  engine::Assets::CollectAll();
  EXPECT_NE(bundle->LoadAsset<TextAsset>("readme"), nullptr);
}

class SceneMarker : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "SceneMarker"; }
};

TEST_F(AssetBundleLoadTest, ASceneLoadsFromABundlesTemplateWithUnknownComponentsMissing) {
  // Registration must precede the count and the scene load: with it two of the three component
  // types are unknown, "NoSuchType" and "AlsoUnknown"; without it "SceneMarker" would be a third.
  engine::ComponentTypes::Register<SceneMarker>("SceneMarker");
  const BundleFileEntries entries = {
      {"Check.prefab.json", R"({"name": "Check", "children": [
          {"name": "Log", "components": [{"type": "SceneMarker"}, {"type": "NoSuchType"}]},
          {"name": "Button", "children": [{"name": "Label", "components": [{"type": "AlsoUnknown"}]}]}]})"},
      {"Other.prefab.json", R"({"name": "Other", "children": [{"name": "Only"}]})"},
  };
  std::shared_ptr<AssetBundle> bundle = AssetBundle::LoadFromFile(Write("scenes.ab", entries));
  ASSERT_NE(bundle, nullptr);
  std::shared_ptr<engine::SceneTemplate> check = bundle->LoadAsset<engine::SceneTemplate>("check");
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(engine::ComponentTypes::CountUnknown(check->Root()), 2u);

  CapturingLogSink log(false);
  Runtime().LoadScene(check);
  // Called outside a frame, the load has already taken effect here. The template's root gives the
  // scene its name, and its children "Log" and "Button" become the two root nodes.
  engine::Scene& scene = Runtime().ActiveScene();
  EXPECT_EQ(scene.Name(), "Check") << "named after the template, as its entry";
  std::vector<engine::SceneNode*> roots = scene.RootNodes();
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(roots[0]->Name(), "Log");
  EXPECT_NE(roots[0]->GetComponent<SceneMarker>(), nullptr);
  ASSERT_NE(roots[0]->GetComponent<engine::MissingComponent>(), nullptr);
  EXPECT_EQ(roots[0]->GetComponent<engine::MissingComponent>()->MissingTypeName(), "NoSuchType");
  // "Button" has no components of its own; the one found sits on its child "Label", so
  // placeholders are made below the root level too.
  EXPECT_EQ(roots[1]->GetComponentsInChildren<engine::MissingComponent>(true).size(), 1u);

  // Asked for inside a frame, the load happens at the frame's end; the bundle may be gone.
  std::shared_ptr<engine::SceneTemplate> other = bundle->LoadAsset<engine::SceneTemplate>("other");
  bundle->Unload(false);
  // The lambda captures the template by value, which keeps it alive after the unload until the
  // posted call runs within the step.
  engine::MainThread::Post([this, other] { Runtime().LoadScene(other); });
  Step();
  EXPECT_EQ(Runtime().ActiveScene().Name(), "Other");
  ASSERT_EQ(Runtime().ActiveScene().RootNodes().size(), 1u);
  EXPECT_EQ(Runtime().ActiveScene().RootNodes()[0]->Name(), "Only");
}

}  // namespace
