// The configuration table reader (config/TableReader.h) on generated 10,000-row tables, a
// wide one with lists and a narrow one (tools/TableFixtures.h): against simdjson's DOM
// parse of the same bytes, and against engine::ReadJson of the same columns with exact
// keys (the rows' keys are read in any case). Each read makes a fresh table, as a load
// does. The counters give the rows' heap bytes and the text's bytes per row.

#include "BenchSupport.h"
#include "config/ConfigRow.h"
#include "config/TableReader.h"
#include "engine/Json.h"
#include "tools/TableFixtures.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Quillmoor::Config::Bench {

#define BENCH_WIDE_COLUMNS(C)                                         \
  C(std::int32_t, Id)                                                 \
  C(std::optional<std::string>, Name)                                 \
  C(std::int32_t, Level)                                              \
  C(float, Weight)                                                    \
  C(bool, Enabled)                                                    \
  C(std::optional<std::string>, Icon)                                 \
  C(std::optional<std::vector<std::int32_t>>, RewardIds)              \
  C(std::optional<std::vector<std::int32_t>>, RewardCounts)           \
  C(std::optional<std::vector<float>>, Rates)                         \
  C(std::optional<std::vector<std::string>>, Tags)                    \
  C(std::int32_t, UnlockLevel)                                        \
  C(float, Price)                                                     \
  C(std::optional<std::string>, Description)                          \
  C(std::optional<std::vector<std::vector<std::string>>>, Combine, "_Combine")
BRINDLE_CONFIG_ROW(WideRow, BENCH_WIDE_COLUMNS);

#define BENCH_NARROW_COLUMNS(C) \
  C(std::int32_t, Id)           \
  C(std::int32_t, Time)         \
  C(bool, Loop)
BRINDLE_CONFIG_ROW(NarrowRow, BENCH_NARROW_COLUMNS);

// The same columns read with exact keys: the baseline of the caseless read.
#define BENCH_EXACT_ROW(Name, COLUMNS)                                                              \
  struct Name {                                                                                     \
    using BrindleRowType_ = Name;                                                                   \
    COLUMNS(BRINDLE_CONFIG_ROW_MEMBER_)                                                             \
    static const ::engine::RecordType& Fields() {                                                   \
      static const ::engine::RecordType type = ::engine::Record<Name>(#Name, {COLUMNS(BRINDLE_CONFIG_ROW_FIELD_)}); \
      return type;                                                                                  \
    }                                                                                               \
  }
BENCH_EXACT_ROW(WideExact, BENCH_WIDE_COLUMNS);
BENCH_EXACT_ROW(NarrowExact, BENCH_NARROW_COLUMNS);

}  // namespace Quillmoor::Config::Bench

namespace {

using namespace Quillmoor::Config::Bench;

constexpr std::size_t kRows = 10000;

template <class Row>
const std::string& Fixture() {
  static const std::string text = tools::MakeTableFixture(Row::Fields(), {.rows = kRows});
  return text;
}

// Heap bytes a value holds beyond its own object.
std::size_t HeapBytes(std::int32_t) { return 0; }
std::size_t HeapBytes(float) { return 0; }
std::size_t HeapBytes(bool) { return 0; }
std::size_t HeapBytes(const std::string& text) {
  return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}
template <class E>
std::size_t HeapBytes(const std::vector<E>& list) {
  std::size_t bytes = list.capacity() * sizeof(E);
  for (const E& element : list) bytes += HeapBytes(element);
  return bytes;
}
template <class T>
std::size_t HeapBytes(const std::optional<T>& value) {
  return value ? HeapBytes(*value) : 0;
}
#define BENCH_HEAP_BYTES(type, member, ...) +HeapBytes(row.member)
std::size_t RowHeapBytes(const WideRow& row) { return 0 BENCH_WIDE_COLUMNS(BENCH_HEAP_BYTES); }
std::size_t RowHeapBytes(const NarrowRow& row) { return 0 BENCH_NARROW_COLUMNS(BENCH_HEAP_BYTES); }

template <class Row>
void Counters(benchmark::State& state, const std::vector<Row>& rows) {
  std::size_t heap = rows.capacity() * sizeof(Row);
  for (const Row& row : rows) heap += RowHeapBytes(row);
  state.counters["heap_B/row"] = static_cast<double>(heap) / static_cast<double>(rows.size());
  state.counters["json_B/row"] = static_cast<double>(Fixture<Row>().size()) / static_cast<double>(rows.size());
}

// Each read makes a fresh table, held by a shared pointer, which then replaces the one
// read before, as a reload does: the old table is freed inside the timed part, after the
// new one is built, in both readers alike. (Freeing it outside, before the next read,
// measured slower for both: the allocator hands the pages back and the next read faults
// them in again.)
template <class Row, class Read>
std::shared_ptr<std::vector<Row>> ReadFresh(benchmark::State& state, const std::string& json, Read&& read) {
  std::shared_ptr<std::vector<Row>> rows;
  for (auto _ : state) {
    rows = read();
    benchmark::DoNotOptimize(rows.get());
  }
  if (rows == nullptr || rows->size() != kRows) state.SkipWithError("the table did not read whole");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
  return rows;
}

template <class Row>
void ReadConfigTable(benchmark::State& state) {
  const std::string& json = Fixture<Row>();
  const auto rows = ReadFresh<Row>(state, json, [&] { return BrindleCore::Config::ReadTable<Row>(json, "bench"); });
  if (rows != nullptr) Counters(state, *rows);
}

template <class Exact, class Row>
void ReadExactKeys(benchmark::State& state) {
  const std::string& json = Fixture<Row>();
  ReadFresh<Exact>(state, json, [&] {
    auto rows = std::make_shared<std::vector<Exact>>();
    if (!engine::ReadJson(json, *rows).ok()) rows.reset();
    return rows;
  });
}

void BM_ConfigTable_Wide10k_ReadTable(benchmark::State& state) { ReadConfigTable<WideRow>(state); }
void BM_ConfigTable_Wide10k_ReadJsonExact(benchmark::State& state) { ReadExactKeys<WideExact, WideRow>(state); }
void BM_ConfigTable_Wide10k_SimdjsonDom(benchmark::State& state) { benchsupport::ParseDom(state, Fixture<WideRow>()); }
void BM_ConfigTable_Narrow10k_ReadTable(benchmark::State& state) { ReadConfigTable<NarrowRow>(state); }
void BM_ConfigTable_Narrow10k_ReadJsonExact(benchmark::State& state) {
  ReadExactKeys<NarrowExact, NarrowRow>(state);
}
void BM_ConfigTable_Narrow10k_SimdjsonDom(benchmark::State& state) { benchsupport::ParseDom(state, Fixture<NarrowRow>()); }
BENCHMARK(BM_ConfigTable_Wide10k_ReadTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigTable_Wide10k_ReadJsonExact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigTable_Wide10k_SimdjsonDom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigTable_Narrow10k_ReadTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigTable_Narrow10k_ReadJsonExact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigTable_Narrow10k_SimdjsonDom)->Unit(benchmark::kMillisecond);

}  // namespace
