// Uniform annotations of shaders that own a block: records, words, constants, capacity, upload.
#include <gtest/gtest.h>

#include <cstring>

#include "ShaderTestSupport.h"
#include "gpu/BufferObjects.h"
#include "gpu/RenderBuffer.h"
#include "shaders/Shader.h"

namespace {
// Pairs a shader with a zeroed 1024-word value block it writes into; Float reinterprets one word
// of that block as a float.
struct BlockShader {
  uint32_t words[1024] = {};
  shShader shader;
  BlockShader() {
    shader.block = words;
    shader.blockCapacity = 1024;
  }
  float Float(int32_t slot) const {
    float value = 0.0f;
    std::memcpy(&value, &words[slot], sizeof(value));
    return value;
  }
};

// Linear search by exact name; returns nullptr when no record has that name.
const ShaderVariable* Find(const shShader& shader, const char* name) {
  for (const ShaderVariable& v : shader.variables) {
    if (v.name == name) return &v;
  }
  return nullptr;
}
}  // namespace

// Five records come out, because the ivec2 gets none. The float record takes 4 words and receives
// its annotated default of 2.5. The vec2 array keeps its element count 3 in the word before its 6
// data words. CONST turns useIt into a header constant, and TEXTURE31 and RESOLUTION set kinds and
// take no words.
TEST(ShaderVariables, AnnotationsCreateRecordsInTheBlock) {
  BlockShader s;
  s.shader.stages[SHADER_FRAGMENT].textPointer =
      "SHADER_HEADER\n"
      "uniform float speed; // ATTR=Speed, MIN=0, MAX=10, 2.5\n"
      "uniform vec2 offsets[3];\n"
      "uniform bool useIt; // CONST, 1\n"
      "uniform sampler2D tex; // TEXTURE31\n"
      "uniform vec4 res; // RESOLUTION\n"
      "uniform ivec2 ignored;\n"
      "void main(){}\n";
  s.shader.stages[SHADER_FRAGMENT].origin = StageOrigin::Embedded;
  ShaderErrorLog.clear();
  ASSERT_TRUE(s.shader.BuildStageSource(SHADER_FRAGMENT)) << ShaderErrorLog;
  ASSERT_EQ(s.shader.variables.size(), 5u);

  const ShaderVariable* speed = Find(s.shader, "speed");
  ASSERT_NE(speed, nullptr);
  EXPECT_EQ(speed->type, UNIFORM_FLOAT);
  EXPECT_EQ(speed->size, 4u);
  EXPECT_EQ(speed->attributeName, "Speed");
  EXPECT_FLOAT_EQ(speed->attributeMin, 0.0f);
  EXPECT_FLOAT_EQ(speed->attributeMax, 10.0f);
  EXPECT_FLOAT_EQ(s.Float(speed->dataSlot), 2.5f);

  const ShaderVariable* offsets = Find(s.shader, "offsets");
  ASSERT_NE(offsets, nullptr);
  EXPECT_EQ(offsets->type, UNIFORM_VEC2_ARRAY);
  EXPECT_EQ(s.words[offsets->countSlot], 3u);
  EXPECT_EQ(offsets->dataSlot, offsets->countSlot + 1);
  EXPECT_EQ(offsets->size, 6u);

  // The constant's declaration leaves the source and a constant stands in the header.
  EXPECT_NE(StageSourceText.find("const bool useIt = true;\n"), std::string::npos) << StageSourceText;
  EXPECT_NE(StageSourceText.find("//iform bool useIt;"), std::string::npos) << StageSourceText;
  EXPECT_EQ(s.shader.constantCount, 1);

  EXPECT_EQ(Find(s.shader, "tex")->kind, KIND_TEXTURE + 24);
  EXPECT_EQ(Find(s.shader, "tex")->size, 0u);
  EXPECT_EQ(Find(s.shader, "res")->kind, KIND_RESOLUTION);
  // 4 (speed) + 7 (offsets) + 4 (useIt) + 0 + 0.
  EXPECT_EQ(s.shader.wordsInUse, 15);

  // A recompile keeps the values the user set.
  std::memcpy(&s.words[speed->dataSlot], "\0\0\0\x40", 4);  // 2.0f
  ASSERT_TRUE(s.shader.BuildStageSource(SHADER_FRAGMENT));
  EXPECT_FLOAT_EQ(s.Float(Find(s.shader, "speed")->dataSlot), 2.0f);
}

// 255 floats at 4 words each fill 1020 words, and a 256th float is refused with -1 and the logged
// message. Re-adding v0 with count 4 also fails, since an existing record cannot grow.
TEST(ShaderVariables, CapacityAndSizeErrors) {
  BlockShader s;
  ShaderErrorLog.clear();
  for (int i = 0; i < 255; ++i) {
    std::string name = "v";  // appended: "v" + a temporary makes g++ 12 warn (-Wrestrict)
    name += std::to_string(i);
    ASSERT_GE(s.shader.AddVariable(name.c_str(), UNIFORM_FLOAT, KIND_PLAIN, 0, 1, nullptr), 0) << i;
  }
  EXPECT_EQ(s.shader.wordsInUse, 1020);
  EXPECT_EQ(s.shader.AddVariable("last", UNIFORM_FLOAT, KIND_PLAIN, 0, 1, nullptr), -1);
  EXPECT_EQ(ShaderErrorLog, "ERROR: two many uniform variables with last (max 1024 dword cumulated)\n");

  ShaderErrorLog.clear();
  EXPECT_EQ(s.shader.AddVariable("v0", UNIFORM_FLOAT, KIND_PLAIN, 0, 4, nullptr), -1);
  EXPECT_NE(ShaderErrorLog.find("you increased variable size (uniform v0)"), std::string::npos);

  // Without a block nothing is registered.
  shShader blockless;
  ShaderErrorLog.clear();
  // ParseUniforms still succeeds without a block; only AddVariable refuses.
  EXPECT_TRUE(blockless.ParseUniforms());
  EXPECT_EQ(blockless.AddVariable("x", UNIFORM_FLOAT, KIND_PLAIN, 0, 1, nullptr), -1);
}

class ShaderVariablesGlTest : public ShaderGlTest {};

// The fragment output encodes the uploaded values: red is speed/10, green is res.x/64, and blue is
// res.w plus view[3][0]. Speed 2.5 gives 0.25, about 64; res.x of 32, the target width, gives 128;
// and blue is 0 with no current render buffer. Setting speed to 5 moves red to 128 on the next
// draw.
TEST_F(ShaderVariablesGlTest, ValuesAreUploadedAtEveryBind) {
  BlockShader s;
  s.shader.SetStageSource(SHADER_VERTEX,
                          "SHADER_HEADER\nlayout(location = 0) in vec2 aPos;\n"
                          "void main() { gl_Position = vec4(aPos, 0.0, 1.0); }\n",
                          "test_vert");
  s.shader.SetStageSource(SHADER_FRAGMENT,
                          "SHADER_HEADER\nuniform float speed; // 2.5\nuniform vec4 res; // RESOLUTION\n"
                          "uniform mat4 view; // CAMVIEW\nout vec4 FragColor;\n"
                          "void main() { FragColor = vec4(speed / 10.0, res.x / 64.0, res.w + view[3][0], 1.0); }\n",
                          "test_frag");
  ASSERT_TRUE(s.shader.Compile()) << ShaderErrorLog;
  // Each draw clears to blue first, so a blue channel of 0 shows that the quad covered the pixel;
  // Bind uploads the block's current values.
  auto draw = [&]() {
    Clear(0, 0, 1, 1);
    s.shader.Bind();
    VertexArray* quad = EnsureSharedQuad();
    SharedQuadBuffer()->Update(QuadVertices, kQuadVertexBytes);
    quad->Draw();
    s.shader.Unbind();
  };
  draw();
  // RESOLUTION on a vec4 sends (width, height, width / height, 0).
  EXPECT_TRUE(PixelNear(Pixel(8, 8), 64, 128, 0, 255));
  EXPECT_TRUE(s.shader.SetVariableFloat("speed", 5.0f));
  // An unknown name returns false.
  EXPECT_FALSE(s.shader.SetVariableFloat("nothing", 1.0f));
  draw();
  EXPECT_TRUE(PixelNear(Pixel(8, 8), 128, 128, 0, 255));

  // Camera kinds send the current render buffer's matrices.
  RenderBuffer camera;
  camera.view[3][0] = 0.5f;
  // Points at a stack object, so it is reset right after the draw, before camera goes out of
  // scope.
  RenderBuffer::Current = &camera;
  draw();
  RenderBuffer::Current = nullptr;
  EXPECT_TRUE(PixelNear(Pixel(8, 8), 128, 128, 128, 255));
}
