// The animator component as game code drives it: a controller asset that lists the
// animation clips (name and length) in order, and Play requests for named states. This
// headless engine evaluates no animation; it keeps every Play call so that callers and
// tests can see what was asked. Main thread only.
#pragma once

#include "engine/Component.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct AnimationClip {
  std::string name;
  float length = 0;  // seconds
};

// The asset an animator plays from: its clips in the controller's order (names may repeat).
struct AnimatorController {
  std::vector<AnimationClip> animationClips;
};

class Animator : public Behaviour {
 public:
  // One Play request as it was made; layer and normalized time are empty when the short
  // form Play(stateName) was used.
  struct PlayCall {
    std::string stateName;
    std::optional<int> layer;
    std::optional<float> normalizedTime;
    friend bool operator==(const PlayCall&, const PlayCall&) = default;
  };

  // The controller, or null when none is set.
  const AnimatorController* Controller() const { return controller_.get(); }
  // The controller is an asset that several animators may play from, hence shared. Null
  // clears it.
  void SetController(std::shared_ptr<const AnimatorController> controller) {
    controller_ = std::move(controller);
  }

  // Records the request; nothing else happens.
  void Play(std::string_view stateName);
  void Play(std::string_view stateName, int layer, float normalizedTime);

  // Every Play request since the component was made, oldest first.
  const std::vector<PlayCall>& PlayCalls() const { return playCalls_; }

  std::string_view TypeName() const override { return "Animator"; }

 private:
  std::shared_ptr<const AnimatorController> controller_;
  std::vector<PlayCall> playCalls_;
};

}  // namespace engine
