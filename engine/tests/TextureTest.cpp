// The image codec and the asset kinds built on it: textures from image files and JSON,
// sprites, materials and fonts, loaded through Resources from a temporary root.
#include "engine/Font.h"
#include "engine/ImageCodec.h"
#include "engine/Material.h"
#include "engine/Resources.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using engine::Color;
using engine::LogType;

// Creates the folders on the way. Binary mode keeps image bytes unchanged, and the stream closes
// on return, so the file is complete before a test loads it.
void WriteFile(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A 2 x 2 image: top row red, green; bottom row blue, half-transparent white.
engine::PixelImage Quad() {
  // Rows run from the top and each pixel is four bytes, RGBA, while Texture::GetPixel counts y
  // from the bottom: the first pixel here, red, is read back as (0, 1).
  return {2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128}};
}

// Uses EXPECT rather than ASSERT because a fatal assertion can only return from a void function.
std::string QuadPng() {
  std::string png, error;
  EXPECT_TRUE(engine::EncodePng(Quad(), png, error)) << error;
  return png;
}

// The same image as a run-length TGA stored bottom row first (BGRA).
std::string QuadTga() {
  // Starts from an all-zero header and sets only the fields that matter; the rest stay 0.
  std::string tga(18, '\0');
  tga[2] = 10;               // run-length true colour
  tga[12] = 2, tga[14] = 2;  // 2 x 2
  tga[16] = 32;
  const unsigned char body[] = {0x80, 255, 0,   0,   255,                       // a run of one: blue
                                0x00, 255, 255, 255, 128,                       // one raw pixel: white
                                0x01, 0,   0,   255, 255, 0, 255, 0, 255};      // two raw pixels: red, green
  tga.append(reinterpret_cast<const char*>(body), sizeof body);
  return tga;
}

// Builds a header with a size and no image data, enough to learn the dimensions but not to decode.
// The height comes before the width, each with its high byte first: 640 is stored as 0x02, 0x80.
std::string JpegHeader(int width, int height) {
  const unsigned char bytes[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xC0, 0x00, 0x0B, 0x08,
                                 static_cast<unsigned char>(height >> 8), static_cast<unsigned char>(height & 0xFF),
                                 static_cast<unsigned char>(width >> 8), static_cast<unsigned char>(width & 0xFF),
                                 0x01, 0x01, 0x11, 0x00};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// The tolerance of 0.01 is wider than one 8-bit step (1 / 255, about 0.004), so rounding between
// bytes and floats does not fail a comparison.
bool NearPixel(Color a, Color b) {
  return std::fabs(a.r - b.r) < 0.01f && std::fabs(a.g - b.g) < 0.01f && std::fabs(a.b - b.b) < 0.01f &&
         std::fabs(a.a - b.a) < 0.01f;
}

class TextureTest : public ::testing::Test {
 protected:
  // Must be declared before resources_, which is built from its path; members are initialised in
  // declaration order and destroyed in reverse.
  testsupport::TempDir temp_;
  engine::Resources resources_{temp_.Path()};
};

TEST_F(TextureTest, ImageFilesGiveTheirSizeAtOnceAndPixelsWhereTheyDecode) {
  WriteFile(temp_ / "T/png.png", QuadPng());
  WriteFile(temp_ / "T/tga.tga", QuadTga());
  WriteFile(temp_ / "T/jpg.jpg", JpegHeader(640, 480));
  WriteFile(temp_ / "T/json.texture.json", R"({"width": 2, "height": 2,
      "pixels": [255,0,0,255, 0,255,0,255, 0,0,255,255, 255,255,255,128]})");
  WriteFile(temp_ / "T/sizeonly.texture.json", R"({"width": 3, "height": 5})");
  struct Case {
    const char* path;
    int width, height;
    bool pixels;
  };
  // Paths carry no extension: the loader finds T/png as png.png and T/json as json.texture.json.
  // The last two rows know their size but have no pixels to give.
  const Case cases[] = {{"T/png", 2, 2, true},   {"T/tga", 2, 2, true},           {"T/json", 2, 2, true},
                        {"T/jpg", 640, 480, false}, {"T/sizeonly", 3, 5, false}};
  testsupport::CapturingLogSink log(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::shared_ptr<engine::Texture> texture = resources_.Load<engine::Texture>(c.path);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->Width(), c.width);
    EXPECT_EQ(texture->Height(), c.height);
    EXPECT_EQ(texture->HasPixels(), c.pixels);
    if (!c.pixels) continue;
    // y counts from the bottom.
    EXPECT_TRUE(NearPixel(texture->GetPixel(0, 1), {1, 0, 0, 1}));
    EXPECT_TRUE(NearPixel(texture->GetPixel(1, 1), {0, 1, 0, 1}));
    EXPECT_TRUE(NearPixel(texture->GetPixel(0, 0), {0, 0, 1, 1}));
    EXPECT_TRUE(NearPixel(texture->GetPixel(1, 0), {1, 1, 1, 128 / 255.0f}));
    // 0.9 of 2 pixels is 1.8 on both axes, which lies in column 1 of the upper row: green.
    EXPECT_TRUE(NearPixel(texture->Sample({0.9f, 0.9f}), {0, 1, 0, 1}));
  }
  EXPECT_TRUE(log.Contains(LogType::Warning, "JPEG pixels are not decoded"));
}

TEST_F(TextureTest, DamagedFilesAreRefusedAtLoadOrWhenThePixelsAreFirstNeeded) {
  std::string broken = QuadPng();
  // A PNG ends with a 12-byte IEND chunk, so cutting 20 bytes reaches into the image data before
  // it.
  broken.resize(broken.size() - 20);  // header intact, image data cut
  WriteFile(temp_ / "T/cut.png", broken);
  // The explicit length of 24 is needed because the header holds zero bytes, at which a plain C
  // string would end. The width reads 0x00010000 = 65536, above the limit of 16384.
  WriteFile(temp_ / "T/huge.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\x00\x01\x00\x00\x00\x00\x00\x01", 24));
  // A 2 x 2 image needs 2 * 2 * 4 = 16 values; three are given.
  WriteFile(temp_ / "T/short.texture.json", R"({"width": 2, "height": 2, "pixels": [1, 2, 3]})");
  testsupport::CapturingLogSink log(false);

  std::shared_ptr<engine::Texture> cut = resources_.Load<engine::Texture>("T/cut");
  ASSERT_NE(cut, nullptr);  // the size comes from the header; nothing decoded yet
  EXPECT_EQ(cut->Width(), 2);
  EXPECT_TRUE(log.Lines().empty());
  // Asking for pixels triggers the decoding, and only now does the damage show. The texture stays
  // usable: it keeps its size and answers white.
  EXPECT_FALSE(cut->HasPixels());
  EXPECT_TRUE(log.Contains(LogType::Warning, "texture cut has no pixels"));
  EXPECT_EQ(cut->GetPixel(0, 0), Color::White());

  // Unlike the cut file, these two are refused by the load itself, since the bad size and the
  // wrong pixel count can be seen without decoding.
  EXPECT_EQ(resources_.Load<engine::Texture>("T/huge"), nullptr);
  EXPECT_TRUE(log.Contains(LogType::Error, "outside 1..16384"));
  EXPECT_EQ(resources_.Load<engine::Texture>("T/short"), nullptr);
  EXPECT_TRUE(log.Contains(LogType::Error, "pixels must be width * height * 4 bytes"));
}

TEST(ImageCodecTest, EncodedPngReadsBackPixelForPixel) {
  engine::PixelImage image{3, 2, {}};
  for (int i = 0; i < 6; ++i) {
    // The 24 bytes are all different and the largest is 5 * 40 + 3 = 203, so nothing wraps and a
    // swapped pixel or channel would show up in the comparison.
    for (int c = 0; c < 4; ++c) image.rgba.push_back(static_cast<std::uint8_t>(i * 40 + c));
  }
  std::string png, error;
  ASSERT_TRUE(engine::EncodePng(image, png, error)) << error;
  EXPECT_EQ(engine::SniffImageFormat(png), engine::ImageFormat::Png);
  engine::PixelImage back;
  ASSERT_TRUE(engine::DecodeImage(engine::ImageFormat::Png, png, back, error)) << error;
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.rgba, image.rgba);
  // Three bytes cannot fill 2 x 2 pixels, so the encoder refuses instead of reading past the end.
  EXPECT_FALSE(engine::EncodePng(engine::PixelImage{2, 2, {1, 2, 3}}, png, error));
}

TEST_F(TextureTest, SpritesCarryTheirRectPivotScaleAndQuad) {
  // A size without pixels is enough here, because the sprite's geometry depends only on the
  // texture's dimensions.
  WriteFile(temp_ / "T/sheet.texture.json", R"({"width": 200, "height": 100})");
  WriteFile(temp_ / "S/icon.sprite.json",
            R"({"texture": "T/sheet", "rect": [100, 50, 50, 50], "pivot": [0, 1], "pixelsPerUnit": 50})");
  WriteFile(temp_ / "S/whole.png", QuadPng());
  WriteFile(temp_ / "S/orphan.sprite.json", R"({"texture": "T/none"})");

  std::shared_ptr<engine::Sprite> icon = resources_.Load<engine::Sprite>("S/icon");
  ASSERT_NE(icon, nullptr);
  // Loading the sheet by its own path gives the very same object, so the pointers can be compared.
  EXPECT_EQ(icon->GetTexture(), resources_.Load<engine::Texture>("T/sheet").get());  // shared with the cache
  // The file gives the pivot as a fraction of the rect, the sprite in pixels: (0, 1) * 50 = (0,
  // 50).
  EXPECT_EQ(icon->Pivot(), (engine::Vector2{0, 50}));
  // The rect divided by the texture size: 100 / 200, 50 / 100, 50 / 200 and 50 / 100.
  EXPECT_EQ(icon->UvRect(), (engine::Rect{0.5f, 0.5f, 0.25f, 0.5f}));
  ASSERT_EQ(icon->Vertices().size(), 4u);
  // Vertices are measured from the pivot and divided by pixelsPerUnit: the bottom edge is (0 - 50)
  // / 50 = -1, the right edge (50 - 0) / 50 = 1.
  EXPECT_EQ(icon->Vertices()[0], (engine::Vector2{0, -1}));  // bottom left, in units
  EXPECT_EQ(icon->Vertices()[2], (engine::Vector2{1, 0}));   // top right
  EXPECT_EQ(icon->Uv()[2], (engine::Vector2{0.75f, 1.0f}));
  // Two triangles share the diagonal from corner 0 to corner 2.
  EXPECT_EQ(icon->Triangles(), (std::vector<std::uint16_t>{0, 1, 2, 2, 3, 0}));

  // An image file without a sprite description loads as a sprite that covers the whole texture.
  std::shared_ptr<engine::Sprite> whole = resources_.Load<engine::Sprite>("S/whole");
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->GetRect(), (engine::Rect{0, 0, 2, 2}));
  EXPECT_TRUE(whole->GetTexture()->HasPixels());

  testsupport::CapturingLogSink log(false);
  EXPECT_EQ(resources_.Load<engine::Sprite>("S/orphan"), nullptr);
  EXPECT_TRUE(log.Contains(LogType::Error, "no texture at 'T/none'"));
}

TEST_F(TextureTest, MaterialsHoldTypedPropertiesAndCopiesAreIndependent) {
  WriteFile(temp_ / "T/main.texture.json", R"({"width": 1, "height": 1})");
  WriteFile(temp_ / "M/ui.mat.json", R"({"shader": "UI/Masked", "floats": {"_Stencil": 2},
      "vectors": {"_Clip": [1, 2, 3, 4]}, "colors": {"_Color": [1, 0, 0]}, "textures": {"_MainTex": "T/main"}})");
  WriteFile(temp_ / "M/bad.mat.json", R"({"floats": {"_X": "one"}})");
  WriteFile(temp_ / "F/mono.font.json", R"({"advance": 0.6, "lineHeight": 1.5, "size": 20})");
  // The content is no font at all, yet the load must succeed: the file's presence is enough, and
  // the metrics checked below equal the default font's.
  WriteFile(temp_ / "F/sans.ttf", "not read");

  std::shared_ptr<engine::Material> material = resources_.Load<engine::Material>("M/ui");
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->ShaderName(), "UI/Masked");
  EXPECT_EQ(material->GetFloat("_Stencil"), 2.0f);
  EXPECT_EQ(material->GetVector("_Clip"), (engine::Vector4{1, 2, 3, 4}));
  // The file gives three components, so alpha falls back to 1.
  EXPECT_EQ(material->MainColor(), (Color{1, 0, 0, 1}));
  EXPECT_EQ(material->MainTexture()->Width(), 1);
  EXPECT_FALSE(material->HasProperty("_Other"));
  // The copy has its own property values and its own instance ID but points to the same texture.
  engine::Material copy(*material);
  copy.SetFloat("_Stencil", 5);
  EXPECT_EQ(material->GetFloat("_Stencil"), 2.0f);
  EXPECT_NE(copy.GetInstanceID(), material->GetInstanceID());
  EXPECT_EQ(copy.MainTexture(), material->MainTexture());

  testsupport::CapturingLogSink log(false);
  // One property of the wrong type refuses the whole material.
  EXPECT_EQ(resources_.Load<engine::Material>("M/bad"), nullptr);
  EXPECT_TRUE(log.Contains(LogType::Error, "must hold numbers"));

  std::shared_ptr<engine::Font> mono = resources_.Load<engine::Font>("F/mono");
  ASSERT_NE(mono, nullptr);
  EXPECT_EQ(mono->Advance(), 0.6f);
  EXPECT_EQ(mono->Size(), 20);
  std::shared_ptr<engine::Font> sans = resources_.Load<engine::Font>("F/sans");
  ASSERT_NE(sans, nullptr);
  EXPECT_EQ(sans->Advance(), engine::Font::Default()->Advance());
}

}  // namespace
