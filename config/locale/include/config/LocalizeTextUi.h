// The localised text label: on a node with an engine::Text, it sets the text of its key
// in the current locale and swaps the label's font and font material for the locale's
// (LocalizationManager::GetFont, GetMaterial), the material chosen by the suffix of the
// label's own material name. Registered by name for scene templates
// (RegisterLocalizeTypes, config/LocalizeRegistration.h); its template field is "Term".
// Main thread only.
#pragma once

#include "config/AbstractLocalize.h"
#include "engine/FieldReader.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIBehaviour.h"

#include <optional>
#include <string>
#include <string_view>

namespace Quillmoor {

class LocalizeTextUi : public AbstractLocalize {
 public:
  // The suffix of the label's material name: cut at the last "(Instance)" when the name
  // ends so; what follows the last "SDF" when it holds one; cut at the last ")" when what
  // is left ends so; trimmed. "LocaleFont_En SDF Outline (Instance)" gives "Outline",
  // "LocaleFont_En SDF Material" gives "Material", "LocaleFont_En SDF" gives "".
  static std::string GetMaterialSuffix2(std::string_view materialName);

  // Localize: SetText().
  void Localize() override { SetText(); }
  // Nothing for an empty Term. Otherwise the text of Term in the current locale; a text
  // that is not empty is set by SetText(text); none or an empty one sets "" and logs an
  // error naming the node and the key.
  void SetText();
  // A missing text does nothing. Otherwise, with the label (looked for again when none is
  // known yet): sets its text unchanged, applies the locale's font and material (SetFont)
  // and records the current locale in CurrLocalize; without one, logs an error. Either
  // way the text becomes the cached text.
  void SetText(std::optional<std::string> text);
  // The locale's font when the suffix is not empty (LocalizeFont), then its material
  // (LocalizeMaterial).
  void SetFont();
  // The current locale's font, when there is one, becomes the label's.
  void LocalizeFont();
  // Nothing for the suffix "" or "Material"; otherwise the current locale's material of the
  // suffix, when there is one, becomes the label's.
  void LocalizeMaterial();

  // The label's text; "" with an error logged without a label.
  std::string GetText() const;
  // Sets the label's colour; an error logged without a label.
  void SetColor(engine::Color color);
  // The label's colour (the wake-up steps redone when no label is known yet); white
  // without one.
  engine::Color GetColor();
  // No effect.
  void SetEffectColor(engine::Color /*color*/) {}

  // The label, or null.
  engine::Text* Text() const { return m_TmpText->Get(); }
  engine::Text* GetTmpText() const { return Text(); }
  const std::string& cachedText() const { return m_cachedText; }
  const std::string& MaterialSuffix() const { return m_Matrial; }

  // Template fields: "Term".
  void ReadFields(engine::FieldReader& reader) { reader.Read("Term", Term); }
  std::string_view TypeName() const override { return "LocalizeTextUi"; }

 protected:
  // Finds the label on the node, takes the suffix of its material's name and its text.
  void Awake() override;

 private:
  std::string m_Matrial;
  // The label on the same node; found again by each copy.
  engine::Transient<engine::Handle<engine::Text>> m_TmpText;
  std::string m_cachedText;
};

}  // namespace Quillmoor
