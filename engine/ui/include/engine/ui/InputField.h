// InputField: an editable line (or block) of text. A click focuses it; while focused and
// selected, the frame's typed text (InputState::InputString) is taken character by
// character, each through the validation callback when one is set (it returns the
// character to insert, or '\0' to refuse it) or else the content type's own rule, within
// the character limit; '\b' or the Backspace key deletes the last character; Return (or
// '\n') ends the edit of a single line (onEndEdit) and Escape ends it too. The focused
// field uses the frame's keys, so they send no submit or cancel. The text shows in its text component (as '*'
// for passwords) and the placeholder shows while the text is empty. Main thread only.
#pragma once

#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

#include <functional>
#include <string>

namespace engine {

class InputField : public Selectable, public IPointerClickHandler, public IUpdateSelectedHandler, public ISubmitHandler {
 public:
  enum class ContentType {
    Standard = 0,
    Autocorrected = 1,
    IntegerNumber = 2,
    DecimalNumber = 3,
    Alphanumeric = 4,
    Name = 5,
    EmailAddress = 6,
    Password = 7,
    Pin = 8,
  };
  enum class LineType { SingleLine = 0, MultiLineSubmit = 1, MultiLineNewline = 2 };
  // (text so far, insertion index, character typed) -> the character to insert, or '\0'.
  using OnValidateInput = std::function<char(const std::string& text, int charIndex, char addedChar)>;

  const std::string& GetText() const { return text_; }
  // Sets the text (cut to the character limit); a change raises onValueChanged, the
  // WithoutNotify form does not.
  void SetText(std::string text);
  void SetTextWithoutNotify(std::string text);
  int CharacterLimit() const { return characterLimit_; }
  void SetCharacterLimit(int limit);
  ContentType GetContentType() const { return contentType_; }
  void SetContentType(ContentType type) { contentType_ = type; }
  LineType GetLineType() const { return lineType_; }
  void SetLineType(LineType type) { lineType_ = type; }
  Text* TextComponent() const { return textComponent_.Get(); }
  void SetTextComponent(Text* text);
  Graphic* Placeholder() const { return placeholder_.Get(); }
  void SetPlaceholder(Graphic* graphic);

  bool IsFocused() const { return *focused_; }
  // Focuses it (and selects it).
  void ActivateInputField();
  // Ends the edit: onEndEdit with the text.
  void DeactivateInputField();
  // Takes typed text as the focused field does (a test or the app may type directly).
  void ProcessTypedText(std::string_view typed);

  UIEvent<std::string> onValueChanged;
  UIEvent<std::string> onEndEdit;
  OnValidateInput onValidateInput;

  void OnPointerClick(PointerEventData& data) override;
  void OnUpdateSelected(BaseEventData& data) override;
  void OnSubmit(BaseEventData& data) override;
  void OnDeselect(BaseEventData& data) override;

  // Template fields: Selectable's, "text", "characterLimit", "contentType", "lineType",
  // "textComponent" and "placeholder" (paths).
  void ReadFields(FieldReader& reader);
  void VisitReferences(ReferenceVisitor& visitor) override;
  std::string_view TypeName() const override { return "InputField"; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  char Validate(const std::string& text, int index, char c) const;
  void Append(char c);
  void UpdateLabel();

  std::string text_;
  int characterLimit_ = 0;
  ContentType contentType_ = ContentType::Standard;
  LineType lineType_ = LineType::SingleLine;
  ComponentRef<Text> textComponent_;
  ComponentRef<Graphic> placeholder_;
  Transient<bool> focused_;
};

}  // namespace engine
