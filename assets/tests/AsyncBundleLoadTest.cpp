// Asynchronous loads through the bundle-loader queue: one read per bundle, the read slots,
// dependencies read first, failures delivered as null exactly once, cycles, reloading after
// an unload, and the race with a synchronous load of the same bundle.
#include "BundleFixture.h"
#include "assets/AssetConfigController.h"
#include "core/EventManager.h"
#include "core/SDKEvents/UpdateEvents.h"
#include "engine/Sprite.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace assettest {
namespace {

using BrindleCore::Asset::AssetBundleAsyncLoader;
using BrindleCore::Asset::LoadState;
using engine::TextAsset;

// The answers one asynchronous request got.
struct Answers {
  std::vector<std::shared_ptr<TextAsset>> got;
  std::function<void(std::shared_ptr<TextAsset>)> Callback() {
    return [this](std::shared_ptr<TextAsset> asset) { got.push_back(std::move(asset)); };
  }
  std::string Text() const { return got.size() == 1 && got[0] != nullptr ? std::string(got[0]->Text()) : "<none>"; }
};

class AsyncBundleLoadTest : public BundleTest {
 protected:
  void Request(const std::string& path, Answers& answers, bool cache = true) {
    Res().LoadResourceAsync<TextAsset>(path, answers.Callback(), cache);
  }
  // Frames without game time until every answer set has one answer, then a few more
  // frames in which no second answer may arrive.
  void Settle(const std::vector<Answers*>& all) {
    PumpFor([&] {
      for (const Answers* answers : all) {
        if (answers->got.empty()) return false;
      }
      return !Res()._isCurrentLoading;
    });
    Step(3, 0.0f);
  }
  AssetBundleAsyncLoader* Loader(const std::string& name) {
    auto found = Res()._loaderCache.find(name);
    return found == Res()._loaderCache.end() ? nullptr : found->second.get();
  }
};

TEST_F(AsyncBundleLoadTest, TwoAssetsOfOneBundleShareOneRead) {
  AddBundle("ui.ab", {{"a.txt", "A"}, {"b.txt", "B"}});
  Answers a, b;
  Request("ui/a", a);
  Request("UI\\B", b);
  EXPECT_TRUE(a.got.empty());  // never inside the call
  Settle({&a, &b});
  EXPECT_EQ(a.Text(), "A");
  EXPECT_EQ(b.Text(), "B");
  EXPECT_EQ(Res().ReadsStarted(), 1);
  EXPECT_EQ(CountOf("ui.ab"), 0);
  EXPECT_TRUE(Res().dicCacheObject.Contains("ui/b"));
  EXPECT_EQ(Res()._requestRemain, 50);
  // Cached now: answered at once.
  Answers again;
  Request("ui/a", again);
  EXPECT_EQ(again.got.size(), 1u);
  EXPECT_EQ(again.got[0], a.got[0]);
}

TEST_F(AsyncBundleLoadTest, ARequestDuringTheReadJoinsIt) {
  AddBundle("ui.ab", {{"a.txt", "A"}, {"b.txt", "B"}});
  Answers a, b;
  Request("ui/a", a);
  Step(1, 0.0f);
  ASSERT_EQ(Loader("ui.ab")->state, LoadState::State_Loading);
  Request("ui/b", b);
  Settle({&a, &b});
  EXPECT_EQ(a.Text(), "A");
  EXPECT_EQ(b.Text(), "B");
  EXPECT_EQ(Res().ReadsStarted(), 1);
}

// The sixty reads are handed to the read slots in the first frame; those beyond fifty wait
// there and start on the reader threads as reads end, never more than fifty at once.
TEST_F(AsyncBundleLoadTest, SixtyBundlesInOneFrameNeverReadMoreThanFiftyAtOnce) {
  std::vector<Answers> answers(60);
  for (int i = 0; i < 60; ++i) AddBundle("b" + std::to_string(i) + ".ab", {{"x.txt", std::to_string(i)}});
  for (int i = 0; i < 60; ++i) Request("b" + std::to_string(i) + "/x", answers[i]);
  Step(1, 0.0f);
  EXPECT_TRUE(Res()._requestQueue.empty());
  EXPECT_LE(Res().ReadsInFlight(), 50);
  EXPECT_GE(Res()._requestRemain, 0);
  std::vector<Answers*> all;
  for (Answers& a : answers) all.push_back(&a);
  Settle(all);
  for (int i = 0; i < 60; ++i) EXPECT_EQ(answers[i].Text(), std::to_string(i));
  EXPECT_LE(Res().PeakReadsInFlight(), 50);
  EXPECT_GE(Res().PeakReadsInFlight(), 1);
  EXPECT_EQ(Res().ReadsWaiting(), 0);
  EXPECT_EQ(Res().ReadsInFlight(), 0);
  EXPECT_EQ(Res()._requestRemain, 50);
  EXPECT_EQ(Res().ReadsStarted(), 60);
}

// Bundle files that are named pipes with no writer yet hold every read that reaches them
// in its open, so no read can end before the test lets them: the slots are seen full.
TEST_F(AsyncBundleLoadTest, ReadsBeyondFiftyWaitForASlotWhileFiftyAreHeld) {
  std::vector<Answers> answers(60);
  std::vector<std::filesystem::path> pipes;
  for (int i = 0; i < 60; ++i) {
    const std::string name = "held" + std::to_string(i) + ".ab";
    AddBundle(name, {}, {}, true, false);
    pipes.push_back(DownloadFolder() / name);
    std::filesystem::create_directories(pipes.back().parent_path());
    ASSERT_EQ(::mkfifo(pipes.back().c_str(), 0600), 0);
  }
  // Opening each pipe for reading and writing gives it a writer: every held read goes on
  // (and finds an empty file). Done on every way out of the test, so no reader stays stuck.
  std::vector<int> writers;
  const auto releaseAll = [&] {
    for (const auto& pipe : pipes) writers.push_back(::open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    pipes.clear();
  };
  struct Release {
    std::function<void()> run;
    ~Release() { run(); }
  } release{releaseAll};
  for (int i = 0; i < 60; ++i) Request("held" + std::to_string(i) + "/x", answers[i]);
  Step(1, 0.0f);
  EXPECT_TRUE(Res()._requestQueue.empty());
  EXPECT_EQ(Res().ReadsInFlight(), 50);
  EXPECT_EQ(Res().ReadsWaiting(), 10);
  EXPECT_EQ(Res().ReadsStarted(), 50);
  EXPECT_EQ(Res()._requestRemain, 0);
  Step(2, 0.0f);
  EXPECT_EQ(Res().ReadsStarted(), 50);
  for (const Answers& a : answers) EXPECT_TRUE(a.got.empty());

  releaseAll();
  std::vector<Answers*> all;
  for (Answers& a : answers) all.push_back(&a);
  Settle(all);
  for (const Answers& a : answers) {
    ASSERT_EQ(a.got.size(), 1u);
    EXPECT_EQ(a.got[0], nullptr);
  }
  EXPECT_EQ(Res().PeakReadsInFlight(), 50);
  EXPECT_EQ(Res().ReadsStarted(), 60);
  EXPECT_EQ(Res().ReadsWaiting(), 0);
  EXPECT_EQ(Res()._requestRemain, 50);
  for (int fd : writers) {
    if (fd >= 0) ::close(fd);
  }
}

// p needs l1 (not in memory), l2 (not in memory) and r (registered): the leaves are read
// before p, r only gains a reference.
TEST_F(AsyncBundleLoadTest, DependenciesAreReadFirstAndRegisteredOnesCounted) {
  AddBundle("l1.ab", {{"x.txt", "1"}});
  AddBundle("l2.ab", {{"x.txt", "2"}});
  AddBundle("r.ab", {{"x.txt", "r"}});
  AddBundle("p.ab", {{"x.txt", "P"}}, {"l1.ab", "r.ab", "l2.ab"});
  Res().SetAlwaysCache(true);
  ASSERT_NE(Res().LoadResource<TextAsset>("r/x"), nullptr);
  EXPECT_EQ(CountOf("r.ab"), 0);
  Answers p;
  Request("p/x", p);
  Step(1, 0.0f);
  AssetBundleAsyncLoader* parent = Loader("p.ab");
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->state, LoadState::State_Loading);
  EXPECT_EQ(parent->_currentLoadingDepCount, 2);
  EXPECT_EQ(Res().ReadsStarted(), 2);  // the leaves only
  EXPECT_EQ(Loader("r.ab"), nullptr);
  EXPECT_EQ(CountOf("r.ab"), 1);
  Settle({&p});
  EXPECT_EQ(p.Text(), "P");
  EXPECT_EQ(Res().ReadsStarted(), 3);
  EXPECT_EQ(CountOf("l1.ab"), 0);
  EXPECT_EQ(CountOf("l2.ab"), 0);
  EXPECT_EQ(CountOf("p.ab"), 0);
}

// A record that repeats its dependencies waits for each once and adds one reference to
// each registered one.
TEST_F(AsyncBundleLoadTest, RepeatedDependenciesCountOnce) {
  AddBundle("l1.ab", {{"x.txt", "1"}});
  AddBundle("r.ab", {{"x.txt", "r"}});
  std::vector<std::string> dependencies;
  for (int i = 0; i < 1000; ++i) dependencies.insert(dependencies.end(), {"r.ab", "l1.ab"});
  AddBundle("p.ab", {{"x.txt", "P"}}, dependencies);
  Res().SetAlwaysCache(true);
  ASSERT_NE(Res().LoadResource<TextAsset>("r/x"), nullptr);
  Answers p;
  Request("p/x", p);
  Step(1, 0.0f);
  AssetBundleAsyncLoader* parent = Loader("p.ab");
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->_currentLoadingDepCount, 1);
  EXPECT_EQ(parent->depLoaders->size(), 1u);
  EXPECT_EQ(CountOf("r.ab"), 1);
  EXPECT_EQ(log->Messages(engine::LogType::Warning).size(), 1u);
  EXPECT_TRUE(log->Contains(engine::LogType::Warning,
                            "AssetBundleAsyncLoader: p.ab names r.ab more than once; it is loaded once"));
  Settle({&p});
  EXPECT_EQ(p.Text(), "P");
  EXPECT_EQ(CountOf("l1.ab"), 0);
}

TEST_F(AsyncBundleLoadTest, ADependencyCycleIsReadAndCompletes) {
  AddBundle("a.ab", {{"x.txt", "A"}}, {"b.ab"});
  AddBundle("b.ab", {{"x.txt", "B"}}, {"c.ab"});
  AddBundle("c.ab", {{"x.txt", "C"}}, {"a.ab"});
  AddBundle("s.ab", {{"x.txt", "S"}}, {"s.ab"});
  Answers a, s;
  Request("a/x", a);
  Request("s/x", s);
  Settle({&a, &s});
  EXPECT_EQ(a.Text(), "A");
  EXPECT_EQ(s.Text(), "S");
  for (const char* name : {"a.ab", "b.ab", "c.ab", "s.ab"}) {
    EXPECT_TRUE(CountOf(name).has_value()) << name;
    EXPECT_EQ(Loader(name)->state, LoadState::State_Complete) << name;
  }
  EXPECT_EQ(Res()._requestRemain, 50);
}

// Each failure is answered with null, exactly once.
TEST_F(AsyncBundleLoadTest, EveryFailureAnswersNullOnce) {
  AddBundle("nofile.ab", {}, {}, true, false);
  AddBundle("ui.ab", {{"a.txt", "A"}});
  AddBundle("bad.ab", {}, {}, true, false);
  WriteFile(DownloadFolder() / "bad.ab", "not a bundle");
  AddBundle("unlisted.ab", {{"a.txt", "A"}}, {}, false);
  struct Case {
    const char* what;
    std::string path;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"not in the local manifest", "unlisted/a", "### abInfo Error: ###unlisted.ab"},
      {"file missing", "nofile/a", "LoadFromAssetBundle error: null, bundle = null"},
      {"file not a bundle", "bad/a", "bad.ab"},
      {"no such asset", "ui/none", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log->Clear();
    Answers answers;
    Request(c.path, answers);
    Settle({&answers});
    ASSERT_EQ(answers.got.size(), 1u);
    EXPECT_EQ(answers.got[0], nullptr);
    if (c.logged != nullptr) {
      EXPECT_TRUE(log->Contains(engine::LogType::Error, c.logged));
    }
  }
  EXPECT_EQ(Res()._requestRemain, 50);
  // Non-bundle mode finding nothing.
  BrindleCore::Asset::AssetConfigController::Instance()->UseAssetBundle = false;
  Answers none;
  Request("Nothing/here", none);
  ASSERT_EQ(none.got.size(), 1u);
  EXPECT_EQ(none.got[0], nullptr);
  EXPECT_TRUE(log->Contains(engine::LogType::Error, "ResourcesManager.LoadResourceAsync, asset not found : Nothing/here"));
}

TEST_F(AsyncBundleLoadTest, AMissingDependencyIsSkippedAndTheBundleStillRead) {
  AddBundle("ui.ab", {{"a.txt", "A"}}, {"unlisted.ab", "nofile.ab"});
  AddBundle("nofile.ab", {}, {}, true, false);
  Answers a;
  Request("ui/a", a);
  Settle({&a});
  EXPECT_EQ(a.Text(), "A");
  EXPECT_TRUE(log->Contains(engine::LogType::Error, "### abInfo Error: ###unlisted.ab"));
  EXPECT_FALSE(CountOf("nofile.ab").has_value());
}

// After the bundle leaves memory (released, cleared, replaced by a download) a request
// reads the file again, and the slots stay at 50.
TEST_F(AsyncBundleLoadTest, ARequestAfterAnUnloadReadsTheBundleAgain) {
  AddBundle("ui.ab", {{"a.txt", "A"}, {"b.txt", "B"}, {"c.txt", "C"}, {"d.txt", "D"}});
  const std::vector<std::pair<const char*, std::function<void()>>> unloads = {
      {"released", [&] { Res().AssetBundleCache().Unload("ui.ab", false); }},
      {"cleared", [&] { Res().Clear(); }},
      {"downloaded", [&] {
         BrindleCore::EventManager::Instance()
             .Trigger<BrindleCore::SDKEvents::DownloadFileEvent>()
             .Data("ui.ab", "finish", 1, "")
             .Trigger();
       }},
  };
  const char* assets[] = {"ui/b", "ui/c", "ui/d"};
  Answers first;
  Request("ui/a", first, false);
  Settle({&first});
  ASSERT_EQ(first.Text(), "A");
  int reads = Res().ReadsStarted();
  for (std::size_t i = 0; i < unloads.size(); ++i) {
    SCOPED_TRACE(unloads[i].first);
    unloads[i].second();
    EXPECT_FALSE(CountOf("ui.ab").has_value());
    EXPECT_EQ(Loader("ui.ab")->state, LoadState::State_None);
    Answers next;
    Request(assets[i], next, false);
    Settle({&next});
    EXPECT_EQ(next.got.size(), 1u);
    EXPECT_NE(next.Text(), "<none>");
    EXPECT_EQ(Res().ReadsStarted(), ++reads);
    EXPECT_EQ(Res()._requestRemain, 50);
  }
}

// A request for a completed loader whose bundle is still registered answers at once from
// it, without a read and without giving back a slot it never took.
TEST_F(AsyncBundleLoadTest, ACompletedLoaderAnswersAgainWithoutASlot) {
  AddBundle("ui.ab", {{"a.txt", "A"}, {"b.txt", "B"}});
  Answers a;
  Request("ui/a", a, false);
  Settle({&a});
  Answers b;
  Res().LoadAssetBundleAsync("ui.ab", [&](AssetBundleAsyncLoader* loader) {
    b.got.push_back(loader != nullptr ? loader->AssetBundle()->LoadAsset<TextAsset>("b") : nullptr);
  });
  Settle({&b});
  EXPECT_EQ(b.Text(), "B");
  EXPECT_EQ(Res().ReadsStarted(), 1);
  EXPECT_EQ(Res()._requestRemain, 50);
}

// The read ends for a bundle that a synchronous load read and registered meanwhile: the
// registered record stays, the second copy is released, and the answer comes from the
// registered bundle.
TEST_F(AsyncBundleLoadTest, ASynchronousLoadDuringTheReadKeepsOneRegisteredCopy) {
  AddBundle("ui.ab", {{"a.txt", "A"}, {"b.txt", "B"}});
  Res().SetAlwaysCache(true);
  Answers a;
  Request("ui/a", a);
  Step(1, 0.0f);
  ASSERT_EQ(Loader("ui.ab")->state, LoadState::State_Loading);
  auto b = Res().LoadResource<TextAsset>("ui/b");
  ASSERT_NE(b, nullptr);
  const auto registered = Res().AssetBundleCache().Find("ui.ab")->AssetBundle();
  Settle({&a});
  EXPECT_EQ(a.Text(), "A");
  EXPECT_EQ(Res().AssetBundleCache().Find("ui.ab")->AssetBundle(), registered);
  EXPECT_FALSE(registered->IsUnloaded());
  EXPECT_EQ(Loader("ui.ab")->AssetBundle(), registered);
  EXPECT_EQ(CountOf("ui.ab"), 1);  // the answer was read from the registered bundle
}

TEST_F(AsyncBundleLoadTest, ACacheEntryOfAnotherTypeIsAMiss) {
  AddBundle("ui.ab", {{"coin.txt", "text"}, {"coin.png", PngBytes()}});
  ASSERT_NE(Res().LoadResource<TextAsset>("ui/coin"), nullptr);
  std::vector<std::shared_ptr<engine::Sprite>> got;
  Res().LoadResourceAsync<engine::Sprite>("ui/coin", [&](std::shared_ptr<engine::Sprite> sprite) {
    got.push_back(std::move(sprite));
  });
  PumpFor([&] { return !got.empty(); });
  Step(3, 0.0f);
  ASSERT_EQ(got.size(), 1u);
  ASSERT_NE(got[0], nullptr);
  EXPECT_EQ(Res().dicCacheObject.Find("ui/coin")->obj, got[0]);
}

}  // namespace
}  // namespace assettest
