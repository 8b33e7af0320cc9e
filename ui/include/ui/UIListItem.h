// The item view of the slot-recycling list (UIListItem<D>, derived by game code), and the
// slot that holds at most one view (UIListSlot<D>). Main thread only.
#pragma once

#include "core/DebugUtil.h"
#include "engine/SceneNode.h"
#include "ui/SceneNodeFactory.h"
#include "ui/UISceneNodeWrapper.h"

#include <any>
#include <memory>

template <class D>
class UIListItem {
 public:
  virtual ~UIListItem() = default;

  // Wraps `go`, activates it, keeps `context` and calls InitUI with the wrapper.
  void Init(engine::SceneNode* go, std::any context) {
    _go = std::make_unique<Framework::Wrapper::UISceneNodeWrapper>(go);
    _go->SetActive(true);
    _context = std::move(context);
    InitUI(_go.get());
  }
  engine::SceneNode* GetSceneNode() const { return _go != nullptr ? _go->SceneNode() : nullptr; }
  void SetScale(float scale) {
    if (_go) _go->SetScale(scale);
  }
  // Local position zero and local rotation identity afterwards.
  void SetParent(engine::SceneNode* parent) {
    if (_go) _go->SetParent(parent, false);
  }
  void SetActive(bool active) {
    if (_go) _go->SetActive(active);
  }
  void Dispose() { OnDispose(); }
  void ReUse(const D& data) { OnBindData(data); }
  void SetSelected(bool selected) { OnSelected(selected); }
  void DistancePercentFromViewCenter(float percent) { OnDistancePercentFromViewCenter(percent); }
  void SetIndex(int index) { _index = index; }
  int Index() const { return _index; }
  // Dispose, then destroy the view's node and drop the wrapper.
  void Release() {
    Dispose();
    if (_go) {
      Framework::SceneNodeFactory::Destroy(_go->SceneNode());
      _go.reset();
    }
  }

  // Called once, when the view is made.
  virtual void InitUI(Framework::Wrapper::UISceneNodeWrapper* go) = 0;
  // Whenever the view leaves a slot, and once more when it is released.
  virtual void OnDispose() = 0;
  // With the datum the view is to show.
  virtual void OnBindData(const D& data) = 0;
  virtual void OnSelected(bool selected) = 0;
  virtual void OnDistancePercentFromViewCenter(float /*percent*/) {}

 protected:
  std::any _context;
  int _index = 0;

 private:
  std::unique_ptr<Framework::Wrapper::UISceneNodeWrapper> _go;
};

template <class D>
class UIListSlot : public Framework::Wrapper::UISceneNodeWrapper {
 public:
  using UISceneNodeWrapper::GetItem;

  explicit UIListSlot(engine::SceneNode* go) : UISceneNodeWrapper(go), _slot(go) {}

  // Parents the view under the slot, activates it and holds it; a slot that holds one
  // already logs "<type>.AddContent, already has a content" and keeps both as they are.
  void AddItem(UIListItem<D>* go) {
    if (_item != nullptr) {
      BrindleCore::DebugUtil::LogError("{0}.AddContent, already has a content", RuntimeTypeName());
      return;
    }
    if (go == nullptr) return;
    go->SetParent(_slot.Get());
    go->SetActive(true);
    _item = go;
  }
  // Forgets the view; when there was one, parents it to no parent, deactivates it and
  // returns it.
  UIListItem<D>* RemoveItem() {
    UIListItem<D>* item = _item;
    _item = nullptr;
    if (item != nullptr) {
      item->SetParent(nullptr);
      item->SetActive(false);
    }
    return item;
  }
  bool HasItem() const { return _item != nullptr; }
  UIListItem<D>* GetItem() const { return _item; }
  engine::Vector3 LocalPosition() const {
    const engine::SceneNode* node = _slot.Get();
    return node != nullptr ? node->LocalPosition() : engine::Vector3::Zero();
  }
  engine::SceneNode* SlotNode() const { return _slot.Get(); }

 private:
  engine::Handle<engine::SceneNode> _slot;
  UIListItem<D>* _item = nullptr;
};
