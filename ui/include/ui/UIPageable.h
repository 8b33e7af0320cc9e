// Horizontal paging on a scroll view: n pages at the normalized positions i / (n - 1), an
// animation towards a page that adds 0.05 to its progress every frame (times the
// smoothing, clamped to 1; five frames with the default 4), and a page turn after a drag
// of at least _dragMaxDeltaOfScreen / n of the range. One page sits at 0; with no pages
// nothing moves. Main thread only.
#pragma once

#include "engine/ui/EventHandlers.h"
#include "engine/ui/ScrollRect.h"

#include <functional>
#include <vector>

class UIPageable : public engine::UIBehaviour, public engine::IBeginDragHandler, public engine::IEndDragHandler {
 public:
  float _smooting = 4;
  float _dragMaxDeltaOfScreen = 0.3f;
  std::function<void()> OnBeginDragDelegate;
  std::function<void()> OnEndDragDelegate;
  std::function<void(int)> DelegatePageChanged;

  // Keeps the scroll view, places the pages and goes to `initIndex` with smoothing 100
  // (there on the first frame; a change is reported only for a page other than 0).
  void Init(engine::ScrollRect* scrollRect, int cellCount, int initIndex);
  // Animates to page `index` (clamped); smoothing -1 means the fixed 4.
  void GotoPage(int index, float smooting);
  bool Moving() const { return _moving; }
  int CurrentPageIndex() const { return _currentPageIndex; }
  const std::vector<float>& PagePositions() const { return _posList; }

  void OnBeginDrag(engine::PointerEventData& data) override;
  void OnEndDrag(engine::PointerEventData& data) override;

  std::string_view TypeName() const override { return "UIPageable"; }
  void VisitReferences(engine::ReferenceVisitor& visitor) override;

 protected:
  void Update() override;

 private:
  float CurrentPosition() const;

  float _startDragHorizontal = 0;
  bool _isDrag = false;
  bool _moving = false;
  float _startTime = 0;
  float _fixedSmooting = 4;
  float _targethorizontal = 0;
  std::vector<float> _posList;
  int _currentPageIndex = 0;
  engine::ComponentRef<engine::ScrollRect> _scrollRect;
  bool _invokeDelegatePageChanged = true;
};
