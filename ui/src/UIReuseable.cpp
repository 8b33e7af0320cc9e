/*
 * Gives this node a child only while its position lies inside a given rectangle. FixedUpdate
 * watches the position after an initial delay: on entry it borrows a child and has the callback
 * fill it, on exit it puts the child in the pool. The pool is static, so instances share it and a
 * child may come from another one.
 */
#include "ui/UIReuseable.h"

#include "core/DebugUtil.h"
#include "engine/Application.h"
#include "engine/ui/RectTransform.h"
#include "ui/SceneNodeFactory.h"

std::vector<engine::Handle<engine::SceneNode>> UIReuseable::_cellPoolList;

void UIReuseable::Init(engine::SceneNode* childTemplate, engine::Rect availableRect,
                       std::function<void(engine::SceneNode*)> initChildCallback) {
  _availableRect = availableRect;
  _initChildCallback = std::move(initChildCallback);
  _childTemplateSceneNode = childTemplate;
  _using = false;
  if (!_initChildCallback) BrindleCore::DebugUtil::LogError("UIReuseable.Init: no callback to fill borrowed children");
}

void UIReuseable::ClearPool() { _cellPoolList.clear(); }

engine::SceneNode* UIReuseable::Borrow() {
  engine::SceneNode* self = Node();
  engine::SceneNode* child = nullptr;
  while (child == nullptr && !_cellPoolList.empty()) {
    // The pool holds handles, so a child destroyed while waiting reads as null here and the loop
    // tries the next.
    child = _cellPoolList.back().Get();  // destroyed meanwhile: dropped
    _cellPoolList.pop_back();
  }
  if (child != nullptr) {
    child->SetParent(self, true);
  } else {
    child = Framework::SceneNodeFactory::Clone(_childTemplateSceneNode.Get(), self);
    if (child == nullptr) return nullptr;
    child->SetActive(true);
  }
  if (engine::RectTransform* rect = engine::RectTransform::Of(child)) {
    rect->SetAnchorMin({0.5f, 0.5f});
    rect->SetAnchorMax({0.5f, 0.5f});
    const engine::RectTransform* own = GetRectTransform();
    if (own != nullptr) rect->SetSizeDelta(own->GetRect().Size());
  }
  child->SetLocalPosition(engine::Vector3::Zero());
  return child;
}

void UIReuseable::FixedUpdate() {
  _delayCheckDelta -= engine::Time::DeltaTime();  // the scaled physics step, never reset
  if (_delayCheckDelta > 0) return;
  const engine::Vector3 position = Node()->Position();
  if (_availableRect.Contains(position.XY())) {
    if (!_using) {
      _using = true;
      engine::SceneNode* child = Borrow();
      // Stored even when null. _using is already true, so a failed borrow is not retried until the
      // node leaves the rectangle and comes back.
      _childSceneNode = child;
      if (child != nullptr && _initChildCallback) _initChildCallback(child);
    }
  } else if (_using) {
    _using = false;
    // The child keeps its parent and active state here; the next Borrow moves it.
    if (_childSceneNode) _cellPoolList.push_back(_childSceneNode);
  }
}
