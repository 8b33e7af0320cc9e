/*
 * Base for things drawn in a canvas: it holds colour, material and mesh, and answers hit tests.
 * Setters only mark what is stale and register with CanvasUpdateRegistry; the mesh is refilled
 * later, when Rebuild runs for the PreRender step and calls FillMesh and OnPopulateMesh. An
 * inactive graphic ignores the dirty calls.
 */
#include "engine/ui/Graphic.h"

#include "engine/ui/Canvas.h"
#include "engine/ui/RaycastFilter.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void VertexHelper::AddUIVertexQuad(const UIVertex (&quad)[4]) {
  // Corners must go round the quad in order, as the two triangles share the diagonal from the
  // first to the third. Counting from the current vertex number lets quads be stacked: after one
  // quad, the next uses 4, 5, 6 and 6, 7, 4.
  const int start = CurrentVertCount();
  for (const UIVertex& vertex : quad) AddVert(vertex);
  AddTriangle(start, start + 1, start + 2);
  AddTriangle(start + 2, start + 3, start);
}

void VertexHelper::AddRect(Rect r, Color color, Rect uv) {
  const UIVertex quad[4] = {
      {{r.XMin(), r.YMin(), 0}, color, {uv.XMin(), uv.YMin()}},
      {{r.XMin(), r.YMax(), 0}, color, {uv.XMin(), uv.YMax()}},
      {{r.XMax(), r.YMax(), 0}, color, {uv.XMax(), uv.YMax()}},
      {{r.XMax(), r.YMin(), 0}, color, {uv.XMax(), uv.YMin()}},
  };
  AddUIVertexQuad(quad);
}

void Graphic::SetColor(Color color) {
  if (color == color_) return;
  color_ = color;
  SetVerticesDirty();
}

Material* Graphic::GetMaterial() const {
  // Made on first use and shared by every graphic without a material of its own, so a change to it
  // shows on all of them.
  static const std::shared_ptr<Material> defaultMaterial = std::make_shared<Material>("UI/Default");
  return material_ ? material_.Get() : defaultMaterial.get();
}

void Graphic::SetMaterial(std::shared_ptr<Material> material) {
  material_.Set(std::move(material));
  SetMaterialDirty();
}

Texture* Graphic::MainTexture() const {
  Material* material = GetMaterial();
  return material != nullptr ? material->MainTexture().get() : nullptr;
}

void Graphic::CrossFadeColor(Color target, float /*duration*/, bool /*ignoreTimeScale*/, bool useAlpha) {
  // The tint is kept apart from color_ and multiplied in by DrawColor, so a fade never overwrites
  // the colour that was set. Without useAlpha the present tint alpha stays.
  if (!useAlpha) target.a = tint_.a;
  if (target == tint_) return;
  tint_ = target;
  SetVerticesDirty();
}

Color Graphic::DrawColor() const { return color_ * tint_; }

Canvas* Graphic::GetCanvas() const { return Canvas::NearestOf(Node()); }

bool Graphic::Raycast(Vector2 screenPoint, Camera* eventCamera) const {
  if (!IsActive()) return false;
  // Asks the filters on this node and its ancestors; a single refusal rejects the point. The walk
  // ends at the nearest active canvas that is a root or sorts by itself.
  for (const SceneNode* node = Node(); node != nullptr; node = node->Parent()) {
    bool stop = false;
    for (std::size_t i = 0; i < node->ComponentCount(); ++i) {
      Component* component = node->ComponentAt(i);
      if (component->IsDestroyed()) continue;
      if (auto* canvas = dynamic_cast<Canvas*>(component);
          canvas != nullptr && canvas->IsActiveAndEnabled() && (canvas->OverrideSorting() || canvas->IsRootCanvas())) {
        // Only sets a flag, so that filters placed after the canvas on the same node are still
        // asked.
        stop = true;
      }
      auto* filter = dynamic_cast<ICanvasRaycastFilter*>(component);
      if (filter == nullptr) continue;
      // A switched-off filter has no say.
      if (auto* behaviour = dynamic_cast<Behaviour*>(component); behaviour != nullptr && !behaviour->IsActiveAndEnabled()) {
        continue;
      }
      if (!filter->IsRaycastLocationValid(screenPoint, eventCamera)) return false;
    }
    if (stop) break;
  }
  return true;
}

void Graphic::SetAllDirty() {
  SetLayoutDirty();
  SetVerticesDirty();
  SetMaterialDirty();
}

void Graphic::SetVerticesDirty() {
  if (!IsActive()) return;
  *verticesDirty_ = true;
  CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(this);
}

void Graphic::SetMaterialDirty() {
  if (!IsActive()) return;
  // Registers without setting the vertex flag, so a change of material alone does not refill the
  // mesh.
  CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(this);
}

void Graphic::SetLayoutDirty() {
  if (!IsActive()) return;
  LayoutRebuilder::MarkLayoutForRebuild(GetRectTransform());
}

void Graphic::OnDisable() {
  CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
  // Called directly, as SetLayoutDirty does nothing once the graphic is inactive, and the layout
  // still has to adapt to its absence.
  LayoutRebuilder::MarkLayoutForRebuild(GetRectTransform());
}

void Graphic::OnRectTransformDimensionsChange() {
  SetVerticesDirty();
  // During a layout rebuild the new size comes from the layout itself, and marking it again would
  // ask for yet another rebuild.
  if (!CanvasUpdateRegistry::IsRebuildingLayout()) SetLayoutDirty();
}

void Graphic::FillMesh(VertexHelper& vh) {
  vh.Clear();
  OnPopulateMesh(vh);
}

void Graphic::OnPopulateMesh(VertexHelper& vh) {
  const RectTransform* rect = GetRectTransform();
  if (rect == nullptr) return;
  vh.AddRect(rect->GetRect(), DrawColor());
}

void Graphic::Rebuild(CanvasUpdate executing) {
  if (executing != CanvasUpdate::PreRender || !*verticesDirty_) return;
  FillMesh(*mesh_);
  *verticesDirty_ = false;
}

std::vector<Graphic*> Graphic::GraphicsUnder(const SceneNode* root) {
  std::vector<Graphic*> out;
  if (!IsAlive(root)) return out;
  auto walk = [&out](auto&& self, const SceneNode& node) -> void {
    // An inactive node cuts off its whole branch. Parents come before children and siblings keep
    // their order, so the position in the result can serve as depth, as GraphicRaycaster does.
    if (!node.ActiveInHierarchy() || node.IsDestroyed()) return;
    for (std::size_t i = 0; i < node.ComponentCount(); ++i) {
      auto* graphic = dynamic_cast<Graphic*>(node.ComponentAt(i));
      if (graphic != nullptr && !graphic->IsDestroyed() && graphic->IsActiveAndEnabled()) out.push_back(graphic);
    }
    for (std::size_t i = 0; i < node.ChildCount(); ++i) self(self, *node.Child(i));
  };
  walk(walk, *root);
  return out;
}

void Graphic::ReadFields(FieldReader& reader) {
  reader.Read("color", color_);
  reader.Read("raycastTarget", raycastTarget_);
  reader.Read("material", material_);
}

void Graphic::VisitReferences(ReferenceVisitor& visitor) { visitor(material_); }

void MaskableGraphic::ReadFields(FieldReader& reader) {
  Graphic::ReadFields(reader);
  reader.Read("maskable", maskable_);
}

}  // namespace engine
