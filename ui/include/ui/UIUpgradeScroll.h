// A scroll view set up in code (viewport, content, horizontal only) with a begin-drag
// event of its own, raised with the pointer's screen position before the scroll view's
// own begin-drag handling. Main thread only.
#pragma once

#include "engine/Math.h"
#include "engine/ui/ScrollRect.h"

class UIUpgradeScroll : public engine::ScrollRect {
 public:
  // Sets the viewport and the content and switches vertical scrolling off.
  void Init(engine::RectTransform* v, engine::RectTransform* c);
  engine::UIEvent<engine::Vector2>& onBeginDrag() { return m_OnBeginDrag; }
  void SetOnBeginDrag(engine::UIEvent<engine::Vector2> event) { m_OnBeginDrag = std::move(event); }

  void OnBeginDrag(engine::PointerEventData& data) override;
  std::string_view TypeName() const override { return "UIUpgradeScroll"; }

 private:
  engine::UIEvent<engine::Vector2> m_OnBeginDrag;
};
