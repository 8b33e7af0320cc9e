#include "engine/Preferences.h"

#include "engine/Log.h"

#include "PreferencesDatabase.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace engine {

using prefs::KeySet;
using prefs::Value;
using prefs::ValueMap;

// Every value lives in `values`. Changes outside transactions are remembered in
// `pending` until a Save writes them. While a transaction is open, `undo` keeps the value
// each touched key had before it began (nullopt: the key did not exist), which is both what
// a rollback restores and what a Save in between writes for such a key.
struct Preferences::State {
  std::filesystem::path file;           // empty for InMemory()
  std::unique_ptr<prefs::Database> db;  // null: no file (InMemory, or open failed)
  bool memoryOnly = false;              // InMemory(): saving succeeds without a file
  // With db null: `values` started from the file's rows, so a Save may open it again and
  // write them with every change since.
  bool retryWrites = false;
  std::string lastRetryFailure;  // Guarded by mutex

  mutable std::mutex mutex;
  std::string writeProblem;       // Guarded by mutex
  ValueMap values;                // Guarded by mutex
  KeySet pending;                 // Guarded by mutex
  bool pendingDeleteAll = false;  // Guarded by mutex

  // The open transaction; only the thread that began it changes these (under mutex).
  int depth = 0;
  bool abandoned = false;  // an inner transaction rolled everything back
  std::unordered_map<std::string, std::optional<Value>, prefs::KeyHash, std::equal_to<>> undo;
  KeySet changedInTransaction;
  bool deleteAllInTransaction = false;

  // Records that `key` (found at `it`, or absent) is about to change.
  void Touch(std::string_view key, ValueMap::iterator it) {
    KeySet& changed = depth > 0 ? changedInTransaction : pending;
    if (!changed.contains(key)) changed.emplace(key);
    if (depth == 0 || undo.contains(key)) return;
    // The old value is about to be overwritten or erased, so it can be moved out.
    if (it == values.end()) {
      undo.emplace(std::string(key), std::nullopt);
    } else {
      undo.emplace(it->first, std::move(it->second));
    }
  }

  // Stores alternative `I` of Value built from `value` (a string_view, int32_t or float).
  template <size_t I, typename T>
  void Set(std::string_view key, T value) {
    std::lock_guard lock(mutex);
    auto it = values.find(key);
    Touch(key, it);
    if (it == values.end()) {
      values.emplace(std::piecewise_construct, std::forward_as_tuple(key),
                     std::forward_as_tuple(std::in_place_index<I>, value));
    } else if (it->second.index() == I) {
      std::get<I>(it->second) = value;  // a string keeps its buffer when the new value fits
    } else {
      it->second.template emplace<I>(value);
    }
  }

  template <typename T>
  T Get(std::string_view key, T defaultValue) const {
    std::lock_guard lock(mutex);
    auto it = values.find(key);
    if (it == values.end()) return defaultValue;
    const T* value = std::get_if<T>(&it->second);
    return value != nullptr ? *value : defaultValue;
  }

  void RollBack() {
    for (auto& [key, old] : undo) {
      if (old) {
        values.insert_or_assign(key, std::move(*old));
      } else {
        values.erase(key);
      }
    }
    undo.clear();
    changedInTransaction.clear();
    deleteAllInTransaction = false;
  }

  // Opens the file for writing again after the open could not, and marks everything held
  // in memory for the next write, since the file holds none of the changes since the open.
  // REQUIRES: mutex held, db null.
  bool Reconnect() {
    if (!retryWrites) {
      Log::Error("Preferences: cannot save " + file.string() +
                 ": the file could not be opened, preferences are kept in memory only");
      return false;
    }
    std::string message;
    db = prefs::Database::Reconnect(file, message);
    if (db == nullptr) {
      // Said once per reason: a store that saves every second would repeat it every second.
      if (message != lastRetryFailure) {
        Log::Error("Preferences: cannot save " + file.string() + " (" + message +
                   "); the changes stay pending in memory and each Save tries again");
      }
      lastRetryFailure = std::move(message);
      return false;
    }
    retryWrites = false;
    writeProblem.clear();
    pendingDeleteAll = true;
    for (const auto& entry : values) pending.emplace(entry.first);
    for (const auto& entry : undo) pending.emplace(entry.first);  // keys an open transaction added or deleted
    Log::Warning("Preferences: " + file.string() + " can be written again; writing the " +
                 std::to_string(values.size()) + " values held in memory");
    return true;
  }

  // REQUIRES: mutex held.
  bool SaveLocked() {
    if (pending.empty() && !pendingDeleteAll) return true;
    if (memoryOnly) {
      pending.clear();
      pendingDeleteAll = false;
      return true;
    }
    if (db == nullptr && !Reconnect()) return false;
    std::vector<prefs::Change> changes;
    changes.reserve(pending.size());
    for (const std::string& key : pending) {
      // A key touched by the open transaction is written with its value from before it.
      const Value* value = nullptr;
      if (auto before = undo.find(key); before != undo.end()) {
        value = before->second ? &*before->second : nullptr;
      } else if (auto it = values.find(key); it != values.end()) {
        value = &it->second;
      }
      changes.push_back({key, value});
    }
    // In key order: SQLite then walks the key index in sequence, which measured faster than
    // hash order for large batches.
    std::sort(changes.begin(), changes.end(),
              [](const prefs::Change& a, const prefs::Change& b) { return a.key < b.key; });
    if (!db->Write(pendingDeleteAll, changes)) return false;
    pending.clear();
    pendingDeleteAll = false;
    return true;
  }
};

Preferences::Preferences(std::unique_ptr<State> state) : state_(std::move(state)) {}

Preferences::~Preferences() = default;

std::unique_ptr<Preferences> Preferences::Open(const std::filesystem::path& file) {
  auto state = std::make_unique<State>();
  state->file = file;
  prefs::Opened opened = prefs::Database::Open(file, state->values);
  state->db = std::move(opened.db);
  state->retryWrites = state->db == nullptr && opened.contentsInMemory;
  state->writeProblem = std::move(opened.problem);
  return std::unique_ptr<Preferences>(new Preferences(std::move(state)));
}

std::unique_ptr<Preferences> Preferences::InMemory() {
  auto state = std::make_unique<State>();
  state->memoryOnly = true;
  return std::unique_ptr<Preferences>(new Preferences(std::move(state)));
}

void Preferences::SetString(std::string_view key, std::string_view value) { state_->Set<0>(key, value); }

std::string Preferences::GetString(std::string_view key, std::string_view defaultValue) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->values.find(key);
  if (it != state_->values.end()) {
    if (const auto* value = std::get_if<std::string>(&it->second)) return *value;
  }
  return std::string(defaultValue);
}

void Preferences::SetInt(std::string_view key, int32_t value) { state_->Set<1>(key, value); }

int32_t Preferences::GetInt(std::string_view key, int32_t defaultValue) const {
  return state_->Get<int32_t>(key, defaultValue);
}

void Preferences::SetFloat(std::string_view key, float value) { state_->Set<2>(key, value); }

float Preferences::GetFloat(std::string_view key, float defaultValue) const {
  return state_->Get<float>(key, defaultValue);
}

bool Preferences::HasKey(std::string_view key) const {
  std::lock_guard lock(state_->mutex);
  return state_->values.contains(key);
}

std::vector<std::string> Preferences::KeysStartingWith(std::string_view prefix) const {
  std::vector<std::string> keys;
  {
    std::lock_guard lock(state_->mutex);
    for (const auto& entry : state_->values) {
      if (std::string_view(entry.first).starts_with(prefix)) keys.push_back(entry.first);
    }
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::string Preferences::WriteProblem() const {
  std::lock_guard lock(state_->mutex);
  return state_->writeProblem;
}

void Preferences::DeleteKey(std::string_view key) {
  State& s = *state_;
  std::lock_guard lock(s.mutex);
  auto it = s.values.find(key);
  if (it == s.values.end()) return;
  s.Touch(key, it);
  s.values.erase(it);
}

void Preferences::DeleteAll() {
  State& s = *state_;
  std::lock_guard lock(s.mutex);
  if (s.depth > 0) {
    for (auto it = s.values.begin(); it != s.values.end(); ++it) {
      if (!s.undo.contains(it->first)) s.undo.emplace(it->first, std::move(it->second));
    }
    s.changedInTransaction.clear();
    s.deleteAllInTransaction = true;
  } else {
    s.pending.clear();
    s.pendingDeleteAll = true;
  }
  s.values.clear();
}

bool Preferences::Save() {
  std::lock_guard lock(state_->mutex);
  return state_->SaveLocked();
}

Preferences::Transaction Preferences::BeginTransaction() {
  std::lock_guard lock(state_->mutex);
  ++state_->depth;
  return Transaction(this);
}

bool Preferences::EndTransaction(bool commit) {
  State& s = *state_;
  std::lock_guard lock(s.mutex);
  --s.depth;
  if (s.depth > 0) {
    // Inner transaction: its changes belong to the outermost one, or end it as abandoned.
    if (!commit && !s.abandoned) {
      s.RollBack();
      s.abandoned = true;
    }
    return commit && !s.abandoned;
  }
  if (!commit || s.abandoned) {
    s.RollBack();
    s.abandoned = false;
    return false;
  }
  if (s.deleteAllInTransaction) {
    s.pending.clear();
    s.pendingDeleteAll = true;
  }
  s.pending.merge(s.changedInTransaction);
  s.changedInTransaction.clear();
  s.deleteAllInTransaction = false;
  s.undo.clear();
  return s.SaveLocked();
}

Preferences::Transaction::Transaction(Transaction&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)) {}

Preferences::Transaction::~Transaction() {
  if (owner_ != nullptr) static_cast<void>(owner_->EndTransaction(false));
}

bool Preferences::Transaction::Commit() {
  Preferences* owner = std::exchange(owner_, nullptr);
  return owner != nullptr && owner->EndTransaction(true);
}

}  // namespace engine
