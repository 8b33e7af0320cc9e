/*
 * Tests a size-bounded in-memory cache of file bytes that drops the least recently used entries
 * when it is full. The fixture fetches the shared instance in SetUp, and table-driven tests clear
 * it before each case, because the state would otherwise carry over from one case to the next.
 * Entries go in as shared arrays, and the tests then compare three things: which keys still hit,
 * whether a hit is the same array, and the reported total. Since a read also changes the eviction
 * order, sizes are checked before keys are probed. The last test runs the same operations from
 * several threads.
 */
#include "core/FileMemoryCacheManager.h"
#include "engine/Log.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using BrindleCore::FileMemoryCacheManager;
using FileBytes = FileMemoryCacheManager::FileBytes;

constexpr std::int32_t kMax = FileMemoryCacheManager::maxMemoryCacheSize;
constexpr std::int32_t kSingle = FileMemoryCacheManager::maxSingleFileMemoryCacheSize;

// Each call allocates a new array, so two results of equal size and fill still differ by pointer.
// The tests rely on that when they compare get() to tell a replaced entry from the old one.
FileBytes BytesOf(std::size_t size, std::uint8_t fill = 0x5A) {
  return std::make_shared<const std::vector<std::uint8_t>>(size, fill);
}

class FileMemoryCacheManagerTest : public testsupport::RuntimeTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, before the instance is requested. A failed assertion here makes
    // gtest skip the test body, so the tests can use cache_ without a null check.
    RuntimeTest::SetUp();
    cache_ = FileMemoryCacheManager::Instance();
    ASSERT_NE(cache_, nullptr);
  }

  // Which of `keys` are cached, in order; probing reorders, so call it last.
  std::string Cached(const std::vector<std::string>& keys) {
    std::string out;
    // Hits are appended in the order of the keys given, not in order of use, so the expected texts
    // list survivors in key order.
    for (const std::string& key : keys) {
      if (cache_->GetDataFromMemoryCache(key) != nullptr) out += key;
    }
    return out;
  }

  // Being a member, the sink exists before SetUp runs and captures for the whole test, which lets
  // a test look for a log line after the calls that wrote it.
  testsupport::CapturingLogSink log_{/*echo=*/false};
  FileMemoryCacheManager* cache_ = nullptr;
};

TEST_F(FileMemoryCacheManagerTest, AddRefusesMissingDataEmptyKeysAndFilesOfFiveMiBOrMore) {
  struct Case {
    const char* name;
    std::string key;
    FileBytes data;
    bool cached;
  };
  // The limit is exclusive: kSingle - 1 bytes are kept and kSingle bytes are refused. Null data is
  // refused, while an array of length zero is a valid entry that hits and adds 0 to the total.
  const Case cases[] = {
      {"one byte under the limit", "a", BytesOf(kSingle - 1), true},
      {"exactly the limit", "b", BytesOf(kSingle), false},
      {"above the limit", "c", BytesOf(kSingle + 1), false},
      {"empty key", "", BytesOf(10), false},
      {"null data", "d", nullptr, false},
      {"empty data", "e", BytesOf(0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cache_->ClearMemoryCache();
    cache_->AddDataToMemoryCache(c.key, c.data);
    const FileBytes hit = cache_->GetDataFromMemoryCache(c.key);
    EXPECT_EQ(hit != nullptr, c.cached);
    // A hit is the caller's array itself, not a copy.
    if (c.cached) {
      EXPECT_EQ(hit.get(), c.data.get());
    }
    // The size is read only for cached cases, because the null data case has nothing to
    // dereference. A refused add must leave the total at 0.
    EXPECT_EQ(cache_->CurrentMemoryCacheSize(), c.cached ? static_cast<std::int32_t>(c.data->size()) : 0);
  }
}

// Twelve files of 4 MiB plus a top-up fill the budget exactly; what follows a full cache
// evicts from the least recently used end, as few entries as make room.
TEST_F(FileMemoryCacheManagerTest, FullBudgetEvictsNothingAndOverflowEvictsOnlyWhatIsNeeded) {
  constexpr std::int32_t kFile = 4 << 20;
  const std::vector<std::string> keys = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "a", "b", "t"};
  struct Case {
    const char* name;
    std::size_t extra;      // bytes of the entry "x" added to the full cache; 0 adds none
    std::string survivors;  // what is cached afterwards
  };
  // The oldest entry "0" holds 4 MiB. One extra byte or exactly 4 MiB therefore fits once "0" is
  // gone, while 4 MiB + 1 needs "1" to go as well.
  const Case cases[] = {
      {"exactly full", 0, "0123456789abt"},
      {"one byte more evicts the oldest only", 1, "123456789abtx"},
      {"the room of one entry evicts one", kFile, "123456789abtx"},
      {"one byte beyond one entry evicts two", kFile + 1, "23456789abtx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cache_->ClearMemoryCache();
    // The bound i + 1 < size leaves out the last key "t", which is added below with its own
    // length. Insertion order makes "0" the least recently used.
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) cache_->AddDataToMemoryCache(keys[i], BytesOf(kFile));
    cache_->AddDataToMemoryCache("t", BytesOf(kMax - 12 * kFile));
    // Fatal on purpose: if the cache is not exactly full, the expected survivors mean nothing.
    ASSERT_EQ(cache_->CurrentMemoryCacheSize(), kMax);
    if (c.extra > 0) cache_->AddDataToMemoryCache("x", BytesOf(c.extra));
    EXPECT_LE(cache_->CurrentMemoryCacheSize(), kMax);
    std::vector<std::string> probe = keys;
    probe.push_back("x");
    EXPECT_EQ(Cached(probe), c.survivors);
  }
}

TEST_F(FileMemoryCacheManagerTest, ReadingAndReAddingMoveAnEntryToTheRecentEnd) {
  // Entries of kPart bytes: ten fit, an eleventh needs the room of one.
  constexpr std::int32_t kPart = kSingle - 1;
  // Ties the test to the two limits. If either constant changes so that ten entries no longer fit
  // or eleven do, the build fails instead of the expectations silently losing their point.
  static_assert(10 * kPart <= kMax && 11 * kPart > kMax);
  const std::vector<std::string> keys = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "N"};
  struct Case {
    const char* name;
    bool readA;
    bool reAddA;
    std::string survivors;
  };
  const Case cases[] = {
      {"untouched: the oldest goes", false, false, "BCDEFGHIJN"},
      {"after reading A, B goes", true, false, "ACDEFGHIJN"},
      {"after re-adding A, B goes", false, true, "ACDEFGHIJN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cache_->ClearMemoryCache();
    for (int i = 0; i < 10; ++i) cache_->AddDataToMemoryCache(keys[i], BytesOf(kPart));
    if (c.readA) {
      ASSERT_NE(cache_->GetDataFromMemoryCache("A"), nullptr);
    }
    // The bytes have the same length as before, so the total stays at ten parts and only the
    // position of A changes. B is then the oldest.
    if (c.reAddA) cache_->AddDataToMemoryCache("A", BytesOf(kPart));
    cache_->AddDataToMemoryCache("N", BytesOf(kPart));
    // N brings the count to eleven and one eviction brings it back to ten, whichever entry was
    // dropped.
    EXPECT_EQ(cache_->CurrentMemoryCacheSize(), 10 * kPart);
    EXPECT_EQ(Cached(keys), c.survivors);
  }
}

TEST_F(FileMemoryCacheManagerTest, ReAddReplacesTheBytesAndCountsOnlyTheNewLength) {
  const FileBytes first = BytesOf(100, 1);
  const FileBytes second = BytesOf(30, 2);
  cache_->AddDataToMemoryCache("k", first);
  cache_->AddDataToMemoryCache("other", BytesOf(7));
  cache_->AddDataToMemoryCache("k", second);
  // 30 bytes for the new "k" plus 7 for "other". Had the old 100 bytes stayed in the count, the
  // total would be 137.
  EXPECT_EQ(cache_->CurrentMemoryCacheSize(), 37);
  EXPECT_EQ(cache_->GetDataFromMemoryCache("k").get(), second.get());
  EXPECT_TRUE(log_.Contains(engine::LogType::Log, "File data memory cache size : 37"));
}

TEST_F(FileMemoryCacheManagerTest, MissChangesNothingAndClearEmptiesEverything) {
  cache_->AddDataToMemoryCache("a", BytesOf(10));
  cache_->AddDataToMemoryCache("b", BytesOf(20));
  EXPECT_EQ(cache_->GetDataFromMemoryCache("missing"), nullptr);
  EXPECT_EQ(cache_->GetDataFromMemoryCache(""), nullptr);
  EXPECT_EQ(cache_->CurrentMemoryCacheSize(), 30);
  // The two misses above must not have inserted or evicted anything, so both entries are still
  // found.
  EXPECT_EQ(Cached({"a", "b"}), "ab");

  cache_->ClearMemoryCache();
  EXPECT_EQ(cache_->CurrentMemoryCacheSize(), 0);
  EXPECT_EQ(Cached({"a", "b"}), "");
  // The cache works as before after a clear.
  cache_->AddDataToMemoryCache("a", BytesOf(5));
  EXPECT_EQ(cache_->CurrentMemoryCacheSize(), 5);
}

// Four threads add, read and clear overlapping keys; afterwards the total must equal the
// lengths of what is still cached, and every hit must hold its own key's bytes.
TEST_F(FileMemoryCacheManagerTest, ConcurrentUseKeepsTheTotalEqualToTheCachedLengths) {
  constexpr int kKeys = 64;
  constexpr int kRounds = 2000;
  // Large enough that the keys overflow the budget and evict each other.
  auto sizeOf = [](int k) { return static_cast<std::size_t>(kSingle / 4 + k * 1000); };
  std::vector<FileBytes> files;
  for (int k = 0; k < kKeys; ++k) files.push_back(BytesOf(sizeOf(k), static_cast<std::uint8_t>(k)));

  FileMemoryCacheManager* cache = cache_;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The threads share files by reference without a lock. That works because the vector is
    // complete before the first thread starts, is only read afterwards, and outlives the joins.
    threads.emplace_back([cache, &files, t] {
      for (int i = 0; i < kRounds; ++i) {
        // 7 and 64 have no common factor, so each thread passes through all 64 keys every 64
        // rounds. The offset t * 13 starts the threads at different keys.
        const int k = (i * 7 + t * 13) % kKeys;
        const std::string key = std::to_string(k);
        if (i % 3 == 0) {
          cache->AddDataToMemoryCache(key, files[k]);
        } else if (i % 997 == 0 && t == 0) {
          cache->ClearMemoryCache();
        } else if (const FileBytes hit = cache->GetDataFromMemoryCache(key)) {
          // A fatal failure returns from this lambda only, so it ends the one thread and the
          // others run on to their join.
          ASSERT_EQ(hit.get(), files[k].get());
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  // Summed after the joins, when nothing else changes the cache. The reads reorder entries but
  // leave the total alone, so the two numbers can be compared.
  std::int64_t cachedLengths = 0;
  for (int k = 0; k < kKeys; ++k) {
    if (const FileBytes hit = cache_->GetDataFromMemoryCache(std::to_string(k))) {
      EXPECT_EQ(hit.get(), files[k].get());
      cachedLengths += static_cast<std::int64_t>(hit->size());
    }
  }
  EXPECT_GT(cachedLengths, 0);
  EXPECT_EQ(cache_->CurrentMemoryCacheSize(), cachedLengths);
  EXPECT_LE(cache_->CurrentMemoryCacheSize(), kMax);
}

}  // namespace
