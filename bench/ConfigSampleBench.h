// What the configuration benchmarks share: the sample files of the sample content's
// Configs/ served from memory (as the resources manager's cache hands them out), a family
// of files loaded through its managers against simdjson's DOM parse of the same bytes, and
// the rows' heap bytes beside the text's bytes per row.
#pragma once

#include "BenchSupport.h"
#include "config/TableReader.h"
#include "core/TextResourceLoader.h"
#include "engine/Fields.h"
#include "engine/Resources.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace benchconfig {

using BrindleCore::Config::Table;

// Text resources from memory, one asset per path made once.
class MemoryLoader final : public BrindleCore::ITextResourceLoader {
 public:
  std::shared_ptr<engine::TextAsset> LoadTextResource(const std::string& path, bool, bool) override {
    const auto found = assets.find(path);
    return found != assets.end() ? found->second : nullptr;
  }
  void Add(const std::string& path, std::string text) {
    assets[path] = std::make_shared<engine::TextAsset>(path, std::move(text));
  }
  std::map<std::string, std::shared_ptr<engine::TextAsset>> assets;
};

// The text of a sample file of Version1's export folder ("Configs/Fetures/career_guest").
std::string ReadSample(const std::string& path);

// Heap bytes a row holds beyond its own object, from its field descriptions (the columns
// of these tables are numbers, bools, texts and lists of integers, floats, texts or lists of
// texts).
inline std::size_t HeapBytes(const std::string& text) {
  return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}
template <class Row>
std::size_t RowsHeapBytes(const Table<Row>& table) {
  if (table == nullptr) return 0;
  std::size_t bytes = table->capacity() * sizeof(Row);
  for (const Row& row : *table) {
    for (const engine::FieldInfo& field : Row::Fields().Fields()) {
      const void* at = field.Address(&row);
      if (field.type->kind == engine::ValueKind::NullableString) {
        const auto& text = *static_cast<const std::optional<std::string>*>(at);
        bytes += text ? HeapBytes(*text) : 0;
      } else if (field.type->kind == engine::ValueKind::List &&
                 field.type->element->kind == engine::ValueKind::Int32) {
        const auto& list = *static_cast<const std::optional<std::vector<std::int32_t>>*>(at);
        bytes += list ? list->capacity() * sizeof(std::int32_t) : 0;
      } else if (field.type->kind == engine::ValueKind::List && field.type->element->kind == engine::ValueKind::Float) {
        const auto& list = *static_cast<const std::optional<std::vector<float>>*>(at);
        bytes += list ? list->capacity() * sizeof(float) : 0;
      } else if (field.type->kind == engine::ValueKind::List && field.type->element->kind == engine::ValueKind::List) {
        const auto& lists = *static_cast<const std::optional<std::vector<std::vector<std::string>>>*>(at);
        if (lists) {
          bytes += lists->capacity() * sizeof(std::vector<std::string>);
          for (const std::vector<std::string>& list : *lists) {
            bytes += list.capacity() * sizeof(std::string);
            for (const std::string& text : list) bytes += HeapBytes(text);
          }
        }
      } else if (field.type->kind == engine::ValueKind::List) {
        const auto& list = *static_cast<const std::optional<std::vector<std::string>>*>(at);
        if (list) {
          bytes += list->capacity() * sizeof(std::string);
          for (const std::string& text : *list) bytes += HeapBytes(text);
        }
      }
    }
  }
  return bytes;
}

struct Tally {
  std::size_t rows = 0;
  std::size_t heap = 0;
  template <class Row>
  void Add(const Table<Row>& table) {
    rows += table != nullptr ? table->size() : 0;
    heap += RowsHeapBytes(table);
  }
};

// A family: its sample files, and one load of all of them through fresh managers that
// tallies the rows it gave.
struct Family {
  std::vector<std::string> paths;
  void (*load)(Tally& tally);
};

// The family's texts, and their total size.
inline std::vector<std::string> Texts(const Family& family, std::size_t* bytes = nullptr) {
  std::vector<std::string> texts;
  std::size_t total = 0;
  for (const std::string& path : family.paths) {
    texts.push_back(ReadSample(path));
    total += texts.back().size();
  }
  if (bytes != nullptr) *bytes = total;
  return texts;
}

inline void LoadFamily(benchmark::State& state, const Family& family) {
  const benchsupport::TempRuntime runtime("brindle-bench-events");  // for the singleton managers
  auto loader = std::make_shared<MemoryLoader>();
  std::size_t bytes = 0;
  const std::vector<std::string> texts = Texts(family, &bytes);
  for (std::size_t i = 0; i < texts.size(); ++i) loader->Add(family.paths[i], texts[i]);
  BrindleCore::SetTextResourceLoader(loader);
  Tally tally;
  for (auto _ : state) {
    tally = {};
    family.load(tally);
    benchmark::DoNotOptimize(tally.rows);
  }
  BrindleCore::SetTextResourceLoader(nullptr);
  if (tally.rows == 0) state.SkipWithError("no rows loaded");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["rows"] = static_cast<double>(tally.rows);
  state.counters["heap_B/row"] = static_cast<double>(tally.heap) / static_cast<double>(tally.rows);
  state.counters["json_B/row"] = static_cast<double>(bytes) / static_cast<double>(tally.rows);
}

inline void ParseFamilyDom(benchmark::State& state, const Family& family) {
  std::size_t bytes = 0;
  const std::vector<std::string> texts = Texts(family, &bytes);
  simdjson::dom::parser parser;
  for (auto _ : state) {
    for (const std::string& text : texts) {
      simdjson::dom::element root;
      if (parser.parse(text).get(root) != simdjson::SUCCESS) state.SkipWithError("parse failed");
      benchmark::DoNotOptimize(root);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

}  // namespace benchconfig
