// Named routines on one scene node: starting a name again replaces the routine running
// under it, and a name can be cancelled or tested. Main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Routine.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace engine {
class SceneNode;
}

namespace Common {

class RoutineController : public engine::Behaviour {
 public:
  using Factory = std::function<engine::Routine(RoutineController&)>;

  RoutineController() = default;
  // A copy (Instantiate) starts with no named routines: the original's belong to it.
  RoutineController(const RoutineController& other) : engine::Behaviour(other) {}

  // The node's controller, added to the node when it has none (the node's placement is
  // part of the node here, so this serves for a transform as well). Null for a null node.
  static RoutineController* Get(engine::SceneNode* node);

  // Starts the routine on this behaviour, without a name.
  void Go(engine::Routine routine);
  // Cancels what runs under `key`, then starts the routine under `key`; the key is
  // recorded until the routine ends or is cancelled. A routine that ends in its first
  // step leaves the key unrecorded.
  void Go(engine::Routine routine, const std::string& key);
  // As the two forms above, with the routine made by `factory` from this controller. An
  // empty factory is ignored.
  void Go(const Factory& factory);
  void Go(const Factory& factory, const std::string& key);

  // Stops the routine recorded under `key` and forgets the key; nothing when it is not
  // recorded.
  void Cancel(const std::string& key);
  bool Contains(const std::string& key) const;
  // Forgets every key and stops every routine of this behaviour, named or not.
  void CancelAll();

  std::string_view TypeName() const override { return "RoutineController"; }

 private:
  // Runs `routine` to its end, then forgets `key`.
  engine::Routine RunNamed(engine::Routine routine, std::string key);

  std::map<std::string, engine::RoutineHandle, std::less<>> _routineMap;
};

}  // namespace Common
