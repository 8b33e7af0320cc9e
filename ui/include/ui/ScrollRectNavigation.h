// Brings an item of the scroll view on its node into view, at once or by a tween with the
// default ease. The centre of a rect R is R's parent's transform of R's local position
// plus ((0.5 - pivot.x) * width, (0.5 - pivot.y) * height, 0), read in the scroll view's
// own space; the item's and the viewport's centres are logged ("Item Anchor Pos In
// Scroll: ", "Target Anchor Pos In Scroll: "); the new position along an axis is
// clamp01(current - (viewport centre - item centre) / (content size - viewport size)),
// and an axis whose content is not larger than the viewport keeps its position. A new
// ScrollToItem kills the previous tween without completing it. Main thread only.
#pragma once

#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Tween.h"
#include "engine/ui/UIBehaviour.h"

namespace ADTask {

class ScrollRectNavigation : public engine::UIBehaviour {
 public:
  void FocusOnItem(engine::RectTransform* target);
  void ScrollToItem(engine::RectTransform* target, float time);
  // The normalized position that shows `target` at the viewport's centre.
  engine::Vector2 NormalizedPositionFor(engine::RectTransform* target) const;
  const engine::TweenHandle& MoveTween() const { return *_moveTween; }

  std::string_view TypeName() const override { return "ScrollRectNavigation"; }
  void VisitReferences(engine::ReferenceVisitor& visitor) override;

 protected:
  void Awake() override;

 private:
  engine::Vector3 CenterInScroll(const engine::RectTransform* rect) const;

  engine::ComponentRef<engine::ScrollRect> _scrollRect;
  engine::ComponentRef<engine::RectTransform> _contentTrans;
  engine::ComponentRef<engine::RectTransform> _viewportTrans;
  engine::Transient<engine::TweenHandle> _moveTween;
};

}  // namespace ADTask
