// What every renderer shares: the materials it draws with, where it sorts among the
// others (sorting layer and order), the layers of light that reach it, shadows and probes,
// and its bounds in the world. Headless: renderers are data that snapshots and game code
// read; nothing draws them. Main thread.
#pragma once

#include "engine/Component.h"
#include "engine/Material.h"
#include "engine/Math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// An axis-aligned box by its centre and its extents (half its size).
struct Bounds {
  Vector3 center;
  Vector3 extents;

  Vector3 Size() const { return extents * 2.0f; }
  Vector3 Min() const { return center - extents; }
  Vector3 Max() const { return center + extents; }
  bool Contains(Vector3 point) const;
};

enum class ShadowCastingMode { Off = 0, On = 1, TwoSided = 2, ShadowsOnly = 3 };
enum class LightProbeUsage { Off = 0, BlendProbes = 1, UseProxyVolume = 2, CustomProvided = 4 };
enum class ReflectionProbeUsage { Off = 0, BlendProbes = 1, BlendProbesAndSkybox = 2, Simple = 3 };

class Renderer : public Component {
 public:
  std::string_view TypeName() const override { return "Renderer"; }

  // A disabled renderer stays on its node and is not drawn.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }

  // The materials, shared with whoever else holds them; the first one is the renderer's
  // material. Materials() gives the same list: nothing here makes per-renderer copies.
  const std::vector<std::shared_ptr<Material>>& SharedMaterials() const { return materials_; }
  const std::vector<std::shared_ptr<Material>>& Materials() const { return materials_; }
  void SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials) { materials_ = std::move(materials); }
  // The first material, or null.
  const std::shared_ptr<Material>& SharedMaterial() const;
  // Makes `material` the first material (the only one when there was none).
  void SetSharedMaterial(std::shared_ptr<Material> material);

  // Sorting: the layer by name (its id follows from the name: "Default" is 0) and the
  // order within it.
  const std::string& SortingLayerName() const { return sortingLayerName_; }
  void SetSortingLayerName(std::string name) { sortingLayerName_ = std::move(name); }
  int SortingLayerID() const { return sortingLayerID_; }
  void SetSortingLayerID(int id) { sortingLayerID_ = id; }
  int SortingOrder() const { return sortingOrder_; }
  void SetSortingOrder(int order) { sortingOrder_ = order; }
  std::uint32_t RenderingLayerMask() const { return renderingLayerMask_; }
  void SetRenderingLayerMask(std::uint32_t mask) { renderingLayerMask_ = mask; }

  ShadowCastingMode ShadowCasting() const { return shadowCasting_; }
  void SetShadowCasting(ShadowCastingMode mode) { shadowCasting_ = mode; }
  bool ReceiveShadows() const { return receiveShadows_; }
  void SetReceiveShadows(bool receive) { receiveShadows_ = receive; }
  LightProbeUsage LightProbes() const { return lightProbes_; }
  void SetLightProbes(LightProbeUsage usage) { lightProbes_ = usage; }
  ReflectionProbeUsage ReflectionProbes() const { return reflectionProbes_; }
  void SetReflectionProbes(ReflectionProbeUsage usage) { reflectionProbes_ = usage; }

  // The box the renderer covers in world space; a renderer with nothing to draw covers the
  // point at its node's position.
  virtual Bounds WorldBounds() const;

 protected:
  // The box in the node's own frame; the base has none (a point at the origin).
  virtual Bounds LocalBounds() const { return {}; }

 private:
  bool enabled_ = true;
  std::vector<std::shared_ptr<Material>> materials_;
  std::string sortingLayerName_ = "Default";
  int sortingLayerID_ = 0;
  int sortingOrder_ = 0;
  std::uint32_t renderingLayerMask_ = 1;
  ShadowCastingMode shadowCasting_ = ShadowCastingMode::On;
  bool receiveShadows_ = true;
  LightProbeUsage lightProbes_ = LightProbeUsage::BlendProbes;
  ReflectionProbeUsage reflectionProbes_ = ReflectionProbeUsage::BlendProbes;
};

}  // namespace engine
