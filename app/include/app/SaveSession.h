// The client's save for one run: the storage's seams installed, the save roots registered
// and read, the profile checked with the game server when the player logs in (a conflict
// answered as the command line says), and the counters reported at quit. Main thread.
#pragma once

#include "app/CommandLine.h"
#include "storage/StorageManager.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>

namespace engine {
class Runtime;
}

namespace app {

class SaveSession {
 public:
  SaveSession() = default;
  // Removes the seams again.
  ~SaveSession();
  SaveSession(const SaveSession&) = delete;
  SaveSession& operator=(const SaveSession&) = delete;

  // Installs the storage's seams, registers the seven save roots and reads the local save. Writes to `out` the roots and the size of
  // the save as profile JSON ("save roots: StorageCommon, ... (7), <n> bytes as JSON"),
  // then "save: fresh install", "save: L=<n> A=<n> S=<n>", or where an unreadable save was
  // kept.
  void Open(const ClientOptions& options, std::ostream& out);

  // Checks the server's profile: `start` begins what ends in the profile check's callback
  // (a login, whose profile fetch follows it, or GetOrCreateProfile), then frames run, with
  // `eachFrame` called before each, until it is answered, the run has `maxFrames` frames or
  // `wait` passed. Writes "profile: created", "profile: in step", or the conflict and its
  // answer, or the failure. Returns whether the profile ended in step.
  bool SyncProfile(engine::Runtime& runtime, std::ostream& out, std::int64_t maxFrames,
                   const std::function<void(BrindleCore::Storage::StorageManager::Callback)>& start,
                   const std::function<void()>& eachFrame = {},
                   std::chrono::milliseconds wait = std::chrono::seconds(10));
  // Whether the last SyncProfile created the player's profile (a player new to the server).
  bool ProfileCreated() const { return profileCreated_; }

  // After the quit (which saved what changed): writes "save at quit: L=<n> A=<n> S=<n>",
  // and with --print-save the save in profile form on the line "save JSON at quit: ".
  void ReportAtQuit(std::ostream& out);

 private:
  bool resolveWithServer_ = true;
  bool printSave_ = false;
  bool open_ = false;
  bool profileCreated_ = false;
};

}  // namespace app
