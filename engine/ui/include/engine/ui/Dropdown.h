// Dropdown: a button that shows the chosen one of its options in its caption and, when
// clicked, opens a list made from its template: a copy of the template under the drop-down,
// in a canvas of its own drawn above the rest, with one copy of the template's item (the
// parent of the item text) per option. Clicking an item chooses it and closes the list.
// Main thread only.
#pragma once

#include "engine/Sprite.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

#include <string>
#include <vector>

namespace engine {

class Dropdown : public Selectable, public IPointerClickHandler, public ISubmitHandler, public ICancelHandler {
 public:
  struct OptionData {
    std::string text;
    std::shared_ptr<Sprite> image;
  };

  const std::vector<OptionData>& Options() const { return options_; }
  void SetOptions(std::vector<OptionData> options);
  void AddOptions(const std::vector<std::string>& texts);
  void ClearOptions();
  // The chosen option, clamped into the options; setting another one raises
  // onValueChanged, the WithoutNotify form does not.
  int Value() const { return value_; }
  void SetValue(int value) { Set(value, true); }
  void SetValueWithoutNotify(int value) { Set(value, false); }
  // Shows the chosen option in the caption.
  void RefreshShownValue();

  Text* CaptionText() const { return captionText_.Get(); }
  void SetCaptionText(Text* text) { captionText_.Set(text); }
  Image* CaptionImage() const { return captionImage_.Get(); }
  void SetCaptionImage(Image* image) { captionImage_.Set(image); }
  RectTransform* Template() const { return template_.Get(); }
  void SetTemplate(RectTransform* rect) { template_.Set(rect); }
  Text* ItemText() const { return itemText_.Get(); }
  void SetItemText(Text* text) { itemText_.Set(text); }

  // Opens the list (nothing without a template and an item text inside it); Hide closes
  // it (the list is destroyed at the end of the frame).
  void Show();
  void Hide();
  bool IsExpanded() const { return static_cast<bool>(*list_); }
  // The open list's item nodes, one per option; empty when closed.
  std::vector<SceneNode*> ItemNodes() const;

  UIEvent<int> onValueChanged;

  void OnPointerClick(PointerEventData& data) override;
  void OnSubmit(BaseEventData& data) override;
  void OnCancel(BaseEventData&) override { Hide(); }
  // Called by an item of the open list.
  void OnSelectItem(int index);

  // Template fields: Selectable's, "options" ([{"text": ..., "image": sprite path}]),
  // "value", and the paths "captionText", "captionImage", "template", "itemText".
  void ReadFields(FieldReader& reader);
  void VisitReferences(ReferenceVisitor& visitor) override;
  std::string_view TypeName() const override { return "Dropdown"; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Set(int value, bool notify);

  std::vector<OptionData> options_;
  std::vector<std::string> optionImagePaths_;  // from a template, loaded with the references
  int value_ = 0;
  ComponentRef<Text> captionText_;
  ComponentRef<Image> captionImage_;
  ComponentRef<RectTransform> template_;
  ComponentRef<Text> itemText_;
  Transient<Handle<SceneNode>> list_;
  Transient<std::vector<Handle<SceneNode>>> items_;
};

// The click handler of one item of an open drop-down list (it takes the press, so that
// the click stays with the item).
class DropdownItem : public UIBehaviour, public IPointerDownHandler, public IPointerClickHandler, public ISubmitHandler {
 public:
  Handle<Dropdown> dropdown;
  int index = 0;

  void OnPointerDown(PointerEventData&) override {}
  void OnPointerClick(PointerEventData& data) override;
  void OnSubmit(BaseEventData&) override;
  std::string_view TypeName() const override { return "DropdownItem"; }
};

}  // namespace engine
