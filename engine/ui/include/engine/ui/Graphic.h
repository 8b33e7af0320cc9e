// Graphics: the UI components that draw (and so take rays). A graphic has a colour, a
// material and a rect; its vertex fill (OnPopulateMesh) says what it draws, by default its
// rect as one quad, and may fill nothing (an invisible hit area still takes rays). A
// change marks the graphic for the graphic rebuild of the canvas update, which fills its
// mesh; layout-affecting changes mark its layout. MaskableGraphic is the base of the
// graphics that masks clip. Main thread only.
#pragma once

#include "engine/FieldReader.h"
#include "engine/Material.h"
#include "engine/Math.h"
#include "engine/References.h"
#include "engine/Texture.h"
#include "engine/ui/CanvasUpdateRegistry.h"
#include "engine/ui/UIBehaviour.h"

#include <memory>
#include <vector>

namespace engine {

class Camera;
class Canvas;

struct UIVertex {
  Vector3 position;  // in the graphic's local space
  Color color;
  Vector2 uv0;
};

// The mesh a graphic fills: vertices and triangles (three vertex indexes each).
class VertexHelper {
 public:
  void Clear() {
    vertices_.clear();
    indices_.clear();
  }
  int CurrentVertCount() const { return static_cast<int>(vertices_.size()); }
  int CurrentIndexCount() const { return static_cast<int>(indices_.size()); }
  void AddVert(Vector3 position, Color color, Vector2 uv) { vertices_.push_back({position, color, uv}); }
  void AddVert(const UIVertex& vertex) { vertices_.push_back(vertex); }
  void AddTriangle(int a, int b, int c) {
    indices_.push_back(a);
    indices_.push_back(b);
    indices_.push_back(c);
  }
  // Four vertices (bottom left, top left, top right, bottom right) and their two triangles.
  void AddUIVertexQuad(const UIVertex (&quad)[4]);
  // The rect `r` as a quad in `color`, with texture coordinates `uv` over it.
  void AddRect(Rect r, Color color, Rect uv = {0, 0, 1, 1});
  const std::vector<UIVertex>& Vertices() const { return vertices_; }
  const std::vector<int>& Indices() const { return indices_; }

 private:
  std::vector<UIVertex> vertices_;
  std::vector<int> indices_;
};

class Graphic : public UIBehaviour, public ICanvasElement {
 public:
  Color GetColor() const { return color_; }
  void SetColor(Color color);
  // Whether rays may hit it.
  bool RaycastTarget() const { return raycastTarget_; }
  void SetRaycastTarget(bool value) { raycastTarget_ = value; }
  // The material set on it, else the shared default ("UI/Default").
  Material* GetMaterial() const;
  void SetMaterial(std::shared_ptr<Material> material);
  // The texture it draws with; null draws plain colour.
  virtual Texture* MainTexture() const;
  // The tint the selectable transitions apply on top of the colour (white: none).
  Color TintColor() const { return tint_; }
  // Sets the tint at once (the headless engine does not fade); with `useAlpha` false the
  // alpha stays.
  void CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha);
  // The colour it is drawn in: colour times tint.
  Color DrawColor() const;

  // The nearest enabled canvas at or above its node, or null.
  Canvas* GetCanvas() const;
  // Whether the screen point may hit it: every enabled raycast filter on its node and its
  // ancestors up to its root canvas (or a canvas that overrides sorting) lets it through.
  // The rect test is the raycaster's.
  virtual bool Raycast(Vector2 screenPoint, Camera* eventCamera) const;

  void SetAllDirty();
  void SetVerticesDirty();
  void SetMaterialDirty();
  void SetLayoutDirty();
  bool VerticesDirty() const { return *verticesDirty_; }

  // What it draws now: clears `vh` and runs the vertex fill.
  void FillMesh(VertexHelper& vh);
  // The mesh of the last graphic rebuild.
  const VertexHelper& Mesh() const { return *mesh_; }

  // ICanvasElement: the graphic rebuild fills the mesh when the vertices are dirty.
  void Rebuild(CanvasUpdate executing) override;
  bool IsDestroyedElement() const override { return IsDestroyed(); }
  SceneNode* ElementNode() const override { return Node(); }

  // Every live, active graphic on `root` and below, in draw order (pre-order: a node
  // before its children, later siblings on top).
  static std::vector<Graphic*> GraphicsUnder(const SceneNode* root);

  // Template fields: "color", "raycastTarget", "material" (a material resource).
  void ReadFields(FieldReader& reader);
  void VisitReferences(ReferenceVisitor& visitor) override;

 protected:
  // The vertex fill: what the graphic draws, in its local space. The default is the rect
  // as a quad in DrawColor().
  virtual void OnPopulateMesh(VertexHelper& vh);
  void OnEnable() override { SetAllDirty(); }
  void OnDisable() override;
  void OnRectTransformDimensionsChange() override;
  void OnTransformParentChanged() override { SetAllDirty(); }

 private:
  Color color_ = Color::White();
  bool raycastTarget_ = true;
  AssetRef<Material> material_;
  Color tint_ = Color::White();
  Transient<bool> verticesDirty_;
  Transient<VertexHelper> mesh_;
};

class MaskableGraphic : public Graphic {
 public:
  // Whether masks above it clip it.
  bool Maskable() const { return maskable_; }
  void SetMaskable(bool value) { maskable_ = value; }

  // Template fields: Graphic's and "maskable".
  void ReadFields(FieldReader& reader);

 private:
  bool maskable_ = true;
};

}  // namespace engine
