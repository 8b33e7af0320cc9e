/*
 * Builds the single textured quad that a sprite image or a raw texture shows in its rect. Setters
 * compare first and mark the graphic dirty only on a real change, while OnPopulateMesh works out
 * the quad from the rect, sprite, aspect and fill state it finds when it runs. Loading writes the
 * fields directly and marks nothing dirty.
 */
#include "engine/ui/Image.h"

#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace engine {

// --- Image ---

void Image::SetSprite(std::shared_ptr<Sprite> sprite) {
  if (sprite == sprite_.Shared()) return;
  sprite_.Set(std::move(sprite));
  SetAllDirty();
}

void Image::SetType(Type type) {
  if (type == type_) return;
  type_ = type;
  SetVerticesDirty();
}

void Image::SetFillMethod(FillMethod method) {
  if (method == fillMethod_) return;
  fillMethod_ = method;
  SetVerticesDirty();
}

void Image::SetFillAmount(float amount) {
  // Clamping comes before the comparison, so setting 1.5 on a field that is already 1 counts as no
  // change and causes no rebuild.
  amount = Clamp01(amount);
  if (amount == fillAmount_) return;
  fillAmount_ = amount;
  SetVerticesDirty();
}

void Image::SetFillOrigin(int origin) {
  if (origin == fillOrigin_) return;
  fillOrigin_ = origin;
  SetVerticesDirty();
}

void Image::SetPreserveAspect(bool value) {
  if (value == preserveAspect_) return;
  preserveAspect_ = value;
  SetVerticesDirty();
}

// Sprite density relative to the canvas: a sprite at 200 pixels per unit on a canvas with
// reference 100 gives 2, so a 64 pixel wide sprite prefers a width of 32. A missing sprite or
// canvas counts as 100.
float Image::PixelsPerUnit() const {
  const Sprite* sprite = GetSprite();
  const float spritePpu = sprite != nullptr ? sprite->PixelsPerUnit() : 100;
  const Canvas* canvas = GetCanvas();
  const float reference = canvas != nullptr ? canvas->ReferencePixelsPerUnit() : 100;
  return spritePpu / reference;
}

float Image::PreferredWidth() const {
  const Sprite* sprite = GetSprite();
  return sprite != nullptr ? sprite->GetRect().width / PixelsPerUnit() : 0;
}

float Image::PreferredHeight() const {
  const Sprite* sprite = GetSprite();
  return sprite != nullptr ? sprite->GetRect().height / PixelsPerUnit() : 0;
}

void Image::SetNativeSize() {
  RectTransform* rect = GetRectTransform();
  if (rect == nullptr || GetSprite() == nullptr) return;
  // With both anchors at one point the size delta is the whole size; with stretched anchors the
  // parent's span would be added to it.
  rect->SetAnchorMax(rect->AnchorMin());
  rect->SetSizeDelta({PreferredWidth(), PreferredHeight()});
}

Texture* Image::MainTexture() const {
  const Sprite* sprite = GetSprite();
  return sprite != nullptr ? sprite->GetTexture() : Graphic::MainTexture();
}

void Image::OnPopulateMesh(VertexHelper& vh) {
  const RectTransform* rt = GetRectTransform();
  if (rt == nullptr) return;
  Rect r = rt->GetRect();
  const Sprite* sprite = GetSprite();
  Rect uv = sprite != nullptr ? sprite->UvRect() : Rect{0, 0, 1, 1};
  // Shrinks the rect on one axis to the sprite's ratio and uses the pivot to place the result.
  // Both heights are tested because they are divisors. A 200x100 sprite in a 100x100 rect has
  // ratio 2 against 1, so the height becomes 50 and, with pivot.y 0.5, y moves up by 25.
  if (preserveAspect_ && sprite != nullptr && sprite->GetRect().height > 0 && r.height > 0) {
    const float spriteRatio = sprite->GetRect().width / sprite->GetRect().height;
    const float rectRatio = r.width / r.height;
    const Vector2 pivot = rt->Pivot();
    if (spriteRatio > rectRatio) {
      const float height = r.width / spriteRatio;
      r.y += (r.height - height) * pivot.y;
      r.height = height;
    } else {
      const float width = r.height * spriteRatio;
      r.x += (r.width - width) * pivot.x;
      r.width = width;
    }
  }
  if (type_ == Type::Filled) {
    // Nothing is added to the mesh at zero fill, not even an empty quad.
    if (fillAmount_ <= 0) return;
    const bool vertical = fillMethod_ == FillMethod::Vertical;
    const bool fromEnd = fillOrigin_ == 1;
    // Rect and uv are cut by the same share, so the picture is cropped and not squeezed. At width
    // 200, amount 0.25 and origin 1, the width becomes 50 and x moves by 150, leaving the right
    // quarter. Origins other than 1 keep the near end.
    if (!vertical) {
      const float width = r.width * fillAmount_;
      const float uvWidth = uv.width * fillAmount_;
      if (fromEnd) {
        r.x += r.width - width;
        uv.x += uv.width - uvWidth;
      }
      r.width = width;
      uv.width = uvWidth;
    } else {
      const float height = r.height * fillAmount_;
      const float uvHeight = uv.height * fillAmount_;
      if (fromEnd) {
        r.y += r.height - height;
        uv.y += uv.height - uvHeight;
      }
      r.height = height;
      uv.height = uvHeight;
    }
  }
  vh.AddRect(r, DrawColor(), uv);
}

void Image::ReadFields(FieldReader& reader) {
  MaskableGraphic::ReadFields(reader);
  reader.Read("sprite", sprite_);
  reader.Read("type", type_);
  reader.Read("fillMethod", fillMethod_);
  // Loading bypasses SetFillAmount, so its 0 to 1 range has to be enforced again here.
  if (reader.Read("fillAmount", fillAmount_)) fillAmount_ = Clamp01(fillAmount_);
  reader.Read("fillOrigin", fillOrigin_);
  reader.Read("preserveAspect", preserveAspect_);
}

void Image::VisitReferences(ReferenceVisitor& visitor) {
  MaskableGraphic::VisitReferences(visitor);
  visitor(sprite_);
}

// --- RawImage ---

void RawImage::SetTexture(std::shared_ptr<Texture> texture) {
  if (texture == texture_.Shared()) return;
  texture_.Set(std::move(texture));
  SetVerticesDirty();
  SetMaterialDirty();
}

void RawImage::SetUvRect(Rect rect) {
  if (rect == uvRect_) return;
  uvRect_ = rect;
  SetVerticesDirty();
}

void RawImage::SetNativeSize() {
  RectTransform* rect = GetRectTransform();
  const Texture* texture = GetTexture();
  if (rect == nullptr || texture == nullptr) return;
  rect->SetAnchorMax(rect->AnchorMin());
  // The size covers only the part of the texture the uv rect shows: a 256 pixel wide texture with
  // uv width 0.5 becomes 128 wide.
  rect->SetSizeDelta({static_cast<float>(texture->Width()) * uvRect_.width,
                      static_cast<float>(texture->Height()) * uvRect_.height});
}

void RawImage::OnPopulateMesh(VertexHelper& vh) {
  const RectTransform* rt = GetRectTransform();
  if (rt == nullptr) return;
  vh.AddRect(rt->GetRect(), DrawColor(), uvRect_);
}

void RawImage::ReadFields(FieldReader& reader) {
  MaskableGraphic::ReadFields(reader);
  reader.Read("texture", texture_);
  reader.Read("uvRect", uvRect_);
}

void RawImage::VisitReferences(ReferenceVisitor& visitor) {
  MaskableGraphic::VisitReferences(visitor);
  visitor(texture_);
}

}  // namespace engine
