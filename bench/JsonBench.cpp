// Reading and writing a 10,000-row table through the field descriptors (engine/Json.h),
// against the same work written by hand: a raw simdjson on-demand loop filling the rows,
// and a hand-written writer with std::to_chars. The table loader (TableManager) is also
// measured against simdjson's DOM parse of the same bytes alone.

#include "BenchSupport.h"
#include "core/TableManager.h"
#include "engine/Json.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Row {
  // Each member holds a different kind of value, so reader and writer go through integers of two
  // widths, both floating types, a bool, strings, an optional and an array.
  std::int64_t id = 0;
  std::string name;
  std::int32_t level = 0;
  float weight = 0;
  double price = 0;
  bool enabled = false;
  std::optional<std::string> note;
  std::vector<std::int32_t> rewards;

  // The names and their order here decide the JSON text. WriteRowsByHand repeats them literally,
  // and BM_WriteTable_Handwritten compares the two outputs exactly, so a member added or moved
  // here must be changed there and in ReadRowsByHand too.
  static const engine::RecordType& Fields() {
    using engine::Field;
    static const engine::RecordType type = engine::Record<Row>(
        "Row", {Field<&Row::id>("id"), Field<&Row::name>("name"), Field<&Row::level>("level"),
                Field<&Row::weight>("weight"), Field<&Row::price>("price"), Field<&Row::enabled>("enabled"),
                Field<&Row::note>("note"), Field<&Row::rewards>("rewards")});
    return type;
  }
};

constexpr int kRows = 10000;

// The rows depend only on their index, so each run measures the same data. They are built once, on
// the first call, which the benchmarks make before their timed loops.
const std::vector<Row>& SampleRows() {
  static const std::vector<Row> rows = [] {
    std::vector<Row> out(kRows);
    for (int i = 0; i < kRows; ++i) {
      Row& row = out[i];
      // The LL suffix makes the product 64-bit: the last row, 9999, gets 9999000069993, far beyond
      // a 32-bit int.
      row.id = 1000000007LL * i;
      row.name = "item_" + std::to_string(i);
      row.level = i % 100;
      row.weight = 0.25f * static_cast<float>(i % 17) + 0.1f;
      row.price = 19.99 * (i % 31);
      row.enabled = i % 3 == 0;
      // Every fourth row has a note, whose quotes exercise the escaping; row 4 gets limited
      // "edition" 4. The others stay empty and are written as null.
      if (i % 4 == 0) row.note = "limited \"edition\" " + std::to_string(i);
      // Row 3, for example, gets 3, 4 and 6.
      row.rewards = {i, i + 1, i * 2};
    }
    return out;
  }();
  return rows;
}

const std::string& SampleJson() {
  static const std::string json = engine::WriteJson(SampleRows());
  return json;
}

// The baseline reader: what a hand-written table loader does with simdjson on demand.
namespace ondemand = simdjson::ondemand;

// Turns simdjson's error codes into an exception: get writes the value into out on success, and
// any other code throws, which ends the whole read.
template <class T, class Result>
void Take(Result&& result, T& out) {
  if (std::forward<Result>(result).get(out) != simdjson::SUCCESS) throw std::runtime_error("bad table");
}

void ReadRowsByHand(ondemand::parser& parser, const std::string& text, std::vector<Row>& rows) {
  // simdjson needs readable padding past the end of the text, so the text is copied into a padded
  // buffer on every call, and that copy is part of the measured time. The buffer must outlive the
  // document, which reads from it lazily.
  const simdjson::padded_string padded(text);
  ondemand::document document;
  Take(parser.iterate(padded), document);
  ondemand::array array;
  Take(document.get_array(), array);
  // Clearing destroys the old rows but keeps the vector's capacity, so later iterations do not
  // have to grow it again.
  rows.clear();
  // On-demand parsing moves forward through the text, so each value is taken while its field is
  // current, before the loop steps on. Keys may come in any order; a key that matches no branch is
  // skipped.
  for (auto element : array) {
    ondemand::object object;
    Take(element.get_object(), object);
    Row& row = rows.emplace_back();
    for (auto field : object) {
      std::string_view key;
      Take(field.unescaped_key(), key);
      ondemand::value value = field.value();
      if (key == "id") {
        Take(value.get_int64(), row.id);
      } else if (key == "name") {
        std::string_view text;
        Take(value.get_string(), text);
        // The view points into memory owned by the parser, so the row has to copy the text to keep
        // it.
        row.name.assign(text);
      } else if (key == "level") {
        std::int64_t level = 0;
        // simdjson reads integers as 64-bit, so the number goes through a wider local and is
        // narrowed; the sample's levels run from 0 to 99.
        Take(value.get_int64(), level);
        row.level = static_cast<std::int32_t>(level);
      } else if (key == "weight") {
        double weight = 0;
        Take(value.get_double(), weight);
        row.weight = static_cast<float>(weight);
      } else if (key == "price") {
        Take(value.get_double(), row.price);
      } else if (key == "enabled") {
        Take(value.get_bool(), row.enabled);
      } else if (key == "note") {
        std::string_view text;
        // This does not use Take, because a failure is expected here: null is not a string, so
        // get_string returns an error, and that means no note instead of a bad table.
        if (value.get_string().get(text) == simdjson::SUCCESS) {
          row.note.emplace(text);
        } else {
          row.note.reset();
        }
      } else if (key == "rewards") {
        ondemand::array rewards;
        Take(value.get_array(), rewards);
        row.rewards.clear();
        for (auto reward : rewards) {
          std::int64_t number = 0;
          Take(reward.get_int64(), number);
          row.rewards.push_back(static_cast<std::int32_t>(number));
        }
      }
    }
  }
}

void BM_ReadTable_Fields(benchmark::State& state) {
  const std::string& json = SampleJson();
  // The vector lives outside the loop, so each read goes into the rows left by the one before, as
  // in the raw simdjson benchmark.
  std::vector<Row> rows;
  for (auto _ : state) {
    const engine::Status result = engine::ReadJson(json, rows);
    if (!result.ok()) state.SkipWithError(result.Message().c_str());
    benchmark::DoNotOptimize(rows.data());
  }
  // Bytes and items are totals over all iterations: each one reads the whole text and its 10,000
  // rows.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReadTable_Fields)->Unit(benchmark::kMillisecond);

void BM_ReadTable_RawSimdjson(benchmark::State& state) {
  const std::string& json = SampleJson();
  // The parser is kept across iterations so that its internal buffers are reused and not allocated
  // each time.
  ondemand::parser parser;
  std::vector<Row> rows;
  for (auto _ : state) {
    ReadRowsByHand(parser, json, rows);
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReadTable_RawSimdjson)->Unit(benchmark::kMillisecond);

// The table loader as the game calls it: a list-form table text into new typed rows. Both
// this and the DOM parse below run simdjson's SIMD stages on the kernel it picked for this
// machine; the label names it.
void BM_TableManager_DeSerialize(benchmark::State& state) {
  const std::string& json = SampleJson();
  for (auto _ : state) {
    // Unlike the two readers above, this builds a new vector every iteration, so allocating and
    // freeing the rows is part of the time.
    std::vector<Row> rows = BrindleCore::Config::TableManager::DeSerialize<Row>(json);
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
  state.SetLabel(simdjson::get_active_implementation()->name());
}
BENCHMARK(BM_TableManager_DeSerialize)->Unit(benchmark::kMillisecond);

// Parsing the same bytes into simdjson's DOM, nothing more (the parser kept across runs).
void BM_SimdjsonDom_Parse(benchmark::State& state) { benchsupport::ParseDom(state, SampleJson()); }
BENCHMARK(BM_SimdjsonDom_Parse)->Unit(benchmark::kMillisecond);

// The baseline writer: the same text, written member by member.
void AppendString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[(c >> 4) & 0xF];
      out += kHex[c & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
}

// Without a format, to_chars writes the shortest text that reads back as the same value, and T
// keeps a float a float: row 0's weight is written as 0.1, not with the extra digits of a double.
// It adds no terminator, so the end pointer bounds the append. The longest 64-bit integer or
// shortest-form double fits in 32 characters.
template <class T>
void AppendNumber(std::string& out, T value) {
  char buffer[32];
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

std::string WriteRowsByHand(const std::vector<Row>& rows) {
  std::string out = "[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    // The comma goes before each row but the first, so no rows give [] and there is never a
    // trailing comma.
    if (i > 0) out += ',';
    out += R"({"id":)";
    AppendNumber(out, row.id);
    out += R"(,"name":)";
    AppendString(out, row.name);
    out += R"(,"level":)";
    AppendNumber(out, row.level);
    out += R"(,"weight":)";
    AppendNumber(out, row.weight);
    out += R"(,"price":)";
    AppendNumber(out, row.price);
    out += row.enabled ? R"(,"enabled":true)" : R"(,"enabled":false)";
    out += R"(,"note":)";
    if (row.note) {
      AppendString(out, *row.note);
    } else {
      out += "null";
    }
    out += R"(,"rewards":[)";
    for (std::size_t r = 0; r < row.rewards.size(); ++r) {
      if (r > 0) out += ',';
      AppendNumber(out, row.rewards[r]);
    }
    out += "]}";
  }
  out += ']';
  return out;
}

void BM_WriteTable_Fields(benchmark::State& state) {
  const std::vector<Row>& rows = SampleRows();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string json = engine::WriteJson(rows);
    bytes = json.size();
    benchmark::DoNotOptimize(json.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_WriteTable_Fields)->Unit(benchmark::kMillisecond);

void BM_WriteTable_Handwritten(benchmark::State& state) {
  const std::vector<Row>& rows = SampleRows();
  // Checked once before the timed loop: the two writers are only comparable while they produce
  // identical text, so any difference marks the run as an error.
  if (WriteRowsByHand(rows) != SampleJson()) state.SkipWithError("hand-written writer differs");
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string json = WriteRowsByHand(rows);
    // The size is taken inside the loop because the text is gone after each iteration; the byte
    // total below needs it.
    bytes = json.size();
    benchmark::DoNotOptimize(json.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_WriteTable_Handwritten)->Unit(benchmark::kMillisecond);

}  // namespace
