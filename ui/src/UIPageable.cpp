/*
 * Snaps a horizontal scroll rect to evenly spaced pages. Init lays out the page positions in 0..1,
 * GotoPage picks a target, and Update moves towards it frame by frame until it arrives and reports
 * a changed page. A drag suspends that movement, and its end calls GotoPage again, for a neighbour
 * or for the same page.
 */
#include "ui/UIPageable.h"

#include <algorithm>
#include <cmath>

void UIPageable::Init(engine::ScrollRect* scrollRect, int cellCount, int initIndex) {
  _scrollRect.Set(scrollRect);
  _posList.clear();
  for (int i = 0; i < cellCount; ++i) {
    // One page has no spacing to divide by: it sits at 0.
    _posList.push_back(cellCount > 1 ? static_cast<float>(i) / static_cast<float>(cellCount - 1) : 0.0f);
  }
  // With 100 the first Update already has t = 1, so the start page appears without a slide.
  GotoPage(initIndex, 100);
}

void UIPageable::GotoPage(int index, float smooting) {
  if (_posList.empty()) return;
  index = std::clamp(index, 0, static_cast<int>(_posList.size()) - 1);
  // Must be compared before _currentPageIndex is overwritten below.
  _invokeDelegatePageChanged = index != _currentPageIndex;
  _isDrag = false;
  _moving = true;
  _startTime = 0;
  _currentPageIndex = index;
  _targethorizontal = _posList[static_cast<std::size_t>(index)];
  _smooting = smooting == -1 ? _fixedSmooting : smooting;
}

float UIPageable::CurrentPosition() const {
  const engine::ScrollRect* scroll = _scrollRect.Get();
  return scroll != nullptr ? scroll->HorizontalNormalizedPosition() : 0.0f;
}

void UIPageable::Update() {
  engine::ScrollRect* scroll = _scrollRect.Get();
  if (_isDrag || !_moving || scroll == nullptr) return;
  _startTime += 0.05f;  // per frame, not per second
  const float t = engine::Clamp01(_startTime * _smooting);
  // Starts from the current position, not from where the move began, so the step is a growing
  // share of what is left.
  scroll->SetHorizontalNormalizedPosition(engine::Lerp(CurrentPosition(), _targethorizontal, t));
  if (t >= 1) {
    _moving = false;
    _smooting = _fixedSmooting;
    if (_invokeDelegatePageChanged && DelegatePageChanged) DelegatePageChanged(_currentPageIndex);
  }
}

void UIPageable::OnBeginDrag(engine::PointerEventData&) {
  _isDrag = true;
  _moving = true;
  _startDragHorizontal = CurrentPosition();
  if (OnBeginDragDelegate) OnBeginDragDelegate();
}

void UIPageable::OnEndDrag(engine::PointerEventData&) {
  if (OnEndDragDelegate) OnEndDragDelegate();
  const float d = CurrentPosition() - _startDragHorizontal;
  const float pages = static_cast<float>(_posList.size());
  // A drag of 0.1 over 4 pages counts as 0.4. GotoPage clamps the neighbour, so dragging past the
  // last page returns to it.
  if (std::fabs(d) * pages >= _dragMaxDeltaOfScreen) {
    GotoPage(_currentPageIndex + (d >= 0 ? 1 : -1), _fixedSmooting);
  } else {
    GotoPage(_currentPageIndex, _fixedSmooting);
  }
}

void UIPageable::VisitReferences(engine::ReferenceVisitor& visitor) { visitor(_scrollRect); }
