// The client's conversations with its game server: with no server URL it starts the
// local game server in-process on 127.0.0.1, points the settings at the server, asks for
// the client configuration (a request that needs no login) and reports the server time
// taken from the answer; at the end it lets the analytics batches in flight finish and
// reports what was uploaded. Main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

class ConfigurationController;

namespace engine {
class Runtime;
}
namespace tools {
class GameServer;
}

namespace app {

// An instant in milliseconds since 1970 UTC as "2026-12-26T09:30:00.123Z".
std::string FormatUtcMillis(std::uint64_t millis);

// Runs frames, paced by the wall clock at the target frame rate (answers come over the
// network in real time, even when the runtime's time is virtual), until `done` holds, the
// runtime quits, it has run `maxFrames` frames in all (0: no limit) or `wait` has passed.
// Returns whether `done` held.
bool RunFramesUntil(engine::Runtime& runtime, const std::function<bool()>& done, std::int64_t maxFrames,
                    std::chrono::milliseconds wait);

class ServerConnection {
 public:
  ServerConnection();
  // Stops the in-process server, if one was started.
  ~ServerConnection();
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  // Uses `serverUrl` ("http(s)://host[:port]"), or starts the local server when it is
  // empty, checking the login sessions and keeping the players' accounts and profiles in
  // the data folder's "local-game-server-accounts.json" and
  // "local-game-server-profiles.json", so that they outlast the run, and makes the settings
  // in effect for this run name that URL (the settings file itself is left alone). Returns
  // false with `error` set when the local server cannot start. Writes one line naming the
  // server to `out`.
  bool Open(engine::Runtime& runtime, const std::string& serverUrl, std::ostream& out, std::string& error);

  // Sends the client-configuration request and runs frames, paced by the wall clock, until
  // its answer is delivered, the runtime has run `maxFrames` frames in all (0: no limit) or
  // `wait` has passed; writes the outcome and the server time to `out`. Returns whether the
  // server answered with success.
  bool FetchClientConfig(engine::Runtime& runtime, std::ostream& out, std::int64_t maxFrames,
                         std::chrono::milliseconds wait = std::chrono::seconds(10));

  // The in-process game server, or null when the run uses another one.
  tools::GameServer* LocalServer() const { return localServer_.get(); }

  // Runs frames, paced by the wall clock, until no analytics batch is in flight or `wait`
  // has passed. REQUIRES: the runtime has not quit.
  void FinishUploads(engine::Runtime& runtime, std::chrono::milliseconds wait = std::chrono::seconds(3));
  // Writes what analytics uploaded this run and what it keeps for the next, and, with the
  // in-process server, what that server's analytics sink counted by kind.
  void ReportAnalytics(std::ostream& out) const;

  // With the in-process server: loads the repository's targeting fixtures into it (the
  // player's A/B tests, the segmented modules, the test groups). Writes a line on failure.
  void LoadTargetingFixtures(std::ostream& out);

 private:
  std::unique_ptr<tools::GameServer> localServer_;
  // Held for the run, so that the URL set in it stays in effect.
  std::shared_ptr<ConfigurationController> settings_;
};

}  // namespace app
