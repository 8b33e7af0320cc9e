/*
 * Records touches on a scroll view and hands taps on to the buttons under the pointer.
 * OnPointerDown stores the position and time that OnPointerUp measures against, and a release that
 * qualifies goes to OnPointerClick, which raycasts and clicks each TzEmptyButton it hits, not just
 * the topmost.
 */
#include "ui/TzScrollView.h"

#include "engine/Application.h"
#include "engine/ui/EventSystem.h"
#include "ui/TzEmptyButton.h"

void TzScrollView::OnPointerDown(engine::PointerEventData& data) {
  IsTouched = true;
  LastTouchPoint = data.position;
  const std::int64_t utc = engine::Time::UtcNowMilliseconds();
  // Seconds to milliseconds: a zone two hours ahead adds 7,200,000.
  const std::int64_t offset = engine::Time::LocalZone().UtcOffsetAt(utc).count() * 1000;
  LastDownTime = BrindleCore::DateTime::FromUnixMilliseconds(utc + offset, BrindleCore::DateTimeKind::Local);
  *downAt_ = engine::Time::MonotonicNow();
  if (OnTapScreen) OnTapScreen();
}

void TzScrollView::OnPointerUp(engine::PointerEventData& data) {
  IsTouched = false;
  // Uses the monotonic clock, which changes to the wall clock cannot disturb.
  const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(engine::Time::MonotonicNow() - *downAt_);
  if (held.count() >= MinTapTime && (data.position - LastTouchPoint).Magnitude() < 120) OnPointerClick(data);
}

void TzScrollView::OnPointerClick(engine::PointerEventData& data) {
  std::vector<engine::RaycastResult> results;
  engine::EventSystem::Current().RaycastAll(data, results);
  for (const engine::RaycastResult& hit : results) {
    engine::SceneNode* node = hit.gameObject.Get();
    if (node == nullptr) continue;
    if (auto* button = node->GetComponent<TzEmptyButton>()) button->OnClick();
  }
}
