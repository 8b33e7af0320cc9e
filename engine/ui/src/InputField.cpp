/*
 * Turns typed characters and key presses into an edited string, and mirrors that string to a label
 * and a placeholder. Each frame while selected and focused, OnUpdateSelected feeds input through
 * ProcessTypedText to Append, which validates one character and passes the result to SetText.
 * SetText is the step that applies the limit, refreshes the label and notifies listeners. Focus is
 * a shared flag: it gates typing, and clearing it in DeactivateInputField ends the edit.
 */
#include "engine/ui/InputField.h"

#include "engine/Runtime.h"
#include "engine/ui/EventSystem.h"

#include <cctype>

namespace engine {
namespace {

// Plain ASCII ranges that do not depend on the locale; the bytes of a multi-byte UTF-8 character
// are neither digits nor letters.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// A limit of 0 means no limit. Text is cut before the comparison, so an overlong string that
// shortens to the current one raises no event. The label is updated before listeners run.
void InputField::SetText(std::string text) {
  if (characterLimit_ > 0 && static_cast<int>(text.size()) > characterLimit_) text.resize(static_cast<std::size_t>(characterLimit_));
  if (text == text_) return;
  text_ = std::move(text);
  UpdateLabel();
  onValueChanged.Invoke(text_);
}

void InputField::SetTextWithoutNotify(std::string text) {
  if (characterLimit_ > 0 && static_cast<int>(text.size()) > characterLimit_) text.resize(static_cast<std::size_t>(characterLimit_));
  text_ = std::move(text);
  UpdateLabel();
}

void InputField::SetCharacterLimit(int limit) {
  characterLimit_ = std::max(0, limit);
  // Reapplies the new limit to the current text; listeners hear of it only if the text gets
  // shorter.
  SetText(text_);
}

void InputField::SetTextComponent(Text* text) {
  textComponent_.Set(text);
  UpdateLabel();
}

void InputField::SetPlaceholder(Graphic* graphic) {
  placeholder_.Set(graphic);
  UpdateLabel();
}

void InputField::UpdateLabel() {
  if (Text* label = TextComponent()) {
    // Password and Pin show one asterisk per char of the string, while text_ keeps the real value.
    label->SetText(contentType_ == ContentType::Password || contentType_ == ContentType::Pin
                       ? std::string(text_.size(), '*')
                       : text_);
  }
  if (Graphic* placeholder = Placeholder()) placeholder->SetEnabled(text_.empty());
}

// Returns the character to insert, possibly altered, or '\0' to reject it. index is the position
// where c would go, and text is the string before insertion.
char InputField::Validate(const std::string& text, int index, char c) const {
  switch (contentType_) {
    case ContentType::Standard:
    case ContentType::Autocorrected:
    case ContentType::Password: return c;
    case ContentType::Pin:
    case ContentType::IntegerNumber:
      if (IsDigit(c)) return c;
      if (c == '-' && index == 0 && contentType_ == ContentType::IntegerNumber && text.find('-') == std::string::npos) return c;
      return '\0';
    case ContentType::DecimalNumber:
      if (IsDigit(c)) return c;
      if (c == '-' && index == 0 && text.find('-') == std::string::npos) return c;
      if (c == '.' && text.find('.') == std::string::npos) return c;
      return '\0';
    case ContentType::Alphanumeric: return IsDigit(c) || IsLetter(c) ? c : '\0';
    case ContentType::Name:
      // The first letter and any letter after a space are raised to upper case, so typing "ann
      // lee" gives "Ann Lee". Other letters keep their case.
      if (IsLetter(c)) return index == 0 || text[static_cast<std::size_t>(index - 1)] == ' ' ? static_cast<char>(std::toupper(c)) : c;
      // A space is refused at the start and after another space, so words stay one space apart.
      if (c == ' ' && index > 0 && text[static_cast<std::size_t>(index - 1)] != ' ') return c;
      if (c == '\'' && index > 0) return c;
      return '\0';
    case ContentType::EmailAddress: {
      static constexpr std::string_view kAllowed = "!#$%&'*+-/=?^_`{|}~.";
      if (IsDigit(c) || IsLetter(c) || kAllowed.find(c) != std::string_view::npos) return c;
      if (c == '@' && text.find('@') == std::string::npos) return c;
      return '\0';
    }
  }
  return '\0';
}

void InputField::Append(char c) {
  // A full field stops here, before the validator is asked about a character that SetText would
  // cut off again.
  if (characterLimit_ > 0 && static_cast<int>(text_.size()) >= characterLimit_) return;
  const int index = static_cast<int>(text_.size());
  // A custom validator replaces the content type rules entirely; the two are not combined.
  const char accepted = onValidateInput ? onValidateInput(text_, index, c) : Validate(text_, index, c);
  if (accepted == '\0') return;
  SetText(text_ + accepted);
}

void InputField::ProcessTypedText(std::string_view typed) {
  for (char c : typed) {
    // Focus is tested for each character because an earlier one may have ended the edit: "ab\ncd"
    // in a field that is not MultiLineNewline adds "ab" and drops "cd".
    if (!*focused_) return;
    if (c == '\b') {
      if (!text_.empty()) SetText(text_.substr(0, text_.size() - 1));
    } else if (c == '\n' || c == '\r') {
      if (lineType_ == LineType::MultiLineNewline) {
        Append('\n');
      } else {
        DeactivateInputField();
      }
    } else if (c == 27) {
      DeactivateInputField();
    } else {
      Append(c);
    }
  }
}

void InputField::ActivateInputField() {
  if (!IsInteractable()) return;
  *focused_ = true;
  Select();
}

void InputField::DeactivateInputField() {
  // This guard keeps onEndEdit to one call per edit, even when Return ends it and a deselect or
  // disable follows. The flag is cleared before the event, so a listener that calls back in
  // returns at once.
  if (!*focused_) return;
  *focused_ = false;
  onEndEdit.Invoke(text_);
}

void InputField::OnPointerClick(PointerEventData& data) {
  if (data.button != InputButton::Left) return;
  ActivateInputField();
}

void InputField::OnUpdateSelected(BaseEventData& data) {
  if (!*focused_ || Runtime::Current() == nullptr) return;
  data.Use();  // the keys of this frame are the field's
  const InputState& input = Runtime::Current()->Input();
  ProcessTypedText(input.InputString());
  if (*focused_ && input.GetKeyDown(KeyCode::Backspace) && !text_.empty()) SetText(text_.substr(0, text_.size() - 1));
  // A '\n' in the typed text was already handled by ProcessTypedText; without this test one key
  // press would add two line breaks to a multi-line field.
  if (*focused_ && input.GetKeyDown(KeyCode::Return) && input.InputString().find('\n') == std::string::npos) {
    if (lineType_ == LineType::MultiLineNewline) {
      Append('\n');
    } else {
      DeactivateInputField();
    }
  }
  if (*focused_ && input.GetKeyDown(KeyCode::Escape)) DeactivateInputField();
}

void InputField::OnSubmit(BaseEventData&) {
  if (!IsInteractable()) return;
  if (!*focused_) ActivateInputField();
}

void InputField::OnDeselect(BaseEventData& data) {
  DeactivateInputField();
  Selectable::OnDeselect(data);
}

void InputField::OnEnable() {
  Selectable::OnEnable();
  // Loading fills text_ without touching the label, so the label and placeholder catch up here.
  UpdateLabel();
}

void InputField::OnDisable() {
  DeactivateInputField();
  Selectable::OnDisable();
}

void InputField::ReadFields(FieldReader& reader) {
  Selectable::ReadFields(reader);
  reader.Read("text", text_);
  reader.Read("characterLimit", characterLimit_);
  reader.Read("contentType", contentType_);
  reader.Read("lineType", lineType_);
  reader.Read("textComponent", textComponent_);
  reader.Read("placeholder", placeholder_);
}

void InputField::VisitReferences(ReferenceVisitor& visitor) {
  Selectable::VisitReferences(visitor);
  visitor(textComponent_, placeholder_);
}

}  // namespace engine
