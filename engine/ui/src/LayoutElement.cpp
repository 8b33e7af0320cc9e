/*
 * Stores the layout sizes and priority declared for a node, and asks for a layout rebuild when a
 * changed value reaches an active node. Loading writes the fields without such a request.
 */
#include "engine/ui/LayoutElement.h"

#include "engine/ui/CanvasUpdateRegistry.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void LayoutElement::SetDirty() {
  if (Node() == nullptr || !Node()->ActiveInHierarchy()) return;
  LayoutRebuilder::MarkLayoutForRebuild(GetRectTransform());
}

// Takes the field by reference so that any float size can share the same compare, store and mark
// steps; an equal value triggers no rebuild.
void LayoutElement::Change(float& field, float value) {
  if (field == value) return;
  field = value;
  SetDirty();
}

void LayoutElement::SetIgnoreLayout(bool value) {
  if (value == ignoreLayout_) return;
  ignoreLayout_ = value;
  SetDirty();
}

void LayoutElement::SetLayoutPriority(int value) {
  if (value == layoutPriority_) return;
  layoutPriority_ = value;
  SetDirty();
}

void LayoutElement::ReadFields(FieldReader& reader) {
  reader.Read("ignoreLayout", ignoreLayout_);
  reader.Read("minWidth", minWidth_);
  reader.Read("minHeight", minHeight_);
  reader.Read("preferredWidth", preferredWidth_);
  reader.Read("preferredHeight", preferredHeight_);
  reader.Read("flexibleWidth", flexibleWidth_);
  reader.Read("flexibleHeight", flexibleHeight_);
  reader.Read("layoutPriority", layoutPriority_);
}

}  // namespace engine
