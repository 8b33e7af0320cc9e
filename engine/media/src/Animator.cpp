/*
 * Appends each Play request to a list; the short form leaves layer and time empty.
 */
#include "engine/Animator.h"

namespace engine {

void Animator::Play(std::string_view stateName) { playCalls_.push_back({std::string(stateName), {}, {}}); }

void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
  playCalls_.push_back({std::string(stateName), layer, normalizedTime});
}

}  // namespace engine
