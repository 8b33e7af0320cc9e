// The animation timing that the routine utilities ask of the game utilities: the length
// of an animator's clip by name. The game configuration layer installs its own operation
// at start-up; until then a default walks the animator's clip list, so this layer works
// alone. Main thread only.
#pragma once

#include <functional>
#include <string_view>

namespace engine {
class Animator;
}

namespace BrindleCore {

class MainUtilsHook {
 public:
  using GetAnimTimeFunction =
      std::function<float(const engine::Animator* animator, std::string_view playAnimName)>;

  // Replaces the operation behind GetAnimTime; an empty function restores the default.
  static void SetGetAnimTime(GetAnimTimeFunction function);

  // The installed operation's answer: seconds of the clip named `playAnimName`.
  static float GetAnimTime(const engine::Animator* animator, std::string_view playAnimName);

  // The default: the length of the first clip of the animator's controller whose name
  // equals `playAnimName` exactly (case-sensitive), in the controller's order; 0 when the
  // animator is null or destroyed, has no controller, or has no clip of that name.
  static float DefaultGetAnimTime(const engine::Animator* animator, std::string_view playAnimName);
};

}  // namespace BrindleCore
