/*
 * Checks how DeliverOne drains the push, response and error queues: one entry from each per call,
 * in that order, with a throwing entry kept from stopping the queues after it. Each test fills the
 * queues with lambdas that write to local variables, then calls DeliverOne and compares what was
 * written. Where faults matter, the handler passed to DeliverOne records them.
 */
#include "network/DeliveryQueues.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using BrindleCore::Network::API::DeliveryQueues;

TEST(DeliveryQueuesTest, EachCallDeliversAtMostOneEntryPerQueueInPushResponseErrorOrder) {
  DeliveryQueues queues;
  std::vector<std::string> delivered;
  auto record = [&](std::string what) { return [&delivered, what] { delivered.push_back(what); }; };
  // Queued in the reverse of the expected order, so the result shows queue priority and not call
  // order. The three responses need three frames; the fourth finds all queues empty.
  queues.QueueError("CA", record("error1"));
  queues.QueueResponse("CA", record("response1"));
  queues.QueueResponse("CB", record("response2"));
  queues.QueueResponse("CC", record("response3"));
  queues.QueuePush("PA", record("push1"));

  std::vector<std::vector<std::string>> frames;
  for (int frame = 0; frame < 4; ++frame) {
    delivered.clear();
    queues.DeliverOne({});
    frames.push_back(delivered);
  }
  const std::vector<std::vector<std::string>> expected = {
      {"push1", "response1", "error1"}, {"response2"}, {"response3"}, {}};
  EXPECT_EQ(frames, expected);
}

TEST(DeliveryQueuesTest, AThrowingDeliveryIsReportedWithItsClassAndTheNextQueueIsStillServed) {
  DeliveryQueues queues;
  std::vector<std::string> faults;
  bool errorDelivered = false;
  // An int is not a std::exception, yet the handler takes one, so only the class-name prefix of
  // this report is checked.
  queues.QueuePush("PThrowsInt", [] { throw 42; });
  queues.QueueResponse("CThrows", [] { throw std::logic_error("bad callback"); });
  queues.QueueError("CFine", [&] { errorDelivered = true; });
  queues.DeliverOne([&](const std::exception& error, std::string_view className) {
    faults.push_back(std::string(className) + ": " + error.what());
  });
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_EQ(faults[0].rfind("PThrowsInt: ", 0), 0u);
  EXPECT_EQ(faults[1], "CThrows: bad callback");
  EXPECT_TRUE(errorDelivered);
  EXPECT_EQ(queues.PushCount() + queues.ResponseCount() + queues.ErrorCount(), 0u);
}

TEST(DeliveryQueuesTest, AnEntryQueuedByAnEarlierDeliveryOfTheSameCallGoesOutInThatCall) {
  DeliveryQueues queues;
  bool errorDelivered = false;
  // The push queue is served before the error queue, so the error added here is still ahead in the
  // same call.
  queues.QueuePush("P", [&] { queues.QueueError("C", [&] { errorDelivered = true; }); });
  queues.DeliverOne({});
  EXPECT_TRUE(errorDelivered);
}

}  // namespace
