// Snapshots: graphics drawn in draw order and sorting order, outlines, texture pixels,
// mask clipping, text glyphs, a layer below the canvases, and the PNG read back.
#include "engine/ImageCodec.h"
#include "engine/Runtime.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Mask.h"
#include "engine/ui/Snapshot.h"
#include "engine/ui/Text.h"
#include "testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using engine::Color;

bool Near(Color a, Color b) {
  return std::fabs(a.r - b.r) < 0.02f && std::fabs(a.g - b.g) < 0.02f && std::fabs(a.b - b.b) < 0.02f &&
         std::fabs(a.a - b.a) < 0.02f;
}

class SnapshotTest : public testsupport::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Runtime().Screen().width = 200;
    Runtime().Screen().height = 100;
  }
  const Color background_{0, 0, 0, 1};
};

// Paints the left half of the screen grey, below every canvas.
class WorldView : public engine::SnapshotLayer {
 public:
  void Draw(engine::SnapshotPainter& painter) override { painter.FillRect({0, 0, 100, 100}, {0.5f, 0.5f, 0.5f, 1}); }
};

TEST_F(SnapshotTest, GraphicsAreFilledOutlinedStackedAndClippedInDrawOrder) {
  WorldView view;
  engine::SnapshotLayers::Instance().Add(&view);
  engine::Image* red = MakeImage("Red", {40, 50}, {40, 40});
  red->SetColor({1, 0, 0, 1});
  engine::Image* blue = MakeImage("Blue", {60, 50}, {40, 40});  // later sibling: on top
  blue->SetColor({0, 0, 1, 1});
  // A masked panel with a child twice its width.
  engine::Image* panel = MakeImage("Panel", {150, 50}, {20, 20});
  panel->Node()->AddComponent<engine::Mask>()->SetShowMaskGraphic(false);
  engine::Image* wide = MakeImage("Wide", {0, 0}, {40, 10}, panel->Node());
  wide->SetColor({0, 1, 0, 1});
  // A texture with a white and a black column.
  auto texture = std::make_shared<engine::Texture>("bw", 2, 1, std::vector<std::uint8_t>{255, 255, 255, 255, 0, 0, 0, 255});
  auto* raw = MakeRect("Raw", {150, 85}, {20, 10})->Node()->AddComponent<engine::RawImage>();
  raw->SetTexture(texture);
  // A second canvas above the first.
  engine::SceneNode* top = engine::SceneNode::Create("Top");
  top->AddComponent<engine::RectTransform>();
  top->AddComponent<engine::Canvas>()->SetSortingOrder(1);
  engine::Image* cover = MakeImage("Cover", {-90, -45}, {10, 10}, top);  // screen (10, 5)
  cover->SetColor({1, 1, 0, 1});
  // Drawn before the first canvas, though it comes later: the order decides.
  engine::Image* under = MakeImage("Under", {10, 5}, {10, 10});
  under->SetColor({1, 0, 1, 1});
  Step();

  const engine::PixelImage image = engine::RenderSnapshot(background_);
  auto at = [&](int x, int y) {
    const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(image.height - 1 - y) * image.width + x) * 4];
    return Color{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
  };
  struct Probe {
    const char* what;
    int x, y;
    Color color;
  };
  const Probe probes[] = {
      {"the world view", 5, 90, {0.5f, 0.5f, 0.5f, 1}},
      {"the background", 190, 5, {0, 0, 0, 1}},
      {"red inside", 30, 50, {1, 0, 0, 1}},
      {"blue over red", 45, 50, {0, 0, 1, 1}},
      {"blue's outline", 79, 50, {0, 0, 0.6f, 1}},
      {"the masked child inside the mask", 150, 50, {0, 1, 0, 1}},
      {"the masked child outside the mask", 135, 50, {0, 0, 0, 1}},
      {"the texture's white half", 145, 85, {1, 1, 1, 1}},
      {"the texture's black half", 155, 85, {0, 0, 0, 1}},
      {"the higher canvas over the lower", 10, 5, {1, 1, 0, 1}},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.what);
    const Color c = at(p.x, p.y);
    EXPECT_TRUE(Near(c, p.color)) << c.r << " " << c.g << " " << c.b << " " << c.a;
  }
  engine::SnapshotLayers::Instance().Remove(&view);
}

TEST_F(SnapshotTest, TextIsDrawnAsGlyphsAndThePngReadsBack) {
  auto* label = MakeRect("Label", {100, 50}, {60, 20})->Node()->AddComponent<engine::Text>();
  label->SetFontSize(16);  // 8 x 19.2 cells
  label->SetText("I");
  label->SetColor({1, 1, 1, 1});
  Step();
  const engine::PixelImage image = engine::RenderSnapshot(background_);
  // "I" is a vertical bar in the glyph's middle column: lit there, dark beside it.
  auto lit = [&](int x, int y) { return image.rgba[(static_cast<std::size_t>(image.height - 1 - y) * image.width + x) * 4] > 128; };
  const int left = 100 - 30;  // the label's left edge
  EXPECT_TRUE(lit(left + 3, 50));
  EXPECT_FALSE(lit(left + 7, 50));

  const std::filesystem::path file = Temp() / "shot.png";
  std::string error;
  ASSERT_TRUE(engine::WriteSnapshotPng(file, error)) << error;
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  engine::PixelImage back;
  ASSERT_TRUE(engine::DecodeImage(engine::ImageFormat::Png, bytes, back, error)) << error;
  EXPECT_EQ(back.width, 200);
  EXPECT_EQ(back.height, 100);
  EXPECT_EQ(back.rgba.size(), image.rgba.size());
  EXPECT_FALSE(engine::WriteSnapshotPng(Temp() / "missing" / "shot.png", error));
  EXPECT_NE(error.find("cannot write"), std::string::npos);
}

}  // namespace
