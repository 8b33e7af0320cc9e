// Graphics: the graphic rebuild queue and the vertex fill, images and raw images, and the
// fixed-advance text layout with its preferred sizes.
#include "engine/Runtime.h"
#include "engine/Sprite.h"
#include "engine/ui/CanvasUpdateRegistry.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "testsupport/UiTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using ::testing::ElementsAre;
using engine::Vector2;

class GraphicTest : public testsupport::UiTest {};

// Draws nothing but still takes rays (an invisible hit area).
class HitArea : public engine::Graphic {
 protected:
  void OnPopulateMesh(engine::VertexHelper&) override {}
};

TEST_F(GraphicTest, ChangesQueueTheGraphicAndTheRebuildFillsItsMesh) {
  engine::Image* image = MakeImage("Image", {540, 960}, {100, 50});
  const auto& queue = engine::CanvasUpdateRegistry::Instance().GraphicRebuildQueue();
  EXPECT_NE(std::find(queue.begin(), queue.end(), image), queue.end());
  Step();
  EXPECT_TRUE(queue.empty());
  ASSERT_EQ(image->Mesh().Vertices().size(), 4u);
  EXPECT_EQ(image->Mesh().Vertices()[0].position, (engine::Vector3{-50, -25, 0}));
  EXPECT_EQ(image->Mesh().Indices(), (std::vector<int>{0, 1, 2, 2, 3, 0}));

  image->SetColor({1, 0, 0, 1});
  EXPECT_EQ(queue.size(), 1u);
  image->Node()->SetActive(false);  // a disabled graphic leaves the queue
  EXPECT_TRUE(queue.empty());
  image->Node()->SetActive(true);
  Step();
  EXPECT_EQ(image->Mesh().Vertices()[0].color, (engine::Color{1, 0, 0, 1}));

  auto* hit = MakeRect("Hit", {540, 960}, {300, 300})->Node()->AddComponent<HitArea>();
  Step();
  EXPECT_TRUE(hit->Mesh().Vertices().empty());
  engine::PointerEventData data(nullptr);
  data.position = {660, 960};
  std::vector<engine::RaycastResult> results;
  engine::EventSystem::Current().RaycastAll(data, results);
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results.front().gameObject.Get(), hit->Node());
}

TEST_F(GraphicTest, ImagesFillByTheirSpriteAndFillAmountAndSizeToTheirSprite) {
  auto texture = std::make_shared<engine::Texture>("atlas", 256, 128);
  auto sprite = std::make_shared<engine::Sprite>("icon", texture, engine::Rect{0, 0, 64, 32}, Vector2{0.5f, 0.5f}, 50);
  engine::Image* image = MakeImage("Image", {540, 960}, {100, 100});
  image->SetSprite(sprite);
  EXPECT_EQ(image->MainTexture(), texture.get());
  EXPECT_FLOAT_EQ(image->PreferredWidth(), 128);  // 64 px at 50 px a unit on a 100 px canvas unit
  image->SetNativeSize();
  EXPECT_EQ(image->GetRectTransform()->SizeDelta(), (Vector2{128, 64}));

  image->SetType(engine::Image::Type::Filled);
  image->SetFillAmount(0.25f);
  engine::VertexHelper mesh;
  image->FillMesh(mesh);
  ASSERT_EQ(mesh.Vertices().size(), 4u);
  EXPECT_FLOAT_EQ(mesh.Vertices()[2].position.x, -64 + 32);  // a quarter of 128 from the left
  EXPECT_FLOAT_EQ(mesh.Vertices()[2].uv0.x, 0.25f * 0.25f);  // a quarter of the sprite's u range
  image->SetFillAmount(0);
  image->FillMesh(mesh);
  EXPECT_TRUE(mesh.Vertices().empty());

  auto* raw = MakeRect("Raw", {540, 960}, {10, 10})->Node()->AddComponent<engine::RawImage>();
  raw->SetTexture(texture);
  raw->SetUvRect({0.5f, 0, 0.5f, 1});
  raw->SetNativeSize();
  EXPECT_EQ(raw->GetRectTransform()->SizeDelta(), (Vector2{128, 128}));
}

TEST_F(GraphicTest, TextBreaksLinesWithTheFixedAdvanceAndReportsItsPreferredSize) {
  // Font size 20 with the default font: 10 units a character, 24 a line.
  struct Case {
    const char* name;
    const char* text;
    float width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"fits", "hello world", 200, {"hello world"}},
      {"wraps at a blank", "hello world", 80, {"hello", "world"}},
      {"breaks a long word", "abcdefghijkl", 50, {"abcde", "fghij", "kl"}},
      {"keeps explicit breaks", "a\nbb\n\nc", 200, {"a", "bb", "", "c"}},
      {"counts code points", "\xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9", 30, {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* text = MakeRect("Text", {540, 960}, {c.width, 100})->Node()->AddComponent<engine::Text>();
    text->SetFontSize(20);
    text->SetText(c.text);
    std::vector<std::string> lines;
    for (const auto& line : text->BreakLines(c.width)) lines.push_back(line.text);
    EXPECT_EQ(lines, c.lines);
    EXPECT_FLOAT_EQ(text->PreferredHeight(), 24.0f * static_cast<float>(c.lines.size()));
    engine::DestroyImmediate(text->Node());
  }
  auto* text = MakeRect("Text", {540, 960}, {100, 50})->Node()->AddComponent<engine::Text>();
  text->SetFontSize(20);
  text->SetText("one two three\nfour");
  EXPECT_FLOAT_EQ(text->PreferredWidth(), 130);  // the widest line unwrapped
  text->SetAlignment(engine::TextAnchor::MiddleCenter);
  // Wrapped at 100: "one two", "three", "four"; 50 high holds two lines of 24.
  const auto shown = text->LayoutLines();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "one two");
  EXPECT_FLOAT_EQ(shown[0].topLeft.x, -35);  // 70 wide, centred in 100
  EXPECT_FLOAT_EQ(shown[0].topLeft.y, 24);   // 48 high, centred in 50
  text->SetVerticalOverflow(engine::Text::VerticalWrapMode::Overflow);
  EXPECT_EQ(text->LayoutLines().size(), 3u);
  engine::VertexHelper mesh;
  text->FillMesh(mesh);
  EXPECT_EQ(mesh.CurrentVertCount(), 4 * (6 + 5 + 4));  // a quad a visible character
  text->SetText("");
  EXPECT_EQ(text->PreferredHeight(), 0.0f);
}

}  // namespace
