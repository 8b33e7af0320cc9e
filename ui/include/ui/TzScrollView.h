// A scroll view that turns a nearly stationary press into a tap on every TzEmptyButton
// under the pointer, while it keeps scrolling on drags. A press lasting at least
// MinTapTime milliseconds (on the runtime's monotonic clock) and released less than 120
// screen units from where it began is a tap; OnTapScreen runs on every press. Main thread.
#pragma once

#include "core/DateTime.h"
#include "engine/Math.h"
#include "engine/ui/ScrollRect.h"

#include <chrono>
#include <functional>

class TzScrollView : public engine::ScrollRect, public engine::IPointerDownHandler, public engine::IPointerUpHandler {
 public:
  using OnTapEventDelegate = std::function<void()>;
  static constexpr int MinTapTime = 50;

  bool IsTouched = false;
  // The screen position of the last press; (0, 0) until one.
  engine::Vector2 LastTouchPoint{0, 0};
  // The local time of the last press.
  BrindleCore::DateTime LastDownTime;
  OnTapEventDelegate OnTapScreen;

  void OnPointerDown(engine::PointerEventData& data) override;
  void OnPointerUp(engine::PointerEventData& data) override;
  // The tap: raycasts everything under the pointer through the event system and invokes
  // the click action of every TzEmptyButton hit, in raycast order.
  void OnPointerClick(engine::PointerEventData& data);

  std::string_view TypeName() const override { return "TzScrollView"; }

 private:
  engine::Transient<std::chrono::nanoseconds> downAt_;
};
