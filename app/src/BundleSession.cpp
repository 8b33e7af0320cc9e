/*
 * Tries one load of each kind through the shared ResourcesManager and prints what came back, or
 * runs the asset check in its place. Run first installs core's text loader, which
 * LocaleSession::LoadMainTable relies on afterwards; a load that finds nothing prints a line and
 * the next one still goes ahead. The asynchronous load and the asset check wait by running frames
 * through RunFramesUntil. The object holds no state of its own: the list of bundles is read from
 * the manager's cache each time.
 */
#include "app/BundleSession.h"

#include "app/ServerConnection.h"
#include "assets/AssetCheck.h"
#include "assets/ResourcesManager.h"
#include "assets/ResourcesTextLoader.h"
#include "core/TextResourceLoader.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "engine/SceneNode.h"
#include "engine/SceneTemplate.h"
#include "engine/Sprite.h"
#include "engine/World.h"

#include <memory>
#include <ostream>
#include <string>

namespace app {
namespace {

using BrindleCore::Asset::AssetCheck;
using BrindleCore::Asset::ResourcesManager;

// Counts the node itself and everything below it: a root with two children, one of which has a
// child, gives 1 + 1 + 2 = 4.
std::size_t CountNodes(const engine::SceneNode& node) {
  std::size_t count = 1;
  for (std::size_t i = 0; i < node.ChildCount(); ++i) count += CountNodes(*node.Child(i));
  return count;
}

// Prints each bundle as name(reference count); a name without a record is left out.
void WriteRegistry(std::ostream& out, std::string_view when) {
  ResourcesManager& resources = *ResourcesManager::Instance();
  out << "brindle-client: bundles in memory " << when << ":";
  const auto names = resources.AssetBundleCache().Names();
  if (names.empty()) out << " none";
  for (const std::string& name : names) {
    if (const auto* record = resources.AssetBundleCache().Find(name)) out << " " << name << "(" << record->RefCount() << ")";
  }
  out << std::endl;
}

}  // namespace

void BundleSession::Run(engine::Runtime& runtime, std::ostream& out, std::int64_t maxFrames,
                        std::chrono::milliseconds wait) {
  ResourcesManager& resources = *ResourcesManager::Instance();
  BrindleCore::SetTextResourceLoader(std::make_shared<BrindleCore::Asset::ResourcesTextLoader>());

  if (auto star = resources.LoadResource<engine::TextAsset>("Home/Icons/star")) {
    out << "brindle-client: text Home/Icons/star: " << star->Text() << std::endl;
  } else {
    out << "brindle-client: text Home/Icons/star: not found" << std::endl;
  }
  if (auto panel = resources.LoadResource<engine::SceneTemplate>("UI/Shop/ShopPanel")) {
    if (engine::SceneNode* instance = runtime.GetWorld().Instantiate(*panel)) {
      out << "brindle-client: template UI/Shop/ShopPanel instantiated: " << CountNodes(*instance) << " nodes"
          << std::endl;
      // Destroyed at once, after the count, so the panel is gone before the wait below runs any
      // frames.
      engine::DestroyImmediate(instance);
    }
  } else {
    out << "brindle-client: template UI/Shop/ShopPanel: not found" << std::endl;
  }
  const std::string variant = resources.GetExistingSpriteAtlasPath("HomeAtlas");
  if (auto coin = resources.GetSpriteVariant("HomeAtlas", "coin", false, false)) {
    // The variant is read from the atlas path: a "/HD/" folder in it means HD, and any other path
    // prints as SD.
    const bool hd = variant.find("/HD/") != std::string::npos;
    out << "brindle-client: sprite coin of HomeAtlas (" << (hd ? "HD" : "SD") << "): "
        << coin->GetRect().width << "x" << coin->GetRect().height << " px" << std::endl;
  } else {
    out << "brindle-client: sprite coin of HomeAtlas: not found" << std::endl;
  }

  // The answer may come after this call has given up waiting (the run's frames used up), so
  // the callback owns what it writes to.
  auto delivered = std::make_shared<bool>(false);
  // `out` and `runtime` are held by reference, so both must outlive the request. A null asset also
  // counts as delivered and ends the wait.
  resources.LoadResourceAsync<engine::TextAsset>(
      "Home/Maps/clinic", [delivered, &out, &runtime](std::shared_ptr<engine::TextAsset> asset) {
        *delivered = true;
        out << "brindle-client: async Home/Maps/clinic: "
            << (asset != nullptr ? std::to_string(asset->Bytes().size()) + " bytes" : "not found") << " after "
            << runtime.Time().frameCount << " frames" << std::endl;
      });
  // The result is not used: if the wait ends early, the callback prints its line whenever the
  // answer comes.
  RunFramesUntil(runtime, [&] { return *delivered; }, maxFrames, wait);
  WriteRegistry(out, "after the loads");
}

bool BundleSession::RunAssetCheck(engine::Runtime& runtime, std::ostream& out, std::int64_t maxFrames,
                                  std::chrono::milliseconds wait) {
  BrindleCore::Asset::RegisterAssetCheckComponents();
  out << "brindle-client: asset check" << std::endl;
  // When the check cannot open, no frames are run and no log is written.
  if (!AssetCheck::CheckStart()) return false;
  AssetCheck* check = nullptr;
  const bool finished = RunFramesUntil(
      runtime,
      [&] {
        // Looked up again on each poll, since the screen may not be in the world at first; the
        // last pointer found is used for the log after the wait.
        check = runtime.GetWorld().FindFirstObjectOfType<AssetCheck>();
        return check != nullptr && check->Finished();
      },
      maxFrames, wait);
  // The log is written even when the wait ran out, so it shows how far the check got.
  if (check != nullptr) out << check->logValue;
  if (!finished) out << "brindle-client: the asset check did not finish" << std::endl;
  // True means that the check reached its end, not that its verdict was good.
  return finished;
}

// RunClient calls this after the quit, so what it lists is still in the cache at that point.
void BundleSession::Report(std::ostream& out) const { WriteRegistry(out, "at the end"); }

}  // namespace app
