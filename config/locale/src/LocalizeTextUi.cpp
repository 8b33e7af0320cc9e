/*
 * Shows a localized text on the label of its scene node and restyles that label for the active
 * language. Awake finds the label and derives a suffix from its material name; SetText later
 * writes the text and uses that suffix to choose the font and material.
 */
#include "config/LocalizeTextUi.h"

#include "config/LocalizationManager.h"
#include "core/DebugUtil.h"
#include "engine/Font.h"
#include "engine/Material.h"
#include "engine/SceneNode.h"
#include "engine/Text.h"

#include <memory>
#include <utility>

namespace Quillmoor {

// "LocaleFont_En SDF Outline (Instance)" gives "Outline", and "LocaleFont_En SDF" gives "". A name
// without "SDF" is kept whole apart from the endings.
std::string LocalizeTextUi::GetMaterialSuffix2(std::string_view materialName) {
  std::string_view name = materialName;
  constexpr std::string_view kInstance = "(Instance)";
  if (name.ends_with(kInstance)) name = name.substr(0, name.rfind(kInstance));
  if (const std::size_t sdf = name.rfind("SDF"); sdf != std::string_view::npos) name = name.substr(sdf + 3);
  if (name.ends_with(')')) name = name.substr(0, name.rfind(')'));
  return std::string(engine::Trim(name));
}

void LocalizeTextUi::Awake() {
  *m_TmpText = Node()->GetComponent<engine::Text>();
  engine::Text* label = Text();
  m_Matrial = label != nullptr ? GetMaterialSuffix2(label->GetMaterial()->Name()) : std::string();
  m_cachedText = label != nullptr ? label->GetText() : std::string();
}

void LocalizeTextUi::SetText() {
  if (Term.empty()) return;
  const std::optional<std::string> text = LocalizationManager::Instance()->GetLocalizedString(Term);
  if (text && !text->empty()) {
    SetText(*text);
    return;
  }
  // Blanks the label so that no text from an earlier key or language remains.
  SetText(std::string());
  BrindleCore::DebugUtil::LogError("LocalizeTextUi on {0}: the key {1} has no text", Node()->Name(), Term);
}

// nullopt leaves the label alone, while an empty string clears it.
void LocalizeTextUi::SetText(std::optional<std::string> text) {
  if (!text) return;
  if (Text() == nullptr) *m_TmpText = Node()->GetComponent<engine::Text>();
  if (engine::Text* label = Text()) {
    label->SetText(*text);
    SetFont();
    CurrLocalize = LocalizationManager::Instance()->GetCurrentLocale();
  } else {
    BrindleCore::DebugUtil::LogError("LocalizeTextUi on {0}: no text label to show '{1}'", Node()->Name(), *text);
  }
  // Remembered even without a label. The move comes last because the label and the log read the
  // text first.
  m_cachedText = std::move(*text);
}

// An empty suffix switches off both steps, so such a label keeps its own font and material.
void LocalizeTextUi::SetFont() {
  if (!m_Matrial.empty()) LocalizeFont();
  LocalizeMaterial();
}

void LocalizeTextUi::LocalizeFont() {
  std::shared_ptr<engine::Font> font = LocalizationManager::Instance()->GetLocaleFont();
  if (font != nullptr && Text() != nullptr) Text()->SetFont(std::move(font));
}

void LocalizeTextUi::LocalizeMaterial() {
  // The suffix "Material" still allows the font change but has no material variant to load.
  if (m_Matrial.empty() || m_Matrial == "Material") return;
  std::shared_ptr<engine::Material> material = LocalizationManager::Instance()->GetLocaleMaterial(m_Matrial);
  if (material != nullptr && Text() != nullptr) Text()->SetMaterial(std::move(material));
}

std::string LocalizeTextUi::GetText() const {
  if (const engine::Text* label = Text()) return label->GetText();
  BrindleCore::DebugUtil::LogError("LocalizeTextUi on {0}: no text label to read", Node()->Name());
  return {};
}

void LocalizeTextUi::SetColor(engine::Color color) {
  if (engine::Text* label = Text()) {
    label->SetColor(color);
    return;
  }
  BrindleCore::DebugUtil::LogError("LocalizeTextUi on {0}: no text label to colour", Node()->Name());
}

// Runs Awake when no label is known yet, which also refreshes the suffix and cached text. White is
// the answer if there is still none.
engine::Color LocalizeTextUi::GetColor() {
  if (Text() == nullptr) Awake();
  const engine::Text* label = Text();
  return label != nullptr ? label->GetColor() : engine::Color::White();
}

}  // namespace Quillmoor
