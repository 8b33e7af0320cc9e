// ClaimRewards: a reward claim, a plain record that the game logic serialises by field name.
// No logic; any thread, like any value.
#pragma once

#include "engine/Fields.h"

#include <string>

class ClaimRewards {
 public:
  ClaimRewards() = default;
  static const engine::RecordType& Fields();

  std::string id;
  bool status = false;
};
