/*
 * Checks a key-value store that holds strings, ints and floats in memory and writes them to an
 * SQLite file on Save or when a transaction commits. Many tests change one instance, then open the
 * same path again, so that the second instance shows what reached the file. Later ones damage the
 * file, kill a child during a commit, take away write permission or exhaust the space, and then
 * check both the values in memory and the bytes on disk. Faults are lifted before results are
 * checked, since test output may be hit by them too.
 */
#include "engine/Preferences.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/DiskFaults.h"
#include "testsupport/KilledChild.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine::LogType;
using engine::Preferences;

// A file that cannot be opened gives an empty string. The damage test relies on this when a case
// has no -wal file.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held before.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Deterministic bytes covering every byte value, NUL included.
std::string PatternBytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  // 131 is odd, so any 256 bytes in a row take each value once. The seed shifts the sequence: with
  // seed 7 it begins 7, 138, 13.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed) % 256);
  return bytes;
}

// Files in `folder` whose name starts with `prefix`.
std::vector<fs::path> FilesStartingWith(const fs::path& folder, const std::string& prefix) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
  }
  // Directory order is unspecified. Sorting puts a database ahead of its -wal and -shm files,
  // because its name is the shorter prefix of theirs.
  std::sort(found.begin(), found.end());
  return found;
}

class PreferencesTest : public ::testing::Test {
 protected:
  // Inside a folder that does not exist yet, so Open has to create it.
  fs::path File() const { return dir_ / "data" / "prefs.db"; }
  // Each call makes a new instance on the same path, also while another is still open.
  std::unique_ptr<Preferences> Open() const { return Preferences::Open(File()); }

  testsupport::TempDir dir_;
};

// ---- values ----------------------------------------------------------------------------

using Typed = std::variant<std::string, int32_t, float>;

// One value to store, with a name that shows in the trace when a check fails.
struct ValueCase {
  const char* name;
  std::string key;
  Typed value;
};

// Builds NaNs with chosen payload and sign bits, which no literal can express.
float FloatFromBits(uint32_t bits) { return std::bit_cast<float>(bits); }

// The variant holds one type at a time, so exactly one of the three setters runs.
void Put(Preferences& prefs, const ValueCase& c) {
  if (const auto* text = std::get_if<std::string>(&c.value)) prefs.SetString(c.key, *text);
  if (const auto* number = std::get_if<int32_t>(&c.value)) prefs.SetInt(c.key, *number);
  if (const auto* real = std::get_if<float>(&c.value)) prefs.SetFloat(c.key, *real);
}

void ExpectHolds(const Preferences& prefs, const ValueCase& c) {
  SCOPED_TRACE(c.name);
  EXPECT_TRUE(prefs.HasKey(c.key));
  if (const auto* text = std::get_if<std::string>(&c.value)) {
    // The defaults here and below differ from every value in the cases, so a missing key or a
    // wrong type cannot pass as a match.
    const std::string got = prefs.GetString(c.key, "<default>");
    ASSERT_EQ(got.size(), text->size());
    EXPECT_TRUE(got == *text);  // not EXPECT_EQ: a 16 MB mismatch would be printed whole
  }
  if (const auto* number = std::get_if<int32_t>(&c.value)) {
    EXPECT_EQ(prefs.GetInt(c.key, 12345), *number);
  }
  if (const auto* real = std::get_if<float>(&c.value)) {
    // Bit patterns, so -0, NaN payloads and denormals count exactly.
    EXPECT_EQ(std::bit_cast<uint32_t>(prefs.GetFloat(c.key, 12345.f)), std::bit_cast<uint32_t>(*real));
  }
}

TEST_F(PreferencesTest, ValuesOfEachTypeRoundTripThroughTheFile) {
  // Strings with a NUL inside are given with their length; without it the literal would end at the
  // first NUL.
  const std::vector<ValueCase> cases = {
      {"plain string", "name", std::string("Rosalind")},
      {"empty string", "empty value", std::string()},
      {"embedded NUL in value", "nul value", std::string("a\0b\0", 4)},
      {"embedded NUL in key", std::string("k\0ey", 4), std::string("x")},
      {"empty key", "", std::string("empty key value")},
      {"utf-8 key and value", "\xc3\xa9t\xc3\xa9", std::string("\xe2\x82\xac 5")},
      {"16 MB value", "save", PatternBytes(16 << 20, 7)},
      {"int zero", "i0", int32_t{0}},
      {"int -1", "i-1", int32_t{-1}},
      {"int min", "imin", std::numeric_limits<int32_t>::min()},
      {"int max", "imax", std::numeric_limits<int32_t>::max()},
      {"float fraction", "f", 0.1f},
      {"float -0", "f-0", -0.0f},
      {"float max", "fmax", std::numeric_limits<float>::max()},
      {"float denormal", "fden", std::numeric_limits<float>::denorm_min()},
      {"float -inf", "f-inf", -std::numeric_limits<float>::infinity()},
      {"float NaN with payload", "fnan", FloatFromBits(0x7fc01234u)},
      {"float negative NaN", "f-nan", FloatFromBits(0xffc00001u)},
  };
  {
    auto prefs = Open();
    for (const ValueCase& c : cases) Put(*prefs, c);
    // Checked once from memory here and again after reopening, so a failure shows which side lost
    // the value.
    for (const ValueCase& c : cases) ExpectHolds(*prefs, c);
    ASSERT_TRUE(prefs->Save());
  }
  auto reopened = Open();
  for (const ValueCase& c : cases) ExpectHolds(*reopened, c);
}

TEST_F(PreferencesTest, GetterOfAnotherTypeReturnsDefaultAndSettingAnotherTypeReplaces) {
  auto prefs = Open();
  prefs->SetString("s", "text");
  prefs->SetInt("i", 7);
  prefs->SetFloat("f", 2.5f);
  // Getters do not convert: an int asked for as a float, or the reverse, gives the default just as
  // a string does.
  EXPECT_EQ(prefs->GetInt("s", -3), -3);
  EXPECT_EQ(prefs->GetFloat("s", -3.5f), -3.5f);
  EXPECT_EQ(prefs->GetString("i", "d"), "d");
  EXPECT_EQ(prefs->GetFloat("i", -3.5f), -3.5f);
  EXPECT_EQ(prefs->GetString("f", "d"), "d");
  EXPECT_EQ(prefs->GetInt("f", -3), -3);
  EXPECT_EQ(prefs->GetString("missing", "d"), "d");

  // Each key changes type once; the new type is what the file keeps.
  prefs->SetInt("s", 1);
  prefs->SetFloat("i", 1.5f);
  prefs->SetString("f", "now text");
  ASSERT_TRUE(prefs->Save());
  // Closes the store, so the checks below read from a fresh instance.
  prefs.reset();
  auto reopened = Open();
  EXPECT_EQ(reopened->GetInt("s", -3), 1);
  // The old string must be gone, not hidden beside the new int under the same key.
  EXPECT_EQ(reopened->GetString("s", "d"), "d");
  EXPECT_EQ(reopened->GetFloat("i", -3.5f), 1.5f);
  EXPECT_EQ(reopened->GetInt("i", -3), -3);
  EXPECT_EQ(reopened->GetString("f", "d"), "now text");
  EXPECT_EQ(reopened->GetFloat("f", -3.5f), -3.5f);
}

TEST_F(PreferencesTest, DeleteKeyAndDeleteAllReachTheFile) {
  {
    auto prefs = Open();
    for (const char* key : {"a", "b", "c"}) prefs->SetInt(key, 1);
    ASSERT_TRUE(prefs->Save());
    prefs->DeleteKey("a");
    // Deleting a key that does not exist must do no harm to the Save that follows.
    prefs->DeleteKey("never set");
    EXPECT_FALSE(prefs->HasKey("a"));
    ASSERT_TRUE(prefs->Save());
  }
  {
    auto prefs = Open();
    EXPECT_FALSE(prefs->HasKey("a"));
    EXPECT_TRUE(prefs->HasKey("b"));
    EXPECT_TRUE(prefs->HasKey("c"));
    // Hides the stored rows at once, though the file changes only on Save. Afterwards "b" is gone,
    // while "c" returns with 5 instead of 1.
    prefs->DeleteAll();
    EXPECT_FALSE(prefs->HasKey("b"));
    prefs->SetInt("d", 4);  // a set after DeleteAll survives it
    prefs->SetInt("c", 5);
    ASSERT_TRUE(prefs->Save());
  }
  auto prefs = Open();
  EXPECT_FALSE(prefs->HasKey("b"));
  EXPECT_EQ(prefs->GetInt("c"), 5);
  EXPECT_EQ(prefs->GetInt("d"), 4);
}

TEST_F(PreferencesTest, ChangesAfterTheLastSaveAreLostWhenTheProcessDoesNotSave) {
  {
    auto prefs = Open();
    prefs->SetInt("saved", 1);
    prefs->SetInt("deleted later", 1);
    ASSERT_TRUE(prefs->Save());
    // None of these three changes is saved. The store is destroyed at the end of the block without
    // writing, so the file still has "saved" as 1 and the deleted key.
    prefs->SetInt("saved", 2);
    prefs->SetInt("unsaved", 3);
    prefs->DeleteKey("deleted later");
  }
  auto prefs = Open();
  EXPECT_EQ(prefs->GetInt("saved"), 1);
  EXPECT_FALSE(prefs->HasKey("unsaved"));
  EXPECT_TRUE(prefs->HasKey("deleted later"));
}

// ---- transactions ----------------------------------------------------------------------

TEST_F(PreferencesTest, CommittedTransactionWritesAllItsKeys) {
  {
    auto prefs = Open();
    prefs->SetString("old", "x");
    ASSERT_TRUE(prefs->Save());
    auto transaction = prefs->BeginTransaction();
    prefs->SetString("data", "save body");
    prefs->SetInt("version", 12);
    prefs->DeleteKey("old");
    EXPECT_EQ(prefs->GetInt("version"), 12);  // visible before the commit
    ASSERT_TRUE(transaction.Commit());
    // A transaction can end only once, so a second Commit reports false.
    EXPECT_FALSE(transaction.Commit());  // already ended
  }
  auto prefs = Open();
  EXPECT_EQ(prefs->GetString("data"), "save body");
  EXPECT_EQ(prefs->GetInt("version"), 12);
  EXPECT_FALSE(prefs->HasKey("old"));
}

TEST_F(PreferencesTest, AbandonedTransactionRestoresOldValuesAndWritesNothing) {
  struct Case {
    const char* name;
    std::function<void(Preferences&)> change;
  };
  const Case cases[] = {
      {"set, replace type, delete",
       [](Preferences& p) {
         p.SetString("kept", "new");
         // Changes the type as well, so the rollback has to bring back the string and not just a
         // value.
         p.SetInt("text", 9);
         p.SetInt("added", 1);
         p.DeleteKey("number");
       }},
      {"delete all, then set",
       [](Preferences& p) {
         p.SetString("kept", "new");
         // Also wipes what the transaction itself has set so far; the rollback must still reach
         // the values from before it began.
         p.DeleteAll();
         p.SetInt("added", 1);
         p.SetString("kept", "newer");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case, so that one case cannot leave values for the next.
    testsupport::TempDir dir;
    const fs::path file = dir / "prefs.db";
    auto expectOld = [](const Preferences& p) {
      EXPECT_EQ(p.GetString("kept"), "old");
      EXPECT_EQ(p.GetString("text"), "t");
      EXPECT_EQ(p.GetInt("number"), 5);
      EXPECT_FALSE(p.HasKey("added"));
    };
    auto prefs = Preferences::Open(file);
    prefs->SetString("kept", "old");
    prefs->SetString("text", "t");
    prefs->SetInt("number", 5);
    ASSERT_TRUE(prefs->Save());
    {
      auto transaction = prefs->BeginTransaction();
      c.change(*prefs);
      // Shows that the change was in effect before the block ends. The transaction is then
      // destroyed without Commit, which rolls it back.
      EXPECT_EQ(prefs->GetInt("added"), 1);
    }
    expectOld(*prefs);
    // Nothing of the abandoned transaction may be left pending, or this Save would write it.
    ASSERT_TRUE(prefs->Save());
    prefs.reset();
    expectOld(*Preferences::Open(file));
  }
}

TEST_F(PreferencesTest, SaveDuringOpenTransactionWritesOnlyChangesMadeOutsideIt) {
  auto prefs = Open();
  prefs->SetString("shared", "before");
  ASSERT_TRUE(prefs->Save());
  prefs->SetInt("outside", 1);  // pending when the transaction begins
  auto transaction = prefs->BeginTransaction();
  prefs->SetString("shared", "inside");
  prefs->SetInt("inside", 2);
  prefs->DeleteAll();
  prefs->SetInt("inside", 3);
  // Writes only "outside", which was pending before the transaction began. The set values and the
  // DeleteAll made inside it stay back.
  ASSERT_TRUE(prefs->Save());
  {
    auto onDisk = Open();  // a second connection reads what is durable
    EXPECT_EQ(onDisk->GetInt("outside"), 1);
    EXPECT_EQ(onDisk->GetString("shared"), "before");
    EXPECT_FALSE(onDisk->HasKey("inside"));
  }
  // Now the DeleteAll reaches the file and removes even "outside", which the Save above had just
  // written. Only "inside" is left, with its last value 3.
  ASSERT_TRUE(transaction.Commit());
  auto onDisk = Open();
  EXPECT_FALSE(onDisk->HasKey("outside"));
  EXPECT_FALSE(onDisk->HasKey("shared"));
  EXPECT_EQ(onDisk->GetInt("inside"), 3);
}

TEST_F(PreferencesTest, NestedTransactionsJoinTheOutermost) {
  auto prefs = Open();
  {
    auto outer = prefs->BeginTransaction();
    prefs->SetInt("a", 1);
    {
      auto inner = prefs->BeginTransaction();
      prefs->SetInt("b", 2);
      // Returns true but writes nothing: the outermost transaction decides.
      ASSERT_TRUE(inner.Commit());
    }
    EXPECT_FALSE(Open()->HasKey("b"));  // the inner commit wrote nothing
    ASSERT_TRUE(outer.Commit());
  }
  {
    auto onDisk = Open();
    EXPECT_EQ(onDisk->GetInt("a"), 1);
    EXPECT_EQ(onDisk->GetInt("b"), 2);
  }

  // An abandoned inner transaction abandons the outermost: all rolled back, nothing written.
  auto outer = prefs->BeginTransaction();
  prefs->SetInt("a", 10);
  {
    // Destroyed without Commit at the end of this block, which rolls back the outer changes too:
    // "a" returns from 10 to 1 although `outer` is still in scope.
    auto inner = prefs->BeginTransaction();
    prefs->SetInt("c", 3);
  }
  EXPECT_EQ(prefs->GetInt("a"), 1);
  EXPECT_FALSE(prefs->HasKey("c"));
  // Set after the rollback but while `outer` is still open, so it belongs to the failed
  // transaction and is dropped when Commit returns false.
  prefs->SetInt("d", 4);
  EXPECT_FALSE(outer.Commit());
  EXPECT_FALSE(prefs->HasKey("d"));
  // Saving works again once the transaction has ended, and must not bring back "c" or "d".
  ASSERT_TRUE(prefs->Save());
  auto onDisk = Open();
  EXPECT_EQ(onDisk->GetInt("a"), 1);
  EXPECT_FALSE(onDisk->HasKey("c"));
  EXPECT_FALSE(onDisk->HasKey("d"));
}

// ---- durability ------------------------------------------------------------------------

constexpr int kCrashKeys = 10;
// Ten slots of this size make about 1 MB for each commit, enough that a kill can land in the
// middle of its writes.
constexpr size_t kCrashValueSize = 100 * 1024;

std::string CrashKey(int slot) { return "slot" + std::to_string(slot); }

// "<generation> <slot> " followed by filler that depends on both, ~100 KB.
std::string CrashValue(int generation, int slot) {
  // The generation comes first so that std::atoi can read it back: "3 7 ..." gives 3.
  std::string value = std::to_string(generation) + " " + std::to_string(slot) + " ";
  // Slots stay below 31, so two generations in a row do not share filler for any pair of slots.
  value += PatternBytes(kCrashValueSize, static_cast<unsigned>(generation * 31 + slot));
  return value;
}

// Child process: commits generation 1, 2, ... of all slots, one transaction each, reporting
// each commit to `progressFd` before it starts. Never returns.
[[noreturn]] void RunCrashWriter(const fs::path& file, int progressFd) {
  int code = 0;
  try {
    auto prefs = Preferences::Open(file);
    // Goes on until the parent kills the process; the loop ends by itself only when a commit fails
    // or something throws.
    for (int generation = 1; code == 0; ++generation) {
      auto transaction = prefs->BeginTransaction();
      for (int slot = 0; slot < kCrashKeys; ++slot) {
        prefs->SetString(CrashKey(slot), CrashValue(generation, slot));
      }
      // Reported before Commit, so that the parent can count a commit as started while it is still
      // being written.
      testsupport::ReportStepStarted(progressFd);
      if (!transaction.Commit()) code = 2;
    }
  } catch (...) {
    code = 4;
  }
  // Ends the child without running exit handlers or flushing buffers inherited from the parent.
  _exit(code);
}

TEST_F(PreferencesTest, KillDuringCommitLeavesEveryKeyAtTheSameGeneration) {
  // Killed during commit `started`, after `walWrites` bursts of writes to its -wal.
  const std::pair<int, int> rounds[] = {{1, 1}, {3, 6}, {6, 30}, {10, 120}};
  for (const auto& [started, walWrites] : rounds) {
    SCOPED_TRACE("killed in commit " + std::to_string(started) + " after " + std::to_string(walWrites) +
                 " writes");
    // Each round starts from an empty folder, so generations of an earlier round cannot be
    // mistaken for its own.
    testsupport::TempDir dir;
    const fs::path file = dir / "prefs.db";
    ASSERT_TRUE(testsupport::KillChildAt(dir.Path(), "prefs.db-wal", {started, walWrites},
                                         [&](int progressFd) { RunCrashWriter(file, progressFd); }));

    // Generation 0: the first commit did not make it and no slot exists.
    auto prefs = Preferences::Open(file);
    // Slot 0 names the generation that all the other slots are then held to.
    const int generation = prefs->HasKey(CrashKey(0)) ? std::atoi(prefs->GetString(CrashKey(0)).c_str()) : 0;
    // Commit 3 starts only after 1 and 2 have returned true, so generation 2 is the least that may
    // be found. The commit under way may have got through or not.
    EXPECT_GE(generation, started - 1);
    for (int slot = 0; slot < kCrashKeys; ++slot) {
      SCOPED_TRACE(CrashKey(slot));
      if (generation == 0) {
        EXPECT_FALSE(prefs->HasKey(CrashKey(slot)));
      } else {
        // Compares whole values, so a slot from another generation or one written in part fails.
        EXPECT_TRUE(prefs->GetString(CrashKey(slot)) == CrashValue(generation, slot));
      }
    }
  }
}

// ---- damaged files ---------------------------------------------------------------------

// Writes a real store holding enough rows to span many pages.
void WriteRealStore(const fs::path& file) {
  auto prefs = Preferences::Open(file);
  // About 200 KB of values, far more than the three pages of 4096 bytes that the overwrite case
  // needs.
  for (int i = 0; i < 200; ++i) prefs->SetString("key" + std::to_string(i), PatternBytes(1000, i));
  ASSERT_TRUE(prefs->Save());
}

TEST_F(PreferencesTest, DamagedFileIsMovedAsideAndTheStoreStartsEmpty) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> damage;
  };
  const Case cases[] = {
      {"garbage with -wal and -shm",
       [](const fs::path& file) {
         WriteBytes(file, PatternBytes(70000, 1));
         WriteBytes(file.string() + "-wal", PatternBytes(5000, 2));
         WriteBytes(file.string() + "-shm", PatternBytes(32768, 3));
       }},
      {"truncated database",
       [](const fs::path& file) {
         WriteRealStore(file);
         // The start of the file remains, but pages that it refers to are missing.
         fs::resize_file(file, fs::file_size(file) / 2);
       }},
      {"b-tree page overwritten",
       [](const fs::path& file) {
         WriteRealStore(file);
         std::string bytes = ReadBytes(file);
         // A failed ASSERT only leaves this lambda; the test itself would go on.
         ASSERT_GT(bytes.size(), 3 * 4096u);
         // Pages count from 1, so the third begins at byte 2 * 4096 = 8192. The file's own header
         // on the first page stays intact.
         std::memset(bytes.data() + 2 * 4096, 0x5a, 64);  // header of the third page
         WriteBytes(file, bytes);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const fs::path file = dir / "prefs.db";
    c.damage(file);
    // Read before Open, which moves these files away.
    const std::string damagedBytes = ReadBytes(file);
    const std::string damagedWal = ReadBytes(file.string() + "-wal");

    testsupport::CapturingLogSink log(false);
    auto prefs = Preferences::Open(file);
    EXPECT_TRUE(log.Contains(LogType::Error, file.string()));
    // Two of the cases had stored "key1", so finding it would mean that the new store was not
    // empty.
    EXPECT_FALSE(prefs->HasKey("key1"));

    // The file and its -wal keep their bytes; SQLite rebuilds a -shm index while reading,
    // so only its move is checked.
    const auto moved = FilesStartingWith(dir.Path(), "prefs.db.corrupt-");
    // The front element is used next, which an empty list does not have.
    ASSERT_FALSE(moved.empty());
    // The list is sorted, so the moved database comes before its companions, which share its name
    // plus a suffix.
    const std::string movedName = moved.front().string();
    EXPECT_TRUE(log.Contains(LogType::Error, movedName));
    EXPECT_TRUE(ReadBytes(movedName) == damagedBytes);
    if (!damagedWal.empty()) {
      EXPECT_TRUE(ReadBytes(movedName + "-wal") == damagedWal);
      EXPECT_TRUE(fs::exists(movedName + "-shm"));
    }
    // Rules out a second set of moved files or a companion under another stamp.
    for (const fs::path& path : moved) {
      EXPECT_TRUE(path == movedName || path == movedName + "-wal" || path == movedName + "-shm") << path;
    }

    prefs->SetInt("fresh", 1);
    ASSERT_TRUE(prefs->Save());
    prefs.reset();
    // Drops the messages of the first Open, so the last check sees only those from reopening the
    // fresh file.
    log.Clear();
    EXPECT_EQ(Preferences::Open(file)->GetInt("fresh"), 1);
    EXPECT_FALSE(log.Contains(LogType::Error, file.string()));
  }
}

TEST_F(PreferencesTest, MovedAsideNameGetsACounterWhenTaken) {
  const fs::path file = dir_ / "prefs.db";
  // Take the names of the next few seconds, so whichever second Open sees is taken.
  const std::time_t now = std::time(nullptr);
  // Writes five files, one for the current second and one for each of the next four.
  for (int ahead = 0; ahead < 5; ++ahead) {
    const std::time_t at = now + ahead;
    std::tm utc{};
    // The stamp in the name is in UTC, so the test does not depend on the local time zone.
    gmtime_r(&at, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    WriteBytes(file.string() + ".corrupt-" + stamp, "earlier");
  }
  WriteBytes(file, PatternBytes(9000, 4));

  testsupport::CapturingLogSink log(false);
  auto prefs = Preferences::Open(file);
  const auto moved = FilesStartingWith(dir_.Path(), "prefs.db.corrupt-");
  // The five placed above and the one moved by Open.
  ASSERT_EQ(moved.size(), 6u);
  int earlier = 0;
  for (const fs::path& path : moved) {
    if (ReadBytes(path) == "earlier") {
      ++earlier;
    } else {
      // The plain stamp was taken, so the name gets a counter, which begins at 2.
      EXPECT_TRUE(path.string().ends_with("-2")) << path;
      EXPECT_TRUE(ReadBytes(path) == PatternBytes(9000, 4));
    }
  }
  // All five must still hold their text: an existing file may not be overwritten by the move.
  EXPECT_EQ(earlier, 5);
}

TEST_F(PreferencesTest, StoreWithoutAUsableFileWorksInMemoryAndFailsToSave) {
  WriteBytes(dir_ / "plain file", "not a folder");
  fs::create_directories(dir_ / "folder");
  struct Case {
    const char* name;
    fs::path file;
    std::string reported;
  };
  const Case cases[] = {
      {"parent is a file", dir_ / "plain file" / "prefs.db", (dir_ / "plain file" / "prefs.db").string()},
      {"path is a folder", dir_ / "folder", (dir_ / "folder").string()},
      {"empty path", fs::path(), "no file given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::CapturingLogSink log(false);
    auto prefs = Preferences::Open(c.file);
    EXPECT_TRUE(log.Contains(LogType::Error, c.reported));
    prefs->SetString("k", "v");
    EXPECT_EQ(prefs->GetString("k"), "v");
    // The store works in memory but reports that nothing was written, unlike one made with
    // InMemory, whose Save succeeds.
    EXPECT_FALSE(prefs->Save());
  }
  EXPECT_EQ(ReadBytes(dir_ / "plain file"), "not a folder");
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
  // A folder at the path is not treated as a damaged store, so it is not moved aside.
  EXPECT_TRUE(FilesStartingWith(dir_.Path(), "folder.corrupt").empty());
}

// Runs `check` in a child process that file permissions bind, and returns what it returned
// (0 to 255), or kCannotDropRoot. Under root the child first becomes the user nobody, since
// root may write any file whatever its mode.
constexpr int kCannotDropRoot = 255;

int RunUnprivileged(const std::function<int()>& check) {
  const pid_t child = fork();
  if (child == 0) {
    // Groups go first and the user last, because after setuid the process no longer has the right
    // to change its groups.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
      _exit(kCannotDropRoot);
    }
    // 254 stands for a check that threw, so a check's own results have to stay below it.
    int code = kCannotDropRoot - 1;
    try {
      code = check();
    } catch (...) {
    }
    // The child must end here; returning would run the rest of the test a second time.
    _exit(code);
  }
  int status = 0;
  // A failed fork and a child ended by a signal give 254 as well.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return kCannotDropRoot - 1;
  return WEXITSTATUS(status);
}

// A file this process may not write is read, reported, run on in memory and left as it was.
TEST_F(PreferencesTest, ReadOnlyFileOrFolderIsReadReportedAndLeftAsItWas) {
  struct Case {
    const char* name;
    fs::perms file;
    fs::perms folder;
  };
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  // A folder needs the execute bits for files inside it to be reached; without them the store
  // could not even be read.
  const fs::perms readOnlyFolder =
      readOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  const Case cases[] = {
      {"read-only file in a writable folder", readOnly, fs::perms::all},
      {"writable file in a read-only folder", fs::perms::all, readOnlyFolder},
  };
  // The bits the child reports when a check fails.
  enum : int { kNotReportedAtOpen = 1, kNotInMemory = 2, kSaveSucceeded = 4, kNotLoaded = 8 };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const fs::path file = dir / "data" / "prefs.db";
    {
      auto prefs = Preferences::Open(file);
      prefs->SetString("kept", "v1");
      ASSERT_TRUE(prefs->Save());
    }
    const std::string before = ReadBytes(file);
    fs::permissions(dir.Path(), fs::perms::all);  // the child may be another user
    fs::permissions(file, c.file);
    fs::permissions(file.parent_path(), c.folder);
    // Expectations that fail in the child would not count in the parent, so each failed check sets
    // one bit and the exit code carries them over: 1 + 4 = 5 would mean not reported and saved.
    const int failed = RunUnprivileged([&] {
      int result = 0;
      testsupport::CapturingLogSink log(false);
      auto prefs = Preferences::Open(file);
      if (!log.Contains(LogType::Error, file.string()) || prefs->WriteProblem().empty()) result |= kNotReportedAtOpen;
      if (prefs->GetString("kept") != "v1") result |= kNotLoaded;
      prefs->SetString("new", "v2");
      if (prefs->GetString("new") != "v2") result |= kNotInMemory;
      if (prefs->Save()) result |= kSaveSucceeded;
      return result;
    });
    // Put back before the skip and the assertions, so an early return leaves no read-only folder
    // behind and the parent can open the store again.
    fs::permissions(file.parent_path(), fs::perms::owner_all);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    if (failed == kCannotDropRoot) GTEST_SKIP() << "cannot run a process that file permissions bind";
    // The four bits add up to 15 at most, so anything from 16 up, such as 254, means that the
    // child itself broke down.
    ASSERT_LT(failed, 16) << "the child failed";
    EXPECT_EQ(failed & kNotReportedAtOpen, 0) << "not reported at open";
    EXPECT_EQ(failed & kNotLoaded, 0) << "the stored values were not read";
    EXPECT_EQ(failed & kNotInMemory, 0) << "not kept in memory";
    EXPECT_EQ(failed & kSaveSucceeded, 0) << "Save reported success";
    // Not just the values but every byte must be unchanged.
    EXPECT_TRUE(ReadBytes(file) == before);
    EXPECT_TRUE(FilesStartingWith(file.parent_path(), "prefs.db.corrupt").empty());
    auto reopened = Preferences::Open(file);
    EXPECT_EQ(reopened->GetString("kept"), "v1");
    EXPECT_FALSE(reopened->HasKey("new"));
  }
}

// ---- failed save -----------------------------------------------------------------------

// Caps the size of files this process may write (root obeys it too) and ignores SIGXFSZ,
// so writes past the cap fail with EFBIG instead of killing the process.
class ScopedFileSizeLimit {
 public:
  // The limit covers the whole process, log output to regular files included, so keep the scope
  // short. The signal is ignored before the limit drops, so no write can meet the cap while
  // SIGXFSZ still kills.
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &savedAction_);
    rlimit limit = saved_;
    // Lowers only the soft limit. The hard limit stays as it was, so the destructor can raise the
    // soft one again without privileges.
    limit.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  // In the reverse order of the constructor: first the cap goes, then the old signal action
  // returns.
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    sigaction(SIGXFSZ, &savedAction_, nullptr);
  }
  bool Ok() const { return ok_; }

 private:
  rlimit saved_{};
  struct sigaction savedAction_ {};
  bool ok_ = false;
};

// A full disk, an I/O error or an immutable file is no damage: the file stays where it is
// with its bytes, the store runs on its values in memory and says why, and the first Save
// after the fault is gone writes them all with the changes made meanwhile.
TEST_F(PreferencesTest, AFullDiskOrAnUnwritableFileKeepsTheFileAndItsValues) {
  // One fault: `start` runs once a good store is on disk, `end` lifts the fault while the store is
  // still open.
  struct Case {
    const char* name;
    // Starts the fault on the store at `file` (its folder may be replaced by the case's
    // own); a text saying why it cannot, else "".
    std::function<std::string(const fs::path& file)> start;
    std::function<void()> end;
  };
  // The faults live outside the cases because `start` sets them and `end` releases them in
  // separate calls.
  std::unique_ptr<testsupport::ScopedTmpfs> tmpfs;
  std::optional<ScopedFileSizeLimit> limit;
  std::unique_ptr<testsupport::ScopedImmutableFile> immutable;
  const Case cases[] = {
      {"a full disk (a 2 MB tmpfs filled up)",
       [&](const fs::path&) {
         return tmpfs->Fill() ? std::string() : std::string("the tmpfs did not fill");
       },
       [&] { tmpfs->Free(); }},
      {"an I/O error (the shared-memory index passes the file size limit)",
       [&](const fs::path&) {
         // SQLite sizes its -shm index in blocks of 32 KB, so a 16 KB cap stops it even though the
         // stored values are small.
         limit.emplace(16 * 1024);
         return limit->Ok() ? std::string() : std::string("cannot set a file size limit");
       },
       [&] { limit.reset(); }},
      {"an immutable file (chattr +i)",
       [&](const fs::path& file) {
         immutable = std::make_unique<testsupport::ScopedImmutableFile>(file);
         return immutable->Ok() ? std::string() : immutable->Error();
       },
       [&] { immutable->Clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    fs::path folder = dir / "data";
    // Only the full-disk case needs a file system of its own, and it has to be there before the
    // store is created in that folder.
    if (&c == &cases[0]) {
      tmpfs = std::make_unique<testsupport::ScopedTmpfs>(folder, 2 * 1024 * 1024);
      if (!tmpfs->Ok()) {
        // Printed by hand because GTEST_SKIP would leave the test and with it the remaining cases.
        std::cout << "[  SKIPPED ] " << c.name << ": " << tmpfs->Error() << std::endl;
        continue;
      }
    }
    const fs::path file = folder / "prefs.db";
    {
      auto prefs = Preferences::Open(file);
      prefs->SetString("kept", "v1");
      prefs->SetString("big", PatternBytes(20000, 5));
      ASSERT_TRUE(prefs->Save());
    }
    // Taken after the store is closed and before the fault starts; the file must still match it
    // after the failed Save.
    const std::string before = ReadBytes(file);
    bool saved = true;
    std::unique_ptr<Preferences> prefs;
    {
      testsupport::CapturingLogSink log(false);  // no echo: stderr may be a capped file too
      if (const std::string cannot = c.start(file); !cannot.empty()) {
        std::cout << "[  SKIPPED ] " << c.name << ": " << cannot << std::endl;
        continue;
      }
      // Opened while the fault is active, so the values have to be loaded even though the file
      // cannot be written.
      prefs = Preferences::Open(file);
      prefs->SetString("new", "v2");
      saved = prefs->Save();
      // Lifted before the first expectation, whose message could otherwise fail to be written.
      c.end();
      EXPECT_TRUE(log.Contains(LogType::Error, file.string()));
      // Calling this damage would be wrong: the file is sound, only writing to it fails.
      EXPECT_FALSE(log.Contains(LogType::Error, "damaged"));
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(FilesStartingWith(folder, "prefs.db.corrupt").empty());
    EXPECT_TRUE(ReadBytes(file) == before);
    EXPECT_EQ(prefs->GetString("kept"), "v1");
    EXPECT_TRUE(prefs->GetString("big") == PatternBytes(20000, 5));
    // The reason outlives the fault and names the file; it is cleared by the next Save that
    // succeeds.
    EXPECT_NE(prefs->WriteProblem().find(file.string()), std::string::npos) << prefs->WriteProblem();

    ASSERT_TRUE(prefs->Save());  // the fault is gone: written without setting anything again
    EXPECT_EQ(prefs->WriteProblem(), "");
    prefs.reset();
    testsupport::CapturingLogSink log(false);
    auto reopened = Preferences::Open(file);
    EXPECT_FALSE(log.Contains(LogType::Error, file.string()));
    EXPECT_EQ(reopened->GetString("kept"), "v1");
    EXPECT_EQ(reopened->GetString("new"), "v2");
    EXPECT_TRUE(reopened->GetString("big") == PatternBytes(20000, 5));
    // The store has to close before the tmpfs that holds its file goes away on the next line. In
    // the other cases there is no tmpfs and that reset does nothing.
    reopened.reset();
    tmpfs.reset();
  }
}

TEST_F(PreferencesTest, FailedSaveKeepsChangesPendingAndTheFileIntact) {
  auto prefs = Open();
  prefs->SetString("kept", "v1");
  ASSERT_TRUE(prefs->Save());
  // 1 MB against a cap of 64 KB, so the Save below cannot fit whatever else it writes.
  const std::string big = PatternBytes(1 << 20, 9);
  prefs->SetString("kept", "v2");
  prefs->SetString("big", big);
  {
    testsupport::CapturingLogSink log(false);  // no echo: stderr may be a capped file too
    bool saved = true;
    {
      // The inner block holds nothing but the Save, so the cap is gone before the expectations
      // print.
      ScopedFileSizeLimit limit(64 * 1024);
      ASSERT_TRUE(limit.Ok());
      saved = prefs->Save();
    }
    EXPECT_FALSE(saved);
    // The log sink is still in place here, so it holds the error from the failed Save.
    EXPECT_TRUE(log.Contains(LogType::Error, File().string()));
  }
  // The failed Save must not throw away or roll back the changes in memory.
  EXPECT_EQ(prefs->GetString("kept"), "v2");
  EXPECT_TRUE(prefs->GetString("big") == big);
  {
    auto onDisk = Open();
    // The file keeps the state of the last good Save: "v1", and no part of the big value.
    EXPECT_EQ(onDisk->GetString("kept"), "v1");
    EXPECT_FALSE(onDisk->HasKey("big"));
  }
  ASSERT_TRUE(prefs->Save());  // retried without setting anything again
  prefs.reset();
  auto reopened = Open();
  EXPECT_EQ(reopened->GetString("kept"), "v2");
  EXPECT_TRUE(reopened->GetString("big") == big);
}

TEST(PreferencesInMemoryTest, KeepsValuesAndSavesWithoutAFile) {
  auto prefs = Preferences::InMemory();
  prefs->SetFloat("f", 0.25f);
  // With no file wanted, Save and Commit have nothing to write and report success.
  EXPECT_TRUE(prefs->Save());
  auto transaction = prefs->BeginTransaction();
  prefs->SetFloat("f", 0.5f);
  EXPECT_TRUE(transaction.Commit());
  EXPECT_EQ(prefs->GetFloat("f"), 0.5f);
}

}  // namespace
