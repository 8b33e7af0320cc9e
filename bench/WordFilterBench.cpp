// The word filter's Check and Format over 1 KB lines with 10,000 stored words, against a
// naive filter that lower-cases the line and searches it once per word.
#include "core/MaskWord.h"
#include "engine/Text.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kWordCount = 10000;
constexpr std::size_t kLineLength = 1024;

struct Corpus {
  std::vector<std::string> words;
  std::string cleanLine;  // holds no stored word: every scan runs to the end
  std::string dirtyLine;  // the clean line with a few words written over it
};

std::string RandomLetters(std::mt19937& rng, std::size_t length) {
  std::uniform_int_distribution<int> letter(0, 25);
  std::string text(length, ' ');
  for (char& c : text) c = static_cast<char>('a' + letter(rng));
  return text;
}

const Corpus& SharedCorpus() {
  static const Corpus corpus = [] {
    Corpus c;
    std::mt19937 rng(20261226);
    std::uniform_int_distribution<std::size_t> wordLength(4, 8);
    for (std::size_t i = 0; i < kWordCount; ++i) c.words.push_back(RandomLetters(rng, wordLength(rng)));
    BrindleCore::MaskWord::SetWords(c.words);
    // Mixed-case words separated by blanks, redrawn until the line is clean.
    std::uniform_int_distribution<int> coin(0, 3);
    do {
      c.cleanLine.clear();
      while (c.cleanLine.size() < kLineLength) {
        std::string word = RandomLetters(rng, wordLength(rng));
        if (coin(rng) == 0) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        c.cleanLine += word + ' ';
      }
      c.cleanLine.resize(kLineLength);
    } while (!BrindleCore::MaskWord::Check(c.cleanLine));
    c.dirtyLine = c.cleanLine;
    for (std::size_t at = 100, k = 0; at + 8 < kLineLength; at += 200, ++k)
      c.dirtyLine.replace(at, c.words[k * 97].size(), c.words[k * 97]);
    return c;
  }();
  return corpus;
}

// The naive Check: one search of the line per word.
bool NaiveCheck(const std::vector<std::string>& words, const std::string& text) {
  const std::string lower = engine::LowerAscii(text);
  for (const std::string& word : words)
    if (lower.find(word) != std::string::npos) return false;
  return true;
}

// The naive Format: every occurrence of every word masked, one search pass per word.
std::string NaiveFormat(const std::vector<std::string>& words, const std::string& text) {
  const std::string lower = engine::LowerAscii(text);
  std::string out = text;
  for (const std::string& word : words)
    for (std::size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, at + 1))
      out.replace(at, word.size(), word.size(), '*');
  return out;
}

void BM_MaskWord_Check(benchmark::State& state) {
  const Corpus& corpus = SharedCorpus();
  for (auto _ : state) benchmark::DoNotOptimize(BrindleCore::MaskWord::Check(corpus.cleanLine));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLineLength));
}
BENCHMARK(BM_MaskWord_Check);

void BM_NaiveWordSearch_Check(benchmark::State& state) {
  const Corpus& corpus = SharedCorpus();
  for (auto _ : state) benchmark::DoNotOptimize(NaiveCheck(corpus.words, corpus.cleanLine));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLineLength));
}
BENCHMARK(BM_NaiveWordSearch_Check);

void BM_MaskWord_Format(benchmark::State& state) {
  const Corpus& corpus = SharedCorpus();
  for (auto _ : state) benchmark::DoNotOptimize(BrindleCore::MaskWord::Format(corpus.dirtyLine));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLineLength));
}
BENCHMARK(BM_MaskWord_Format);

void BM_NaiveWordSearch_Format(benchmark::State& state) {
  const Corpus& corpus = SharedCorpus();
  for (auto _ : state) benchmark::DoNotOptimize(NaiveFormat(corpus.words, corpus.dirtyLine));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLineLength));
}
BENCHMARK(BM_NaiveWordSearch_Format);

}  // namespace
