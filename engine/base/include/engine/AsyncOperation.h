// An operation of the engine that finishes later (a request, a file read); routines wait
// for it by polling IsDone once a frame. Implementations may finish on another thread but
// must make IsDone safe to call from the main thread.
#pragma once

namespace engine {

class AsyncOperation {
 public:
  virtual ~AsyncOperation() = default;
  virtual bool IsDone() const = 0;
  // 0..1; by default 0 until done, then 1.
  virtual float Progress() const { return IsDone() ? 1.0f : 0.0f; }
};

}  // namespace engine
