/*
 * Connects the client to a game server, given by URL or started in-process, and reports on the
 * exchange. Open must come before requests, because it writes the chosen URL into the settings.
 * Waiting is done by stepping the runtime at its frame rate on the calling thread, so answers can
 * arrive between checks. The local server pointer is non-null only while such a server is in use,
 * and the fixture loading and sink report depend on it.
 */
#include "app/ServerConnection.h"

#include "core/ConfigurationController.h"
#include "engine/Runtime.h"
#include "network/APIManager.h"
#include "network/BIManager.h"
#include "network/CommonRecord.h"
#include "others.pb.h"
#include "protocol/EnumText.h"
#include "tools/EventSink.h"
#include "tools/GameServer.h"
#include "tools/GameServerProgram.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <ostream>
#include <thread>

namespace app {
namespace {

namespace API = BrindleCore::Network::API;

// Gives "1 event" but "0 events" and "2 events".
std::string Events(std::size_t count) { return std::to_string(count) + (count == 1 ? " event" : " events"); }

// The campaign grouping: the configuration key the client asks for at start-up.
constexpr const char* kClientConfigRoute = "campaigns_group";

}  // namespace

// Splits the value into whole seconds and a remainder: 1005 becomes second 1 and 5 ms, giving
// "1970-01-01T00:00:01.005Z". The zero padding keeps 5 ms from reading as half a second.
std::string FormatUtcMillis(std::uint64_t millis) {
  const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[40];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, ".%03uZ", static_cast<unsigned>(millis % 1000));
  return std::string(text, length) + fraction;
}

// Steps frames until done returns true, the runtime quits, the frame limit is met or the wait is
// over. The limit is compared with the runtime's total frame count, not with frames run here: with
// maxFrames 100 and a count already at 100, no frame runs. Zero means no frame limit.
bool RunFramesUntil(engine::Runtime& runtime, const std::function<bool()>& done, std::int64_t maxFrames,
                    std::chrono::milliseconds wait) {
  // A target rate of zero or less falls back to 30, about 33.3 ms a frame.
  const int fps = runtime.TargetFrameRate() > 0 ? runtime.TargetFrameRate() : 30;
  const auto frame = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / fps));
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto next = std::chrono::steady_clock::now();
  while (!done() && !runtime.HasQuit() && (maxFrames == 0 || runtime.Time().frameCount < maxFrames) &&
         std::chrono::steady_clock::now() < deadline) {
    runtime.Step(1.0f / static_cast<float>(fps));
    // The next wake-up is counted from the planned time, not from now, so a slow frame is followed
    // by a shorter sleep and the average rate holds.
    next += frame;
    std::this_thread::sleep_until(next);
  }
  // Asked once more, because the last frame may have met the condition just as a limit ended the
  // loop. The function passed in must therefore bear being called again after it has returned
  // true.
  return done();
}

ServerConnection::ServerConnection() = default;

ServerConnection::~ServerConnection() {
  if (localServer_ != nullptr) localServer_->Stop();
}

bool ServerConnection::Open(engine::Runtime& runtime, const std::string& serverUrl, std::ostream& out,
                            std::string& error) {
  settings_ = runtime.GetResources().Load<ConfigurationController>(ConfigurationController::ConfigurationControllerPath);
  if (settings_ == nullptr) {
    error = "the settings asset " + std::string(ConfigurationController::ConfigurationControllerPath) +
            " cannot be loaded from " + runtime.GetResources().Root().string();
    return false;
  }
  std::string url = serverUrl;
  if (url.empty()) {
    tools::GameServerOptions options;
    // The server gets its secret from the same settings the client loads, so both sides use one
    // value.
    options.secret = settings_->APIServerSecret();
    options.profilesFile = runtime.DataPath() / "local-game-server-profiles.json";
    options.accountsFile = runtime.DataPath() / "local-game-server-accounts.json";
    options.checkSessions = true;
    localServer_ = std::make_unique<tools::GameServer>(std::move(options));
    if (!localServer_->Start(error)) {
      // Dropped on failure, so that the other methods and the destructor do not take it for a
      // running server.
      localServer_.reset();
      error = "the local game server cannot start: " + error;
      return false;
    }
    url = localServer_->Url();
    out << "brindle-client: local game server on " << url << " (in-process)" << std::endl;
  } else {
    out << "brindle-client: game server " << url << std::endl;
  }
  // The settings hold one URL per version kind, and only the one matching the current version is
  // replaced.
  if (settings_->version == VersionStatus::RELEASE) {
    settings_->API_Server_URL_Release = url;
  } else {
    settings_->API_Server_URL_Beta = url;
  }
  return true;
}

// Does nothing with an external server. A fixture file that cannot be loaded is reported, and the
// client carries on.
void ServerConnection::LoadTargetingFixtures(std::ostream& out) {
  if (localServer_ == nullptr) return;
  std::string error;
  if (!localServer_->LoadFixtureFile(tools::DefaultFixtureFile(), error)) {
    out << "brindle-client: the local server's targeting fixtures: " << error << std::endl;
  }
}

// Returns true only for a successful response. An error answer also ends the wait, but it leaves
// the result false.
bool ServerConnection::FetchClientConfig(engine::Runtime& runtime, std::ostream& out, std::int64_t maxFrames,
                                         std::chrono::milliseconds wait) {
  API::Protocol::CGetConfig request;
  request.set_route(kClientConfigRoute);
  bool done = false;
  bool succeeded = false;
  API::APIManager::Instance()->Send<API::Protocol::CGetConfig, API::Protocol::SGetConfig>(
      request,
      [&](const API::Protocol::SGetConfig& response) {
        done = succeeded = true;
        out << "brindle-client: client configuration \"" << kClientConfigRoute << "\": " << response.config().json()
            << std::endl;
      },
      [&](API::ErrorCode code, const std::string& message, const API::Protocol::SGetConfig*) {
        done = true;
        out << "brindle-client: client configuration failed: " << BrindleCore::Network::API::Protocol::EnumText(*API::Protocol::ErrorCode_descriptor(), code)
            << " " << message << std::endl;
      });
  if (!RunFramesUntil(runtime, [&] { return done; }, maxFrames, wait)) {
    out << "brindle-client: no answer from the game server yet" << std::endl;
  }

  const API::APIManager& client = *API::APIManager::Instance();
  // A last sync time of zero means no server time has been received, so none is printed.
  if (client.GetLastSyncServerTime() != 0) {
    out << "brindle-client: server time " << FormatUtcMillis(client.GetServerTime()) << std::endl;
  }
  return succeeded;
}

// Gives batches already sent time to be answered. There is no frame limit here, unlike in
// RunFramesUntil, so uploads can still finish when the frame budget is used up.
void ServerConnection::FinishUploads(engine::Runtime& runtime, std::chrono::milliseconds wait) {
  const BrindleCore::Network::BI::BIManager& analytics = *BrindleCore::Network::BI::BIManager::Instance();
  const int fps = runtime.TargetFrameRate() > 0 ? runtime.TargetFrameRate() : 30;
  const auto frame = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / fps));
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto next = std::chrono::steady_clock::now();
  while (analytics.BatchesInFlight() > 0 && !runtime.HasQuit() && std::chrono::steady_clock::now() < deadline) {
    runtime.Step(1.0f / static_cast<float>(fps));
    next += frame;
    std::this_thread::sleep_until(next);
  }
}

void ServerConnection::ReportAnalytics(std::ostream& out) const {
  const BrindleCore::Network::BI::BIManager& analytics = *BrindleCore::Network::BI::BIManager::Instance();
  out << "brindle-client: analytics: " << Events(analytics.AcknowledgedCount()) << " uploaded, "
      << Events(analytics.QueuedCount() + analytics.InFlightCount()) << " kept for the next run";
  if (!API::GetCommonRecordSource()->Inited()) out << " (no save is open, so no batch was sent)";
  out << std::endl;
  if (localServer_ == nullptr) return;
  const tools::EventSink& sink = localServer_->Events();
  out << "brindle-client: the local server's analytics sink counted " << Events(sink.EventCount());
  // The first kind follows a colon and later ones a comma, as in "3 events: a 2, b 1". With no
  // kinds the line ends after the count.
  const char* separator = ": ";
  for (const auto& [kind, count] : sink.CountsByKind()) {
    out << separator << kind << " " << count;
    separator = ", ";
  }
  out << std::endl;
}

}  // namespace app
