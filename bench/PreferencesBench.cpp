// The preferences store against raw SQLite doing the same writes: the same schema, the same
// pragmas (WAL, synchronous=FULL), one transaction and one prepared statement per batch.
// Each Prefs iteration includes the Set calls that make the keys pending, then Save().
#include "engine/Preferences.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kStrings = 10000;
constexpr size_t kStringSize = 32;
// 4 << 20 is 4,194,304 bytes.
constexpr size_t kLargeSize = 4 << 20;

// The store's table, as engine::Preferences creates it.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT NOT NULL PRIMARY KEY, type INTEGER NOT NULL, value)";
// The key is the primary key, so a later batch replaces the rows of the earlier one and the table
// stays at one row per key. WriteRaw binds the three parameters by these numbers.
constexpr const char* kUpsert = "INSERT OR REPLACE INTO prefs (key, type, value) VALUES (?1, ?2, ?3)";

// A folder under /tmp for one benchmark run, removed with its contents afterwards.
class BenchDir {
 public:
  BenchDir() {
    // mkdtemp overwrites the six X characters in place with the name it chose, so the pattern must
    // be a writable string. On failure path_ stays empty, which is what Ok reports.
    std::string pattern = "/tmp/brindle-prefs-bench-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~BenchDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  bool Ok() const { return !path_.empty(); }
  fs::path File() const { return path_ / "prefs.db"; }

 private:
  fs::path path_;
};

std::vector<std::string> Keys() {
  std::vector<std::string> keys;
  for (int i = 0; i < kStrings; ++i) keys.push_back("player.setting." + std::to_string(i));
  return keys;
}

// Two alternating value sets, so every iteration really changes every key.
std::vector<std::string> Values(char fill) {
  std::vector<std::string> values;
  for (int i = 0; i < kStrings; ++i) {
    std::string value = std::to_string(i) + ":";
    // Pads to exactly 32 characters: 42 becomes "42:" and 29 fill characters. The longest prefix,
    // "9999:", has five, so nothing is cut off and values stay distinct within a set.
    value.resize(kStringSize, fill);
    values.push_back(std::move(value));
  }
  return values;
}

// Raw connection with the store's pragmas and table; null after reporting an error.
sqlite3* OpenRaw(benchmark::State& state, const fs::path& file) {
  sqlite3* db = nullptr;
  // The chain stops at the first failing step, so sqlite3_errmsg below describes that step.
  const bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                  sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) == SQLITE_OK &&
                  sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) == SQLITE_OK &&
                  sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr) == SQLITE_OK;
  if (ok) return db;
  // The message belongs to the connection, so it is reported before the close. A handle from a
  // failed open has to be closed as well.
  state.SkipWithError(sqlite3_errmsg(db));
  sqlite3_close(db);
  return nullptr;
}

// Writes one string row per key in one transaction with one prepared statement.
bool WriteRaw(sqlite3* db, sqlite3_stmt* upsert, const std::vector<std::string>& keys,
              const std::vector<std::string>& values) {
  // The explicit transaction makes the whole batch one commit. Without it every row would commit,
  // and sync, on its own. IMMEDIATE takes the write lock here instead of at the first insert.
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  for (size_t i = 0; i < keys.size(); ++i) {
    // SQLITE_STATIC means SQLite keeps the pointer without copying, so the caller's keys and
    // values must stay unchanged until the step is done.
    sqlite3_bind_text64(upsert, 1, keys[i].data(), keys[i].size(), SQLITE_STATIC, SQLITE_UTF8);
    sqlite3_bind_int(upsert, 2, 0);
    sqlite3_bind_blob64(upsert, 3, values[i].data(), values[i].size(), SQLITE_STATIC);
    const int rc = sqlite3_step(upsert);
    // The reset readies the statement for the next row and ends its execution before a rollback.
    // The step's result is saved first, as it decides what follows.
    sqlite3_reset(upsert);
    if (rc != SQLITE_DONE) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return false;
    }
  }
  return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}

void RunPrefs(benchmark::State& state, const std::vector<std::string>& keys,
              const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // Declared before the store, so it is destroyed after it and the folder is removed last.
  BenchDir dir;
  if (!dir.Ok()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  auto prefs = engine::Preferences::Open(dir.File());
  bool flip = false;
  for (auto _ : state) {
    // The flag turns before it is read: the first iteration writes a, the second b, the third a
    // again.
    const std::vector<std::string>& values = (flip = !flip) ? a : b;
    for (size_t i = 0; i < keys.size(); ++i) prefs->SetString(keys[i], values[i]);
    if (!prefs->Save()) {
      state.SkipWithError("Save failed");
      break;
    }
  }
}

void RunRaw(benchmark::State& state, const std::vector<std::string>& keys, const std::vector<std::string>& a,
            const std::vector<std::string>& b) {
  BenchDir dir;
  if (!dir.Ok()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  sqlite3* db = OpenRaw(state, dir.File());
  // OpenRaw has already reported the error and closed the connection.
  if (db == nullptr) return;
  sqlite3_stmt* upsert = nullptr;
  if (sqlite3_prepare_v3(db, kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &upsert, nullptr) != SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(db));
  } else {
    bool flip = false;
    for (auto _ : state) {
      if (!WriteRaw(db, upsert, keys, (flip = !flip) ? a : b)) {
        state.SkipWithError(sqlite3_errmsg(db));
        break;
      }
    }
  }
  // Finalizing comes first because sqlite3_close refuses a connection that still has statements.
  // After a failed prepare the pointer is null, which finalize accepts.
  sqlite3_finalize(upsert);
  sqlite3_close(db);
}

void BM_Prefs_10kStrings_Save(benchmark::State& state) {
  // Static, because the library may call this function several times while it settles the
  // iteration count. The sets are built once, outside the timed loop.
  static const auto keys = Keys();
  static const auto a = Values('a'), b = Values('b');
  RunPrefs(state, keys, a, b);
  state.SetItemsProcessed(state.iterations() * kStrings);
}
BENCHMARK(BM_Prefs_10kStrings_Save)->Unit(benchmark::kMillisecond);

void BM_RawSqlite_10kStrings(benchmark::State& state) {
  static const auto keys = Keys();
  static const auto a = Values('a'), b = Values('b');
  RunRaw(state, keys, a, b);
  state.SetItemsProcessed(state.iterations() * kStrings);
}
BENCHMARK(BM_RawSqlite_10kStrings)->Unit(benchmark::kMillisecond);

const std::vector<std::string> kLargeKey = {"save.body"};
// Any fill other than 'a' gives the second value. Each set holds one element, matching the single
// key, since the writers pair keys and values by index.
const std::vector<std::string>& LargeValue(char fill) {
  static const std::vector<std::string> a = {std::string(kLargeSize, 'a')};
  static const std::vector<std::string> b = {std::string(kLargeSize, 'b')};
  return fill == 'a' ? a : b;
}

void BM_Prefs_4MB_Save(benchmark::State& state) {
  RunPrefs(state, kLargeKey, LargeValue('a'), LargeValue('b'));
  // Only the value's bytes count towards throughput, not the key or the database's own overhead.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kLargeSize));
}
BENCHMARK(BM_Prefs_4MB_Save)->Unit(benchmark::kMillisecond);

void BM_RawSqlite_4MB(benchmark::State& state) {
  RunRaw(state, kLargeKey, LargeValue('a'), LargeValue('b'));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kLargeSize));
}
BENCHMARK(BM_RawSqlite_4MB)->Unit(benchmark::kMillisecond);

}  // namespace
