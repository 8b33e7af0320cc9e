// The child process of the analytics crash test: a client on real SQLite preferences that
// queues numbered events, uploads them to the test's game server, and ends itself with
// SIGKILL at the point the test names. Run to its end (no kill point), it exits 0 once
// every event it queued and restored has been acknowledged. Test-only.
//
//   analytics_crash_child --data-root DIR --resources DIR --run R --events K [--kill POINT:N]
//
// POINT: queued (after the N-th event of this run is queued), written (the N-th backup set
// in the preferences, not committed), committed (just after the N-th commit), acknowledged
// (the N-th batch answered, its events not yet out of the backup), inflight (the frame
// after the N-th batch was sent).
#include "engine/Runtime.h"
#include "network/BIManager.h"
#include "network/CommonRecord.h"
#include "network/internal/BIManagerTestPoints.h"
#include "testsupport/HangGuard.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace API = BrindleCore::Network::API;
namespace BI = BrindleCore::Network::BI;

class ReadySave final : public API::ICommonRecordSource {
 public:
  bool Inited() const override { return true; }
  std::uint64_t LocalVersion() const override { return 1; }
  std::uint64_t RemoteVersionACK() const override { return 1; }
  std::uint64_t RemoteVersionSYN() const override { return 1; }
  std::optional<API::CommonRecord> GetCommonRecord() const override {
    API::CommonRecord record;
    record.playerId = 4242;
    return record;
  }
};

BI::internal::BITestPoint g_point = BI::internal::BITestPoint::BackupCommitted;
int g_target = 0;  // 0: not killing at a test point
int g_reached = 0;
std::string g_run;
int g_queued = 0;

// Each commit is reported as "committed <run> <events queued so far>": every one of those
// is in that backup or was acknowledged before it.
void OnTestPoint(BI::internal::BITestPoint point) {
  if (point == BI::internal::BITestPoint::BackupCommitted) {
    std::printf("committed %s %d\n", g_run.c_str(), g_queued);
    std::fflush(stdout);
  }
  if (g_target > 0 && point == g_point && ++g_reached == g_target) std::raise(SIGKILL);
}

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr, "analytics_crash_child: %s\n", why);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dataRoot;
  std::string resources;
  std::string run;
  int events = 0;
  std::string killPoint;
  int killAt = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const std::string value = argv[i + 1];
    if (flag == "--data-root") {
      dataRoot = value;
    } else if (flag == "--resources") {
      resources = value;
    } else if (flag == "--run") {
      run = value;
    } else if (flag == "--events") {
      events = std::atoi(value.c_str());
    } else if (flag == "--kill") {
      const std::size_t colon = value.find(':');
      if (colon == std::string::npos) Usage("--kill needs POINT:N");
      killPoint = value.substr(0, colon);
      killAt = std::atoi(value.c_str() + colon + 1);
    } else {
      Usage("unknown flag");
    }
  }
  if (dataRoot.empty() || resources.empty() || run.empty()) Usage("--data-root, --resources and --run are needed");
  if (killPoint == "written") {
    g_point = BI::internal::BITestPoint::BackupWritten;
    g_target = killAt;
  } else if (killPoint == "committed") {
    g_point = BI::internal::BITestPoint::BackupCommitted;
    g_target = killAt;
  } else if (killPoint == "acknowledged") {
    g_point = BI::internal::BITestPoint::BatchAcknowledged;
    g_target = killAt;
  } else if (!killPoint.empty() && killPoint != "queued" && killPoint != "inflight") {
    Usage("unknown kill point");
  }
  g_run = run;
  BI::internal::SetBITestPointObserver(&OnTestPoint);

  engine::RuntimeOptions options;
  options.dataRoot = dataRoot;
  options.resourcesRoot = resources;
  options.virtualTime = true;
  options.inMemoryPreferences = false;
  engine::Runtime runtime(std::move(options));
  API::SetCommonRecordSource(std::make_shared<ReadySave>());

  BI::BIManager& bi = *BI::BIManager::Instance();
  bi.StartUp();
  int& queued = g_queued;
  int batchesSent = 0;
  std::size_t inFlightBefore = 0;
  bool done = false;
  const auto deadline = std::chrono::steady_clock::now() + testsupport::kHangGuard;
  while (!done && std::chrono::steady_clock::now() < deadline) {
    if (queued < events) {
      bi.SendCommonGameEvent(BI::BiEventCommon::COMMON_GAME_EVENT_TYPE_DEEP_LINK, {run + "-" + std::to_string(queued)});
      ++queued;
      if (killPoint == "queued" && queued == killAt) std::raise(SIGKILL);
    }
    runtime.Step(0.25f);
    const std::size_t inFlight = bi.BatchesInFlight();
    if (inFlight > inFlightBefore) batchesSent += static_cast<int>(inFlight - inFlightBefore);
    inFlightBefore = inFlight;
    if (killPoint == "inflight" && batchesSent >= killAt) std::raise(SIGKILL);
    done = queued == events && bi.QueuedCount() == 0 && bi.BatchesInFlight() == 0;
    std::this_thread::yield();
  }
  runtime.Quit();
  return done ? 0 : 3;
}
