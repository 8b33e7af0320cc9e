// The main thread's work queue: any thread may post a function, the runtime runs the
// queue once a frame on the main thread, in posting order.
#pragma once

#include <cstdint>
#include <functional>

namespace engine {

class MainThread {
 public:
  // Queues `fn` for the main thread's next drain. Any thread. An empty function is ignored.
  static void Post(std::function<void()> fn);
  // True on the thread that runs the frame loop (the thread that created the runtime).
  static bool IsCurrent();

  // Runtime use: runs what was queued before the call (work posted while draining waits
  // for the next drain). Exceptions from a function are logged; the rest still run.
  static void Drain();
  // Runtime use: makes the calling thread the main thread.
  static void BindToCurrentThread();
  // Runtime use: drops what is queued and starts a new generation.
  static void Clear();
  // Counts the Clear() calls. Work that must not outlive the runtime that started it
  // (a completion a worker posts late) records the generation when it starts and does
  // nothing when it finds another one. Any thread.
  static std::uint64_t Generation();
};

}  // namespace engine
