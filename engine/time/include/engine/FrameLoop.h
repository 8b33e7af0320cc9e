// The frame loop: one frame at a time on virtual time (Step), or frames paced by the wall
// clock (Run), each frame calling the phases of its owner in a fixed order, and the
// application's quit at the end of a frame. Main thread, except RequestQuit.
#pragma once

#include "engine/FrameClock.h"

#include <atomic>
#include <cstdint>

namespace engine {

// What a frame does, in this order: OnBeginFrame; OnFixedUpdate as often as the fixed-step
// accumulator allows; OnUpdate; OnEndFrame; then, in the frame that quits, OnQuit.
class FramePhases {
 public:
  virtual void OnBeginFrame() = 0;
  virtual void OnFixedUpdate() = 0;
  virtual void OnUpdate() = 0;
  virtual void OnEndFrame() = 0;
  virtual void OnQuit() = 0;

 protected:
  ~FramePhases() = default;
};

class FrameLoop {
 public:
  // `clock` and `phases` outlive the loop. A target frame rate of 0 or below means the
  // platform default, 30.
  FrameLoop(FrameClock& clock, FramePhases& phases, int targetFrameRate);

  // Runs one frame of `deltaSeconds` unscaled seconds. With virtual time the clock first
  // moves forward by that much. Returns false once the application has quit.
  bool Step(float deltaSeconds);
  // Runs frames at the target frame rate until the application quits or `maxFrames`
  // frames ran (0: no limit). Real time paces the loop unless the time is virtual, in
  // which case each frame is 1 / target frame rate long and nothing sleeps.
  void Run(std::int64_t maxFrames = 0);
  // Asks the application to quit: at the end of the current frame (now, outside a frame)
  // the OnQuit phase runs; Step then returns false and Run returns.
  void Quit();
  // Any thread, and async-signal-safe: Quit() at the start of the next frame.
  void RequestQuit() { quitRequested_.store(true, std::memory_order_relaxed); }
  bool HasQuit() const { return quitDone_; }
  bool InFrame() const { return inFrame_; }

  int TargetFrameRate() const { return targetFrameRate_; }
  void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }

 private:
  void Frame(float unscaledDelta);
  void PerformQuit();
  int FramesPerSecond() const { return targetFrameRate_ > 0 ? targetFrameRate_ : 30; }

  FrameClock& clock_;
  FramePhases& phases_;
  int targetFrameRate_;
  bool inFrame_ = false;
  bool quitPending_ = false;
  bool quitDone_ = false;
  std::atomic<bool> quitRequested_{false};
};

}  // namespace engine
