/*
 * Shows one choice out of a list and, when opened, builds the popup by cloning a template node.
 * The clone gets one item copy per option, each with a DropdownItem that reports its index to
 * OnSelectItem, which sets the value and closes the list. value_ is an index into options_, and
 * RefreshShownValue copies that option into the caption. Option images arrive in two steps:
 * ReadFields keeps their paths, and VisitReferences turns them into sprites.
 */
#include "engine/ui/Dropdown.h"

#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GraphicRaycaster.h"

#include <algorithm>

namespace engine {
namespace {

// The path from `ancestor` down to `node` ("A/B"), or nullopt when `node` is not below it.
std::optional<std::string> PathBelow(const SceneNode* ancestor, const SceneNode* node) {
  // Names are gathered from the node upwards and joined in reverse: for B under A under the
  // ancestor they are {B, A} and the result is "A/B". The ancestor's own name is left out, so a
  // node compared with itself gives an empty path, which Show reads as "this very node".
  std::vector<std::string_view> names;
  for (const SceneNode* up = node; up != nullptr; up = up->Parent()) {
    if (up == ancestor) {
      std::string path;
      for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!path.empty()) path += '/';
        path += *it;
      }
      return path;
    }
    names.push_back(up->Name());
  }
  return std::nullopt;
}

}  // namespace

void Dropdown::SetOptions(std::vector<OptionData> options) {
  options_ = std::move(options);
  // Pulls the index back into the new range without telling listeners: value 4 becomes 1 when two
  // options remain. Set returns early when the index still fits, so the caption needs its own
  // refresh, as the option at that index may have changed.
  Set(value_, false);
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) options_.push_back({text, nullptr});
  RefreshShownValue();
}

void Dropdown::ClearOptions() {
  options_.clear();
  value_ = 0;
  RefreshShownValue();
}

void Dropdown::Set(int value, bool notify) {
  // std::clamp needs its upper bound to be no lower than its lower one, so an empty list is
  // handled apart and gives 0. With three options, 7 becomes 2.
  const int clamped = options_.empty() ? 0 : std::clamp(value, 0, static_cast<int>(options_.size()) - 1);
  // Choosing the current option again ends here, so onValueChanged reports real changes only.
  if (clamped == value_) return;
  value_ = clamped;
  RefreshShownValue();
  if (notify) onValueChanged.Invoke(value_);
}

void Dropdown::RefreshShownValue() {
  // An index outside the list, as with no options, gives nullptr, which blanks the caption and
  // switches its image off.
  const OptionData* option =
      value_ >= 0 && static_cast<std::size_t>(value_) < options_.size() ? &options_[static_cast<std::size_t>(value_)] : nullptr;
  if (Text* caption = CaptionText()) caption->SetText(option != nullptr ? option->text : std::string());
  if (Image* image = CaptionImage()) {
    image->SetSprite(option != nullptr ? option->image : nullptr);
    image->SetEnabled(option != nullptr && option->image != nullptr);
  }
}

void Dropdown::Show() {
  if (IsExpanded() || !IsInteractable() || Runtime::Current() == nullptr) return;
  RectTransform* tmpl = Template();
  Text* itemText = ItemText();
  if (tmpl == nullptr || itemText == nullptr || itemText->Node()->Parent() == nullptr) return;
  const SceneNode* itemNode = itemText->Node()->Parent();
  // Both paths are measured in the template, since the clone has nodes of its own; the same paths
  // then find the matching nodes in the clone and in each item copy.
  const std::optional<std::string> itemPath = PathBelow(tmpl->Node(), itemNode);
  const std::optional<std::string> labelPath = PathBelow(itemNode, itemText->Node());
  if (!itemPath || !labelPath) return;

  SceneNode* list = Runtime::Current()->Instantiate(*tmpl->Node(), Node(), false);
  list->SetName("Dropdown List");
  auto* canvas = list->AddComponent<Canvas>();
  canvas->SetOverrideSorting(true);
  canvas->SetSortingOrder(30000);
  // The list has a canvas of its own, and a GraphicRaycaster only reports graphics whose nearest
  // canvas is the one on its node. Without this one, the items would get no clicks.
  list->AddComponent<GraphicRaycaster>();
  list->SetActive(true);
  *list_ = list;
  items_->clear();

  SceneNode* item = itemPath->empty() ? list : list->Find(*itemPath);
  if (item == nullptr) return;
  SceneNode* itemParent = item->Parent();
  for (std::size_t i = 0; i < options_.size(); ++i) {
    SceneNode* copy = Runtime::Current()->Instantiate(*item, itemParent, false);
    copy->SetName("Item " + std::to_string(i) + ": " + options_[i].text);
    copy->SetActive(true);
    SceneNode* labelNode = labelPath->empty() ? copy : copy->Find(*labelPath);
    if (Text* label = labelNode != nullptr ? labelNode->GetComponent<Text>() : nullptr) label->SetText(options_[i].text);
    auto* handler = copy->AddComponent<DropdownItem>();
    handler->dropdown = this;
    handler->index = static_cast<int>(i);
    items_->push_back(copy);
  }
  // The pattern item is hidden only after the loop, as it is the source of the copies.
  item->SetActive(false);
}

void Dropdown::Hide() {
  // Works through a handle, so calling Hide with no list open, as OnDisable may do, destroys
  // nothing.
  if (SceneNode* list = list_->Get()) Destroy(list);
  list_->Reset();
  items_->clear();
}

std::vector<SceneNode*> Dropdown::ItemNodes() const {
  std::vector<SceneNode*> out;
  for (const Handle<SceneNode>& item : *items_) {
    if (SceneNode* node = item.Get()) out.push_back(node);
  }
  return out;
}

void Dropdown::OnSelectItem(int index) {
  SetValue(index);
  Hide();
}

void Dropdown::OnPointerClick(PointerEventData& data) {
  if (data.button != InputButton::Left || !IsInteractable()) return;
  if (IsExpanded()) {
    Hide();
  } else {
    Show();
  }
}

void Dropdown::OnSubmit(BaseEventData&) { Show(); }

void Dropdown::OnEnable() {
  Selectable::OnEnable();
  // A template that is the dropdown's own node is left active, or enabling the dropdown would
  // switch it off again.
  if (RectTransform* tmpl = Template(); tmpl != nullptr && tmpl->Node() != Node()) tmpl->Node()->SetActive(false);
  RefreshShownValue();
}

void Dropdown::OnDisable() {
  Hide();
  Selectable::OnDisable();
}

void Dropdown::ReadFields(FieldReader& reader) {
  Selectable::ReadFields(reader);
  options_.clear();
  // Both lists grow together, so index i means the same option in each until VisitReferences has
  // used the paths.
  optionImagePaths_.clear();
  for (FieldReader& option : reader.ReadObjects("options")) {
    OptionData data;
    option.Read("text", data.text);
    std::string image;
    option.Read("image", image);
    options_.push_back(std::move(data));
    optionImagePaths_.push_back(std::move(image));
  }
  reader.Read("value", value_);
  reader.Read("captionText", captionText_);
  reader.Read("captionImage", captionImage_);
  reader.Read("template", template_);
  reader.Read("itemText", itemText_);
}

void Dropdown::VisitReferences(ReferenceVisitor& visitor) {
  Selectable::VisitReferences(visitor);
  visitor(captionText_, captionImage_, template_, itemText_);
  if (visitor.GetReason() == ReferenceVisitor::Reason::Template && Runtime::Current() != nullptr) {
    // Loads sprites only for options that named an image. Clearing the paths afterwards keeps a
    // later visit from loading them again.
    for (std::size_t i = 0; i < optionImagePaths_.size() && i < options_.size(); ++i) {
      if (!optionImagePaths_[i].empty()) options_[i].image = Runtime::Current()->GetResources().Load<Sprite>(optionImagePaths_[i]);
    }
    optionImagePaths_.clear();
  }
}

void DropdownItem::OnPointerClick(PointerEventData& data) {
  if (data.button != InputButton::Left) return;
  // OnSelectItem ends by destroying the list that holds this item, so the call comes last and no
  // member is used after it.
  if (Dropdown* owner = dropdown.Get()) owner->OnSelectItem(index);
}

void DropdownItem::OnSubmit(BaseEventData&) {
  if (Dropdown* owner = dropdown.Get()) owner->OnSelectItem(index);
}

}  // namespace engine
