// A placeholder that borrows a child view from one stack shared by the whole process
// while its node lies inside a rectangle (world x and y), and gives it back when it
// leaves. The check runs each physics step once the first 0.1 s of scaled steps passed.
// A borrowed child is re-parented under the placeholder (world placement kept), anchored
// at its centre, sized to the placeholder and put at its local origin; when the stack
// holds no live node the template is cloned. A returned child stays where it is, active,
// until another placeholder borrows it; children destroyed meanwhile are dropped when
// popped. The init callback fills each borrowed child; without one, Init logs and
// borrowed children are not filled. Main thread only.
#pragma once

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/SceneNode.h"
#include "engine/ui/UIBehaviour.h"

#include <functional>
#include <vector>

class UIReuseable : public engine::UIBehaviour {
 public:
  void Init(engine::SceneNode* childTemplate, engine::Rect availableRect,
            std::function<void(engine::SceneNode*)> initChildCallback);
  // Forgets the idle children (they are not destroyed).
  static void ClearPool();
  // The idle children on the shared stack, bottom first.
  static const std::vector<engine::Handle<engine::SceneNode>>& Pool() { return _cellPoolList; }
  // The child borrowed now, or null.
  engine::SceneNode* Child() const { return _using ? _childSceneNode.Get() : nullptr; }

  std::string_view TypeName() const override { return "UIReuseable"; }

 protected:
  void FixedUpdate() override;

 private:
  engine::SceneNode* Borrow();

  static std::vector<engine::Handle<engine::SceneNode>> _cellPoolList;
  engine::Handle<engine::SceneNode> _childSceneNode;
  engine::Handle<engine::SceneNode> _childTemplateSceneNode;
  engine::Rect _availableRect;
  bool _using = false;
  std::function<void(engine::SceneNode*)> _initChildCallback;
  float _delayCheckDelta = 0.1f;
};
