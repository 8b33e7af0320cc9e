// The localisation (config/LocalizationManager.h, config/LocaleConfigManager.h): the start-up
// load of the eight built-in fallback tables plus a 20,000-row main table against
// simdjson's DOM parse of the same texts; a key lookup, plain and with three references,
// against an unordered_map find that copies the text out; Format against a hand-written
// "%s" replace, and on 1 and 8 threads.

#include "BenchSupport.h"
#include "config/LocaleConfigManager.h"
#include "config/LocalizationManager.h"
#include "config/ReplaceLocalConfigManager.h"
#include "core/TextResourceLoader.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <unistd.h>

namespace {

using Quillmoor::LocalizationManager;
using Quillmoor::Config::LocaleConfigManager;

constexpr int kMainRows = 20000;
const std::string kMainPath = "Configs/LocaleConfig/locale_en";

std::string KeyOf(int i) {
  char key[32];
  std::snprintf(key, sizeof key, "UI_text_%05d", i);
  return key;
}

// The main table: kMainRows plain texts, then three words and one text referring to them.
const std::string& MainTable() {
  static const std::string text = [] {
    std::string json = "[";
    for (int i = 0; i < kMainRows; ++i) {
      json += "{\"Key\":\"" + KeyOf(i) + "\",\"Value\":\"Text number " + std::to_string(i) + " with %s inside\"},";
    }
    json += R"({"Key":"UI_a","Value":"apples"},{"Key":"UI_b","Value":"pears"},{"Key":"UI_c","Value":"plums"},)";
    json += R"({"Key":"UI_refs","Value":"%{UI_a}, %{UI_b} and %{UI_c} for %s"}])";
    return json;
  }();
  return text;
}

class MainTableLoader final : public BrindleCore::ITextResourceLoader {
 public:
  std::shared_ptr<engine::TextAsset> LoadTextResource(const std::string& path, bool, bool) override {
    return path == kMainPath ? std::make_shared<engine::TextAsset>("locale_en", MainTable()) : nullptr;
  }
};

// A deterministic runtime over the repository's resources (the fallback tables), with
// the main table served from memory; both removed with it.
class LocaleRuntime {
 public:
  LocaleRuntime() {
    root_ = std::filesystem::temp_directory_path() / ("brindle-locale-bench-" + std::to_string(::getpid()));
    engine::RuntimeOptions options;
    options.dataRoot = root_;
    options.resourcesRoot = BRINDLE_BENCH_RESOURCES;
    options.inMemoryPreferences = true;
    options.virtualTime = true;
    runtime_ = std::make_unique<engine::Runtime>(std::move(options));
    BrindleCore::SetTextResourceLoader(std::make_shared<MainTableLoader>());
  }
  ~LocaleRuntime() {
    BrindleCore::SetTextResourceLoader(nullptr);
    LocaleConfigManager::Instance()->ResetForTesting();
    LocalizationManager::Instance()->ResetForTesting();
    runtime_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

 private:
  std::filesystem::path root_;
  std::unique_ptr<engine::Runtime> runtime_;
};

void LoadAll() {
  LocaleConfigManager& tables = *LocaleConfigManager::Instance();
  tables.ResetForTesting();
  tables.LoadBakLocale();
  tables.LoadLocalConfig("en");
}

void BM_Locale_LoadBakLocalePlusMain20k(benchmark::State& state) {
  LocaleRuntime runtime;
  for (auto _ : state) {
    LoadAll();
    benchmark::DoNotOptimize(LocaleConfigManager::Instance()->LocaleConfigs().size());
  }
  if (LocaleConfigManager::Instance()->LocaleConfigs().at("en").size() != kMainRows + 4u) {
    state.SkipWithError("the main table did not load whole");
  }
}

// The same texts, read from the files beforehand, parsed into simdjson's DOM one by one.
void BM_Locale_DomParseOfTheSameTexts(benchmark::State& state) {
  std::vector<std::string> texts;
  for (const std::string& locale : LocalizationManager::supportedLocale) {
    std::ifstream in(std::filesystem::path(BRINDLE_BENCH_RESOURCES) / ("Configs/LocaleConfig/locale_loading_" + locale + ".json"),
                     std::ios::binary);
    texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  texts.push_back(MainTable());
  std::string all = "[";
  for (const std::string& text : texts) all += (all.size() > 1 ? "," : "") + text;
  all += "]";
  benchsupport::ParseDom(state, all);
}

// Lookups on the loaded tables ("en" current).
class LoadedLocale {
 public:
  LoadedLocale() { LoadAll(); }

 private:
  LocaleRuntime runtime_;
};

void BM_Locale_GetLocalizedString_Plain(benchmark::State& state) {
  LoadedLocale loaded;
  const LocalizationManager& localization = *LocalizationManager::Instance();
  const std::string key = KeyOf(12345);
  for (auto _ : state) benchmark::DoNotOptimize(localization.GetLocalizedString(key));
}

void BM_Locale_GetLocalizedString_ThreeReferences(benchmark::State& state) {
  LoadedLocale loaded;
  const LocalizationManager& localization = *LocalizationManager::Instance();
  if (localization.GetLocalizedString("UI_refs") != "apples, pears and plums for %s") state.SkipWithError("bad text");
  for (auto _ : state) benchmark::DoNotOptimize(localization.GetLocalizedString("UI_refs"));
}

void BM_Locale_UnorderedMapFind(benchmark::State& state) {
  std::unordered_map<std::string, std::string> texts;
  for (int i = 0; i < kMainRows; ++i) texts.emplace(KeyOf(i), "Text number " + std::to_string(i) + " with %s inside");
  const std::string key = KeyOf(12345);
  for (auto _ : state) {
    const auto found = texts.find(key);
    std::optional<std::string> text = found != texts.end() ? std::optional<std::string>(found->second) : std::nullopt;
    benchmark::DoNotOptimize(text);
  }
}

const std::string kFormatText = "Reward: %s coins, %s gems and 100% more for %s days";
const std::vector<std::string> kFormatValues = {"250", "3", "7"};

void BM_Locale_Format(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LocalizationManager::Format(kFormatText, kFormatValues));
}

// Each "%s" replaced in turn by the next value: the plain string work of filling a text.
void BM_Locale_HandWrittenReplace(benchmark::State& state) {
  for (auto _ : state) {
    std::string text = kFormatText;
    std::size_t at = 0;
    for (const std::string& value : kFormatValues) {
      at = text.find("%s", at);
      if (at == std::string::npos) break;
      text.replace(at, 2, value);
      at += value.size();
    }
    benchmark::DoNotOptimize(text);
  }
}

BENCHMARK(BM_Locale_LoadBakLocalePlusMain20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Locale_DomParseOfTheSameTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Locale_GetLocalizedString_Plain);
BENCHMARK(BM_Locale_GetLocalizedString_ThreeReferences);
BENCHMARK(BM_Locale_UnorderedMapFind);
BENCHMARK(BM_Locale_Format)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_Locale_HandWrittenReplace)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
