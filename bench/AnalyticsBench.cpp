// The analytics manager against the raw libraries doing the same work in the same run:
// - a 128-event batch taken from the queue with its headers (player id, A/B merge) and
//   encoded as CSendEvents, against building the same messages field by field with
//   libprotobuf from prepared values;
// - batches uploaded through BIManager and APIManager to the local game server's sink
//   (sixteen in flight, timers on virtual time), against libcurl's multi interface posting
//   the same bodies with the same headers;
// - SendEvent from 1, 4 and 8 threads, against a std::mutex + std::deque push of the same
//   bytes (both bounded at 4096, logging off);
// - the backup of 128, 1024 and 4096 events (snapshot, encoding, Base64, commit), against
//   the same encoding and Base64 and one direct SQLite write; and the frame that runs the
//   backup of 4096 events.
#include "BenchSupport.h"
#include "core/Base64.h"
#include "core/DebugUtil.h"
#include "engine/Preferences.h"
#include "engine/Runtime.h"
#include "network/APIManager.h"
#include "network/BIManager.h"
#include "network/BodyPipeline.h"
#include "network/ClientFacts.h"
#include "network/CommonRecord.h"
#include "tools/GameServer.h"

#include "bi.pb.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

namespace API = BrindleCore::Network::API;
namespace BI = BrindleCore::Network::BI;
namespace P = API::Protocol;
using Bytes = std::vector<std::uint8_t>;

const std::string kSecret = "bench-secret-key";

class ReadySave final : public API::ICommonRecordSource {
 public:
  bool Inited() const override { return inited; }
  std::uint64_t LocalVersion() const override { return 812; }
  std::uint64_t RemoteVersionACK() const override { return 811; }
  std::uint64_t RemoteVersionSYN() const override { return 812; }
  std::optional<API::CommonRecord> GetCommonRecord() const override { return record; }

  bool inited = true;
  API::CommonRecord record = [] {
    API::CommonRecord r;
    r.playerId = 1234567890123ULL;
    r.installedAt = 1700000000000ULL;
    r.revenueUSDCents = 499;
    r.name = "Player One";
    r.facebookId = "10203040506070";
    r.adjustId = "6f1c2e9a4b3d5c7e8f9a0b1c2d3e4f5a";
    r.country = "US";
    r.resVersion = "2.31.0.118";
    r.abtests = {{"exp_a", "1"}, {"exp_b", "2"}};
    return r;
  }();
};

// An SDK event as the helpers encode it, numbered.
std::string Payload(int i) {
  P::BiEventCommon common;
  auto* event = common.mutable_common_game_event();
  event->set_common_game_event_type(P::BiEventCommon::COMMON_GAME_EVENT_TYPE_LOGIN_FAILURE);
  event->add_params("HttpTimeoutError");
  event->add_params("http request timeout " + std::to_string(i));
  return common.SerializeAsString();
}

const std::vector<std::string>& Payloads() {
  static const std::vector<std::string> payloads = [] {
    std::vector<std::string> made;
    for (int i = 0; i < 128; ++i) made.push_back(Payload(i));
    return made;
  }();
  return payloads;
}

// A folder under /tmp for one benchmark, removed with its contents afterwards.
struct BenchDir {
  BenchDir() {
    std::string pattern = "/tmp/brindle-analytics-bench-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~BenchDir() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

// A runtime with a save, the analytics manager started and, when asked, the local game
// server with the settings pointing at it.
struct Analytics {
  explicit Analytics(bool withServer, bool filePreferences = false) {
    std::filesystem::create_directories(dir.path / "resources" / "Settings");
    if (withServer) {
      tools::GameServerOptions options;
      options.secret = kSecret;
      server = std::make_unique<tools::GameServer>(std::move(options));
      std::string error;
      ok = server->Start(error);
    }
    benchsupport::WriteServerSettings(dir.path / "resources", server ? server->Url() : std::string(), kSecret);
    engine::RuntimeOptions options;
    options.dataRoot = dir.path / "data";
    options.resourcesRoot = dir.path / "resources";
    options.inMemoryPreferences = !filePreferences;
    runtime = std::make_unique<engine::Runtime>(std::move(options));
    API::SetCommonRecordSource(save);
    bi = BI::BIManager::Instance();
    bi->StartUp();
  }
  ~Analytics() {
    runtime.reset();
    server.reset();
    API::SetCommonRecordSource(nullptr);
  }

  void Queue(int count) {
    const auto& payloads = Payloads();
    for (int i = 0; i < count; ++i) bi->SendEvent("BiEventCommon", std::string(payloads[static_cast<std::size_t>(i % 128)]));
  }

  BenchDir dir;
  std::unique_ptr<tools::GameServer> server;
  std::unique_ptr<engine::Runtime> runtime;
  std::shared_ptr<ReadySave> save = std::make_shared<ReadySave>();
  BI::BIManager* bi = nullptr;
  bool ok = true;
};

// --- a 128-event batch ---

// The arena the manager builds a batch in.
google::protobuf::ArenaOptions BatchArena() {
  google::protobuf::ArenaOptions options;
  options.start_block_size = 64 * 1024;
  options.max_block_size = 1024 * 1024;
  return options;
}

void BM_BIBatch128_BIManager(benchmark::State& state) {
  Analytics analytics(false);
  {
    google::protobuf::Arena arena;
    analytics.Queue(128);
    (void)analytics.bi->TakeBatch(arena);  // the start-up's session event and the first batch
  }
  for (auto _ : state) {
    state.PauseTiming();
    analytics.Queue(128);
    state.ResumeTiming();
    google::protobuf::Arena arena(BatchArena());
    P::CSendEvents& batch = *analytics.bi->TakeBatch(arena);
    batch.set_sent_at(1700000200000ULL);
    std::string bytes = batch.SerializeAsString();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * 128);
}
BENCHMARK(BM_BIBatch128_BIManager)->Unit(benchmark::kMicrosecond);

// Every field of `header` set on `common` one by one, as code building it by hand would.
void SetFields(P::BiEvent::Common& common, const P::BiEvent::Common& header) {
  common.set_player_id(header.player_id());
  common.set_installed_at(header.installed_at());
  common.set_revenue_usd_cents(header.revenue_usd_cents());
  common.set_platform(header.platform());
  common.set_player_type(header.player_type());
  common.set_player_name(header.player_name());
  common.set_facebook_id(header.facebook_id());
  common.set_adjust_id(header.adjust_id());
  common.set_device_country(header.device_country());
  common.set_device_timezone(header.device_timezone());
  common.set_resource_version(header.resource_version());
  common.set_environment(header.environment());
  common.set_client_version(header.client_version());
  common.set_client_version_name(header.client_version_name());
  common.set_created_at(header.created_at());
  common.set_device_id(header.device_id());
  common.set_device_os_name(header.device_os_name());
  common.set_device_os_version(header.device_os_version());
  common.set_device_screen_resolution(header.device_screen_resolution());
  common.set_device_language(header.device_language());
  common.set_device_memory(header.device_memory());
  common.set_device_model(header.device_model());
  common.set_device_type(header.device_type());
  common.set_network_type(header.network_type());
  common.set_ip(header.ip());
  common.set_local_version(header.local_version());
  common.set_remote_version_ack(header.remote_version_ack());
  common.set_remote_version_local(header.remote_version_local());
  common.set_has_login(header.has_login());
  common.set_has_network(header.has_network());
  common.set_user_group_ad(header.user_group_ad());
  common.set_campaign_type_code(header.campaign_type_code());
}

void BM_BIBatch128_RawProtobuf(benchmark::State& state) {
  // The header values, taken once from a batch of the manager.
  P::BiEvent::Common header;
  {
    Analytics analytics(false);
    analytics.Queue(1);
    google::protobuf::Arena arena;
    header = analytics.bi->TakeBatch(arena)->bi_events(0).common();
  }
  const std::vector<std::pair<std::string, std::string>> abtests = {{"exp_a", "1"}, {"exp_b", "2"}};
  const auto& payloads = Payloads();
  std::uint64_t sequence = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::deque<P::BiEvent> queue;
    for (int i = 0; i < 128; ++i) {
      P::BiEvent& event = queue.emplace_back();
      event.set_payload_type("BiEventCommon");
      event.set_payload(payloads[static_cast<std::size_t>(i)]);
    }
    state.ResumeTiming();
    P::CSendEvents batch;
    batch.mutable_bi_events()->Reserve(128);
    for (P::BiEvent& queued : queue) {
      P::BiEvent& event = *batch.add_bi_events();
      event = std::move(queued);
      P::BiEvent::Common& common = *event.mutable_common();
      SetFields(common, header);
      common.set_sequence(sequence++);
      for (const auto& [test, group] : abtests) common.mutable_abtest_map()->insert({test, group});
    }
    batch.set_sent_at(1700000200000ULL);
    std::string bytes = batch.SerializeAsString();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * 128);
}
BENCHMARK(BM_BIBatch128_RawProtobuf)->Unit(benchmark::kMicrosecond);

// --- batches to the local sink ---

constexpr int kBatchesInFlight = 16;

// Empties the sink between timed rounds. Its events were allocated on the server's thread
// and are freed here, on the benchmark's; glibc keeps such small chunks aside in the
// server thread's arena and sorts them out at that arena's next large allocation. One
// request on a new connection makes the server's thread take that cost now, before the
// clock runs, and not in whichever timed request happens to come first.
void ClearSink(tools::GameServer& server) {
  server.Events().Clear();
  CURL* easy = curl_easy_init();
  const std::string url = server.Url() + "/";
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, benchsupport::Discard);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_perform(easy);
  curl_easy_cleanup(easy);
}

void BM_BIUpload16x128_BIManager(benchmark::State& state) {
  Analytics analytics(true);
  if (!analytics.ok) {
    state.SkipWithError("the local game server did not start");
    return;
  }
  engine::Runtime& runtime = *analytics.runtime;
  for (auto _ : state) {
    state.PauseTiming();
    ClearSink(*analytics.server);
    analytics.Queue(kBatchesInFlight * 128);
    state.ResumeTiming();
    // One batch per step of more than 8 s, then frames of no time until all are answered.
    for (int i = 0; i < kBatchesInFlight; ++i) runtime.Step(8.5f);
    while (analytics.bi->BatchesInFlight() > 0) {
      runtime.Step(0.0f);
      std::this_thread::yield();
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatchesInFlight);
}
BENCHMARK(BM_BIUpload16x128_BIManager)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BIUpload16x128_CurlMulti(benchmark::State& state) {
  Analytics analytics(true);
  if (!analytics.ok) {
    state.SkipWithError("the local game server did not start");
    return;
  }
  // One batch through the manager, for the headers its requests carry and a batch body.
  google::protobuf::Arena arena;
  analytics.Queue(128);
  (void)analytics.bi->TakeBatch(arena);
  analytics.Queue(128);
  analytics.runtime->Step(8.5f);
  while (analytics.bi->BatchesInFlight() > 0) {
    analytics.runtime->Step(0.0f);
    std::this_thread::yield();
  }
  const std::vector<std::string> lines = benchsupport::RequestHeaderLines(*analytics.server, "CSendEvents");
  analytics.Queue(128);
  P::CSendEvents& batch = *analytics.bi->TakeBatch(arena);
  batch.set_sent_at(1700000200000ULL);
  const Bytes key(kSecret.begin(), kSecret.end());
  const API::EncodedBody body = API::EncodeBody(batch, true, key);

  benchsupport::CurlPosts posts(analytics.server->Url() + "/bi", lines, body.bytes.data(), body.bytes.size(),
                                kBatchesInFlight);
  for (auto _ : state) {
    state.PauseTiming();
    ClearSink(*analytics.server);
    state.ResumeTiming();
    posts.Run();
  }
  state.SetItemsProcessed(state.iterations() * kBatchesInFlight);
}
BENCHMARK(BM_BIUpload16x128_CurlMulti)->UseRealTime()->Unit(benchmark::kMillisecond);

// --- SendEvent from several threads ---

std::unique_ptr<Analytics> g_shared;

void SharedUp(const benchmark::State&) {
  BrindleCore::DebugUtil::LogEnable = false;  // the full queue warns once per dropped event
  g_shared = std::make_unique<Analytics>(false);
}

void SharedDown(const benchmark::State&) {
  g_shared.reset();
  BrindleCore::DebugUtil::LogEnable = true;
}

void BM_BISendEvent_BIManager(benchmark::State& state) {
  BI::BIManager& bi = *g_shared->bi;
  const std::string& payload = Payloads()[static_cast<std::size_t>(state.thread_index() % 128)];
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size());
  for (auto _ : state) bi.SendEvent("BiEventCommon", bytes);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BISendEvent_BIManager)->Setup(SharedUp)->Teardown(SharedDown)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

std::mutex g_dequeMutex;
std::deque<std::string> g_deque;  // Guarded by g_dequeMutex

void BM_BISendEvent_MutexDeque(benchmark::State& state) {
  const std::string& payload = Payloads()[static_cast<std::size_t>(state.thread_index() % 128)];
  for (auto _ : state) {
    std::string bytes(payload);
    std::lock_guard lock(g_dequeMutex);
    while (g_deque.size() >= BI::BIManager::MAX_QUEUE_SIZE) g_deque.pop_front();
    g_deque.push_back(std::move(bytes));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BISendEvent_MutexDeque)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

// --- the backup ---

void BM_BIBackup_BIManager(benchmark::State& state) {
  BrindleCore::DebugUtil::LogEnable = false;
  {
    Analytics analytics(false, true);
    analytics.save->inited = false;  // no batch: every event stays in the queue
    analytics.Queue(static_cast<int>(state.range(0)) - 1);  // with the start-up's session event
    for (auto _ : state) {
      // A queue as the backup holds it already is not written again: each backup follows
      // a change, 128 events taken from the front and as many queued at the back.
      state.PauseTiming();
      {
        google::protobuf::Arena arena;
        const int taken = analytics.bi->TakeBatch(arena)->bi_events_size();
        analytics.Queue(taken);
      }
      state.ResumeTiming();
      analytics.bi->LocalBackupImmediately();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
  }
  BrindleCore::DebugUtil::LogEnable = true;
}
BENCHMARK(BM_BIBackup_BIManager)->Arg(128)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);

// The frame that runs the backup of a full queue: one event queued (the oldest dropped),
// then a frame past the backup interval.
void BM_BIBackupFrame_BIManager(benchmark::State& state) {
  BrindleCore::DebugUtil::LogEnable = false;
  {
    Analytics analytics(false, true);
    analytics.save->inited = false;
    analytics.Queue(static_cast<int>(state.range(0)));
    for (auto _ : state) {
      state.PauseTiming();
      analytics.Queue(1);
      state.ResumeTiming();
      analytics.runtime->Step(2.5f);
    }
  }
  BrindleCore::DebugUtil::LogEnable = true;
}
BENCHMARK(BM_BIBackupFrame_BIManager)->Arg(4096)->Unit(benchmark::kMicrosecond);

void BM_BIBackup_RawSqlite(benchmark::State& state) {
  P::CSendEvents events;
  const auto& payloads = Payloads();
  for (int i = 0; i < state.range(0); ++i) {
    P::BiEvent& event = *events.add_bi_events();
    event.set_payload_type("BiEventCommon");
    event.set_payload(payloads[static_cast<std::size_t>(i % 128)]);
  }
  BenchDir dir;
  sqlite3* db = nullptr;
  sqlite3_stmt* upsert = nullptr;
  const bool ready =
      sqlite3_open((dir.path / "prefs.db").c_str(), &db) == SQLITE_OK &&
      sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) == SQLITE_OK &&
      sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) == SQLITE_OK &&
      sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS prefs (key TEXT NOT NULL PRIMARY KEY, type INTEGER NOT NULL, value)",
                   nullptr, nullptr, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v3(db, "INSERT OR REPLACE INTO prefs (key, type, value) VALUES (?1, ?2, ?3)", -1,
                         SQLITE_PREPARE_PERSISTENT, &upsert, nullptr) == SQLITE_OK;
  if (!ready) {
    state.SkipWithError(sqlite3_errmsg(db));
  } else {
    for (auto _ : state) {
      const std::string bytes = events.SerializeAsString();
      const std::string text = BrindleCore::Base64Encode(
          std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
      sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      sqlite3_bind_text64(upsert, 1, "local_bi", 8, SQLITE_STATIC, SQLITE_UTF8);
      sqlite3_bind_int(upsert, 2, 0);
      sqlite3_bind_blob64(upsert, 3, text.data(), text.size(), SQLITE_STATIC);
      sqlite3_step(upsert);
      sqlite3_reset(upsert);
      if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        break;
      }
    }
  }
  sqlite3_finalize(upsert);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BIBackup_RawSqlite)->Arg(128)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);

}  // namespace
