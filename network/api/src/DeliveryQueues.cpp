/*
 * Holds callbacks in three first-in, first-out queues until DeliverOne runs them, so the code that
 * queues a callback does not run it itself, and an exception from one callback does not stop the
 * rest.
 */
#include "network/DeliveryQueues.h"

#include <stdexcept>

namespace BrindleCore::Network::API {

void DeliveryQueues::QueuePush(std::string className, Delivery delivery) {
  push_.push_back({std::move(className), std::move(delivery)});
}

void DeliveryQueues::QueueResponse(std::string className, Delivery delivery) {
  response_.push_back({std::move(className), std::move(delivery)});
}

void DeliveryQueues::QueueError(std::string className, Delivery delivery) {
  error_.push_back({std::move(className), std::move(delivery)});
}

// Runs up to three callbacks, one from each queue. An error queued by a push callback can still go
// out in the same call.
void DeliveryQueues::DeliverOne(const FaultHandler& onFault) {
  if (!push_.empty()) DeliverFront(push_, onFault);
  if (!response_.empty()) DeliverFront(response_, onFault);
  if (!error_.empty()) DeliverFront(error_, onFault);
}

void DeliveryQueues::DeliverFront(std::deque<Entry>& queue, const FaultHandler& onFault) {
  // Taken off the queue before it runs, so a callback may queue more entries.
  Entry entry = std::move(queue.front());
  queue.pop_front();
  if (!entry.delivery) return;
  try {
    entry.delivery();
  } catch (const std::exception& error) {
    if (onFault) onFault(error, entry.className);
  } catch (...) {
    if (onFault) onFault(std::runtime_error("a callback threw an exception that is not a std::exception"), entry.className);
  }
}

}  // namespace BrindleCore::Network::API
