// The slot-recycling list: every datum of an array gets a light slot node under the
// scroll view's content, so that the content's layout group lays the whole list out at
// its full length, while item views (T, derived from UIListItem<D>) exist only for the
// slots in and near the visible rows. A view outside the keep window is disposed,
// detached and pushed on an idle stack (waiting, inactive, under the factory's root); a
// slot inside the show window without a view takes one from the stack or a new one (see
// UIListWindows). The owner calls Update once a frame; once data were set every call
// re-evaluates (the refresh mark is never cleared). A construction that stops half way
// (a missing scroll view, template, content, viewport or layout group, logged) leaves a
// list whose operations check what they need: without content or viewport Update,
// ScrollTo and ApplyData do nothing; without a slot template SetDatas keeps the data and
// builds no slots. Main thread only.
#pragma once

#include "core/DebugUtil.h"
#include "engine/Application.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "ui/SceneNodeFactory.h"
#include "ui/UIListItem.h"
#include "ui/UIListLayout.h"
#include "ui/UISceneNodeWrapper.h"

#include <any>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

template <class T, class D>
class UIList : public Framework::Wrapper::UISceneNodeWrapper {
  static_assert(std::is_base_of_v<UIListItem<D>, T>, "T must derive from UIListItem<D>");
  static_assert(std::is_default_constructible_v<T>, "T needs a parameterless constructor");

 public:
  UIList(engine::SceneNode* scrollView, std::string_view itemUnderScrollView, UIListLayout layout, std::any context)
      : UISceneNodeWrapper(scrollView), _context(std::move(context)), _layout(layout) {
    _itemPool.reserve(16);
    Construct(scrollView, itemUnderScrollView);
  }
  ~UIList() override = default;
  UIList(const UIList&) = delete;
  UIList& operator=(const UIList&) = delete;

  engine::ScrollRect* ScrollRect() const { return _scrollRect.Get(); }
  const std::vector<std::unique_ptr<UIListSlot<D>>>& Slots() const { return _slots; }
  float CellSize() const { return _cellSize; }
  int GroupCount() const { return _groupCount; }
  // The windows of the current content offset (not valid before construction finished).
  UIListWindows Windows() const {
    const engine::RectTransform* content = _contentRectTransform.Get();
    const engine::RectTransform* viewport = _viewportRectTransform.Get();
    if (content == nullptr || viewport == nullptr) return {};
    const bool horizontal = _layout == UIListLayout::Horizontal;
    const engine::Rect view = viewport->GetRect();
    const engine::Vector3 local = content->Node()->LocalPosition();
    return ComputeUIListWindows(horizontal ? view.width : view.height, horizontal ? std::fabs(local.x) : local.y, _padding,
                                _cellSize, _spacing, _groupCount);
  }
  // The idle views on the stack.
  std::size_t PooledCount() const { return _itemPool.size(); }

  // Keeps the data (none for nullopt) and rebuilds the slots: every view is taken out,
  // slot i is opened for datum i (appending clones of the slot template as needed) and
  // the surplus slots are closed (deactivated, kept for later). Views for the new data
  // come with the next Update.
  void SetDatas(std::optional<std::vector<D>> datas) {
    _datas = std::move(datas);
    BuildAllSlots();
  }
  void ClearDatas() { SetDatas(std::nullopt); }
  // Binds the data again to the views there are (for data changed in place).
  void ApplyData() {
    if (!_datas || _contentRectTransform.Get() == nullptr) return;
    for (std::size_t i = 0; i < _slots.size() && i < _datas->size(); ++i) {
      if (UIListItem<D>* view = _slots[i]->GetItem()) view->ReUse((*_datas)[i]);
    }
  }
  // Once a frame.
  void Update() {
    float time = _currentTime + engine::Time::DeltaTime();
    if (!std::isfinite(time)) time = 0;
    if (time >= _updateInterval) {
      _currentTime = std::fmod(time, _updateInterval);  // what repeated subtraction leaves
      _needUpdate = true;
    } else {
      _currentTime = time;
      if (!_needUpdate) return;
    }
    UpdateContent();
  }
  // Moves the content to show `index`'s row first: local y := padding + step * row, x
  // kept (a horizontal list: local x := -(padding + step * row), y kept).
  void ScrollTo(int index) {
    engine::RectTransform* content = _contentRectTransform.Get();
    if (content == nullptr || _viewportRectTransform.Get() == nullptr) return;
    const int row = _groupCount != 0 ? index / _groupCount : 0;
    const float target = _padding + (_cellSize + _spacing) * static_cast<float>(row);
    engine::Vector3 local = content->Node()->LocalPosition();
    if (_layout == UIListLayout::Horizontal) {
      local.x = -target;
    } else {
      local.y = target;
    }
    content->Node()->SetLocalPosition(local);
  }
  void Select(int index) {
    if (UIListItem<D>* previous = ViewAt(_currentSelect)) previous->SetSelected(false);
    _currentSelect = index;
    if (UIListItem<D>* view = ViewAt(index)) view->SetSelected(true);
  }
  bool GetSelectedData(D& data) const {
    if (_datas && _currentSelect >= 0 && static_cast<std::size_t>(_currentSelect) < _datas->size()) {
      data = (*_datas)[static_cast<std::size_t>(_currentSelect)];
      return true;
    }
    data = D{};
    return false;
  }
  // Destroys the slot template and the slots, releases every view, drops the data. The
  // item template and a grid constraint set by the constructor stay. Not used again.
  void Dispose() {
    if (engine::SceneNode* slotTemplate = _slotTemplate.Get()) Framework::SceneNodeFactory::Destroy(slotTemplate);
    _slotTemplate.Reset();
    for (auto& slot : _slots) {
      RemoveItem(*slot);
      Framework::SceneNodeFactory::Destroy(slot->SlotNode());
    }
    _slots.clear();
    for (UIListItem<D>* view : _itemPool) view->Release();
    _itemPool.clear();
    _views.clear();
    _datas.reset();
  }

 private:
  UIListItem<D>* ViewAt(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= _slots.size()) return nullptr;
    return _slots[static_cast<std::size_t>(index)]->GetItem();
  }

  void Stop(const char* what) { BrindleCore::DebugUtil::LogError("UIList: construction stopped: {0}", what); }

  void Construct(engine::SceneNode* scrollView, std::string_view itemUnderScrollView) {
    _scrollRect.Set(GetItem<engine::ScrollRect>(scrollView));
    if (_scrollRect.Get() == nullptr) return Stop("no scroll view");
    _itemTemplate = GetItem(itemUnderScrollView);
    if (!_itemTemplate) return Stop("no item template");
    _slotTemplate = BuildSlotTemplate(_itemTemplate.Get());
    _contentRectTransform.Set(engine::RectTransform::Of(_itemTemplate->Parent()));
    if (_contentRectTransform.Get() == nullptr) return Stop("no content");
    _viewportRectTransform.Set(engine::RectTransform::Of(_contentRectTransform->Node()->Parent()));
    if (_viewportRectTransform.Get() == nullptr) return Stop("no viewport");
    _itemRect.Set(engine::RectTransform::Of(_itemTemplate.Get()));
    _itemTemplate->SetActive(false);
    if (const engine::RectTransform* own = _scrollRect->GetRectTransform()) _scrollRectSize = own->SizeDelta().x;
    engine::SceneNode* content = _contentRectTransform->Node();
    const engine::Rect itemRect = _itemRect.Get() != nullptr ? _itemRect->GetRect() : engine::Rect{};
    switch (_layout) {
      case UIListLayout::Vertical: {
        auto* group = content->GetComponent<engine::VerticalLayoutGroup>();
        if (group == nullptr) return Stop("no vertical layout group");
        _cellSize = itemRect.height;
        _spacing = group->Spacing();
        _padding = static_cast<float>(group->Padding().top);
        _groupCount = 1;
        break;
      }
      case UIListLayout::Horizontal: {
        auto* group = content->GetComponent<engine::HorizontalLayoutGroup>();
        if (group == nullptr) return Stop("no horizontal layout group");
        _cellSize = itemRect.width;
        _spacing = group->Spacing();
        _padding = static_cast<float>(group->Padding().left);
        _groupCount = 1;
        break;
      }
      case UIListLayout::Grid: {
        auto* group = content->GetComponent<engine::GridLayoutGroup>();
        if (group == nullptr) return Stop("no grid layout group");
        _cellSize = group->CellSize().y;
        _spacing = group->Spacing().y;
        _padding = static_cast<float>(group->Padding().top);
        if (group->GetConstraint() == engine::GridLayoutGroup::Constraint::Flexible) {
          group->SetConstraint(engine::GridLayoutGroup::Constraint::FixedColumnCount);
          group->SetConstraintCount(FlexibleGridColumns(_viewportRectTransform->GetRect().width, group->Padding().left,
                                                        group->Padding().right, group->Spacing().x, group->CellSize().x));
        }
        _groupCount = group->ConstraintCount();
        break;
      }
    }
  }

  void BuildAllSlots() {
    const std::size_t n = _datas ? _datas->size() : 0;
    engine::SceneNode* slotTemplate = _slotTemplate.Get();
    if (slotTemplate != nullptr) {
      for (std::size_t i = 0; i < n; ++i) {
        if (i < _slots.size()) {
          RemoveItem(*_slots[i]);
          _slots[i]->SetActive(true);
          continue;
        }
        engine::SceneNode* clone = Framework::SceneNodeFactory::Clone(slotTemplate);
        if (clone == nullptr) break;
        clone->SetActive(true);
        _slots.push_back(std::make_unique<UIListSlot<D>>(clone));
      }
    }
    for (std::size_t i = n; i < _slots.size(); ++i) {
      RemoveItem(*_slots[i]);
      _slots[i]->SetActive(false);
    }
    _needUpdate = true;
  }

  void UpdateContent() {
    engine::RectTransform* content = _contentRectTransform.Get();
    if (content == nullptr || _viewportRectTransform.Get() == nullptr || !_datas) return;
    const UIListWindows windows = Windows();
    if (!windows.valid) return;
    const engine::Vector3 contentLocal = content->Node()->LocalPosition();
    const std::size_t n = std::min(_datas->size(), _slots.size());
    for (std::size_t i = 0; i < n; ++i) {
      UIListSlot<D>& slot = *_slots[i];
      const auto index = static_cast<std::int64_t>(i);
      if (slot.HasItem() && !windows.InKeep(index)) {
        RemoveItem(slot);
      } else if (!slot.HasItem() && windows.InShow(index)) {
        AddItem(slot, (*_datas)[i], static_cast<int>(i));
      }
      if (UIListItem<D>* view = slot.GetItem()) {
        view->DistancePercentFromViewCenter(UIListDistancePercent(_layout, slot.LocalPosition(), contentLocal, _scrollRectSize));
      }
    }
  }

  void AddItem(UIListSlot<D>& slot, const D& data, int index) {
    UIListItem<D>* view = nullptr;
    if (_itemPool.empty()) {
      engine::SceneNode* clone = Framework::SceneNodeFactory::Clone(_itemTemplate.Get());
      if (clone == nullptr) return;
      auto made = std::make_unique<T>();
      view = made.get();
      _views.push_back(std::move(made));
      view->Init(clone, _context);
    } else {
      view = _itemPool.back();
      _itemPool.pop_back();
    }
    slot.AddItem(view);
    view->SetIndex(index);
    view->SetSelected(index == _currentSelect);  // before the data, as the views expect
    view->ReUse(data);
  }

  void RemoveItem(UIListSlot<D>& slot) {
    UIListItem<D>* view = slot.GetItem();
    if (view == nullptr) return;
    view->Dispose();
    slot.RemoveItem();
    _itemPool.push_back(view);
    view->SetParent(Framework::SceneNodeFactory::GetDefaultRoot());
  }

  std::any _context;
  engine::Handle<engine::SceneNode> _itemTemplate;
  engine::Handle<engine::SceneNode> _slotTemplate;
  engine::ComponentRef<engine::ScrollRect> _scrollRect;
  engine::ComponentRef<engine::RectTransform> _contentRectTransform;
  engine::ComponentRef<engine::RectTransform> _viewportRectTransform;
  engine::ComponentRef<engine::RectTransform> _itemRect;
  UIListLayout _layout;
  float _cellSize = 0;
  float _spacing = 0;
  float _padding = 0;
  int _groupCount = 0;
  std::vector<std::unique_ptr<UIListSlot<D>>> _slots;
  std::vector<UIListItem<D>*> _itemPool;          // idle views, top last; owned by _views
  std::vector<std::unique_ptr<UIListItem<D>>> _views;  // every view made
  std::optional<std::vector<D>> _datas;
  bool _needUpdate = false;
  float _updateInterval = 0.1f;
  float _currentTime = 0;
  int _currentSelect = -1;
  float _scrollRectSize = 0;
};
