// The localised label on engine::Text over the sample tables and fonts: made from a
// template by name, localised when it starts, again when it is enabled after a switch of
// locale (a visible one keeps its text), with the locale's font and material by its
// material's suffix; keys without text; labels without a text component.
#include "LocaleFixture.h"

#include "config/LocalizeRegistration.h"
#include "config/LocalizeTextUi.h"
#include "engine/Font.h"
#include "engine/Material.h"
#include "engine/SceneNode.h"
#include "engine/SceneTemplate.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiComponentTypes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace configtest {
namespace {

using engine::LogType;
using engine::SceneNode;
using Quillmoor::LocalizeTextUi;

// The term is stored with its "&key." prefix, and the key that is looked up is the part after it.
// The authored text differs from the table's, so a label that was not localised would still show
// "authored".
const char* const kLabelTemplate = R"({"name": "Title", "components": [
  {"type": "RectTransform"},
  {"type": "Text", "fields": {"text": "authored", "material": "Fonts/En/LocaleFont_En SDF Outline"}},
  {"type": "LocalizeTextUi", "fields": {"Term": "&key.UI_game_name"}}]})";

class LocalizeTextUiTest : public LocaleTest {
 protected:
  // The component types are registered before a template is parsed, since kLabelTemplate names its
  // components as plain strings. The tables are then loaded in the locale the base fixture starts
  // with.
  void SetUp() override {
    LocaleTest::SetUp();
    engine::RegisterUiComponentTypes();
    RegisterLocalizeTypes();
    Tables().LoadBakLocale();
    Tables().InitConfigs();
  }
  SceneNode* FromTemplate() {
    std::string error;
    std::optional<engine::TemplateNode> root = engine::ParseSceneTemplate(kLabelTemplate, error);
    EXPECT_TRUE(root.has_value()) << error;
    return Runtime().Instantiate(engine::SceneTemplate("Title", std::move(*root)));
  }
  // A label made in code, its material named `materialName`.
  SceneNode* Label(const std::string& term, const std::string& materialName) {
    SceneNode* node = SceneNode::Create("Label " + term);
    node->AddComponent<engine::RectTransform>();
    auto* text = node->AddComponent<engine::Text>();
    auto material = std::make_shared<engine::Material>();
    material->SetName(materialName);
    text->SetMaterial(material);
    node->AddComponent<LocalizeTextUi>()->Term = term;
    return node;
  }
  // The locale is set first and the tables are loaded after it, so that the texts come from the
  // new language. A failed ASSERT_TRUE leaves this helper but not the test that called it.
  static void SwitchTo(const std::string& locale) {
    ASSERT_TRUE(Localization().SetCurrentLocale(locale));
    Tables().InitConfigs();
  }
  static std::string FontOf(const SceneNode* node) { return node->GetComponent<engine::Text>()->GetFont()->Name(); }
  static std::string MaterialOf(const SceneNode* node) {
    return node->GetComponent<engine::Text>()->GetMaterial()->Name();
  }
  static std::string TextOf(const SceneNode* node) { return node->GetComponent<engine::Text>()->GetText(); }
};

// The suffix is what follows the last "SDF", trimmed, with one closing " (Instance)" or one
// closing bracket taken off: "Shadow (Instance) (Instance)" gives "Shadow (Instance)". A name
// without "SDF" comes back whole apart from its outer spaces.
TEST_F(LocalizeTextUiTest, MaterialSuffixes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"LocaleFont_En SDF Outline (Instance)", "Outline"},
      {"LocaleFont_En SDF Material", "Material"},
      {"LocaleFont_En SDF", ""},
      {"LocaleFont_En SDF (Glow)", "(Glow"},
      {"Title SDF Shadow (Instance) (Instance)", "Shadow (Instance)"},
      {"  Plain Material ", "Plain Material"},
      {"SDF SDF Under)lay)", "Under)lay"},
  };
  for (const auto& [name, suffix] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(LocalizeTextUi::GetMaterialSuffix2(name), suffix);
  }
}

TEST_F(LocalizeTextUiTest, LabelsTakeANewLocaleWhenEnabledAgain) {
  SceneNode* visible = FromTemplate();
  SceneNode* hidden = FromTemplate();
  ASSERT_NE(visible, nullptr);
  auto* label = visible->GetComponent<LocalizeTextUi>();
  ASSERT_NE(label, nullptr) << "registered by name";
  EXPECT_EQ(label->Term, "&key.UI_game_name");
  EXPECT_EQ(label->MaterialSuffix(), "Outline");
  Step();
  EXPECT_EQ(TextOf(visible), "Brindle Clinic");
  EXPECT_EQ(label->CurrLocalize, "en");
  EXPECT_EQ(FontOf(visible), "LocaleFont_En SDF");
  EXPECT_EQ(MaterialOf(visible), "LocaleFont_En SDF Outline");

  // This label already started in the Step above, so enabling it again is what localises it, with
  // no Step in between. The new material's name is the new font's name plus the suffix:
  // "LocaleFont_Zht SDF" and "Outline".
  hidden->SetActive(false);
  SwitchTo("zht");
  Step();
  EXPECT_EQ(TextOf(visible), "Brindle Clinic") << "nothing announces a switch";
  hidden->SetActive(true);
  EXPECT_EQ(TextOf(hidden), "布林德診所");
  EXPECT_EQ(FontOf(hidden), "LocaleFont_Zht SDF");
  EXPECT_EQ(MaterialOf(hidden), "LocaleFont_Zht SDF Outline");
  EXPECT_EQ(hidden->GetComponent<LocalizeTextUi>()->cachedText(), "布林德診所");

  // German ships no font: the label keeps the one it has.
  hidden->SetActive(false);
  // The font kept is the one from the zht switch, not the authored one, while the text does change
  // to German.
  SwitchTo("de");
  hidden->SetActive(true);
  EXPECT_EQ(TextOf(hidden), "Brindle-Klinik");
  EXPECT_EQ(FontOf(hidden), "LocaleFont_Zht SDF");

  visible->GetComponent<LocalizeTextUi>()->Localize();
  EXPECT_EQ(TextOf(visible), "Brindle-Klinik");
}

TEST_F(LocalizeTextUiTest, SuffixRulesDecideWhatIsSwapped) {
  // Both labels are localised for the first time with zht already current. Without a suffix just
  // the text changes; "Material" changes the text and the font.
  SceneNode* plain = Label("&key.UI_game_name", "LocaleFont_En SDF");       // no suffix
  SceneNode* fontOnly = Label("&key.UI_game_name", "LocaleFont_En SDF Material");
  SwitchTo("zht");
  Step();
  EXPECT_EQ(TextOf(plain), "布林德診所");
  EXPECT_EQ(FontOf(plain), engine::Font::Default()->Name()) << "an empty suffix keeps the authored font";
  EXPECT_EQ(MaterialOf(plain), "LocaleFont_En SDF");
  EXPECT_EQ(FontOf(fontOnly), "LocaleFont_Zht SDF");
  EXPECT_EQ(MaterialOf(fontOnly), "LocaleFont_En SDF Material") << "the font brings its own default material";
}

TEST_F(LocalizeTextUiTest, KeysWithoutTextAndLabelsWithoutAText) {
  SceneNode* unknown = Label("&key.UI_not_in_any_table", "x");
  // This term has no prefix and is still taken as a key. Its text is empty, so the label shows
  // nothing and an error is logged, while a key found in no table is shown itself.
  SceneNode* empty = Label("UI_empty_text", "x");
  Step();
  EXPECT_EQ(TextOf(unknown), "UI_not_in_any_table");
  EXPECT_EQ(TextOf(empty), "");
  EXPECT_TRUE(log_.Contains(LogType::Error, "LocalizeTextUi on Label UI_empty_text: the key UI_empty_text has no text"));

  auto* label = unknown->GetComponent<LocalizeTextUi>();
  // Without a value the label stays on its key; a given string is shown untouched, its "%s"
  // included.
  label->SetText(std::nullopt);
  EXPECT_EQ(TextOf(unknown), "UI_not_in_any_table");
  EXPECT_EQ(label->cachedText(), "UI_not_in_any_table");
  label->SetText(std::string("set as it is %s"));
  EXPECT_EQ(label->GetText(), "set as it is %s");
  // SetTerm localises at once, without a Step, and leaves the placeholder unfilled.
  label->SetTerm("&key.UI_coins");
  EXPECT_EQ(label->GetText(), "%s coins");

  SceneNode* bare = SceneNode::Create("Bare");
  auto* lonely = bare->AddComponent<LocalizeTextUi>();
  // The text is cached although nothing can show it. GetText answers from the text component, so
  // without one it gives an empty string.
  lonely->SetText(std::string("kept"));
  EXPECT_EQ(lonely->cachedText(), "kept");
  EXPECT_EQ(lonely->CurrLocalize, "") << "nothing shown, so not localised";
  EXPECT_EQ(lonely->GetText(), "");
  EXPECT_EQ(lonely->GetColor(), engine::Color::White());
  EXPECT_TRUE(log_.Contains(LogType::Error, "LocalizeTextUi on Bare: no text label to show 'kept'"));

  // A text added later is found by the next SetText.
  bare->AddComponent<engine::RectTransform>();
  bare->AddComponent<engine::Text>();
  lonely->SetText(std::string("found"));
  EXPECT_EQ(TextOf(bare), "found");
  EXPECT_EQ(lonely->CurrLocalize, "en");
}

}  // namespace
}  // namespace configtest
