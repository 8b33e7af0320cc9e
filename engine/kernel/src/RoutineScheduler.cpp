/*
 * Runs routines as stacks of frames, stepped in place on the calling thread. Start runs the first
 * step at once; afterwards Tick, called for two phases of a frame, asks Ready whether a wait is
 * over and lets Advance step the routine to its next wait or its end. Finish only marks a routine
 * and destroys its frames; the list entry stays until the outermost Busy guard closes and Compact
 * erases it. Indexes and State references therefore hold while routine code starts or stops other
 * routines.
 */
#include "RoutineScheduler.h"

#include "engine/Log.h"
#include "engine/FrameClock.h"
#include "engine/SceneNode.h"

#include <algorithm>
#include <exception>
#include <string>

namespace engine::internal {

// Holds off compaction while the routine list is being walked or changed.
class RoutineScheduler::Busy {
 public:
  explicit Busy(RoutineScheduler& scheduler, bool compact = true) : scheduler_(scheduler), compact_(compact) {
    ++scheduler_.tickDepth_;
  }
  ~Busy() {
    // Guards nest, since a step may call Start or Stop. Only the outermost one compacts, when no
    // walk further up the stack still uses the list.
    if (--scheduler_.tickDepth_ == 0 && compact_) scheduler_.Compact();
  }

 private:
  RoutineScheduler& scheduler_;
  bool compact_;
};

RoutineScheduler::~RoutineScheduler() { Clear(); }

RoutineHandle RoutineScheduler::Start(Behaviour& owner, std::unique_ptr<RoutineFrame> frame) {
  if (frame == nullptr) return {};
  auto state = std::make_unique<State>();
  state->id = nextId_++;
  state->owner = Handle<Behaviour>(&owner);
  // Kept beside the handle so that Stop and StopAll can compare owners by identity, without
  // resolving the handle.
  state->ownerRef = owner.Ref();
  state->stack.push_back(std::move(frame));
  // The list holds pointers, so this reference survives its growth when the first step starts more
  // routines.
  State& raw = *state;
  routines_.push_back(std::move(state));
  // Keeps the entry from being erased before the return line reads it, even if the routine ends in
  // this first step.
  Busy busy(*this);
  Advance(raw);
  return raw.finished ? RoutineHandle{} : RoutineHandle{raw.id};
}

void RoutineScheduler::Stop(RoutineHandle handle, const Behaviour& owner) {
  if (!handle) return;
  Busy busy(*this);
  if (State* state = Find(handle.Id()); state != nullptr && state->ownerRef == owner.Ref()) {
    if (state->running) {
      // The routine is stopping itself from inside its own step, so its frames are still
      // executing. Advance sees the flag once Step returns.
      state->stopRequested = true;
    } else {
      Finish(*state);
    }
  }
}

void RoutineScheduler::StopAll(const Behaviour& owner) {
  const ObjectRef ref = owner.Ref();
  Busy busy(*this);
  // Finishing a routine destroys its frame, whose locals may stop further routines;
  // walk by index over what exists now.
  for (std::size_t i = 0, n = routines_.size(); i < n; ++i) {
    State& state = *routines_[i];
    if (state.finished || state.ownerRef != ref) continue;
    if (state.running) {
      state.stopRequested = true;
    } else {
      Finish(state);
    }
  }
}

bool RoutineScheduler::IsRunning(RoutineHandle handle) const {
  const State* state = handle ? Find(handle.Id()) : nullptr;
  return state != nullptr && !state->finished;
}

std::size_t RoutineScheduler::Count() const {
  return static_cast<std::size_t>(
      std::count_if(routines_.begin(), routines_.end(), [](const auto& s) { return !s->finished; }));
}

void RoutineScheduler::AfterUpdate() { Tick(false); }
void RoutineScheduler::AtEndOfFrame() { Tick(true); }

void RoutineScheduler::Clear() {
  {
    Busy busy(*this, false);
    // The size is read anew on each pass, so routines started by the destructors of finished ones
    // are ended too.
    for (std::size_t i = 0; i < routines_.size(); ++i) {
      if (!routines_[i]->finished) Finish(*routines_[i]);
    }
  }
  // Inside a tick the entries must stay for the outer walk; its guard compacts them later.
  if (tickDepth_ == 0) routines_.clear();
}

void RoutineScheduler::Tick(bool endOfFrame) {
  Busy busy(*this);
  // Advance records this phase, also for routines started during the tick.
  endOfFramePhase_ = endOfFrame;
  // The count is fixed up front: a routine started during this walk had its first step in Start
  // and is first examined by the next tick.
  for (std::size_t i = 0, n = routines_.size(); i < n; ++i) {
    State& state = *routines_[i];
    if (state.finished || state.running) continue;
    if (!state.owner) {
      Finish(state);
      continue;
    }
    bool ready = false;
    // A wait's predicate is caller code and may throw; that ends its routine and the walk goes on.
    try {
      ready = Ready(state, endOfFrame);
    } catch (const std::exception& error) {
      Log::Exception(std::string("routine wait failed: ") + error.what());
      Finish(state);
      continue;
    }
    if (ready) Advance(state);
  }
  endOfFramePhase_ = false;
}

bool RoutineScheduler::Ready(State& state, bool endOfFrame) {
  const auto& time = clock_.Time();
  const bool laterFrame = time.frameCount > state.suspendFrame;
  using Kind = Wait::Kind;
  switch (state.wait.kind) {
    case Kind::EndOfFrame:
      // A wait begun during the update of frame 10 ends at the close of frame 10; one begun at the
      // close of frame 10 ends at the close of frame 11.
      return endOfFrame && (laterFrame || !state.suspendedAtEndOfFrame);
    case Kind::NextFrame:
      return !endOfFrame && laterFrame;
    case Kind::ScaledSeconds:
      return !endOfFrame && laterFrame && time.time >= state.deadline;
    case Kind::RealSeconds:
      return !endOfFrame && laterFrame && clock_.RealtimeSinceStartup() >= state.deadline;
    case Kind::Until:
      // Without a predicate, Until is never ready, while While is ready in the next frame.
      return !endOfFrame && laterFrame && state.wait.predicate && state.wait.predicate();
    case Kind::While:
      return !endOfFrame && laterFrame && !(state.wait.predicate && state.wait.predicate());
    case Kind::Routine:
      return !endOfFrame && laterFrame && !IsRunning(state.wait.other);
    case Kind::Async:
      return !endOfFrame && laterFrame && (state.wait.operation == nullptr || state.wait.operation->IsDone());
    case Kind::Nested:
      return false;  // never stored: nested routines are stepped in place
  }
  return false;
}

void RoutineScheduler::Advance(State& state) {
  state.running = true;
  while (!state.stack.empty()) {
    bool suspended = false;
    try {
      suspended = state.stack.back()->Step(state.wait);
    } catch (const std::exception& error) {
      Log::Exception(std::string("routine failed: ") + error.what());
      break;
    } catch (...) {
      Log::Exception("routine failed with an unknown exception");
      break;
    }
    // A body that destroyed its own owner stopped itself through StopAll.
    if (state.stopRequested) break;
    if (!suspended) {
      state.stack.pop_back();  // a nested routine ended: its parent goes on at once
      continue;
    }
    Wait& wait = state.wait;
    if (wait.kind == Wait::Kind::Nested) {
      // The nested frame is stepped at once, in the same frame. With a null one the parent simply
      // steps again.
      if (wait.nested != nullptr) state.stack.push_back(std::move(wait.nested));
      continue;
    }
    state.suspendFrame = clock_.Time().frameCount;
    state.suspendedAtEndOfFrame = endOfFramePhase_;
    if (wait.kind == Wait::Kind::ScaledSeconds) {
      // Fixed at suspension: a wait of 2 seconds begun at time 5.0 is over at the first update
      // tick of a later frame with time at least 7.0.
      state.deadline = clock_.Time().time + wait.seconds;
    } else if (wait.kind == Wait::Kind::RealSeconds) {
      state.deadline = clock_.RealtimeSinceStartup() + wait.seconds;
    }
    state.running = false;
    return;
  }
  state.running = false;
  Finish(state);
}

void RoutineScheduler::Finish(State& state) {
  if (state.finished) return;
  Busy busy(*this);
  // Set before the frames are destroyed, so a destructor that stops this routine again finds it
  // finished and returns.
  state.finished = true;
  needsCompaction_ = true;
  // Destroy the frames innermost first, as a call stack unwinds. Their locals' destructors
  // may start or stop other routines.
  auto stack = std::move(state.stack);
  state.wait = {};
  while (!stack.empty()) stack.pop_back();
}

void RoutineScheduler::Compact() {
  if (!needsCompaction_) return;
  needsCompaction_ = false;
  std::erase_if(routines_, [](const std::unique_ptr<State>& state) { return state->finished; });
}

// May return a finished routine that has not been compacted yet, so callers check the flag
// themselves.
RoutineScheduler::State* RoutineScheduler::Find(std::uint64_t id) const {
  // Ids grow with the start order, so the list is sorted by id.
  auto it = std::lower_bound(routines_.begin(), routines_.end(), id,
                             [](const std::unique_ptr<State>& state, std::uint64_t key) { return state->id < key; });
  return it != routines_.end() && (*it)->id == id ? it->get() : nullptr;
}

}  // namespace engine::internal
