// The engine's persistent key-value store: string, 32-bit int and 32-bit float values by
// text key, kept in memory and written to one SQLite database by Save(). Main thread by
// contract; reads from other threads are safe (a mutex guards the state).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Preferences {
 public:
  class Transaction;

  // Opens or creates the store at `file`, creating missing parent folders, and loads every
  // stored value. Never throws.
  // Only a file that SQLite calls corrupt or not a database (it fails the open or the quick
  // check as such, or holds an unreadable table) is damaged: it is reported through
  // Log::Error with its path and moved aside, with its -wal and -shm files, to
  // "<file>.corrupt-<UTC yyyyMMdd-HHmmss>" (plus "-2", "-3", ... when that name is taken);
  // the store then starts empty in a new file at `file`.
  // Any other failure (a full disk, an I/O error, a read-only or immutable file or folder, a
  // lock held elsewhere) leaves the file as it is and is reported. The values are then read
  // without writing (read-only, or on a full disk as an immutable file when no -wal holds
  // frames): the store works in memory on them, WriteProblem() says why, and each Save()
  // tries to open the file for writing again; once it can, the file gets every value held
  // in memory. When even that read fails (or the path is no file), the store works in
  // memory only, empty, and Save() returns false once anything was set.
  // Single rows that cannot be read (unknown type, out-of-range int) are reported and
  // skipped; they stay in the file until their key is set or deleted.
  static std::unique_ptr<Preferences> Open(const std::filesystem::path& file);
  // A store without a file (tests, tools). Save() and Commit() do nothing and return true.
  static std::unique_ptr<Preferences> InMemory();

  // Empty while Save() writes to the file (and for InMemory()); otherwise why Open could
  // not write it, as reported, including whether the values were read from it. Cleared
  // once a Save reaches the file again.
  std::string WriteProblem() const;

  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  // A key holds one value of one type. Setting a value of another type replaces it; a getter
  // of another type than the stored one returns `defaultValue`, as for a missing key.
  // Keys and string values may be empty, may hold any bytes (NULs included) and may be many
  // megabytes long. Float values keep their exact 32-bit pattern (NaN payloads included).
  // Changes are visible to readers at once and reach the disk with the next Save().
  void SetString(std::string_view key, std::string_view value);
  std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
  void SetInt(std::string_view key, int32_t value);
  int32_t GetInt(std::string_view key, int32_t defaultValue = 0) const;
  void SetFloat(std::string_view key, float value);
  float GetFloat(std::string_view key, float defaultValue = 0) const;
  bool HasKey(std::string_view key) const;
  // The keys that begin with `prefix`, in byte order.
  std::vector<std::string> KeysStartingWith(std::string_view prefix) const;
  void DeleteKey(std::string_view key);
  void DeleteAll();

  // Writes every change made since the last successful Save (outside open transactions) in
  // one SQLite transaction and returns true once it is durable (WAL, synchronous=FULL).
  // Returns true at once when nothing changed.
  // On failure (disk full, I/O error, a store that fell back to memory) logs the path and
  // the SQLite message and returns false; the changes stay pending in memory and the next
  // Save writes them again. What the file held before stays intact.
  // A store whose file could not be written at open tries to open it again first (see Open).
  // Holds the lock for the whole write: readers on other threads wait until it is done.
  [[nodiscard]] bool Save();

  // Opens a transaction: changes made until it ends are visible to readers at once, are
  // left out of any Save() in between, and reach the disk together with its Commit() or
  // not at all. A transaction begun while another is open joins the outermost one.
  // REQUIRES: the transaction ends (commit or destruction) before this store is destroyed,
  // on the thread that began it, and transactions end in the reverse order of beginning.
  Transaction BeginTransaction();

  // Groups several changes so that they reach the disk together or not at all.
  // Move-only; a moved-from transaction is ended and does nothing.
  class Transaction {
   public:
    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // An uncommitted transaction rolls back: readers see the values from before the
    // outermost transaction began (an abandoned inner transaction abandons the whole).
    ~Transaction();

    // Outermost transaction: adds its changes to the pending ones and returns Save()'s
    // result; when the save fails the changes stay pending as one group (the next Save
    // writes them all or none). Inner transaction: returns true and leaves the writing to
    // the outermost. Returns false without writing when an inner transaction was abandoned
    // (everything was rolled back) or when the transaction has already ended.
    [[nodiscard]] bool Commit();

   private:
    friend class Preferences;
    explicit Transaction(Preferences* owner) : owner_(owner) {}
    Preferences* owner_;  // null once ended
  };

 private:
  struct State;
  explicit Preferences(std::unique_ptr<State> state);

  // Ends the innermost open transaction; returns what its Commit() returns.
  bool EndTransaction(bool commit);

  std::unique_ptr<State> state_;
};

}  // namespace engine
