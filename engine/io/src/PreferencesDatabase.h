// The SQLite file behind engine::Preferences: opening with checks and recovery from a
// damaged file, loading every row, and writing one batch of changes per transaction.
// Not thread-safe; Preferences calls it under its own mutex.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine::prefs {

// A stored value. The alternative's index is the type code kept in the file's `type`
// column: 0 string, 1 int, 2 float.
using Value = std::variant<std::string, int32_t, float>;

// Hashes std::string and std::string_view alike, so lookups need no temporary string.
// Deliberately not noexcept: libstdc++ then keeps each node's hash, instead of hashing
// stored keys again while walking a bucket.
struct KeyHash {
  using is_transparent = void;
  size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};

using ValueMap = std::unordered_map<std::string, Value, KeyHash, std::equal_to<>>;
using KeySet = std::unordered_set<std::string, KeyHash, std::equal_to<>>;

// One row to write: `value` null deletes the key.
struct Change {
  std::string_view key;
  const Value* value;
};

// Logs keys readably: control and non-ASCII bytes as \xNN, long keys shortened.
std::string PrintableKey(std::string_view key);

class Database;

// What Database::Open found.
struct Opened {
  // The database to write to; null when the file cannot be written now.
  std::unique_ptr<Database> db;
  // With `db` null: `values` hold what the file holds (read without writing, or nothing
  // for a file that does not exist yet), so a later write from memory loses nothing and
  // Reconnect may be tried. False when the file's rows could not be read.
  bool contentsInMemory = false;
  // With `db` null: why, as logged.
  std::string problem;
};

class Database {
 public:
  // Opens the database at `file` and fills `values` with its rows (see Preferences::Open
  // for the recovery rules). When no database can be written at `file` this is logged and
  // `db` is null; `values` then hold the file's rows if they could be read, else nothing.
  static Opened Open(const std::filesystem::path& file, ValueMap& values);
  // Opens `file` for writing again after Open could not, without reading its rows (memory
  // holds them). Null with `message` set when it still cannot be written; logs nothing and
  // never moves the file.
  static std::unique_ptr<Database> Reconnect(const std::filesystem::path& file, std::string& message);

  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // In one transaction: deletes every row when `deleteAll`, then applies `changes`.
  // Returns true once committed; on failure rolls back, logs the path and SQLite's message
  // and returns false.
  bool Write(bool deleteAll, const std::vector<Change>& changes);

 private:
  // How a failed open is handled.
  enum class Failure {
    None,
    Damaged,      // SQLite calls the file corrupt or not a database: move it aside, start anew
    Unavailable,  // the file may be fine but cannot be written now: leave it alone
  };

  explicit Database(std::filesystem::path file) : file_(std::move(file)) {}

  // Opens for writing; reads every row into `values` unless null.
  Failure Connect(ValueMap* values, std::string& message);
  // Opens without writing anything and reads every row into `values`: read-only, or, when
  // SQLite cannot set up its shared-memory index (a full disk) and no -wal holds frames, as
  // an immutable file. False with `message` set when the rows cannot be read.
  static bool ReadWithoutWriting(const std::filesystem::path& file, ValueMap& values, std::string& message);
  Failure CheckIntegrity(std::string& message);
  Failure Load(ValueMap* values, std::string& message);
  // Whether the table of the store exists; false with `message` set when that cannot be read.
  bool HasTable(std::string& message);
  Failure Classify(int code, std::string& message, std::string_view step);
  // Closes without the checkpoint SQLite runs on close, so a damaged file keeps its bytes.
  void CloseUntouched();
  void Close();
  // Runs `statement` to its end and resets it; false with SQLite's message on failure.
  bool Step(sqlite3_stmt* statement, std::string& message);
  // Binds `change` to the statement that applies it (upsert or delete) and returns that
  // statement; null with `message` set when a value cannot be bound.
  sqlite3_stmt* Bind(const Change& change, std::string& message);

  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* deleteOne_ = nullptr;
  sqlite3_stmt* deleteAll_ = nullptr;
};

}  // namespace engine::prefs
