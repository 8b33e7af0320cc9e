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

class Database {
 public:
  // Opens the database at `file` and fills `values` with its rows (see Preferences::Open
  // for the recovery rules). Returns null, after logging why, when no database can be used
  // at `file`; `values` then holds nothing.
  static std::unique_ptr<Database> Open(const std::filesystem::path& file, ValueMap& values);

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
    Damaged,      // the file is unusable: move it aside and start a new one
    Unavailable,  // the file may be fine but cannot be used now: leave it alone
  };

  explicit Database(std::filesystem::path file) : file_(std::move(file)) {}

  Failure Connect(ValueMap& values, std::string& message);
  Failure CheckIntegrity(std::string& message);
  Failure Load(ValueMap& values, std::string& message);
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
