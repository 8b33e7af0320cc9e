/*
 * Collects layout and graphic rebuild requests and runs them together after LateUpdate: root
 * canvases are scaled and placed, then the layout queue runs, then the graphic queue. Layout
 * changes enter through MarkLayoutForRebuild, which climbs to the layout root and queues one
 * LayoutRebuilder for it; the registry owns these rebuilders until the layout pass ends. The
 * queues hold raw pointers, so an element must unregister before its memory goes. The
 * rebuildingLayout_ and rebuildingGraphics_ flags refuse requests for a pass that is already
 * running.
 */
#include "engine/ui/CanvasUpdateRegistry.h"

#include "engine/Log.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>

namespace engine {
namespace {

int ParentCount(const SceneNode* node) {
  int count = 0;
  for (const SceneNode* up = node != nullptr ? node->Parent() : nullptr; up != nullptr; up = up->Parent()) ++count;
  return count;
}

bool Contains(const std::vector<ICanvasElement*>& queue, const ICanvasElement* element) {
  return std::find(queue.begin(), queue.end(), element) != queue.end();
}

// A component that is not a Behaviour has no enabled state and counts as enabled as long as it is
// not destroyed.
bool IsEnabledBehaviourComponent(Component* component) {
  if (component == nullptr || component->IsDestroyed()) return false;
  auto* behaviour = dynamic_cast<Behaviour*>(component);
  return behaviour == nullptr || behaviour->IsActiveAndEnabled();
}

template <class Interface>
bool HasEnabled(const SceneNode& node) {
  for (std::size_t i = 0; i < node.ComponentCount(); ++i) {
    Component* component = node.ComponentAt(i);
    if (dynamic_cast<Interface*>(component) != nullptr && IsEnabledBehaviourComponent(component)) return true;
  }
  return false;
}

// Controllers top-down: self controllers of a node first, then its groups, then its
// children; a node without controllers ends the walk (its subtree has roots of its own).
template <class Action>
void PerformLayoutControl(RectTransform* rect, Action&& action) {
  if (rect == nullptr || rect->Node() == nullptr) return;
  SceneNode& node = *rect->Node();
  std::vector<ILayoutController*> controllers;
  std::vector<bool> self;
  for (std::size_t i = 0; i < node.ComponentCount(); ++i) {
    Component* component = node.ComponentAt(i);
    auto* controller = dynamic_cast<ILayoutController*>(component);
    if (controller == nullptr || !IsEnabledBehaviourComponent(component)) continue;
    controllers.push_back(controller);
    self.push_back(dynamic_cast<ILayoutSelfController*>(component) != nullptr);
  }
  if (controllers.empty()) return;
  for (std::size_t i = 0; i < controllers.size(); ++i) {
    if (self[i]) action(*controllers[i]);
  }
  for (std::size_t i = 0; i < controllers.size(); ++i) {
    if (!self[i]) action(*controllers[i]);
  }
  // Children come last because their controllers may work from the rects that this node's
  // controllers have just set.
  for (std::size_t i = 0; i < node.ChildCount(); ++i) PerformLayoutControl(RectTransform::Of(node.Child(i)), action);
}

// Inputs bottom-up: children before their node, for nodes with layout elements or groups.
template <class Action>
void PerformLayoutCalculation(RectTransform* rect, Action&& action) {
  if (rect == nullptr || rect->Node() == nullptr) return;
  SceneNode& node = *rect->Node();
  std::vector<ILayoutElement*> elements;
  for (std::size_t i = 0; i < node.ComponentCount(); ++i) {
    Component* component = node.ComponentAt(i);
    auto* element = dynamic_cast<ILayoutElement*>(component);
    if (element != nullptr && IsEnabledBehaviourComponent(component)) elements.push_back(element);
  }
  if (elements.empty() && node.GetComponent<ILayoutGroup>() == nullptr) return;
  for (std::size_t i = 0; i < node.ChildCount(); ++i) PerformLayoutCalculation(RectTransform::Of(node.Child(i)), action);
  // The children have been measured by now, so a group can add up their fresh sizes.
  for (ILayoutElement* element : elements) action(*element);
}

}  // namespace

// --- CanvasUpdateRegistry ---

CanvasUpdateRegistry::CanvasUpdateRegistry(World& world) : world_(world) {
  phase_ = world_.afterLateUpdate.Add([this] { PerformUpdate(); });
}

// The callback captures this, so it must not outlive the registry.
CanvasUpdateRegistry::~CanvasUpdateRegistry() { world_.afterLateUpdate.Remove(phase_); }

// REQUIRES: a current world. The pointer is dereferenced here, which is why the static functions
// below test World::Current() first.
CanvasUpdateRegistry& CanvasUpdateRegistry::Instance() { return World::Current()->Extension<CanvasUpdateRegistry>(); }

// Returns false when the request is refused, and true when the element is queued, also if it
// already was. A request made while graphics rebuild is accepted and waits for the next update.
bool CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(ICanvasElement* element) {
  if (element == nullptr || World::Current() == nullptr) return false;
  CanvasUpdateRegistry& registry = Instance();
  if (registry.rebuildingLayout_) return false;
  if (!Contains(registry.layoutQueue_, element)) registry.layoutQueue_.push_back(element);
  return true;
}

// A request made during the layout pass is still served in the same update, since the graphic pass
// follows it.
bool CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(ICanvasElement* element) {
  if (element == nullptr || World::Current() == nullptr) return false;
  CanvasUpdateRegistry& registry = Instance();
  if (registry.rebuildingGraphics_) return false;
  if (!Contains(registry.graphicQueue_, element)) registry.graphicQueue_.push_back(element);
  return true;
}

void CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(ICanvasElement* element) {
  if (element == nullptr || World::Current() == nullptr) return;
  CanvasUpdateRegistry& registry = Instance();
  // During a pass the entry stays in the list being walked; it is skipped there.
  std::erase(registry.layoutQueue_, element);
  std::erase(registry.graphicQueue_, element);
}

bool CanvasUpdateRegistry::IsRebuildingLayout() {
  return World::Current() != nullptr && Instance().rebuildingLayout_;
}

bool CanvasUpdateRegistry::IsRebuildingGraphics() {
  return World::Current() != nullptr && Instance().rebuildingGraphics_;
}

void CanvasUpdateRegistry::AddCanvas(Canvas* canvas) {
  std::erase_if(canvases_, [](const Handle<Canvas>& c) { return !c; });
  const Handle<Canvas> handle(canvas);
  if (std::find(canvases_.begin(), canvases_.end(), handle) == canvases_.end()) canvases_.push_back(handle);
}

void CanvasUpdateRegistry::RemoveCanvas(Canvas* canvas) {
  const Handle<Canvas> handle(canvas);
  std::erase_if(canvases_, [&](const Handle<Canvas>& c) { return !c || c == handle; });
}

// One rebuilder per root, so many changes below one root cost a single rebuild. The reference
// points into rebuilders_ and holds only until the next insertion.
std::unique_ptr<LayoutRebuilder>& CanvasUpdateRegistry::RebuilderFor(RectTransform* root) {
  for (std::unique_ptr<LayoutRebuilder>& rebuilder : rebuilders_) {
    if (rebuilder->Root() == root) return rebuilder;
  }
  return rebuilders_.emplace_back(std::make_unique<LayoutRebuilder>(root));
}

void CanvasUpdateRegistry::PerformUpdate() {
  // Scale and place the root canvases first: layouts read their rects.
  const std::vector<Handle<Canvas>> canvases = canvases_;
  // Walks a copy because scaling and placing can reach code that enables or disables canvases,
  // which edits canvases_.
  for (const Handle<Canvas>& handle : canvases) {
    Canvas* canvas = handle.Get();
    if (canvas == nullptr || !canvas->IsActiveAndEnabled() || !canvas->IsRootCanvas()) continue;
    if (auto* scaler = canvas->Node()->GetComponent<CanvasScaler>(); scaler != nullptr && scaler->IsActive()) {
      scaler->Handle();
    }
    canvas->ApplyPlacement();
  }
  RunLayoutPass();
  RunGraphicPass();
}

void CanvasUpdateRegistry::RunLayoutPass() {
  if (layoutQueue_.empty()) return;
  rebuildingLayout_ = true;
  std::vector<ICanvasElement*> queue;
  // Swapped out so that the walk runs over a fixed list; unregistering during the pass only edits
  // layoutQueue_.
  queue.swap(layoutQueue_);
  std::erase_if(queue, [](ICanvasElement* e) { return e->IsDestroyedElement(); });
  // Shallow elements go first, so an outer root is laid out before the roots nested below it;
  // equal depths keep their order of registration.
  std::stable_sort(queue.begin(), queue.end(), [](ICanvasElement* a, ICanvasElement* b) {
    return ParentCount(a->ElementNode()) < ParentCount(b->ElementNode());
  });
  // A stage finishes for the whole queue before the next begins. The destroyed check is repeated
  // before each call because an earlier rebuild can destroy a later element.
  for (CanvasUpdate stage : {CanvasUpdate::Prelayout, CanvasUpdate::Layout, CanvasUpdate::PostLayout}) {
    for (ICanvasElement* element : queue) {
      try {
        if (!element->IsDestroyedElement()) element->Rebuild(stage);
      } catch (const std::exception& error) {
        Log::Exception(std::string("layout rebuild: ") + error.what());
      }
    }
  }
  for (ICanvasElement* element : queue) {
    if (!element->IsDestroyedElement()) element->LayoutComplete();
  }
  rebuildingLayout_ = false;
  // The rebuilders can go only now: the local queue pointed at them until the loop above ended.
  rebuilders_.clear();
}

void CanvasUpdateRegistry::RunGraphicPass() {
  if (graphicQueue_.empty()) return;
  rebuildingGraphics_ = true;
  std::vector<ICanvasElement*> queue;
  queue.swap(graphicQueue_);
  std::erase_if(queue, [](ICanvasElement* e) { return e->IsDestroyedElement(); });
  // Unlike the layout pass there is no sort by depth: elements rebuild in their order of
  // registration.
  for (CanvasUpdate stage : {CanvasUpdate::PreRender, CanvasUpdate::LatePreRender}) {
    for (std::size_t i = 0; i < queue.size(); ++i) {
      // An element disabled during the pass left graphicQueue_ but is still listed here.
      ICanvasElement* element = queue[i];
      try {
        if (!element->IsDestroyedElement()) element->Rebuild(stage);
      } catch (const std::exception& error) {
        Log::Exception(std::string("graphic rebuild: ") + error.what());
      }
    }
  }
  for (ICanvasElement* element : queue) {
    if (!element->IsDestroyedElement()) element->GraphicUpdateComplete();
  }
  rebuildingGraphics_ = false;
}

// --- LayoutRebuilder ---

LayoutRebuilder::LayoutRebuilder(RectTransform* root) : root_(root) {}

RectTransform* LayoutRebuilder::Root() const { return root_.Get(); }

bool LayoutRebuilder::IsDestroyedElement() const { return !root_; }

SceneNode* LayoutRebuilder::ElementNode() const { return root_ ? root_->Node() : nullptr; }

void LayoutRebuilder::Rebuild(CanvasUpdate executing) {
  if (executing != CanvasUpdate::Layout) return;
  ForceRebuildLayoutImmediate(root_.Get());
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* root) {
  if (root == nullptr) return;
  // Widths are set for the whole subtree before heights are measured, since a height can depend on
  // a width: wrapped text counts its lines at the rect's current width.
  PerformLayoutCalculation(root, [](ILayoutElement& e) { e.CalculateLayoutInputHorizontal(); });
  PerformLayoutControl(root, [](ILayoutController& c) { c.SetLayoutHorizontal(); });
  PerformLayoutCalculation(root, [](ILayoutElement& e) { e.CalculateLayoutInputVertical(); });
  PerformLayoutControl(root, [](ILayoutController& c) { c.SetLayoutVertical(); });
}

void LayoutRebuilder::MarkLayoutForRebuild(RectTransform* rect) {
  if (rect == nullptr || rect->Node() == nullptr || World::Current() == nullptr) return;
  CanvasUpdateRegistry& registry = CanvasUpdateRegistry::Instance();
  // Changes made by the layout pass itself are dropped; otherwise a layout that moves its own
  // rects could queue itself again at every update.
  if (registry.rebuildingLayout_) return;
  RectTransform* layoutRoot = rect;
  // Climbs while each parent in turn has an enabled layout group; the last one reached is the
  // root. With groups on A and B in A > B > C, a change in C rebuilds from A. Without the group on
  // B the climb stops at C, even though A has one.
  for (const SceneNode* parent = rect->Node()->Parent(); parent != nullptr; parent = parent->Parent()) {
    RectTransform* parentRect = parent->GetComponent<RectTransform>();
    if (parentRect == nullptr || !HasEnabled<ILayoutGroup>(*parent)) break;
    layoutRoot = parentRect;
  }
  // With no group directly above and no enabled controller on the node itself, nothing would set a
  // size here, so nothing is queued.
  if (layoutRoot == rect && !HasEnabled<ILayoutController>(*rect->Node())) return;
  std::unique_ptr<LayoutRebuilder>& rebuilder = registry.RebuilderFor(layoutRoot);
  CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(rebuilder.get());
}

}  // namespace engine

