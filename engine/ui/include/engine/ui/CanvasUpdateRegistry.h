// The canvas update: once a frame, after every LateUpdate, each root canvas is scaled and
// placed, the layout rebuild queue is rebuilt (parents before children, stage by stage),
// then the graphic rebuild queue. Elements join a queue when they change (a layout group
// whose children changed, a graphic whose colour changed) and leave it when rebuilt or
// disabled. Also LayoutRebuilder, the queue entry of a layout root. Main thread only.
#pragma once

#include "engine/Object.h"
#include "engine/World.h"

#include <memory>
#include <vector>

namespace engine {

class Canvas;
class LayoutRebuilder;
class RectTransform;
class SceneNode;

enum class CanvasUpdate { Prelayout = 0, Layout = 1, PostLayout = 2, PreRender = 3, LatePreRender = 4 };

// Something the canvas update rebuilds. The element leaves the queues before it is
// destroyed (UnRegisterCanvasElementForRebuild).
class ICanvasElement {
 public:
  virtual void Rebuild(CanvasUpdate executing) = 0;
  virtual void LayoutComplete() {}
  virtual void GraphicUpdateComplete() {}
  // Whether the element's object is gone; such entries are dropped.
  virtual bool IsDestroyedElement() const = 0;
  // The node it belongs to (parents rebuild before children); may be null.
  virtual SceneNode* ElementNode() const = 0;

 protected:
  ~ICanvasElement() = default;
};

class CanvasUpdateRegistry final : public WorldExtension {
 public:
  explicit CanvasUpdateRegistry(World& world);
  ~CanvasUpdateRegistry() override;

  // The current world's registry. REQUIRES: a world exists.
  static CanvasUpdateRegistry& Instance();

  // Queues `element` once. False (and nothing queued) while the layout pass of that queue
  // runs, or for a null element.
  static bool RegisterCanvasElementForLayoutRebuild(ICanvasElement* element);
  static bool RegisterCanvasElementForGraphicRebuild(ICanvasElement* element);
  // Takes `element` out of both queues; nothing without a world.
  static void UnRegisterCanvasElementForRebuild(ICanvasElement* element);
  static bool IsRebuildingLayout();
  static bool IsRebuildingGraphics();

  // The queues as they stand (what the next update rebuilds), in the order queued.
  const std::vector<ICanvasElement*>& LayoutRebuildQueue() const { return layoutQueue_; }
  const std::vector<ICanvasElement*>& GraphicRebuildQueue() const { return graphicQueue_; }

  // The enabled canvases, in the order they were enabled (Canvas registers itself).
  const std::vector<Handle<Canvas>>& Canvases() const { return canvases_; }
  void AddCanvas(Canvas* canvas);
  void RemoveCanvas(Canvas* canvas);

  // The canvas update; the world runs it after LateUpdate.
  void PerformUpdate();

 private:
  friend class LayoutRebuilder;
  void RunLayoutPass();
  void RunGraphicPass();
  std::unique_ptr<LayoutRebuilder>& RebuilderFor(RectTransform* root);

  World& world_;
  Delegate<void()>::Token phase_;
  std::vector<ICanvasElement*> layoutQueue_;
  std::vector<ICanvasElement*> graphicQueue_;
  std::vector<std::unique_ptr<LayoutRebuilder>> rebuilders_;  // the layout queue's layout roots
  std::vector<Handle<Canvas>> canvases_;
  bool rebuildingLayout_ = false;
  bool rebuildingGraphics_ = false;
};

// The layout queue's entry for one layout root: rebuilding it computes the layout inputs
// of the root's subtree bottom-up and sets the layout top-down, horizontal first.
class LayoutRebuilder final : public ICanvasElement {
 public:
  explicit LayoutRebuilder(RectTransform* root);

  RectTransform* Root() const;
  void Rebuild(CanvasUpdate executing) override;
  bool IsDestroyedElement() const override;
  SceneNode* ElementNode() const override;

  // Queues the layout root of `rect`: the topmost of the unbroken chain of ancestors with
  // an enabled layout group, or `rect` itself when it has a layout controller; nothing
  // when there is neither.
  static void MarkLayoutForRebuild(RectTransform* rect);
  // Lays out `root`'s subtree now, outside the canvas update.
  static void ForceRebuildLayoutImmediate(RectTransform* root);

 private:
  Handle<RectTransform> root_;
};

}  // namespace engine
