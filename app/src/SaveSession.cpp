/*
 * Opens the local save, brings it in step with the profile on the game server and reports its
 * version counters. Open comes first: it installs the storage services and gives the storage
 * manager its roots, and the destructor removes those services again. SyncProfile then runs frames
 * until the check answers or a conflict appears, and settles a conflict by the side chosen in the
 * options. ReportAtQuit prints what the manager holds at the end.
 */
#include "app/SaveSession.h"

#include "app/ServerConnection.h"
#include "core/EventManager.h"
#include "core/SDKEvents/ProfileEvents.h"
#include "engine/Preferences.h"
#include "engine/Runtime.h"
#include "storage/StorageManager.h"
#include "storage/StorageRoots.h"
#include "storage/StorageServices.h"

#include <cstddef>
#include <memory>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace app {
namespace {

namespace API = BrindleCore::Network::API;
namespace SDKEvents = BrindleCore::SDKEvents;
using BrindleCore::Storage::StorageManager;

// With local version 12, acknowledged version 10 and SYN version 11 this gives "L=12 A=10 S=11".
std::string Counters(const StorageManager& manager) {
  return "L=" + std::to_string(manager.LocalVersion()) + " A=" + std::to_string(manager.RemoteVersionACK()) +
         " S=" + std::to_string(manager.RemoteVersionSYN());
}

}  // namespace

SaveSession::~SaveSession() {
  if (!open_) return;
  BrindleCore::Storage::UninstallStorageServices();
}

void SaveSession::Open(const ClientOptions& options, std::ostream& out) {
  // Set before the services are installed, since the destructor and ReportAtQuit do nothing while
  // it is false.
  open_ = true;
  resolveWithServer_ = options.resolveWithServer;
  printSave_ = options.printSave;
  BrindleCore::Storage::InstallStorageServices();

  StorageManager& manager = *StorageManager::Instance();
  engine::Preferences& prefs = engine::Prefs();
  // Asked before Init, so it tells what earlier runs left behind. One of the two keys is enough to
  // make the install not fresh.
  const bool fresh = !prefs.HasKey(StorageManager::storageKey) && !prefs.HasKey(StorageManager::localVersionKey);
  std::vector<std::unique_ptr<BrindleCore::Storage::StorageBase>> roots = BrindleCore::Storage::CreateStorageRoots();
  std::string names;
  for (const auto& root : roots) names += (names.empty() ? "" : ", ") + root->Type().Name();
  // Names and count are taken here because the roots are moved into the manager on the next line.
  const std::size_t count = roots.size();
  const engine::Status read = manager.Init(std::move(roots));
  out << "brindle-client: save roots: " << names << " (" << count << "), " << manager.ToJson().size()
      << " bytes as JSON" << std::endl;
  // A failed read is reported ahead of the fresh-install case, and the session goes on with the
  // counters the manager then has.
  if (!read.ok()) {
    out << "brindle-client: save: " << read.Message() << ", starting over with " << Counters(manager) << std::endl;
  } else if (fresh) {
    out << "brindle-client: save: fresh install" << std::endl;
  } else {
    out << "brindle-client: save: " << Counters(manager) << std::endl;
  }
}

// Returns true when the check succeeded or a conflict was resolved, and false on a failed check,
// no answer in time or a conflict left open.
bool SaveSession::SyncProfile(engine::Runtime& runtime, std::ostream& out, std::int64_t maxFrames,
                              const std::function<void(StorageManager::Callback)>& start,
                              const std::function<void()>& eachFrame, std::chrono::milliseconds wait) {
  StorageManager& manager = *StorageManager::Instance();
  auto& events = BrindleCore::EventManager::Instance();
  bool created = false;
  // Subscribed before start runs, so that an event raised while it runs is seen too.
  const auto onCreated =
      events.Subscribe<SDKEvents::ProfileCreatedEvent>([&](const SDKEvents::ProfileCreatedEvent&) { created = true; });
  std::optional<bool> result;
  start([&result](bool ok) { result = ok; });
  RunFramesUntil(
      runtime,
      [&] {
        // The per-frame work rides on the stop condition, so it also runs once after the last
        // frame, when RunFramesUntil asks again.
        if (eachFrame) eachFrame();
        // A conflict ends the wait even if the callback has not come.
        return result.has_value() || manager.InConflict();
      },
      maxFrames, wait);
  events.Unsubscribe(onCreated);
  profileCreated_ = created;

  if (manager.InConflict() && manager.InConflictProfile() != nullptr) {
    // A copy, so the profile stays intact whatever the manager does with its own while resolving.
    const BrindleCore::Storage::Profile profile = *manager.InConflictProfile();
    out << "brindle-client: profile: conflict: the server holds version " << profile.version() << ", the save "
        << Counters(manager) << std::endl;
    if (!manager.ResolveProfileConfict(profile, resolveWithServer_)) {
      out << "brindle-client: profile: the server's profile does not fit the save; the conflict stays open"
          << std::endl;
      return false;
    }
    out << "brindle-client: profile: " << (resolveWithServer_ ? "took the server's profile" : "kept the local save")
        << ", " << Counters(manager) << std::endl;
    return true;
  }
  // An empty result means that no callback came, which is kept apart from a callback that reported
  // false.
  if (!result.has_value()) {
    out << "brindle-client: profile: no answer from the game server yet" << std::endl;
    return false;
  }
  if (!*result) {
    out << "brindle-client: profile: the check failed (see the log)" << std::endl;
    return false;
  }
  out << "brindle-client: profile: " << (created ? "created" : "in step") << ", " << Counters(manager) << std::endl;
  return true;
}

void SaveSession::ReportAtQuit(std::ostream& out) {
  if (!open_) return;
  const StorageManager& manager = *StorageManager::Instance();
  out << "brindle-client: save at quit: " << Counters(manager) << std::endl;
  if (printSave_) out << "brindle-client: save JSON at quit: " << manager.ToJson() << std::endl;
}

}  // namespace app
