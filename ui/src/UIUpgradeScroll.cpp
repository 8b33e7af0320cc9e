/*
 * Switches vertical scrolling off and announces a drag's start position before the base class
 * handles it.
 */
#include "ui/UIUpgradeScroll.h"

void UIUpgradeScroll::Init(engine::RectTransform* v, engine::RectTransform* c) {
  SetViewport(v);
  SetContent(c);
  SetVertical(false);
}

void UIUpgradeScroll::OnBeginDrag(engine::PointerEventData& data) {
  m_OnBeginDrag.Invoke(data.position);
  ScrollRect::OnBeginDrag(data);
}
