// The logging front with its output switched off, against an out-of-line call that takes
// the same arguments and does nothing; and the composite formatter against fmt::format
// building the same text.
#include "core/DebugUtil.h"
#include "core/Format.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string_view>

namespace {

using BrindleCore::DebugUtil;

[[gnu::noinline]] void EmptyCall(std::string_view format, int frame, double milliseconds) {
  benchmark::DoNotOptimize(format);
  benchmark::DoNotOptimize(frame);
  benchmark::DoNotOptimize(milliseconds);
}

void BM_EmptyCall(benchmark::State& state) {
  int frame = 0;
  for (auto _ : state) EmptyCall("frame {0} took {1:F2} ms", frame++, 16.6);
}
BENCHMARK(BM_EmptyCall);

void BM_DebugUtil_Disabled(benchmark::State& state) {
  DebugUtil::LogEnable = false;
  int frame = 0;
  for (auto _ : state) DebugUtil::Log("frame {0} took {1:F2} ms", frame++, 16.6);
  DebugUtil::LogEnable = true;
}
BENCHMARK(BM_DebugUtil_Disabled);

void BM_Format_Composite(benchmark::State& state) {
  int score = 1234567;
  for (auto _ : state) {
    std::string text =
        BrindleCore::FormatWith("Player {0} scored {1} points in {2:F2} s, rank {3,-6}|{4,5}|{5:X8}", "Alice",
                                score++, 93.456, "gold", 42, 48879);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_Format_Composite);

void BM_Fmt_Equivalent(benchmark::State& state) {
  int score = 1234567;
  for (auto _ : state) {
    std::string text = fmt::format("Player {} scored {} points in {:.2f} s, rank {:<6}|{:>5}|{:08X}", "Alice",
                                   score++, 93.456, "gold", 42, 48879);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_Fmt_Equivalent);

}  // namespace
