// Parameterless callbacks called once per frame, for code that is not a behaviour.
// Main thread only.
#pragma once

#include "core/Manager.h"

#include <functional>
#include <vector>

namespace BrindleCore {

class GeneralUpdate : public Manager<GeneralUpdate> {
 public:
  // Appends a callback; an empty callback is ignored. There is no removal. A callback
  // registered while the callbacks run (from inside one of them) is stored and first
  // called in the next frame; the current pass goes on with the callbacks it started with.
  void Register(std::function<void()> callback);

 protected:
  // Calls each callback in order of registration, walking a copy of the list. An
  // exception from a callback propagates to the frame loop; the callbacks after it are
  // skipped for this frame only.
  void Update() override;

 private:
  std::vector<std::function<void()>> m_Updates;
  std::vector<std::function<void()>> pass_;  // this frame's copy of m_Updates
};

}  // namespace BrindleCore
