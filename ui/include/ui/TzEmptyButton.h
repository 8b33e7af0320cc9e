// The invisible ray targets: TzEmptyRaycast, a graphic that draws nothing but blocks rays
// like any graphic, and TzEmptyButton, the same with a click action that TzScrollView
// invokes for the buttons under a tap. Main thread only.
#pragma once

#include "engine/Delegate.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UIBehaviour.h"

#include <functional>

class TzEmptyRaycast : public engine::MaskableGraphic {
 public:
  std::string_view TypeName() const override { return "TzEmptyRaycast"; }

 protected:
  // Draws nothing; still hit like any graphic.
  void OnPopulateMesh(engine::VertexHelper& vh) override { vh.Clear(); }
};

class TzEmptyButton : public engine::MaskableGraphic {
 public:
  using Token = engine::Delegate<void()>::Token;

  // The click action's subscriptions (the event's add and remove).
  Token AddOnPointClick(std::function<void()> action) { return onPointClick_->Add(std::move(action)); }
  bool RemoveOnPointClick(Token token) { return onPointClick_->Remove(token); }
  bool HasOnPointClick() const { return !onPointClick_->Empty(); }
  // Invokes the click action when it has subscribers.
  void OnClick() const {
    if (!onPointClick_->Empty()) onPointClick_->Invoke();
  }

  std::string_view TypeName() const override { return "TzEmptyButton"; }

 protected:
  void OnPopulateMesh(engine::VertexHelper& vh) override { vh.Clear(); }

 private:
  engine::Transient<engine::Delegate<void()>> onPointClick_;
};
