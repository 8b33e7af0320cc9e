// The API client's three FIFO queues of callbacks waiting for the main thread: pushes,
// responses and errors, each entry tagged with its request or push class name. The frame
// step delivers at most one entry of each queue per frame. Main thread.
#pragma once

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace BrindleCore::Network::API {

class DeliveryQueues {
 public:
  // A queued callback, bound to its payload.
  using Delivery = std::function<void()>;
  // Told about a delivery that threw: the exception and the entry's class name.
  using FaultHandler = std::function<void(const std::exception& error, std::string_view className)>;

  void QueuePush(std::string className, Delivery delivery);
  void QueueResponse(std::string className, Delivery delivery);
  void QueueError(std::string className, Delivery delivery);

  // Takes the oldest entry of each non-empty queue, in the order push, response, error,
  // and runs it. An entry that throws is handed to `onFault` (an exception that is not a
  // std::exception as a std::runtime_error) and the next queue is still served. Each queue is
  // looked at when its turn comes, so an entry that an earlier delivery of this call
  // queued in a later queue can go out in the same call.
  void DeliverOne(const FaultHandler& onFault);

  std::size_t PushCount() const { return push_.size(); }
  std::size_t ResponseCount() const { return response_.size(); }
  std::size_t ErrorCount() const { return error_.size(); }

 private:
  struct Entry {
    std::string className;
    Delivery delivery;
  };
  static void DeliverFront(std::deque<Entry>& queue, const FaultHandler& onFault);

  std::deque<Entry> push_;
  std::deque<Entry> response_;
  std::deque<Entry> error_;
};

}  // namespace BrindleCore::Network::API
