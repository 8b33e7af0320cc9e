// Image: a graphic that draws a sprite (or plain colour without one) over its rect, whole
// or filled in part along one axis; its preferred size is the sprite's size in UI units.
// RawImage: a graphic that draws a texture, or a part of it (uvRect). Main thread only.
#pragma once

#include "engine/Sprite.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"

namespace engine {

class Image : public MaskableGraphic, public ContentLayoutElement {
 public:
  // Sliced and Tiled draw as Simple here.
  enum class Type { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
  // Filled images: Horizontal and Vertical fill from the origin (0 left / bottom, 1 right
  // / top); the radial methods fill as Horizontal.
  enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };

  Sprite* GetSprite() const { return sprite_.Get(); }
  const std::shared_ptr<Sprite>& SharedSprite() const { return sprite_.Shared(); }
  void SetSprite(std::shared_ptr<Sprite> sprite);
  Type GetType() const { return type_; }
  void SetType(Type type);
  FillMethod GetFillMethod() const { return fillMethod_; }
  void SetFillMethod(FillMethod method);
  // 0..1.
  float FillAmount() const { return fillAmount_; }
  void SetFillAmount(float amount);
  int FillOrigin() const { return fillOrigin_; }
  void SetFillOrigin(int origin);
  bool PreserveAspect() const { return preserveAspect_; }
  void SetPreserveAspect(bool value);
  // Sizes the rect to the sprite's size in UI units.
  void SetNativeSize();
  // Sprite pixels per UI unit: the sprite's pixels per unit over the canvas's reference.
  float PixelsPerUnit() const;

  Texture* MainTexture() const override;

  // ILayoutElement (ContentLayoutElement): preferred the sprite's size.
  float PreferredWidth() const override;
  float PreferredHeight() const override;

  // Template fields: MaskableGraphic's, "sprite" (a sprite resource), "type",
  // "fillMethod", "fillAmount", "fillOrigin", "preserveAspect".
  void ReadFields(FieldReader& reader);
  void VisitReferences(ReferenceVisitor& visitor) override;
  std::string_view TypeName() const override { return "Image"; }

 protected:
  void OnPopulateMesh(VertexHelper& vh) override;

 private:
  AssetRef<Sprite> sprite_;
  Type type_ = Type::Simple;
  FillMethod fillMethod_ = FillMethod::Horizontal;
  float fillAmount_ = 1;
  int fillOrigin_ = 0;
  bool preserveAspect_ = false;
};

class RawImage : public MaskableGraphic {
 public:
  Texture* GetTexture() const { return texture_.Get(); }
  const std::shared_ptr<Texture>& SharedTexture() const { return texture_.Shared(); }
  void SetTexture(std::shared_ptr<Texture> texture);
  // The part of the texture drawn, in texture coordinates; (0, 0, 1, 1) the whole.
  Rect UvRect() const { return uvRect_; }
  void SetUvRect(Rect rect);
  // Sizes the rect to the texture's size times uvRect's.
  void SetNativeSize();

  Texture* MainTexture() const override { return GetTexture(); }

  // Template fields: MaskableGraphic's, "texture" (a texture resource), "uvRect".
  void ReadFields(FieldReader& reader);
  void VisitReferences(ReferenceVisitor& visitor) override;
  std::string_view TypeName() const override { return "RawImage"; }

 protected:
  void OnPopulateMesh(VertexHelper& vh) override;

 private:
  AssetRef<Texture> texture_;
  Rect uvRect_{0, 0, 1, 1};
};

}  // namespace engine
