// The one-time guard behind the route table and the descriptor holders: one run for any
// number of threads, a nested call that passes through, a wait cycle across two threads
// that cannot deadlock, and a failure that sticks.
#include "protocol/internal/ReentrantOnce.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using BrindleCore::Network::API::internal::ReentrantOnce;

TEST(ReentrantOnceTest, NestedCallFromTheInitialisingThreadReturnsAtOnce) {
  ReentrantOnce once;
  int runs = 0;
  bool nestedReturned = false;
  once.Call([&] {
    ++runs;
    once.Call([&] { ++runs; });
    nestedReturned = true;
    EXPECT_FALSE(once.IsDone());
  });
  EXPECT_TRUE(nestedReturned);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(once.IsDone());
  once.Call([&] { ++runs; });
  EXPECT_EQ(runs, 1);
}

TEST(ReentrantOnceTest, ConcurrentCallersRunItOnceAndAllSeeItsEffect) {
  constexpr int kThreads = 8;
  ReentrantOnce once;
  std::atomic<int> runs{0};
  int value = 0;  // written by the one run, read by every caller after Call returns
  std::vector<int> seen(kThreads, -1);
  std::barrier start(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        once.Call([&] {
          runs.fetch_add(1);
          value = 42;
        });
        seen[i] = value;
      });
    }
  }
  EXPECT_EQ(runs.load(), 1);
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(seen[i], 42) << "thread " << i;
}

// Thread A initialises X and then needs Y; thread B initialises Y and then needs X. Both
// are inside their initialisation before either asks for the other, so whichever asks
// second closes the cycle and must go on instead of waiting.
TEST(ReentrantOnceTest, WaitCycleAcrossTwoThreadsCompletesBoth) {
  ReentrantOnce x;
  ReentrantOnce y;
  std::barrier bothInside(2);
  std::atomic<int> xRuns{0};
  std::atomic<int> yRuns{0};
  {
    std::jthread a([&] {
      x.Call([&] {
        xRuns.fetch_add(1);
        bothInside.arrive_and_wait();
        y.Call([&] { yRuns.fetch_add(1); });
      });
    });
    std::jthread b([&] {
      y.Call([&] {
        yRuns.fetch_add(1);
        bothInside.arrive_and_wait();
        x.Call([&] { xRuns.fetch_add(1); });
      });
    });
  }
  EXPECT_EQ(xRuns.load(), 1);
  EXPECT_EQ(yRuns.load(), 1);
  EXPECT_TRUE(x.IsDone());
  EXPECT_TRUE(y.IsDone());
}

TEST(ReentrantOnceTest, FailureReachesEveryLaterCallerWithoutASecondRun) {
  ReentrantOnce once;
  int runs = 0;
  auto failing = [&] {
    ++runs;
    throw std::runtime_error("broken");
  };
  EXPECT_THROW(once.Call(failing), std::runtime_error);
  try {
    once.Call([&] { ++runs; });
    ADD_FAILURE() << "the stored failure was not raised";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "broken");
  }
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(once.IsDone());

  once.ResetForTesting();
  once.Call([&] { ++runs; });
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(once.IsDone());
}

}  // namespace
