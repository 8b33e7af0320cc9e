/*
 * Drives frames, one at a time through Step or in a paced loop through Run, until a quit is done.
 * Each frame updates the clock first, then calls the begin, fixed, update and end phases in that
 * order. A quit asked for inside a frame waits until its phases have finished.
 */
#include "engine/FrameLoop.h"

#include <thread>

namespace engine {

FrameLoop::FrameLoop(FrameClock& clock, FramePhases& phases, int targetFrameRate)
    : clock_(clock), phases_(phases), targetFrameRate_(targetFrameRate) {}

bool FrameLoop::Step(float deltaSeconds) {
  if (quitDone_) return false;
  // Virtual time moves before the frame, so the phases already see the new instant.
  clock_.AdvanceVirtual(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(deltaSeconds)));
  Frame(deltaSeconds);
  return !quitDone_;
}

void FrameLoop::Run(std::int64_t maxFrames) {
  Clock& clock = clock_.GetClock();
  const bool virtualTime = clock_.VirtualClock() != nullptr;
  std::int64_t frames = 0;
  auto last = clock.MonotonicNow();
  bool first = true;
  while (!quitDone_ && (maxFrames == 0 || frames < maxFrames)) {
    const int fps = FramesPerSecond();
    if (virtualTime) {
      Step(1.0f / static_cast<float>(fps));
    } else {
      const auto frameLength = std::chrono::nanoseconds(1'000'000'000LL / fps);
      const auto start = clock.MonotonicNow();
      // The first frame has no earlier start to measure from, so it gets the nominal length.
      const float delta = first ? 1.0f / static_cast<float>(fps) : std::chrono::duration<float>(start - last).count();
      last = start;
      first = false;
      Frame(delta);
      const auto spent = clock.MonotonicNow() - start;
      // Sleeps off the remainder: at 50 fps a frame that took 5 ms sleeps 15 ms, and one over 20
      // ms not at all.
      if (spent < frameLength) std::this_thread::sleep_for(frameLength - spent);
    }
    ++frames;
  }
}

void FrameLoop::Frame(float unscaledDelta) {
  inFrame_ = true;
  if (quitRequested_.exchange(false, std::memory_order_relaxed)) quitPending_ = true;
  clock_.BeginFrame(unscaledDelta);
  phases_.OnBeginFrame();
  clock_.RunFixedSteps([this] { phases_.OnFixedUpdate(); });
  phases_.OnUpdate();
  phases_.OnEndFrame();
  if (quitPending_) PerformQuit();
  inFrame_ = false;
}

void FrameLoop::Quit() {
  if (inFrame_) {
    quitPending_ = true;
  } else {
    PerformQuit();
  }
}

void FrameLoop::PerformQuit() {
  quitPending_ = false;
  if (quitDone_) return;
  // Set before the callback, so a Quit made from OnQuit cannot run it twice.
  quitDone_ = true;
  phases_.OnQuit();
}

}  // namespace engine
