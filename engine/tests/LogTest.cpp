/*
 * Logs from four threads at once and counts what the capturing sink received: 4 * 100 warnings
 * make 400.
 */
#include "engine/Log.h"
#include "testsupport/CapturingLogSink.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(LogTest, LinesFromSeveralThreadsAllReachTheSinkWhole) {
  testsupport::CapturingLogSink sink(false);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 100; ++i) engine::Log::Warning("thread " + std::to_string(t));
    });
  }
  // The count is read only after all writers have ended.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(sink.Messages(engine::LogType::Warning).size(), 400u);
}

}  // namespace
