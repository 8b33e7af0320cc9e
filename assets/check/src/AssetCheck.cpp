/*
 * Runs the check as a chain of coroutines on the main thread, each step leaving its results in
 * members or on disk for the next. The manifests read first supply the digests and bundle names,
 * and CheckAsset does the loading test for both the initial package and the full set. A problem is
 * recorded through Fail and does not stop the chain, so one run can list many problems before
 * Result gives the verdict. The long loops give up a frame between items, which lets the log
 * redraw.
 */
#include "assets/AssetCheck.h"

#include "assets/AssetConfigController.h"
#include "assets/AssetUtils.h"
#include "assets/BundleGroup.h"
#include "assets/DownloadManager.h"
#include "assets/FilePathTools.h"
#include "assets/ResourcesManager.h"
#include "assets/VersionManager.h"
#include "core/EventManager.h"
#include "core/SDKEvents/UpdateEvents.h"
#include "engine/AssetBundle.h"
#include "engine/ComponentTypes.h"
#include "engine/Http.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "engine/SceneNode.h"
#include "engine/World.h"

#include <fmt/format.h>

#include <chrono>
#include <exception>
#include <map>

namespace BrindleCore::Asset {

namespace {

constexpr std::chrono::milliseconds kConnectTimeout{5000};
constexpr std::chrono::milliseconds kRequestTimeout{10000};

// A GET whose body and status land in shared state once it has ended.
struct Fetch {
  // Set once the request has reached a final state; the coroutines poll it.
  bool done = false;
  // Tells a missing response from a bad one: while false, status and body hold nothing from the
  // server.
  bool answered = false;
  int status = 0;
  std::string body;
};

// The callback and the caller share ownership of the result, so it stays valid whichever of them
// finishes first.
std::shared_ptr<Fetch> StartFetch(const std::string& url) {
  auto fetch = std::make_shared<Fetch>();
  auto request = engine::HttpRequest::Create(
      engine::HttpMethod::Get, url, [fetch](engine::HttpRequest& r, engine::HttpResponse* response) {
        if (response != nullptr) {
          fetch->answered = true;
          fetch->status = response->StatusCode();
          const auto& data = response->Data();
          fetch->body.assign(data.begin(), data.end());
        }
        // Set after the status and body, so a waiter that sees done finds them filled in.
        if (r.IsFinalState()) fetch->done = true;
      });
  // Keeps an answer stored on disk by an earlier run from standing in for the current file.
  request->SetDiskCacheEnabled(false);
  request->SetConnectTimeout(kConnectTimeout);
  request->SetTimeout(kRequestTimeout);
  request->Send();
  return fetch;
}

}  // namespace

// ---- The gesture ----

void EnterAssetCheck::Awake() { loopTime = rounds - 1; }

void EnterAssetCheck::ReadFields(engine::FieldReader& reader) {
  reader.Read("tapCount", tapCount);
  reader.Read("rounds", rounds);
}

void EnterAssetCheck::LeftOnClick() {
  ++leftCnt;
  Enter();
}

void EnterAssetCheck::RightOnClick() {
  ++rightCnt;
  Enter();
}

// With tapCount 5 and rounds 2, loopTime starts at 1: the first five taps on each side lower it to
// 0 and clear both counts, and the second five open the check. The test is for equality and the
// counts are cleared only by a full round, so a sixth tap on one side spoils the gesture for this
// component.
void EnterAssetCheck::Enter() {
  if (enter || leftCnt != tapCount || rightCnt != tapCount) return;
  if (loopTime <= 0) {
    // Stays set whatever CheckStart returns, so the gesture works once per component.
    enter = true;
    AssetCheck::CheckStart();
    return;
  }
  --loopTime;
  leftCnt = 0;
  rightCnt = 0;
}

// ---- Opening the check ----

bool AssetCheck::CheckStart() {
  engine::Runtime* runtime = engine::Runtime::Current();
  auto resource = runtime != nullptr ? runtime->GetResources().Load<engine::TextAsset>(kSceneResource) : nullptr;
  // Tested before anything is torn down, so the game can carry on when the resource is absent. A
  // missing runtime takes the same way out.
  if (resource == nullptr) {
    SDKEvents::ConfirmWindowEvent::UIData data;
    data.DescString = "Not supported on the current platform";
    EventManager::Instance().Trigger<SDKEvents::ConfirmWindowEvent>().Data(std::move(data)).Trigger();
    return false;
  }
  EventManager::Instance().Trigger<SDKEvents::AssetCheckClearEvent>().Trigger();
  ResourcesManager::Instance()->Clear();
  auto bundle = engine::AssetBundle::LoadFromMemory(resource->Bytes(), kSceneResource);
  auto scene = bundle != nullptr ? bundle->LoadAsset<engine::SceneTemplate>(kSceneName) : nullptr;
  if (scene == nullptr) {
    // By now the clear event has been sent and the resources manager emptied, so this false does
    // not mean that nothing changed.
    DebugUtil::LogError("{0} holds no scene {1}", kSceneResource, kSceneName);
    return false;
  }
  runtime->LoadScene(std::shared_ptr<const engine::SceneTemplate>(scene));
  bundle->Unload(false);
  return true;
}

// ---- The log ----

void AssetCheck::Log(std::string_view value, bool refreshEndLine) {
  std::string line(value);
  line += '\n';
  // After "a" and the progress line "10%", lastIndex is 2 and lastLength 4, line breaks included;
  // a following "20%" erases those four bytes and takes their place. An ordinary line in between
  // resets the flag, so the earlier progress line is kept.
  if (refreshEndLine && lastRefreshEndLine) logValue.erase(static_cast<std::size_t>(lastIndex), lastLength);
  // Taken after the erase, so that it marks where the new line starts. Both values count bytes,
  // which keeps the erase exact for the non-ASCII colons in the progress texts.
  lastIndex = static_cast<int>(logValue.size());
  lastLength = static_cast<int>(line.size());
  lastRefreshEndLine = refreshEndLine;
  logValue += line;
  if (engine::Text* label = text.Get()) label->SetText(logValue);
  StartRoutine(Bottom());
}

// Nothing in the steps clears the flag again, so one failure decides the verdict. The line is an
// ordinary one, so the next progress line starts afresh below it.
void AssetCheck::Fail(std::string_view value) {
  Log(fmt::format("<color=#880000FF>{0}</color>", value));
  fail = true;
}

void AssetCheck::Warning(std::string_view value) { Log(fmt::format("<color=#CCCC00FF>{0}</color>", value)); }

// Only fail counts here; warnings leave the verdict a success.
void AssetCheck::Result() {
  Log(fail ? "<color=#880000FF>fail!!!</color>" : "<color=#00FF00FF>success!!!</color>");
  finished_ = true;
}

// Waits for the end of the frame so that the scroll position is set after the label has received
// its new text. Position 0 is the bottom.
engine::Routine AssetCheck::Bottom() {
  co_await engine::EndOfFrame{};
  if (engine::ScrollRect* scroll = scrollControl.Get()) scroll->SetVerticalNormalizedPosition(0);
}

void AssetCheck::Progress(std::string_view format, double percent) {
  // The format arrives as a parameter, so fmt cannot check it at compile time and needs the
  // runtime wrapper.
  Log(fmt::format(fmt::runtime(format), percent), true);
}

// ---- The steps ----

void AssetCheck::Start() { StartRoutine(Check()); }

// The order matters: the package check needs the digests from InitVersion and empties the download
// folder, so the downloads have to come after it, and the full check after the downloads.
engine::Routine AssetCheck::Check() {
  co_await InitVersion();
  co_await CheckInitPackage();
  co_await DownLoadAllAsset();
  co_await CheckAllAsset();
  Result();
}

engine::Routine AssetCheck::InitVersion() {
  localVersion = VersionManager::Instance()->LoadBuiltinVersionFile();
  const std::string url = FilePathTools::AssetBundleDownloadPath() + "/" + VersionManager::Instance()->RemoteVersionFileName();
  auto fetch = StartFetch(url);
  // The raw pointer stays valid because fetch lives in this coroutine's frame for the whole wait.
  co_await engine::WaitUntil{[flag = &fetch->done] { return *flag; }};
  if (!fetch->answered) {
    Fail(fmt::format("Response null. Server unreachable? Try again later. {0}", url));
  } else if (fetch->status < 200 || fetch->status > 299) {
    Fail(fmt::format("Unexpected response from server: {0}, StatusCode = {1}", url, fetch->status));
  } else {
    std::string error;
    // A failed parse leaves remoteVersion null. The later steps then work on empty lists, and the
    // failure logged here decides the verdict.
    remoteVersion = VersionInfo::Parse(fetch->body, &error);
    if (remoteVersion == nullptr) {
      Fail(fmt::format("{0} is not a manifest: {1}", url, error));
    } else {
      // The downloads take their URLs from the version manager's remote manifest.
      VersionManager::Instance()->SetRemoteVersion(remoteVersion);
    }
  }
  // A failed manifest ends the step as well, so that the verdict is shown.
  Log("init version done");
}

engine::Routine AssetCheck::CheckInitPackage() {
  const std::string downloads = FilePathTools::persistentDataPath_Platform();
  if (FilePathTools::Files().FileExists(downloads)) AssetUtils::Empty(downloads);
  Log("clean initpackage done");

  std::vector<std::string> bundles;
  std::vector<std::string> digests;
  if (auto settings = AssetConfigController::Instance()) {
    for (const BundleGroup& group : settings->Groups) {
      for (const bool inside : {true, false}) {
        for (const std::string& path : group.GetInInitialPacketPaths(inside)) {
          const std::string name = LowerAscii(path) + ".ab";
          bundles.push_back(name);
          // One digest is added for each name, so digests[i] belongs to bundles[i] in the copy
          // loop.
          digests.push_back(localVersion != nullptr ? localVersion->GetAssetBundleMd5(TextOf(group.GroupName), name)
                                                    : std::string());
        }
      }
    }
  }

  Progress("copy progress：{:.1f}%", 0);
  std::size_t copied = 0;
  for (std::size_t i = 0; i < bundles.size(); ++i) {
    const std::string source = FilePathTools::streamingAssetsPath_Platform_ForWWWLoad() + "/" + bundles[i];
    // The packaged file is read through the same request code as the manifest, so the same answer
    // and status tests apply.
    auto fetch = StartFetch("file://" + source);
    co_await engine::WaitUntil{[flag = &fetch->done] { return *flag; }};
    if (!fetch->answered || fetch->status < 200 || fetch->status > 299) {
      Fail(fmt::format("can not copy file : {0}", source));
    } else {
      // An exception becomes a logged failure of this one bundle, and the loop goes on with the
      // next.
      try {
        const std::string target = FilePathTools::GetBundleLoadPath(bundles[i]);
        engine::FileEnv& files = FilePathTools::Files();
        // The result is ignored because the write that follows reports its own failure.
        if (files.FileExists(target)) (void)files.RemoveFile(target);
        if (engine::FileStatus status = engine::WriteFileAtomically(files, target, fetch->body); !status.ok()) {
          throw std::runtime_error(status.Message());
        }
        // The digest is computed from the file on disk rather than from the body, so it covers the
        // write as well. A file that gives no digest counts as a mismatch.
        const std::optional<std::string> md5 = AssetUtils::BuildFileMd5(target);
        if (!md5.has_value() || *md5 != digests[i]) Fail(fmt::format("{0} md5 not equal version record", source));
        // Counts written files, including those with a wrong digest. If one of four bundles cannot
        // be copied, the loop ends at 75.0% and the line after it shows 100.
        ++copied;
        Progress("copy progress：{:.1f}%", 100.0 * static_cast<double>(copied) / static_cast<double>(bundles.size()));
      } catch (const std::exception& error) {
        Fail(error.what());
      }
    }
    co_await engine::NextFrame{};
  }
  Progress("copy progress：{:.1f}%", 100);
  Log("copy initpackage done");

  co_await CheckAsset(bundles);
  Log("check initpackage done");
  co_await engine::NextFrame{};
}

engine::Routine AssetCheck::DownLoadAllAsset() {
  // Bundle name to digest; a name met again in a later group takes that group's.
  engine::OrderedMap<std::string, std::string> wanted;
  if (remoteVersion != nullptr) {
    for (const auto& [groupName, group] : remoteVersion->ResGroups) {
      if (group == nullptr) continue;
      for (const auto& [name, record] : group->AssetBundles) wanted.insert_or_assign(name, std::string(TextOf(record.Md5)));
    }
  }
  // Counts distinct names: groups holding a, b and b, c give 3, and b is requested once.
  const std::size_t total = wanted.size();
  // Every download ends the step's count, a failed one too, so that the step finishes.
  auto ended = std::make_shared<std::size_t>(0);
  for (const auto& [name, md5] : wanted) {
    DownloadManager::Instance()->DownloadInSeconds(name, md5, [this, ended, handle = engine::Handle<AssetCheck>(this)](DownloadInfo& info) {
      // A download may end after the component is gone. The handle guards the use of this, and the
      // counter is shared, so it outlives the coroutine.
      if (!handle) return;
      if (info.result != DownloadResult::Success) Fail(fmt::format("can not download : {0}", info.url));
      ++*ended;
    });
  }
  Progress("download progress：{:.1f}%", 0);
  // With nothing to download the loop is skipped, so the division never meets a zero total.
  while (*ended < total) {
    co_await engine::NextFrame{};
    Progress("download progress：{:.1f}%", 100.0 * static_cast<double>(*ended) / static_cast<double>(total));
  }
  Progress("download progress：{:.1f}%", 100);
  Log("download all asset done");
}

// Collects the names from the remote manifest, passing over null groups; with no manifest the list
// is empty and CheckAsset only writes its progress lines.
engine::Routine AssetCheck::CheckAllAsset() {
  std::vector<std::string> names;
  if (remoteVersion != nullptr) {
    for (const auto& [groupName, group] : remoteVersion->ResGroups) {
      if (group == nullptr) continue;
      for (const auto& [name, record] : group->AssetBundles) names.push_back(name);
    }
  }
  co_await CheckAsset(std::move(names));
  Log("check all asset done");
  co_await engine::NextFrame{};
}

// Works in three passes: open every bundle, load and test the assets, then unload. All bundles
// that opened stay open during the second pass. The names are taken by value because the coroutine
// needs them after it has been suspended.
engine::Routine AssetCheck::CheckAsset(std::vector<std::string> bundleNames) {
  // Zero for an empty list, but the loops that divide by it do not run then.
  const double total = static_cast<double>(bundleNames.size());
  std::vector<std::shared_ptr<engine::AssetBundle>> bundles;
  bundles.reserve(bundleNames.size());

  Progress("load bundle progress：{:.1f}%", 0);
  for (const std::string& name : bundleNames) {
    auto bundle = engine::AssetBundle::LoadFromFile(FilePathTools::GetBundleLoadPath(name));
    if (bundle == nullptr) Fail(fmt::format("can not load bundle file : {0}", name));
    // A null is stored too, so that bundles[i] and bundleNames[i] keep matching.
    bundles.push_back(std::move(bundle));
    Progress("load bundle progress：{:.1f}%", 100.0 * static_cast<double>(bundles.size()) / total);
    co_await engine::NextFrame{};
  }
  Progress("load bundle progress：{:.1f}%", 100);

  // Bundles that did not load were reported above; their places are passed over.
  Progress("Object progress：{:.1f}% ", 0);
  for (std::size_t i = 0; i < bundles.size(); ++i) {
    if (bundles[i] != nullptr) {
      const std::vector<std::string> entries = bundles[i]->GetAllAssetNames();
      const std::vector<std::shared_ptr<engine::Object>> assets = bundles[i]->LoadAllAssets();
      // A load can fall short in two ways: fewer objects than listed names, caught here, or a null
      // among them, caught in the loop.
      if (assets.size() < entries.size()) Fail(fmt::format("null in bundle load : {0}", bundleNames[i]));
      for (const std::shared_ptr<engine::Object>& asset : assets) {
        if (asset == nullptr) {
          Fail(fmt::format("null in bundle load : {0}", bundleNames[i]));
          continue;
        }
        auto* tmpl = dynamic_cast<engine::SceneTemplate*>(asset.get());
        // Other kinds of asset need only be non-null; the tests below apply to scene templates.
        if (tmpl == nullptr) continue;
        const std::string& assetName = asset->Name();
        // Looks at the template itself, before an instance exists, and writes one line per unknown
        // component: three of them give three lines.
        for (std::size_t n = engine::ComponentTypes::CountUnknown(tmpl->Root()); n > 0; --n) {
          Fail(fmt::format("{0} prefab exist null component in bundle ：{1}", assetName, bundleNames[i]));
        }
        engine::SceneNode* instance = engine::Runtime::Current()->GetWorld().Instantiate(*tmpl);
        if (instance == nullptr) {
          Fail(fmt::format("{0} instance is null inbundle ：{1}", assetName, bundleNames[i]));
          continue;
        }
        // Repeats the search on the live instance, so a component may be reported once for the
        // template and again here.
        for (std::size_t n = instance->GetComponentsInChildren<engine::MissingComponent>(true).size(); n > 0; --n) {
          Fail(fmt::format("{0} instance exist null component in bundle ：{1}", assetName, bundleNames[i]));
        }
        // Destroyed at once, so that instances do not pile up in the world while the remaining
        // templates are tested.
        engine::DestroyImmediate(instance);
      }
    }
    // Bundles that failed to open are counted as well, so the figure still reaches 100.
    Progress("Object progress：{:.1f}% ", 100.0 * static_cast<double>(i + 1) / total);
    co_await engine::NextFrame{};
  }
  Progress("Object progress：{:.1f}% ", 100);

  Progress("unload bundle progress：{:.1f}%", 0);
  for (std::size_t i = 0; i < bundles.size(); ++i) {
    if (bundles[i] != nullptr) bundles[i]->Unload(false);
    Progress("unload bundle progress：{:.1f}%", 100.0 * static_cast<double>(i + 1) / total);
    co_await engine::NextFrame{};
  }
  Progress("unload bundle progress：{:.1f}%", 100);
  co_await engine::NextFrame{};
}

void AssetCheck::ReadFields(engine::FieldReader& reader) {
  reader.Read("scrollControl", scrollControl);
  reader.Read("text", text);
}

// Covers both references that ReadFields fills; a new reference field has to be added in both
// places.
void AssetCheck::VisitReferences(engine::ReferenceVisitor& visitor) { visitor(scrollControl, text); }

// The strings match what each class returns from TypeName().
void RegisterAssetCheckComponents() {
  engine::ComponentTypes::Register<EnterAssetCheck>("EnterAssetCheck");
  engine::ComponentTypes::Register<AssetCheck>("AssetCheck");
}

}  // namespace BrindleCore::Asset
