// The image effect drawn for real: full screen, one grid cell, the 3D quad with and without the
// billboard turn, the blend tables of both paths, the alpha source, and the older property keys.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <memory>

#include "EffectDrawFixture.h"
#include "effects/fxImage.h"

namespace {

// A 2 × 2 picture, bottom row first: red, green / blue, white.
const std::vector<uint8_t> kQuadrants = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

class ImageEffectTest : public EffectDrawTest {
 protected:
  std::unique_ptr<fxImage> MakeImage(const std::string& properties, int w, int h, const std::vector<uint8_t>& rgba) {
    auto* fx = dynamic_cast<fxImage*>(Make("fxImage", properties));
    EXPECT_NE(fx, nullptr);
    if (!fx) return nullptr;
    textures.push_back(MakeTexture(w, h, rgba));
    fx->ImageTexture.SetRawTexture(textures.back());
    fx->OnStartDemo();
    return std::unique_ptr<fxImage>(fx);
  }
  static std::vector<uint8_t> Solid(int r, int g, int b, int a) {
    return {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), static_cast<uint8_t>(a)};
  }
};

TEST_F(ImageEffectTest, FullScreenAndGridCellLandWhereExpected) {
  auto full = MakeImage(R"({"2d/Fullscreen": true})", 2, 2, kQuadrants);
  ASSERT_TRUE(full);
  full->OnUpdate();
  EXPECT_EQ(At(8, 8).r, 255);   // bottom left: red
  EXPECT_EQ(At(56, 8).g, 255);  // bottom right: green
  EXPECT_EQ(At(8, 56).b, 255);  // top left: blue
  EXPECT_EQ(At(56, 56).r + At(56, 56).g + At(56, 56).b, 765);

  // Cell (1, 0) of a 2 × 2 grid, centred, ScreenSize 1: a quarter-size square showing only green.
  Clear(0);
  auto cell =
      MakeImage(R"({"Uv/Partition.x": 2, "Uv/Partition.y": 2, "Uv/Pos.x": 1, "Uv/Pos.y": 0, "2d/ScreenSize": 1.0,
                           "KeepRatioY": false})",
                2, 2, kQuadrants);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->UvPos.x, 1);
  cell->OnUpdate();
  for (int y : {18, 32, 45})
    for (int x : {18, 32, 45}) {
      const Pixel p = At(x, y);
      EXPECT_TRUE(p.r == 0 && p.g == 255 && p.b == 0) << x << "," << y;
    }
  for (int at : {4, 12, 52, 60}) {
    EXPECT_EQ(At(at, 32).g, 0) << "outside the cell's rectangle, x " << at;
    EXPECT_EQ(At(32, at).g, 0) << "outside the cell's rectangle, y " << at;
  }

  // A grid of zero cells draws nothing in the rectangle mode.
  Clear(0);
  cell->UvPartition = glm::ivec2(0, 2);
  cell->OnUpdate();
  EXPECT_EQ(At(32, 32).g, 0);
}

TEST_F(ImageEffectTest, BlendTablesOfBothPathsAndClampedEnums) {
  SetOrthoCamera(2.0f);
  const struct {
    int blend;
    int mode;
    int expected;  // source 100 over background 150
  } cases[] = {
      {IMAGE_BLEND_COPY, 0, 100},
      {IMAGE_BLEND_ALPHA_COPY, 0, 100},
      {IMAGE_BLEND_ADD, 0, 250},
      {IMAGE_BLEND_MAX, 0, 150},
      {IMAGE_BLEND_ALPHA_ADD, 0, 250},
      {IMAGE_BLEND_SUB, 0, 50},
      {IMAGE_BLEND_ALPHA_SUB, 0, 50},
      {99, 0, 50},
      {-5, 0, 100},
      {IMAGE_BLEND_ALPHA_ADD, 1, 250},
      {IMAGE_BLEND_SUB, 1, 250},
      {IMAGE_BLEND_ALPHA_SUB, 1, 250},
      {IMAGE_BLEND_MAX, 1, 150},
      {IMAGE_BLEND_COPY, 1, 100},
  };
  auto fx = MakeImage(R"({"2d/Fullscreen": true})", 1, 1, Solid(100, 100, 100, 255));
  ASSERT_TRUE(fx);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "blend " << c.blend << " mode " << c.mode);
    Clear(150);
    fx->ColorBlend = c.blend;
    fx->ImageMode = c.mode;
    fx->OnUpdate();
    EXPECT_NEAR(At(32, 32).r, c.expected, 1);
  }
}

TEST_F(ImageEffectTest, QuadIn3dTurnsTowardTheCameraWithBillboard) {
  SetOrthoCamera(2.0f);  // the unit quad covers the middle half of the target
  const struct {
    float rotY;
    bool billboard;
    bool visible;
  } cases[] = {
      {0.0f, false, true}, {0.0f, true, true}, {90.0f, false, false}, {90.0f, true, true}, {-60.0f, true, true}};
  auto fx = MakeImage(R"({"ImageMode": 1, "3d/DepthBuffer": true})", 1, 1, Solid(200, 100, 50, 255));
  ASSERT_TRUE(fx);
  EXPECT_NE(fx->QuadArray, 0u) << "made at start in 3D mode";
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "rot " << c.rotY << " billboard " << c.billboard);
    Clear(0);
    fx->Transform.rotation = glm::vec3(0.0f, c.rotY, 0.0f);
    fx->Billboard = c.billboard;
    fx->OnUpdate();
    const Pixel centre = At(32, 32);
    EXPECT_EQ(centre.r == 200 && centre.g == 100 && centre.b == 50, c.visible);
    if (c.visible) {
      EXPECT_EQ(At(20, 44).r, 200) << "inside the quad's corner";
      EXPECT_EQ(At(12, 32).r, 0) << "outside the quad";
      EXPECT_EQ(At(32, 52).r, 0) << "outside the quad";
    }
  }
  EXPECT_EQ(fx->QuadHalfSize(512, 256), glm::vec2(2.0f, 1.0f));
  fx->KeepRatioY = false;
  fx->KeepRatioX = true;
  EXPECT_EQ(fx->QuadHalfSize(512, 256), glm::vec2(1.0f, 0.5f));
  EXPECT_EQ(fx->QuadHalfSize(0, 256), glm::vec2(1.0f, 1.0f));
  fx->OnEndDemo();
  EXPECT_EQ(fx->QuadArray, 0u);
}

TEST_F(ImageEffectTest, AlphaSourceChannelAndOlderKeys) {
  // Old timelines wrote the 2D keys at the top level; "Alpha Channel" 1 takes the red of the alpha source.
  auto fx = MakeImage(R"({"Fullscreen": true, "ScreenSize": 0.25, "ScreenPos.x": 0.5, "ScreenPos.y": -0.5,
                          "Alpha Channel": 1})",
                      1, 1, Solid(0, 255, 0, 255));
  ASSERT_TRUE(fx);
  EXPECT_TRUE(fx->Fullscreen);
  EXPECT_EQ(fx->ScreenSize, 0.25f);
  EXPECT_EQ(fx->ScreenPos, glm::vec2(0.5f, -0.5f));
  const struct {
    int alphaRed;  // red of the alpha picture, -1 for none
    int channel;
    int green;
  } cases[] = {{-1, 1, 255}, {0, 1, 0}, {255, 1, 255}, {0, 0, 255}, {0, 7, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "alpha red " << c.alphaRed << " channel " << c.channel);
    Clear(0);
    fx->AlphaTexture.SetRawTexture(0);
    if (c.alphaRed >= 0) {
      textures.push_back(MakeTexture(1, 1, Solid(c.alphaRed, 0, 0, 255)));
      fx->AlphaTexture.SetRawTexture(textures.back());
    }
    // 7 is outside the table and takes its last entry, blue, which is 0 in the alpha picture.
    fx->AlphaChannel = c.channel;
    fx->OnUpdate();
    const int expected = c.channel == 7 && c.alphaRed >= 0 ? 0 : c.green;
    EXPECT_EQ(At(32, 32).g, expected);
  }
}

}  // namespace
