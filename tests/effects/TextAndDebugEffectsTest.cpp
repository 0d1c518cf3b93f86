// The bitmap text effect, the debug shader effects and the model effects drawn for real: text from a
// string variable, the drawn byte range, the spiral's period, the wireframe's edge and fill colours,
// and models whose pixels stay inside their projected bounds.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

#include <glm/gtc/matrix_transform.hpp>

#include "EffectDrawFixture.h"
#include "display/VectorDisplay.h"
#include "effects/fxBasicShader2d.h"
#include "effects/fxBasicShader3d.h"
#include "effects/fxGLTFLoader.h"
#include "effects/fxObjLoader.h"
#include "effects/fxTextStash.h"
#include "model/Variable.h"

namespace {

std::vector<uint8_t> SansBytes() {
  std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Lit pixels (any channel above 64) of the whole target, and their bounding rows and columns.
struct Ink {
  int count = 0;
  int minX = 1 << 20, maxX = -1, minY = 1 << 20, maxY = -1;
};

class EffectsDrawTest : public EffectDrawTest {
 protected:
  static Ink ReadInk() {
    Ink ink;
    const std::vector<uint8_t> p = ReadPixels(0, 0, kSize, kSize);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const uint8_t* c = &p[(static_cast<size_t>(y) * kSize + x) * 4];
        if (c[0] > 64 || c[1] > 64 || c[2] > 64) {
          ++ink.count;
          ink.minX = std::min(ink.minX, x), ink.maxX = std::max(ink.maxX, x);
          ink.minY = std::min(ink.minY, y), ink.maxY = std::max(ink.maxY, y);
        }
      }
    return ink;
  }
};

TEST_F(EffectsDrawTest, BitmapTextComesFromItsStringVariable) {
  std::unique_ptr<fxTextStash> fx(dynamic_cast<fxTextStash*>(
      Make("fxTextStash", R"({"Text": "", "TextVar": "Greeting.b", "Pos.x": 0.1, "Pos.y": 0.6, "Size": 0.25})")));
  ASSERT_TRUE(fx);
  ASSERT_TRUE(fx->Renderer.Create(256, 256));
  ASSERT_TRUE(fx->Renderer.LoadFontFromMemory("sans", SansBytes()));

  fx->OnUpdate();
  EXPECT_EQ(ReadInk().count, 0) << "no variable and an empty Text: nothing";

  auto* greeting = new VariableString("Greeting", "a|b");
  VariableManager::Register(greeting);
  greeting->values[1] = "HH";
  EXPECT_EQ(fx->CurrentText(), "HH");
  fx->OnUpdate();
  const Ink ink = ReadInk();
  EXPECT_GT(ink.count, 20);
  // Baseline at 0.6 of the height from the top: the glyphs stand above row 64 × 0.4.
  EXPECT_GE(ink.minY, static_cast<int>(kSize * 0.4f) - 1);
  EXPECT_GE(ink.minX, static_cast<int>(kSize * 0.1f) - 1);

  // Only the first byte: about half the ink.
  Clear(0);
  fx->TextRange = glm::vec2(0.0f, 0.5f);
  fx->OnUpdate();
  const Ink half = ReadInk();
  EXPECT_GT(half.count, 0);
  EXPECT_LT(half.count, ink.count * 3 / 4);
  VariableManager::DeleteAllForTests();
}

TEST(TextStashRange, DrawnBytesStayInsideTheText) {
  const struct {
    size_t n;
    glm::vec2 range;
    size_t first, last;
  } cases[] = {
      {12, {0.5f, 1.0f}, 6, 12}, {12, {0.0f, 1.0f}, 0, 12}, {12, {-1.0f, 2.0f}, 0, 12},
      {12, {0.8f, 0.2f}, 9, 9},  {12, {NAN, NAN}, 0, 0},    {0, {0.5f, 1.0f}, 0, 0},
  };
  for (const auto& c : cases) {
    size_t first = 99, last = 99;
    fxTextStash::DrawnRange(c.n, c.range, first, last);
    EXPECT_EQ(first, c.first) << c.n << " " << c.range.x << ".." << c.range.y;
    EXPECT_EQ(last, c.last) << c.n << " " << c.range.x << ".." << c.range.y;
  }
  EXPECT_EQ(fxTextStash::AtlasSize(1024, 1080), 1228);
  EXPECT_EQ(fxTextStash::AtlasSize(1024, 720), 1024);
}

TEST_F(EffectsDrawTest, SpiralRepeatsAfterTwoPi) {
  std::unique_ptr<fxBasicShader2d> fx(dynamic_cast<fxBasicShader2d*>(Make("fxBasicShader2d")));
  ASSERT_TRUE(fx);
  const auto picture = [&](float t) {
    Clear(0);
    fx->localTime = t;
    fx->OnUpdate();
    return ReadPixels(0, 0, kSize, kSize);
  };
  const std::vector<uint8_t> at0 = picture(0.0f);
  const std::vector<uint8_t> atPi = picture(3.14159265f);
  const std::vector<uint8_t> at2Pi = picture(6.28318531f);
  int differing = 0, moved = 0;
  for (size_t i = 0; i < at0.size(); ++i) {
    differing += std::abs(at0[i] - at2Pi[i]) > 2;
    moved += std::abs(at0[i] - atPi[i]) > 2;
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(moved, 100) << "half a period later the spiral has turned";
}

TEST_F(EffectsDrawTest, WireframeCubeHasLineColourOnEdgesAndFillInside) {
  // Looking down -z from outside the cube: its front face (z = 10) spans the middle half of the target.
  camera.viewProjection = glm::ortho(-20.0f, 20.0f, -20.0f, 20.0f, -100.0f, 100.0f);
  std::unique_ptr<fxBasicShader3d> fx(dynamic_cast<fxBasicShader3d*>(Make("fxBasicShader3d")));
  ASSERT_TRUE(fx);
  fx->Shader.FILL_COLOR[2] = 1.0f;  // blue inside, white on the edges
  fx->OnStartDemo();
  ASSERT_NE(fx->VertexArray, 0u);
  fx->OnUpdate();
  const Pixel edge = At(16, 32);  // on the face's left edge
  EXPECT_GT(edge.r, 240);
  EXPECT_GT(edge.g, 240);
  // (0.2, -0.2) in clip space is 0.28 from the nearest edge: 0.28 × 5 scaled gives a mix of ~0.02.
  const Pixel inside = At(38, 25);
  EXPECT_LT(inside.r, 20);
  EXPECT_GT(inside.b, 240);
  EXPECT_EQ(At(4, 4).b, 0) << "outside the cube";
  GLint size = 0;
  glBindBuffer(GL_ARRAY_BUFFER, fx->VertexBuffer);
  glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  EXPECT_EQ(size, 432);
  fx->OnEndDemo();
  EXPECT_EQ(fx->VertexArray, 0u);
}

// A triangle (0, 0, 0), (1, 0, 0), (0, 1, 0) under a node at (-1, -1, 0).
std::string TriangleGltf() {
  std::string bytes;
  const float p[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  bytes.append(reinterpret_cast<const char*>(p), sizeof(p));
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string b64;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) b64 += table[(v >> s) & 63];
  }
  return R"({"asset": {"version": "2.0"}, "buffers": [{"byteLength": 36, "uri": "data:application/octet-stream;base64,)" +
         b64 + R"("}], "bufferViews": [{"buffer": 0, "byteLength": 36}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0,0,0], "max": [1,1,0]}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
    "nodes": [{"mesh": 0, "translation": [-1, -1, 0]}], "scenes": [{"nodes": [0]}]})";
}

TEST_F(EffectsDrawTest, ModelsDrawInsideTheirProjectedBounds) {
  SetOrthoCamera(2.0f);  // x, y in -2..2: one unit is 16 pixels
  std::unique_ptr<fxGLTFLoader> gltf(dynamic_cast<fxGLTFLoader*>(Make("fxGLTFLoader")));
  ASSERT_TRUE(gltf);
  gltf->Model.positionLocation = 0;
  const std::string text = TriangleGltf();
  ASSERT_TRUE(gltf->Model.LoadFromMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size(), "t.gltf"));
  gltf->Shader.FILL_COLOR[1] = 1.0f;
  gltf->OnUpdate();
  Ink ink = ReadInk();
  // Placed by its node: x and y from -1 to 0, pixels 16..32.
  EXPECT_GT(ink.count, 60);
  EXPECT_GE(ink.minX, 15);
  EXPECT_LE(ink.maxX, 32);
  EXPECT_GE(ink.minY, 15);
  EXPECT_LE(ink.maxY, 32);

  // The OBJ effect without a working vector layer draws its faces itself.
  Clear(0);
  std::unique_ptr<fxObjLoader> obj(dynamic_cast<fxObjLoader*>(Make("fxObjLoader", R"({"OBJ": "none.obj"})")));
  ASSERT_TRUE(obj);
  obj->OnStartDemo();
  EXPECT_EQ(obj->FallbackVertices, 0) << "a missing file leaves nothing to draw";
  obj->OnUpdate();
  EXPECT_EQ(ReadInk().count, 0);
  // A failed load keeps what the loader held: a unit square at the origin, pixels 32..48.
  ASSERT_TRUE(obj->Loader.LoadText("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n", "q.obj", glm::vec3(1), 1.0f));
  obj->OnStartDemo();
  EXPECT_EQ(obj->FallbackVertices, 6);
  obj->OnUpdate();
  ink = ReadInk();
  EXPECT_GT(ink.count, 100);
  EXPECT_GE(ink.minX, 31);
  EXPECT_LE(ink.maxX, 48);
  EXPECT_GE(ink.minY, 31);
  EXPECT_LE(ink.maxY, 48);
}

TEST_F(EffectsDrawTest, ObjFacesGoToTheVectorDisplayUntilARecordIsCutShort) {
  std::unique_ptr<fxObjLoader> obj(dynamic_cast<fxObjLoader*>(Make("fxObjLoader")));
  ASSERT_TRUE(obj);
  ASSERT_TRUE(obj->Loader.LoadText("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\nf 1 2 3\n", "q.obj",
                                   glm::vec3(0, 1, 0), 1.5f));
  VectorDisplay display;
  EXPECT_EQ(obj->SubmitPolygons(display), 2);
  EXPECT_EQ(display.triangles.count, 3) << "a quad is two triangles of a fan, a triangle one";
  EXPECT_EQ(display.triangles.data[0].v[0].color, glm::vec3(0, 1, 0));
  EXPECT_EQ(display.triangles.data[0].v[0].width, 1.5f);

  display.ClearPrimitives();
  obj->Loader.meshes[0].indices.pop_back();  // the second record loses its last index
  EXPECT_EQ(obj->SubmitPolygons(display), 1);
  EXPECT_EQ(display.triangles.count, 2);
}

}  // namespace
