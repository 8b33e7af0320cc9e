/*
 * Answers how long a named animation lasts through a replaceable function: an installed one takes
 * every query, and with none installed the clips of the animator's controller are searched.
 */
#include "core/MainUtilsHook.h"

#include "engine/Animator.h"

namespace BrindleCore {

namespace {

MainUtilsHook::GetAnimTimeFunction& Installed() {
  static MainUtilsHook::GetAnimTimeFunction function;
  return function;
}

}  // namespace

void MainUtilsHook::SetGetAnimTime(GetAnimTimeFunction function) { Installed() = std::move(function); }

float MainUtilsHook::GetAnimTime(const engine::Animator* animator, std::string_view playAnimName) {
  const GetAnimTimeFunction& installed = Installed();
  return installed ? installed(animator, playAnimName) : DefaultGetAnimTime(animator, playAnimName);
}

// The first clip with an equal name wins. A dead animator, a missing controller or an unknown name
// gives 0.
float MainUtilsHook::DefaultGetAnimTime(const engine::Animator* animator, std::string_view playAnimName) {
  if (!engine::IsAlive(animator) || animator->Controller() == nullptr) return 0;
  for (const engine::AnimationClip& clip : animator->Controller()->animationClips) {
    if (clip.name == playAnimName) return clip.length;
  }
  return 0;
}

}  // namespace BrindleCore
