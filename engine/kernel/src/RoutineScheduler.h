// The world's routines: which behaviour owns each, what each waits for, and the stepping
// of those whose wait is over. Main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Routine.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {
class FrameClock;
}

namespace engine::internal {

class RoutineScheduler {
 public:
  explicit RoutineScheduler(FrameClock& clock) : clock_(clock) {}
  ~RoutineScheduler();

  // Runs the first step now; returns an empty handle when the routine ended in that step.
  RoutineHandle Start(Behaviour& owner, std::unique_ptr<RoutineFrame> frame);
  // Stops the routine when `owner` owns it.
  void Stop(RoutineHandle handle, const Behaviour& owner);
  void StopAll(const Behaviour& owner);
  bool IsRunning(RoutineHandle handle) const;
  std::size_t Count() const;

  // Steps the routines whose wait is over: after Update (every wait but end-of-frame),
  // and at the end of the frame (end-of-frame waits).
  void AfterUpdate();
  void AtEndOfFrame();
  // Ends every routine (shutdown).
  void Clear();

 private:
  class Busy;
  struct State {
    std::uint64_t id = 0;
    Handle<Behaviour> owner;
    ObjectRef ownerRef;
    std::vector<std::unique_ptr<RoutineFrame>> stack;
    Wait wait;
    double deadline = 0;
    std::int64_t suspendFrame = 0;
    bool suspendedAtEndOfFrame = false;
    bool running = false;
    bool stopRequested = false;
    bool finished = false;
  };

  // Steps the routine until it waits again or ends.
  void Advance(State& state);
  bool Ready(State& state, bool endOfFrame);
  void Finish(State& state);
  void Tick(bool endOfFrame);
  void Compact();
  State* Find(std::uint64_t id) const;

  FrameClock& clock_;
  std::vector<std::unique_ptr<State>> routines_;  // in start order
  std::uint64_t nextId_ = 1;
  int tickDepth_ = 0;
  bool endOfFramePhase_ = false;
  bool needsCompaction_ = false;
};

}  // namespace engine::internal
