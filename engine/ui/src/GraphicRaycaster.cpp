#include "engine/ui/GraphicRaycaster.h"

#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>

namespace engine {

Canvas* GraphicRaycaster::GetCanvas() const { return Node() != nullptr ? Node()->GetComponent<Canvas>() : nullptr; }

int GraphicRaycaster::SortOrderPriority() const {
  const Canvas* canvas = GetCanvas();
  return canvas != nullptr ? canvas->EffectiveSortingOrder() : 0;
}

void GraphicRaycaster::Raycast(const PointerEventData& data, std::vector<RaycastResult>& results) {
  Canvas* canvas = GetCanvas();
  if (canvas == nullptr || !canvas->IsActiveAndEnabled() || !IsActive()) return;
  // Depth is the draw order over the whole root canvas, so that the hits of nested
  // canvases compare with those of their root.
  Canvas* root = canvas->RootCanvas();
  const std::vector<Graphic*> graphics = Graphic::GraphicsUnder(root->Node());
  const int sortingOrder = canvas->EffectiveSortingOrder();
  const std::size_t first = results.size();
  for (std::size_t i = 0; i < graphics.size(); ++i) {
    Graphic* graphic = graphics[i];
    // The rectangle test first: only the graphics under the point pay for the walk up to
    // their canvas.
    if (!graphic->RaycastTarget()) continue;
    if (!RectTransform::RectangleContainsScreenPoint(graphic->GetRectTransform(), data.position)) continue;
    if (graphic->GetCanvas() != canvas) continue;
    if (!graphic->Raycast(data.position, nullptr)) continue;
    RaycastResult hit;
    hit.gameObject = graphic->Node();
    hit.module = this;
    hit.depth = static_cast<int>(i);
    hit.sortingOrder = sortingOrder;
    hit.screenPosition = data.position;
    hit.worldPosition = {data.position.x, data.position.y, graphic->Node()->Position().z};
    results.push_back(hit);
  }
  std::reverse(results.begin() + static_cast<std::ptrdiff_t>(first), results.end());  // topmost first
  for (std::size_t i = first; i < results.size(); ++i) results[i].index = static_cast<float>(i - first);
}

void GraphicRaycaster::OnEnable() { EventSystem::Current().AddRaycaster(this); }

void GraphicRaycaster::OnDisable() { EventSystem::Current().RemoveRaycaster(this); }

SceneNode* CreateCanvasNode() {
  SceneNode* node = SceneNode::Create("Canvas");
  node->AddComponent<RectTransform>();
  node->AddComponent<Canvas>();
  node->AddComponent<GraphicRaycaster>();
  return node;
}

}  // namespace engine
