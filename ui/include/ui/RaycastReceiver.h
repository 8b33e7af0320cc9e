// An empty marker behaviour placed on nodes that take rays. Main thread only.
#pragma once

#include "engine/Component.h"

class RaycastReceiver : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "RaycastReceiver"; }
};
