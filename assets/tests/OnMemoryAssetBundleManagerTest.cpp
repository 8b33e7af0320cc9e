// The bundle registry: keys, counts and when a bundle is unloaded, as tables of steps.
#include "BundleFixture.h"
#include "assets/OnMemoryAssetBundleManager.h"

#include <gtest/gtest.h>

#include <map>

namespace assettest {
namespace {

using BrindleCore::Asset::AssetBundleInfo;
using BrindleCore::Asset::OnMemoryAssetBundleManager;

class OnMemoryAssetBundleManagerTest : public BundleTest {
 protected:
  std::shared_ptr<engine::AssetBundle> Bundle(const std::string& name) {
    // Each call loads a separate bundle object, even for a repeated name; the duplicate test
    // relies on that.
    return engine::AssetBundle::LoadFromMemory(BundleBytes(name, {{"a.txt", "a"}}), name);
  }
  static AssetBundleInfo Info(const std::string& name) {
    AssetBundleInfo info;
    // An empty name leaves the field unset, which makes the registry derive its key from the
    // engine name.
    if (!name.empty()) info.AssetBundleName = name;
    return info;
  }
};

// One registered bundle, then a list of lookups and releases; the count and whether the
// bundle is still registered (and still loaded) afterwards.
TEST_F(OnMemoryAssetBundleManagerTest, CountingRules) {
  enum class Op { Get, Release, Force, Check };
  struct Case {
    const char* what;
    std::vector<Op> ops;
    std::optional<int> count;  // nullopt: no longer registered
  };
  // Registering takes no reference, and a release unloads when the lowered count is below 1. So
  // one lookup with one release unloads the bundle, while two lookups with one release keep it.
  const std::vector<Case> cases = {
      {"registered at 0", {}, 0},
      {"each lookup adds one", {Op::Get, Op::Get}, 2},
      {"a check counts nothing", {Op::Check, Op::Check}, 0},
      {"count 1 released: 0 is below 1, unloaded", {Op::Get, Op::Release}, std::nullopt},
      {"count 2 released: stays at 1", {Op::Get, Op::Get, Op::Release}, 1},
      {"count 0 released: -1, unloaded", {Op::Release}, std::nullopt},
      {"forced at count 3", {Op::Get, Op::Get, Op::Get, Op::Force}, std::nullopt},
      {"a release after the unload does nothing", {Op::Release, Op::Release}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new registry and bundle for each row start the count at 0 again.
    OnMemoryAssetBundleManager registry;
    auto bundle = Bundle("ui/icons.ab");
    ASSERT_TRUE(registry.AddAssetBundle(bundle, Info("ui/icons.ab")));
    for (Op op : c.ops) {
      switch (op) {
        case Op::Get: EXPECT_EQ(registry.GetAssetBundle("ui/icons.ab"), bundle); break;
        case Op::Release: registry.Unload("ui/icons.ab", false); break;
        case Op::Force: registry.Unload("ui/icons.ab", true); break;
        case Op::Check: EXPECT_TRUE(registry.CheckAssetBundleExists("ui/icons.ab")); break;
      }
    }
    // Find reads the record without counting. GetAssetBundle would add a reference here and
    // falsify the number being checked.
    const auto* record = registry.Find("ui/icons.ab");
    EXPECT_EQ(record != nullptr ? std::optional<int>(record->RefCount()) : std::nullopt, c.count);
    // Registration and loading have to end together: a bundle without a record must be unloaded,
    // and one with a record must still be usable.
    EXPECT_EQ(bundle->IsUnloaded(), !c.count.has_value());
  }
}

TEST_F(OnMemoryAssetBundleManagerTest, KeysAndLookups) {
  struct Case {
    const char* what;
    std::string engineName;
    std::string manifestName;  // "" registers without a record
    std::string lookup;
    bool found;
  };
  // A manifest name wins over the engine name, so "whatever" plays no part in the key. Without
  // one, ui_icons.ab is stored as ui/icons.ab and can be found by that form only. Case is not
  // folded, so the caller has to pass the exact spelling.
  const std::vector<Case> cases = {
      {"by the manifest name", "whatever", "ui/icons.ab", "ui/icons.ab", true},
      {"names compare exactly", "ui/icons.ab", "ui/icons.ab", "UI/Icons.ab", false},
      {"no record: engine name with _ as /", "ui_icons.ab", "", "ui/icons.ab", true},
      {"no record: the engine name itself is not a key", "ui_icons.ab", "", "ui_icons.ab", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnMemoryAssetBundleManager registry;
    auto bundle = Bundle(c.engineName);
    ASSERT_TRUE(registry.AddAssetBundle(bundle, Info(c.manifestName)));
    EXPECT_EQ(registry.GetAssetBundle(c.lookup) != nullptr, c.found);
  }
}

// Look-ups over more names than a load asks for, while names leave (released, forced,
// cleared) and come back with new bundles: each counts the record registered now.
TEST_F(OnMemoryAssetBundleManagerTest, LookupsFollowNamesThatLeaveAndComeBack) {
  OnMemoryAssetBundleManager registry;
  // Holds the bundle expected under each name at the moment; add replaces the entry when a name
  // comes back.
  std::map<std::string, std::shared_ptr<engine::AssetBundle>> current;
  const auto add = [&](const std::string& name) {
    current[name] = Bundle(name);
    ASSERT_TRUE(registry.AddAssetBundle(current[name], Info(name)));
  };
  for (const char* name : {"a.ab", "b.ab", "c.ab", "d.ab", "e.ab", "f.ab"}) add(name);
  // Two rounds bring each of the six counts to 2, so the plain release of a.ab below leaves it
  // registered.
  for (int round = 0; round < 2; ++round) {
    for (const auto& [name, bundle] : current) EXPECT_EQ(registry.GetAssetBundle(name), bundle) << name;
  }
  registry.Unload("a.ab", false);  // 2 -> 1: stays
  registry.Unload("b.ab", true);
  // The forced unload ignores the count of 2, and the next lookup must miss instead of handing out
  // the unloaded bundle.
  EXPECT_EQ(registry.GetAssetBundle("b.ab"), nullptr);
  add("b.ab");
  EXPECT_EQ(registry.GetAssetBundle("b.ab"), current["b.ab"]);
  // The returning name starts over: a new record at 0 plus one lookup gives 1, with nothing
  // carried over from the old count.
  EXPECT_EQ(registry.Find("b.ab")->RefCount(), 1);
  EXPECT_EQ(registry.GetAssetBundle("a.ab"), current["a.ab"]);
  // a.ab went from 2 to 1 and this lookup makes it 2 again, untouched by b.ab leaving and
  // returning.
  EXPECT_EQ(registry.Find("a.ab")->RefCount(), 2);
  registry.Clear();
  EXPECT_EQ(registry.GetAssetBundle("c.ab"), nullptr);
  add("c.ab");
  EXPECT_EQ(registry.GetAssetBundle("c.ab"), current["c.ab"]);
  EXPECT_EQ(registry.Find("c.ab")->RefCount(), 1);
  // After Clear only c.ab was added again, so d.ab has to stay absent.
  EXPECT_EQ(registry.GetAssetBundle("d.ab"), nullptr);
}

TEST_F(OnMemoryAssetBundleManagerTest, NamesNotInMemoryKeepTheirOrderAndCountNothing) {
  OnMemoryAssetBundleManager registry;
  registry.AddAssetBundle(Bundle("b.ab"), Info("b.ab"));
  EXPECT_EQ(registry.GetNoOnMemoryNames({}), std::vector<std::string>{});
  // The result follows the order of the request, c.ab before a.ab, and is not sorted.
  EXPECT_EQ(registry.GetNoOnMemoryNames({"c.ab", "b.ab", "a.ab"}), (std::vector<std::string>{"c.ab", "a.ab"}));
  // Asking which names are missing takes no reference, so the caller has nothing to release for
  // b.ab afterwards.
  EXPECT_EQ(registry.Find("b.ab")->RefCount(), 0);
}

TEST_F(OnMemoryAssetBundleManagerTest, RegisteringANameTwiceKeepsTheRecordAndReleasesTheDuplicate) {
  OnMemoryAssetBundleManager registry;
  auto first = Bundle("x.ab");
  auto second = Bundle("x.ab");
  ASSERT_TRUE(registry.AddAssetBundle(first, Info("x.ab")));
  // Raises the count to 1, so the check below can show that the refused registration neither
  // resets nor adds to it: 1 plus one more lookup is 2.
  registry.GetAssetBundle("x.ab");
  EXPECT_FALSE(registry.AddAssetBundle(second, Info("x.ab")));
  EXPECT_EQ(registry.GetAssetBundle("x.ab"), first);
  EXPECT_EQ(registry.Find("x.ab")->RefCount(), 2);
  // The registry unloads the refused duplicate itself, so a caller must not go on using the bundle
  // it passed in but look up the registered one.
  EXPECT_TRUE(second->IsUnloaded());
  EXPECT_FALSE(first->IsUnloaded());
  // The same bundle again is not a duplicate to release.
  EXPECT_FALSE(registry.AddAssetBundle(first, Info("x.ab")));
  // Releasing by name alone would unload the registered bundle here, so the two objects have to be
  // compared first.
  EXPECT_FALSE(first->IsUnloaded());
  EXPECT_TRUE(log->Contains(engine::LogType::Warning, "x.ab"));
}

TEST_F(OnMemoryAssetBundleManagerTest, NullOrUnloadedBundlesAreNotRegistered) {
  OnMemoryAssetBundleManager registry;
  EXPECT_FALSE(registry.AddAssetBundle(nullptr, Info("x.ab")));
  auto bundle = Bundle("x.ab");
  // The pointer is still valid after this, so a null check alone would let the unloaded bundle in.
  bundle->Unload(false);
  EXPECT_FALSE(registry.AddAssetBundle(bundle, Info("x.ab")));
  EXPECT_EQ(registry.Count(), 0u);
}

TEST_F(OnMemoryAssetBundleManagerTest, ClearUnloadsEveryBundleWhateverItsCountAndKeepsLoadedObjects) {
  OnMemoryAssetBundleManager registry;
  std::vector<std::string> told;
  // The listener receives the registered name of each bundle that Clear unloads.
  registry.SetUnloadListener([&](const std::string& name) { told.push_back(name); });
  auto a = Bundle("a.ab");
  auto b = Bundle("b.ab");
  registry.AddAssetBundle(a, Info("a.ab"));
  registry.AddAssetBundle(b, Info("b.ab"));
  // Two lookups put a.ab at 2 while b.ab stays at 0; Clear has to unload both regardless.
  registry.GetAssetBundle("a.ab");
  registry.GetAssetBundle("a.ab");
  // The asset has to be loaded before Clear, while its bundle is still open. It must then outlive
  // the bundle with its text intact.
  auto text = a->LoadAsset<engine::TextAsset>("a");
  ASSERT_NE(text, nullptr);
  registry.Clear();
  EXPECT_EQ(registry.Count(), 0u);
  EXPECT_TRUE(a->IsUnloaded());
  EXPECT_TRUE(b->IsUnloaded());
  EXPECT_TRUE(engine::IsAlive(text.get()));
  EXPECT_EQ(text->Text(), "a");
  // Sorting keeps the check independent of the order in which Clear visits the bundles.
  std::sort(told.begin(), told.end());
  EXPECT_EQ(told, (std::vector<std::string>{"a.ab", "b.ab"}));
}

}  // namespace
}  // namespace assettest
