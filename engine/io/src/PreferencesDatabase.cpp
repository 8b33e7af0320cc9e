#include "PreferencesDatabase.h"

#include "engine/Log.h"

#include <sqlite3.h>

#include <bit>
#include <cmath>
#include <ctime>
#include <limits>
#include <optional>
#include <system_error>

namespace engine::prefs {
namespace {

namespace fs = std::filesystem;

// The single table of the store. `value` has no declared type, so SQLite keeps each value
// in the storage class it was bound with (BLOB, INTEGER or REAL) and converts nothing.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT NOT NULL PRIMARY KEY, type INTEGER NOT NULL, value)";
constexpr const char* kSelectAll = "SELECT key, type, value FROM prefs";
constexpr const char* kUpsert = "INSERT OR REPLACE INTO prefs (key, type, value) VALUES (?1, ?2, ?3)";
constexpr const char* kDeleteOne = "DELETE FROM prefs WHERE key = ?1";
constexpr const char* kDeleteAll = "DELETE FROM prefs";

// How long a statement waits for a lock held by another connection to the same file.
constexpr int kBusyTimeoutMs = 2000;

constexpr size_t kMaxPrintedKey = 80;

// A -wal of no more than its header holds no frames.
constexpr std::uintmax_t kWalHeaderBytes = 32;

// A finalizing owner for statements used only while opening.
struct StatementDeleter {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

std::string UtcStamp() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
  return text;
}

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// `path` for an SQLite "file:" URI: the characters a URI gives a meaning to, escaped.
std::string UriPath(const fs::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : path.string()) {
    if (ch == '%' || ch == '?' || ch == '#') {
      out += '%';
      out += kHex[static_cast<unsigned char>(ch) >> 4];
      out += kHex[static_cast<unsigned char>(ch) & 0xf];
    } else {
      out += ch;
    }
  }
  return out;
}

// Renames `file` and its -wal and -shm companions to "<file>.corrupt-<stamp>[-n]".
// Returns the new name of `file`, or nullopt with `error` set.
std::optional<std::string> MoveAside(const fs::path& file, std::string& error) {
  static constexpr const char* kCompanions[] = {"-wal", "-shm"};
  const std::string stem = file.string() + ".corrupt-" + UtcStamp();
  std::string target;
  for (int n = 1;; ++n) {
    if (n > 1000) {
      error = "no free name like " + stem;
      return std::nullopt;
    }
    target = n == 1 ? stem : stem + "-" + std::to_string(n);
    if (!Exists(target) && !Exists(target + kCompanions[0]) && !Exists(target + kCompanions[1])) break;
  }
  std::error_code ec;
  fs::rename(file, target, ec);
  if (ec) {
    error = "renaming to " + target + ": " + ec.message();
    return std::nullopt;
  }
  // A -wal left behind would be replayed into the new file, so its move must succeed too.
  for (const char* suffix : kCompanions) {
    const std::string from = file.string() + suffix;
    if (!Exists(from)) continue;
    fs::rename(from, target + suffix, ec);
    if (ec) {
      error = "renaming " + from + ": " + ec.message();
      return std::nullopt;
    }
  }
  return target;
}

// Reads the value column of the current row as a value of type code `type`; nullopt when
// the stored value does not fit the type.
std::optional<Value> ReadValue(sqlite3_stmt* row, int64_t type) {
  const int storage = sqlite3_column_type(row, 2);
  switch (type) {
    case 0: {
      if (storage != SQLITE_BLOB && storage != SQLITE_TEXT) return std::nullopt;
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(row, 2));
      const int size = sqlite3_column_bytes(row, 2);
      return Value(std::in_place_index<0>, bytes != nullptr ? std::string(bytes, size) : std::string());
    }
    case 1: {
      if (storage != SQLITE_INTEGER) return std::nullopt;
      const int64_t number = sqlite3_column_int64(row, 2);
      if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
      }
      return Value(std::in_place_index<1>, static_cast<int32_t>(number));
    }
    case 2:
      if (storage == SQLITE_FLOAT) {
        return Value(std::in_place_index<2>, static_cast<float>(sqlite3_column_double(row, 2)));
      }
      // A NaN, kept as its 32-bit pattern (see BindValue).
      if (storage == SQLITE_INTEGER) {
        const int64_t bits = sqlite3_column_int64(row, 2);
        if (bits < 0 || bits > std::numeric_limits<uint32_t>::max()) return std::nullopt;
        return Value(std::in_place_index<2>, std::bit_cast<float>(static_cast<uint32_t>(bits)));
      }
      return std::nullopt;
    default: return std::nullopt;
  }
}

// Binds `value` as the file keeps it: strings as BLOB, ints as INTEGER, floats as REAL, and
// a NaN float as its 32-bit pattern in an INTEGER (SQLite stores a NaN REAL as NULL).
int BindValue(sqlite3_stmt* statement, int column, const Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) {
    return sqlite3_bind_blob64(statement, column, text->data(), text->size(), SQLITE_STATIC);
  }
  if (const auto* number = std::get_if<int32_t>(&value)) return sqlite3_bind_int(statement, column, *number);
  const float real = std::get<float>(value);
  return std::isnan(real) ? sqlite3_bind_int64(statement, column, std::bit_cast<uint32_t>(real))
                          : sqlite3_bind_double(statement, column, real);
}

}  // namespace

std::string PrintableKey(std::string_view key) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "'";
  for (size_t i = 0; i < key.size() && i < kMaxPrintedKey; ++i) {
    const auto byte = static_cast<unsigned char>(key[i]);
    if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
      out += static_cast<char>(byte);
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    }
  }
  out += key.size() > kMaxPrintedKey ? "'..." : "'";
  return out;
}

Opened Database::Open(const fs::path& file, ValueMap& values) {
  values.clear();
  Opened opened;
  const std::string where = file.string();
  if (file.empty()) {
    opened.problem = "no file given";
    Log::Error("Preferences: no file given; keeping preferences in memory only, nothing will be saved");
    return opened;
  }
  if (file.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) {
      opened.problem = "cannot create the folder of " + where + ": " + ec.message();
      Log::Error("Preferences: " + opened.problem + "; keeping preferences in memory only, nothing will be saved");
      return opened;
    }
  }
  // The second round runs on a fresh file after the damaged one was moved aside.
  for (int round = 0; round < 2; ++round) {
    std::unique_ptr<Database> db(new Database(file));
    std::string message;
    const Failure failure = db->Connect(&values, message);
    if (failure == Failure::None) {
      opened.db = std::move(db);
      return opened;
    }
    values.clear();
    std::error_code ec;
    const bool regularFile = fs::is_regular_file(file, ec);
    if (failure == Failure::Unavailable || round == 1 || !regularFile) {
      db->Close();
      std::string readError;
      if (failure == Failure::Unavailable && ReadWithoutWriting(file, values, readError)) {
        // A full disk, an I/O error or a file this process may not write: the file keeps
        // its bytes and the run goes on with its values.
        opened.contentsInMemory = true;
        opened.problem = "cannot write " + where + " (" + message + "); running on the " +
                         std::to_string(values.size()) + " values it holds, in memory";
        Log::Error("Preferences: " + opened.problem + "; each Save tries to write it again");
        return opened;
      }
      values.clear();
      opened.problem = "cannot use " + where + " (" + message + (readError.empty() ? "" : "; reading it: ") +
                       readError + ")";
      Log::Error("Preferences: " + opened.problem + "; keeping preferences in memory only, nothing will be saved");
      return opened;
    }
    db->CloseUntouched();
    std::string moveError;
    const std::optional<std::string> movedTo = MoveAside(file, moveError);
    if (!movedTo) {
      opened.problem = where + " is damaged (" + message + ") and could not be moved aside (" + moveError + ")";
      Log::Error("Preferences: " + opened.problem + "; keeping preferences in memory only, nothing will be saved");
      return opened;
    }
    Log::Error("Preferences: " + where + " is damaged (" + message + "); moved it aside to " + *movedTo +
               " and starting with empty preferences");
  }
  return opened;
}

std::unique_ptr<Database> Database::Reconnect(const fs::path& file, std::string& message) {
  std::unique_ptr<Database> db(new Database(file));
  if (db->Connect(nullptr, message) == Failure::None) return db;
  return nullptr;
}

bool Database::ReadWithoutWriting(const fs::path& file, ValueMap& values, std::string& message) {
  values.clear();
  std::error_code ec;
  if (!Exists(file)) return true;  // nothing stored yet
  if (!fs::is_regular_file(file, ec)) {
    message = "not a file";
    return false;
  }
  // Without frames in a -wal, the main file alone holds every committed row.
  const std::uintmax_t walSize = fs::file_size(file.string() + "-wal", ec);
  const bool walHoldsFrames = !ec && walSize > kWalHeaderBytes;
  for (const bool immutable : {false, true}) {
    if (immutable && walHoldsFrames) break;
    Database reader(file);
    const std::string name = immutable ? "file:" + UriPath(file) + "?immutable=1" : file.string();
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | (immutable ? SQLITE_OPEN_URI : 0);
    const int rc = sqlite3_open_v2(name.c_str(), &reader.db_, flags, nullptr);
    Failure failure = rc == SQLITE_OK ? Failure::None : reader.Classify(rc, message, "read-only open");
    if (failure == Failure::None) {
      sqlite3_extended_result_codes(reader.db_, 1);
      failure = reader.CheckIntegrity(message);
    }
    if (failure == Failure::None && !reader.HasTable(message)) return message.empty();
    if (failure == Failure::None) failure = reader.Load(&values, message);
    if (failure == Failure::None) return true;
    values.clear();
    // Damage is not read around; anything else (on a full disk, the shared-memory index
    // that cannot be set up) may spare the immutable read.
    if (failure != Failure::Unavailable) break;
  }
  return false;
}

bool Database::HasTable(std::string& message) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'prefs'", -1, &raw,
                              nullptr);
  Statement query(raw);
  if (rc == SQLITE_OK) rc = sqlite3_step(query.get());
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) Classify(rc, message, "reading the schema");
  return false;
}

Database::~Database() { Close(); }

Database::Failure Database::Classify(int code, std::string& message, std::string_view step) {
  message = std::string(step) + ": " + (db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code));
  // Only what SQLite itself calls damage moves a file aside: a full disk, an I/O error, a
  // lock or a permission says nothing about the bytes in it.
  switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return Failure::Damaged;
    default: return Failure::Unavailable;
  }
}

Database::Failure Database::Connect(ValueMap* values, std::string& message) {
  int rc = sqlite3_open_v2(file_.c_str(), &db_,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) return Classify(rc, message, "open");
  // A file this process may not write is opened read-only without an error, and only the
  // first save would fail; it is refused here instead, like any file that cannot be used.
  if (sqlite3_db_readonly(db_, "main") == 1) {
    message = "open: the file is read-only";
    return Failure::Unavailable;
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);

  // Checked before anything is written, so a damaged file is moved aside unchanged.
  if (Failure failure = CheckIntegrity(message); failure != Failure::None) return failure;

  sqlite3_stmt* raw = nullptr;
  rc = sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &raw, nullptr);
  Statement journal(raw);
  if (rc != SQLITE_OK) return Classify(rc, message, "journal mode");
  rc = sqlite3_step(journal.get());
  if (rc != SQLITE_ROW) return Classify(rc, message, "journal mode");
  const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(journal.get(), 0));
  if (mode == nullptr || std::string_view(mode) != "wal") {
    Log::Warning("Preferences: " + file_.string() + " runs in journal mode " + (mode ? mode : "?") +
                 " instead of WAL");
  }
  journal.reset();

  for (const char* sql : {"PRAGMA synchronous=FULL", kCreateTable}) {
    rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return Classify(rc, message, sql);
  }

  const std::pair<const char*, sqlite3_stmt**> statements[] = {
      {"BEGIN IMMEDIATE", &begin_}, {"COMMIT", &commit_},      {"ROLLBACK", &rollback_},
      {kUpsert, &upsert_},          {kDeleteOne, &deleteOne_}, {kDeleteAll, &deleteAll_},
  };
  for (const auto& [sql, target] : statements) {
    rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, target, nullptr);
    if (rc != SQLITE_OK) return Classify(rc, message, sql);
  }
  return values != nullptr ? Load(values, message) : Failure::None;
}

Database::Failure Database::CheckIntegrity(std::string& message) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &raw, nullptr);
  Statement check(raw);
  if (rc != SQLITE_OK) return Classify(rc, message, "quick check");
  std::string problems;
  int rows = 0;
  while ((rc = sqlite3_step(check.get())) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
    const std::string_view line = text != nullptr ? text : "";
    if (line == "ok") continue;
    if (++rows > 3) continue;
    if (!problems.empty()) problems += "; ";
    for (char ch : line) problems += ch == '\n' ? ' ' : ch;
  }
  if (rc != SQLITE_DONE) return Classify(rc, message, "quick check");
  if (rows == 0) return Failure::None;
  message = "quick check: " + problems;
  return Failure::Damaged;
}

Database::Failure Database::Load(ValueMap* values, std::string& message) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db_, kSelectAll, -1, &raw, nullptr);
  Statement select(raw);
  if (rc != SQLITE_OK) return Classify(rc, message, "reading the table");
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
    const auto* keyBytes = static_cast<const char*>(sqlite3_column_blob(select.get(), 0));
    std::string key(keyBytes != nullptr ? keyBytes : "", sqlite3_column_bytes(select.get(), 0));
    const int64_t type = sqlite3_column_int64(select.get(), 1);
    std::optional<Value> value = ReadValue(select.get(), type);
    if (!value) {
      Log::Warning("Preferences: " + file_.string() + ": skipping key " + PrintableKey(key) +
                   ", its stored value does not match its type " + std::to_string(type));
      continue;
    }
    values->insert_or_assign(std::move(key), std::move(*value));
  }
  if (rc != SQLITE_DONE) return Classify(rc, message, "reading the table");
  return Failure::None;
}

bool Database::Step(sqlite3_stmt* statement, std::string& message) {
  const int rc = sqlite3_step(statement);
  const bool ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
  if (!ok) message = std::string(sqlite3_errmsg(db_)) + " (code " + std::to_string(rc) + ")";
  sqlite3_reset(statement);
  return ok;
}

sqlite3_stmt* Database::Bind(const Change& change, std::string& message) {
  // An empty view may have no storage; SQLite would bind a null pointer as NULL.
  const char* key = change.key.data() != nullptr ? change.key.data() : "";
  sqlite3_stmt* statement = change.value != nullptr ? upsert_ : deleteOne_;
  int rc = sqlite3_bind_text64(statement, 1, key, change.key.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (rc == SQLITE_OK && change.value != nullptr) {
    rc = sqlite3_bind_int(statement, 2, static_cast<int>(change.value->index()));
  }
  if (rc == SQLITE_OK && change.value != nullptr) rc = BindValue(statement, 3, *change.value);
  if (rc == SQLITE_OK) return statement;
  message = "binding key " + PrintableKey(change.key) + ": " + sqlite3_errmsg(db_);
  return nullptr;
}

bool Database::Write(bool deleteAll, const std::vector<Change>& changes) {
  std::string message;
  bool ok = Step(begin_, message) && (!deleteAll || Step(deleteAll_, message));
  for (auto change = changes.begin(); ok && change != changes.end(); ++change) {
    sqlite3_stmt* statement = Bind(*change, message);
    ok = statement != nullptr && Step(statement, message);
  }
  ok = ok && Step(commit_, message);
  if (ok) return true;
  // I/O errors and a full disk roll the transaction back by themselves; other failures (a
  // busy COMMIT, a bind error) leave it open.
  if (sqlite3_get_autocommit(db_) == 0) {
    std::string ignored;
    Step(rollback_, ignored);
  }
  Log::Error("Preferences: saving " + file_.string() + " failed: " + message + "; the changes stay pending");
  return false;
}

void Database::CloseUntouched() {
  if (db_ != nullptr) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  Close();
}

void Database::Close() {
  for (sqlite3_stmt** statement : {&begin_, &commit_, &rollback_, &upsert_, &deleteOne_, &deleteAll_}) {
    sqlite3_finalize(*statement);
    *statement = nullptr;
  }
  // Every statement is finalized above, so close cannot fail with SQLITE_BUSY.
  sqlite3_close(db_);
  db_ = nullptr;
}

}  // namespace engine::prefs
