// The controls driven through the pointer and the keyboard: button tints, sliders,
// input fields with their validation, and drop-downs built from their template.
#include "engine/Runtime.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "testsupport/UiTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using engine::Vector2;

class SelectableTest : public testsupport::UiTest {};

// Walks one button through hover, press, release and disabling, reading the tint after each
// change. Both presses share the click counter, so it must still be 1 after the second.
TEST_F(SelectableTest, ButtonsTintTheirGraphicByStateAndClickOnlyWhenInteractable) {
  engine::Image* image = MakeImage("Button", {540, 960}, {200, 100});
  auto* button = image->Node()->AddComponent<engine::Button>();
  button->SetTargetGraphic(image);
  int clicks = 0;
  button->onClick.AddListener([&clicks] { ++clicks; });
  const engine::ColorBlock& colors = button->Colors();
  // The image is placed by its centre, so this point is the middle of the button.
  PointerMove({540, 960});
  EXPECT_EQ(image->TintColor(), colors.highlightedColor);
  PointerDown({540, 960});
  EXPECT_EQ(image->TintColor(), colors.pressedColor);
  PointerUp();
  EXPECT_EQ(clicks, 1);
  // The pointer still rests on the button after the release, yet the tint is the selected one:
  // selection outranks hovering.
  EXPECT_EQ(image->TintColor(), colors.selectedColor);
  button->SetInteractable(false);
  EXPECT_EQ(image->TintColor(), colors.disabledColor);
  PointerDown({540, 960});
  PointerUp();
  EXPECT_EQ(clicks, 1);
}

TEST_F(SelectableTest, SlidersTakeTheirValueFromThePointerAlongTheirFillArea) {
  engine::RectTransform* area = MakeRect("Slider", {540, 960}, {400, 40});
  // The fill has no size of its own; the slider stretches it through its anchors, which is why the
  // checks below read AnchorMax and AnchorMin.
  engine::RectTransform* fill = MakeRect("Fill", {0, 0}, {0, 0}, area->Node());
  area->Node()->AddComponent<engine::Image>();
  auto* slider = area->Node()->AddComponent<engine::Slider>();
  slider->SetFillRect(fill);
  slider->SetMinValue(0);
  slider->SetMaxValue(10);
  std::vector<float> values;
  slider->onValueChanged.AddListener([&values](float v) { values.push_back(v); });
  // The slider is 400 wide around x = 540, so its left edge is at 340: (440 - 340) / 400 = 0.25,
  // and 0.25 of the range 0..10 is 2.5.
  PointerDown({440, 960});  // a quarter along
  EXPECT_FLOAT_EQ(slider->Value(), 2.5f);
  EXPECT_FLOAT_EQ(fill->AnchorMax().x, 0.25f);
  PointerMove({740, 960});  // drags past the end: clamped
  PointerUp();
  EXPECT_FLOAT_EQ(slider->Value(), 10);
  slider->SetWholeNumbers(true);
  // 0.43 of 0..10 is 4.3, which the whole-number mode rounds to 4.
  slider->SetNormalizedValue(0.43f);
  EXPECT_FLOAT_EQ(slider->Value(), 4);
  slider->SetValueWithoutNotify(7);
  // One entry each for the press, the drag and the normalized value. Switching to whole numbers
  // added none, since 10 was whole already, and neither did the silent 7.
  EXPECT_THAT(values, ElementsAre(2.5f, 10.0f, 4.0f));
  // The fill now grows leftwards from the right end: 7 of 10 covers the last 0.7 of the area, so
  // its left anchor is 1 - 0.7 = 0.3.
  slider->SetDirection(engine::Slider::Direction::RightToLeft);
  EXPECT_FLOAT_EQ(fill->AnchorMin().x, 0.3f);
}

TEST_F(SelectableTest, InputFieldsTakeTypedTextThroughTheirValidation) {
  engine::Image* box = MakeImage("Input", {540, 960}, {400, 60});
  auto* label = MakeRect("Label", {0, 0}, {400, 60}, box->Node())->Node()->AddComponent<engine::Text>();
  auto* placeholder = MakeRect("Hint", {0, 0}, {400, 60}, box->Node())->Node()->AddComponent<engine::Text>();
  auto* field = box->Node()->AddComponent<engine::InputField>();
  field->SetTextComponent(label);
  field->SetPlaceholder(placeholder);
  field->SetCharacterLimit(6);
  std::vector<std::string> ended;
  field->onEndEdit.AddListener([&ended](std::string text) { ended.push_back(text); });
  EXPECT_TRUE(placeholder->Enabled());

  struct Case {
    const char* name;
    engine::InputField::ContentType type;
    bool callback;
    const char* typed;
    const char* text;
  };
  using Type = engine::InputField::ContentType;
  // The limit of 6 applies to every row, but only "hello world" reaches it and is cut after the
  // space. A minus counts only in front, a second decimal point is dropped, and "abc" with two
  // backspaces leaves "a" before the "d".
  const Case cases[] = {
      {"standard, to the limit", Type::Standard, false, "hello world", "hello "},
      {"integer", Type::IntegerNumber, false, "-1a2-3", "-123"},
      {"decimal", Type::DecimalNumber, false, "1.2.3", "1.23"},
      {"alphanumeric", Type::Alphanumeric, false, "a b_1!", "ab1"},
      {"callback upper-cases and drops x", Type::Standard, true, "axbxc", "ABC"},
      {"backspace", Type::Standard, false, "abc\b\bd", "ad"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    field->SetText("");
    field->SetContentType(c.type);
    // Clears the callback of an earlier row; left in place, it would turn the backspace row's "ad"
    // into "AD".
    field->onValidateInput = nullptr;
    if (c.callback) {
      // The returned character replaces the typed one, and '\0' drops it.
      field->onValidateInput = [](const std::string&, int, char ch) -> char {
        return ch == 'x' ? '\0' : static_cast<char>(std::toupper(ch));
      };
    }
    // Each row ends with the field unfocused, so it has to be clicked again before it takes text.
    PointerDown({540, 960});
    PointerUp();
    EXPECT_TRUE(field->IsFocused());
    // The typed text only waits in the input state; the field picks it up during the next frame.
    Runtime().Input().TypeText(c.typed);
    Step();
    EXPECT_EQ(field->GetText(), c.text);
    EXPECT_EQ(label->GetText(), c.text);
    EXPECT_FALSE(placeholder->Enabled());
    Runtime().Input().TapKey(engine::KeyCode::Return);  // ends the edit
    Step();
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(ended.back(), c.text);
  }
  field->SetContentType(Type::Password);
  field->SetText("abc");
  EXPECT_EQ(label->GetText(), "***");
}

TEST_F(SelectableTest, DropdownsOpenAListFromTheTemplateAndCloseOnAChoice) {
  engine::Image* box = MakeImage("Dropdown", {540, 960}, {300, 60});
  auto* caption = MakeRect("Label", {0, 0}, {300, 60}, box->Node())->Node()->AddComponent<engine::Text>();
  // The template: a list below the box holding one item with its label.
  engine::RectTransform* tmpl = MakeRect("Template", {0, -150}, {300, 240}, box->Node());
  tmpl->Node()->AddComponent<engine::Image>();
  engine::RectTransform* content = MakeRect("Content", {0, 0}, {300, 240}, tmpl->Node());
  engine::Image* item = MakeImage("Item", {0, 90}, {300, 60}, content->Node());
  auto* itemLabel = MakeRect("Item Label", {0, 0}, {300, 60}, item->Node())->Node()->AddComponent<engine::Text>();
  auto* dropdown = box->Node()->AddComponent<engine::Dropdown>();
  dropdown->SetCaptionText(caption);
  dropdown->SetTemplate(tmpl);
  dropdown->SetItemText(itemLabel);
  dropdown->AddOptions({"Red", "Green", "Blue"});
  // The template serves only as a pattern, so it is hidden once the dropdown knows it and its item
  // label.
  tmpl->Node()->SetActive(false);
  std::vector<int> chosen;
  dropdown->onValueChanged.AddListener([&chosen](int value) { chosen.push_back(value); });
  // The first option is shown without a choice having been made, so the value starts at 0 and
  // nothing is reported.
  EXPECT_EQ(caption->GetText(), "Red");

  PointerDown({540, 960});
  PointerUp();
  ASSERT_TRUE(dropdown->IsExpanded());
  const std::vector<engine::SceneNode*> items = dropdown->ItemNodes();
  // Stops the test here on a wrong count, since items[2] is read next.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[2]->Find("Item Label")->GetComponent<engine::Text>()->GetText(), "Blue");
  // Every item is a copy of the template item, stacked where the copies of the list place
  // them; click the last one.
  items[2]->GetComponent<engine::RectTransform>()->SetAnchoredPosition({0, -60});
  // The list sits 150 below the box's centre and the item 60 below the list's, so the item's
  // centre is at y = 750.
  PointerDown({540, 960 - 150 - 60});
  PointerUp();
  EXPECT_FALSE(dropdown->IsExpanded());
  EXPECT_EQ(dropdown->Value(), 2);
  EXPECT_EQ(caption->GetText(), "Blue");
  EXPECT_THAT(chosen, ElementsAre(2));
  Step();
  EXPECT_EQ(box->Node()->Find("Dropdown List"), nullptr);  // destroyed at the end of the frame
}

}  // namespace
