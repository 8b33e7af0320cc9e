// The layout interfaces and LayoutUtility. A layout element reports min, preferred and
// flexible sizes (negative: no opinion); a layout controller sets rect sizes and
// positions, a group those of its children, a self controller its own; an ignorer takes
// its node out of its parent's group. The layout pass computes the inputs bottom-up and
// applies the controllers top-down, horizontal before vertical. Main thread only.
#pragma once

#include "engine/Math.h"

namespace engine {

class RectTransform;

// Where children sit in the free space: rows upper, middle, lower; columns left, centre,
// right.
enum class TextAnchor {
  UpperLeft = 0,
  UpperCenter = 1,
  UpperRight = 2,
  MiddleLeft = 3,
  MiddleCenter = 4,
  MiddleRight = 5,
  LowerLeft = 6,
  LowerCenter = 7,
  LowerRight = 8,
};

class ILayoutElement {
 public:
  virtual void CalculateLayoutInputHorizontal() = 0;
  virtual void CalculateLayoutInputVertical() = 0;
  virtual float MinWidth() const = 0;
  virtual float PreferredWidth() const = 0;
  virtual float FlexibleWidth() const = 0;
  virtual float MinHeight() const = 0;
  virtual float PreferredHeight() const = 0;
  virtual float FlexibleHeight() const = 0;
  // Among the elements of one node, the highest priority with an opinion wins.
  virtual int LayoutPriority() const = 0;

 protected:
  ~ILayoutElement() = default;
};

// A layout element sized by its content alone, as graphics that hold content (an image, a
// text) are: min 0, the content's preferred size, no flexibility, priority 0, and nothing
// to compute ahead of the layout.
class ContentLayoutElement : public ILayoutElement {
 public:
  void CalculateLayoutInputHorizontal() override {}
  void CalculateLayoutInputVertical() override {}
  float MinWidth() const override { return 0; }
  float FlexibleWidth() const override { return -1; }
  float MinHeight() const override { return 0; }
  float FlexibleHeight() const override { return -1; }
  int LayoutPriority() const override { return 0; }

 protected:
  ~ContentLayoutElement() = default;
};

class ILayoutController {
 public:
  virtual void SetLayoutHorizontal() = 0;
  virtual void SetLayoutVertical() = 0;

 protected:
  ~ILayoutController() = default;
};

class ILayoutGroup : public ILayoutController {
 protected:
  ~ILayoutGroup() = default;
};

class ILayoutSelfController : public ILayoutController {
 protected:
  ~ILayoutSelfController() = default;
};

class ILayoutIgnorer {
 public:
  virtual bool IgnoreLayout() const = 0;

 protected:
  ~ILayoutIgnorer() = default;
};

class LayoutUtility {
 public:
  LayoutUtility() = delete;

  // The sizes of `rect` along `axis` (0 horizontal, 1 vertical) from the enabled layout
  // elements of its node: the value of the highest priority that has one (the largest
  // among equal priorities), else 0. The preferred size is at least the min size. A null
  // rect gives 0.
  static float GetMinSize(const RectTransform* rect, int axis);
  static float GetPreferredSize(const RectTransform* rect, int axis);
  static float GetFlexibleSize(const RectTransform* rect, int axis);
};

}  // namespace engine
