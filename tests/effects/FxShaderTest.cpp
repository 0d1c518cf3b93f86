// The shader-file effect for real: items loaded from timeline JSON, stage files served from memory,
// passes drawn into a small target and read back.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/LogConsole.h"
#include "effects/BlendModes.h"
#include "effects/FxClassRegistry.h"
#include "effects/fxShader.h"
#include "effects/fxVectorShadow.h"
#include "gpu/RenderBuffer.h"
#include "model/ClassDesc.h"
#include "model/SafeJson.h"
#include "model/Sequence.h"
#include "model/Variable.h"
#include "shaders/ShaderFiles.h"
#include "StageFileFixture.h"
#include "support/GlTestWindow.h"
#include "support/TestPaths.h"

namespace {

// A solid colour from annotated uniforms: Tint (colour) times Level (float).
constexpr const char* kTintShader =
    "SHADER_HEADER\n"
    "out vec4 FragColor;\n"
    "uniform vec3 tint; // ATTR=Tint, COLOR, 1, 0, 0\n"
    "uniform float level; // ATTR=Level, MIN=0, MAX=1, 1\n"
    "void main() { FragColor = vec4(tint * level, 1.0); }\n";

Json::Value ParseJson(const std::string& text) {
  Json::Value root;
  EXPECT_TRUE(JsonParse(text, root)) << text;
  return root;
}

class FxShaderTest : public GlTest {
 protected:
  static constexpr int kSize = 64;
  // One context for the process: the stage caches keep GL objects from one suite to the next.
  static void TearDownTestSuite() {}

  void SetUp() override {
    GlTest::SetUp();
    FxClassRegistry::Get();
    StageFiles().clear();
    StageFiles()["shader/_lumicraft/_Default.vs"] = ShippedDataFile("shader/_lumicraft/_Default.vs");
    StageFiles()["shader/tint.fs"] = kTintShader;
    SetShaderFileReader(&ReadStageFile);
    FramesPerSecond = 60.0f;
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, kSize, kSize);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    buffer.width = buffer.height = kSize;
    RenderBuffer::Current = &buffer;
  }

  void TearDown() override {
    RenderBuffer::Current = nullptr;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &color);
    for (uint32_t t : textures) glDeleteTextures(1, &t);
    SetShaderFileReader(nullptr);
    VariableManager::DeleteAllForTests();
    glUseProgram(0);
  }

  // An fxShader item's effect, created as the timeline loader creates it.
  std::unique_ptr<fxShader> Make(const std::string& fxJson) {
    fxBase* fx = FxClassRegistry::Get().CreateFx(ParseJson(fxJson), nullptr);
    EXPECT_NE(fx, nullptr);
    EXPECT_TRUE(fx && fx->IsKindOf("fxShader"));
    return std::unique_ptr<fxShader>(static_cast<fxShader*>(fx));
  }

  void Clear(float r, float g, float b, float a) {
    glViewport(0, 0, kSize, kSize);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  std::vector<uint8_t> Pixel(int x, int y) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    return ReadPixels(x, y, 1, 1);
  }

  // Draws the effect as the timeline does: state 3, then one frame update.
  static void Draw(fxBase& fx) {
    fx.SetState(FxStateItemActive);
    fx.ExternalUpdate();
  }

  uint32_t MakeTexture(float r, float g, float b) {
    const float texel[4] = {r, g, b, 1.0f};
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_FLOAT, texel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    textures.push_back(t);
    return t;
  }

  GLuint fbo = 0;
  GLuint color = 0;
  std::vector<uint32_t> textures;
  RenderBuffer buffer;
};

::testing::AssertionResult Near(const std::vector<uint8_t>& p, int r, int g, int b, int a = 255) {
  const int want[4] = {r, g, b, a};
  for (int i = 0; i < 4; ++i) {
    if (std::abs(static_cast<int>(p[i]) - want[i]) > 2)
      return ::testing::AssertionFailure()
             << "pixel (" << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2]) << ", " << int(p[3]) << ") expected ("
             << r << ", " << g << ", " << b << ", " << a << ")";
  }
  return ::testing::AssertionSuccess();
}

float StoreFloat(const fxShader& fx, const char* uniform) {
  for (const ShaderVariable& v : fx.program.variables) {
    if (v.name != uniform) continue;
    float f = 0.0f;
    std::memcpy(&f, &fx.store[v.dataSlot], sizeof(f));
    return f;
  }
  ADD_FAILURE() << "no uniform " << uniform;
  return -1.0f;
}

}  // namespace

TEST(FxShaderViewport, SubViewportArithmetic) {
  const struct {
    int32_t in[4];
    glm::vec4 rect;
    int32_t out[4];
  } cases[] = {
      {{0, 0, 1920, 1080}, {0.5f, 0.5f, -0.25f, 0.25f}, {960, 540, 270, 270}},  // width from the height
      {{0, 0, 1920, 1080}, {0.0f, 0.0f, 0.5f, -0.25f}, {0, 0, 960, 480}},       // height from the width
      {{10, 20, 100, 50}, {0.5f, 0.5f, 0.5f, 0.5f}, {60, 45, 50, 25}},          // offset by the viewport origin
      {{0, 0, 100, 100}, {1.5f, -1.0f, 0.0f, 9.0f}, {99, 0, 1, 100}},           // clamped inside, at least 1
      {{0, 0, 100, 100}, {0.0f, 0.0f, 1e30f, -1e30f}, {0, 0, 100, 100}},        // huge fractions saturate
  };
  for (const auto& c : cases) {
    int32_t out[4] = {};
    ComputePassViewport(c.in, c.rect, out);
    EXPECT_EQ(std::vector<int32_t>(out, out + 4), std::vector<int32_t>(c.out, c.out + 4))
        << c.rect.x << " " << c.rect.y << " " << c.rect.z << " " << c.rect.w;
  }
}

// "PropertiesDynamic" of an item without a vertex path find the uniforms' properties; two items on
// one file keep their own values in their own stores; an item on another file has other keys.
TEST_F(FxShaderTest, DynamicPropertiesFillIndependentStores) {
  StageFiles()["shader/other.fs"] =
      "SHADER_HEADER\nout vec4 FragColor;\nuniform float gain; // ATTR=Gain, 0.25\nvoid "
      "main(){FragColor=vec4(gain);}\n";
  auto a = Make(R"({"Class":"fxShader","Properties":{"Shaders/Fragment":"shader/tint.fs"},
                    "PropertiesDynamic":{"Tint.r":0.0,"Tint.g":1.0,"Level":0.5}})");
  auto b = Make(R"({"Class":"fxShader","Properties":{"Shaders/Fragment":"shader/tint.fs"},
                    "PropertiesDynamic":{"Tint.b":1.0}})");
  auto c = Make(R"({"Class":"fxShader","Properties":{"Shaders/Fragment":"shader/other.fs"}})");
  ASSERT_TRUE(a->errorText.empty()) << a->errorText;
  EXPECT_FLOAT_EQ(StoreFloat(*a, "level"), 0.5f);
  EXPECT_FLOAT_EQ(StoreFloat(*b, "level"), 1.0f);  // the annotation's start value
  ASSERT_NE(a->descriptor->FindParam("Tint"), nullptr);
  EXPECT_EQ(a->descriptor->FindParam("Tint")->type, ParamColor);
  EXPECT_EQ(a->descriptor->FindParam("Level")->range->max, 1.0f);
  EXPECT_EQ(c->descriptor->FindParam("Tint"), nullptr);
  EXPECT_NE(c->descriptor->FindParam("Gain"), nullptr);
  EXPECT_EQ(fxShader::GetClassDesc()->FindParam("Tint"), nullptr);  // the class stays as declared

  Clear(0, 0, 0, 1);
  Draw(*a);
  EXPECT_TRUE(Near(Pixel(32, 32), 0, 128, 0));
  Draw(*b);
  EXPECT_TRUE(Near(Pixel(32, 32), 255, 0, 255));

  // Saved back: the uniforms' values go under "PropertiesDynamic".
  Json::Value properties, dynamic;
  a->SaveProperties(properties, dynamic);
  EXPECT_DOUBLE_EQ(JsonGetFloat(dynamic, "Level", -1.0f), 0.5);
  EXPECT_TRUE(JsonMember(properties, "Level").isNull());
  for (auto* fx : {a.get(), b.get(), c.get()}) fx->SetState(FxStateCreated);
}

// The vertex path still compiles as it arrives; later changes recompile only what changed.
TEST_F(FxShaderTest, CompilesOnceUntilAPathChanges) {
  auto fx = Make(R"({"Class":"fxShader","Properties":{"Shaders/Fragment":"shader/tint.fs",
                     "Shaders/Vertex":"shader/_lumicraft/_Default.vs"},"PropertiesDynamic":{"Level":0.25}})");
  EXPECT_FLOAT_EQ(StoreFloat(*fx, "level"), 0.25f);
  EXPECT_FALSE(fx->Compile(false));
  EXPECT_FALSE(fx->Compile(false));
  EXPECT_TRUE(fx->Compile(true));
  EXPECT_FLOAT_EQ(StoreFloat(*fx, "level"), 0.25f);  // a recompile keeps the values
  fx->stageFiles[2].path = "shader/other-missing.fs";
  EXPECT_TRUE(fx->Compile(false));
  // A fragment file that cannot be read: the pass says which and draws nothing.
  EXPECT_NE(fx->errorText.find("ERROR: shader file shader/other-missing.fs can't be read: not found or empty\n"),
            std::string::npos)
      << fx->errorText;
  EXPECT_FALSE(fx->Compile(false));
}

TEST_F(FxShaderTest, EmptyFragmentAndEmptiedStages) {
  ClearLog();
  auto fx = Make(R"({"Class":"fxShader","Properties":{"Name":"Pass"}})");
  EXPECT_EQ(fx->errorText, "Empty shader\n");
  EXPECT_NE(CopyLogText(GetLog()).find("[Shader] Pass empty!\n"), std::string::npos);
  Clear(0, 0, 1, 1);
  Draw(*fx);
  EXPECT_TRUE(Near(Pixel(1, 1), 0, 0, 255));  // nothing drawn

  // A geometry stage that drops every triangle, then its path emptied: the stage leaves the program.
  StageFiles()["shader/none.gs"] =
      "SHADER_HEADER\nlayout(triangles) in;\nlayout(triangle_strip, max_vertices=3) out;\nvoid main(){}\n";
  fx->stageFiles[2].path = "shader/tint.fs";
  fx->stageFiles[1].path = "shader/none.gs";
  ASSERT_TRUE(fx->Compile(false));
  ASSERT_TRUE(fx->errorText.empty()) << fx->errorText;
  Draw(*fx);
  EXPECT_TRUE(Near(Pixel(1, 1), 0, 0, 255));
  fx->stageFiles[1].path.clear();
  ASSERT_TRUE(fx->Compile(false));
  EXPECT_EQ(fx->program.stages[SHADER_GEOMETRY].glShader, 0u);
  Draw(*fx);
  EXPECT_TRUE(Near(Pixel(1, 1), 255, 0, 0));
  fx->SetState(FxStateCreated);
}

// Each blend mode over a grey picture, drawing (0.5, 0.25, 1) with alpha 0.5; an enumeration value
// beyond the table (from a file) is clamped to the last mode.
TEST_F(FxShaderTest, BlendModes) {
  StageFiles()["shader/src.fs"] =
      "SHADER_HEADER\nout vec4 FragColor;\nvoid main(){FragColor=vec4(0.5,0.25,1.0,0.5);}\n";
  const struct {
    int32_t mode;
    int r, g, b;
  } cases[] = {
      {BLEND_COPY, 128, 64, 255},
      {BLEND_ALPHA_COPY, 128, 96, 191},
      {BLEND_ADD, 255, 191, 255},
      {BLEND_MAX, 128, 128, 255},
      {BLEND_ALPHA_ADD, 191, 159, 255},
      {BLEND_SUB, 0, 64, 0},
      {BLEND_ALPHA_SUB, 64, 96, 0},
      {99, 64, 96, 0},
      {-5, 128, 64, 255},
  };
  for (const auto& c : cases) {
    auto fx = Make(R"({"Class":"fxShader","Properties":{"Shaders/Fragment":"shader/src.fs","BlendMode":)" +
                   std::to_string(c.mode) + "}}");
    Clear(0.5f, 0.5f, 0.5f, 1.0f);
    glDisable(GL_BLEND);
    Draw(*fx);
    EXPECT_TRUE(Near(Pixel(5, 5), c.r, c.g, c.b, Pixel(5, 5)[3])) << "mode " << c.mode;
    EXPECT_EQ(glIsEnabled(GL_BLEND), GetBlendState(c.mode).enabled ? GL_TRUE : GL_FALSE) << c.mode;
    fx->SetState(FxStateCreated);
  }
  glDisable(GL_BLEND);
}

// Slots 0 and 3 bound: the pass samples both, then both units hold texture 0 again and the UV
// scales are back at (1, 1); unbound slots are not touched.
TEST_F(FxShaderTest, TextureSlotsAreBoundThenReset) {
  StageFiles()["shader/tex.fs"] =
      "SHADER_HEADER\nout vec4 FragColor;\nuniform sampler2D a; // TEXTURE0\nuniform sampler2D b; // TEXTURE3\n"
      "void main(){FragColor=texture(a,vec2(0.5))+texture(b,vec2(0.5));}\n";
  auto fx = Make(R"({"Class":"fxShader","Properties":{"Shaders/Fragment":"shader/tex.fs"}})");
  ASSERT_TRUE(fx->errorText.empty()) << fx->errorText;
  fx->textures[0].SetRawTexture(MakeTexture(1, 0, 0));
  fx->textures[3].SetRawTexture(MakeTexture(0, 0, 1));
  EXPECT_EQ(fx->GetPropertyLabel(fx->descriptor->FindParam("Textures/Tex3")), "b");
  EXPECT_EQ(fx->GetPropertyLabel(fx->descriptor->FindParam("Textures/Tex4")), "Tex4");
  const uint32_t untouched = MakeTexture(0, 1, 0);
  glActiveTexture(GL_TEXTURE5);
  glBindTexture(GL_TEXTURE_2D, untouched);
  Clear(0, 0, 0, 1);
  Draw(*fx);
  EXPECT_TRUE(Near(Pixel(10, 10), 255, 0, 255));
  for (int unit : {0, 3, 5}) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, unit == 5 ? static_cast<GLint>(untouched) : 0) << "unit " << unit;
    EXPECT_FLOAT_EQ(TextureSlotLod[unit][0], 1.0f);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  fx->SetState(FxStateCreated);
}

// A VIEWPORTOUT uniform picks the rectangle the following items draw in; (1, 1, 1, 1) is the whole
// render buffer, not the pass's own viewport.
TEST_F(FxShaderTest, ViewportOut) {
  const struct {
    const char* values;
    const char* viewport;
    int32_t expected[4];
  } cases[] = {
      {"0,0.5,0.5,1", "", {0, 0, 32, 32}},  // y counts down: the left half of the bottom half
      {"1,1,1,1", R"(,"Viewport.z":0.5,"Viewport.w":0.5)", {0, 0, 64, 64}},  // whole buffer
      {"0,0,1,1", R"(,"Viewport.z":0.5,"Viewport.w":0.5)", {0, 0, 32, 32}},  // the pass's own viewport
  };
  for (const auto& c : cases) {
    StageFiles()["shader/vp.fs"] =
        std::string("SHADER_HEADER\nout vec4 FragColor;\nuniform vec4 next; // VIEWPORTOUT,") + c.values +
        "\nvoid main(){FragColor=vec4(1.0,next.x>-1.0?1.0:0.0,1.0,1.0);}\n";
    auto fx =
        Make(std::string(R"({"Class":"fxShader","Properties":{"Shaders/Fragment":"shader/vp.fs")") + c.viewport + "}}");
    ASSERT_TRUE(fx->errorText.empty()) << fx->errorText;
    Clear(0, 0, 0, 1);
    Draw(*fx);
    GLint vp[4] = {};
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(std::vector<GLint>(vp, vp + 4), std::vector<GLint>(c.expected, c.expected + 4)) << c.values;
    fx->SetState(FxStateCreated);
  }
}

// Driven through the timeline: a keyframe driver on an annotated uniform changes the drawn colour as
// the play head moves, and a FADE uniform follows FadeIn.
TEST_F(FxShaderTest, TimelineDrivesUniformsAndFade) {
  StageFiles()["shader/fade.fs"] =
      "SHADER_HEADER\nout vec4 FragColor;\nuniform float level; // ATTR=Level, 0\nuniform float f; // FADE\n"
      "void main(){FragColor=vec4(level, f, 0.0, 1.0);}\n";
  Sequence sequence(0);
  sequence.LoadJson(ParseJson(R"({"FramerateBPM":120,"FramerateSubdiv":30,"Tracks":[{"Items":[
    {"FrameStart":0,"FrameEnd":119,"FX":{"Class":"fxShader","Properties":{
      "Shaders/Fragment":"shader/fade.fs","FadeIn":60,
      "_apAttribDrivers":[{"_attribName":"Level","_eType":1,"_eInterpolation":1,
        "_aKeys":[{"f":0,"v":0.0,"id":1},{"f":120,"v":1.0,"id":2}]}]}}}]}]})"),
                    true, true);
  sequence.Start();
  const struct {
    float step;
    int red, green;
  } frames[] = {{0.0f, 0, 0}, {0.5f, 64, 128}, {0.5f, 128, 255}, {0.5f, 191, 255}};
  for (const auto& f : frames) {
    Clear(0, 0, 1, 1);
    sequence.Update(f.step);
    EXPECT_TRUE(Near(Pixel(20, 20), f.red, f.green, 0)) << "at " << sequence.time;
  }
  sequence.Clear();
}

// A bound uniform reads its variable's values at its component and never past them; a binding to
// an element past the values binds and reads 0, whatever the uniform's own value.
TEST_F(FxShaderTest, BoundUniformsReadInsideTheVariable) {
  VariableFloat* x = CreateVariableFloat("X", "=3");
  x->values = {0.25f, 0.5f, 1.0f};
  StageFiles()["shader/bound.fs"] =
      "SHADER_HEADER\nout vec4 FragColor;\nuniform vec4 v; // VAR=X[1], 0.75, 0.75, 0.75, 0.75\n"
      "uniform float s; // SEED=X.#2\nuniform float none; // VAR=X[5], 0.125\n"
      "void main(){FragColor=vec4(v.x, v.y, v.z, 1.0) * (s - none * 0.0) + vec4(0.0, 0.0, 0.0, none);}\n";
  auto fx = Make(R"({"Class":"fxShader","Properties":{"Shaders/Fragment":"shader/bound.fs"}})");
  ASSERT_TRUE(fx->errorText.empty()) << fx->errorText;
  const ShaderVariable* v = nullptr;
  const ShaderVariable* none = nullptr;
  for (const ShaderVariable& variable : fx->program.variables) {
    if (variable.name == "v") v = &variable;
    if (variable.name == "none") none = &variable;
  }
  ASSERT_TRUE(v && none);
  EXPECT_EQ(v->kind, KIND_BOUND);
  EXPECT_EQ(none->kind, KIND_BOUND);
  EXPECT_EQ(none->component, 5);
  Clear(0, 0, 0, 0);
  Draw(*fx);
  // (0.5, 1.0) from X[1] on; the third and fourth words keep 0.75; s = X.#2 = 1.
  EXPECT_TRUE(Near(Pixel(3, 3), 128, 255, 191, 255));
  EXPECT_FLOAT_EQ(StoreFloat(*fx, "none"), 0.125f);

  // Components nearer the end copy what is left, and one past the values copies nothing.
  ShaderVariable& bound = fx->program.variables[static_cast<size_t>(v - fx->program.variables.data())];
  bound.component = 2;  // X[2] only: x = 1
  Draw(*fx);
  EXPECT_TRUE(Near(Pixel(3, 3), 255, 255, 191, 255));
  x->values[2] = 0.0f;
  bound.component = 3;  // nothing left: the words stay
  Draw(*fx);
  EXPECT_TRUE(Near(Pixel(3, 3), 0, 0, 0, 0));  // s (X.#2) is now 0: only none is left, in alpha, and it reads 0
  EXPECT_FLOAT_EQ(StoreFloat(*fx, "v"), 1.0f);
  fx->SetState(FxStateCreated);
}

// A live-coding stage that declares sound and feedback samplers of other types than the ones its
// dialect registers still draws: each has a unit of its own with an empty texture of its type.
TEST_F(FxShaderTest, LiveCodingStageWithSoundSamplersDraws) {
  StageFiles()["shader/live.glsl"] =
      "#version 410 core\nuniform float fGlobalTime;\nuniform vec2 v2Resolution;\n"
      "uniform sampler1D texFFT;\nuniform sampler1D texFFTSmoothed;\nuniform sampler2D texPreviousFrame;\n"
      "uniform sampler2D texNoise;\nin vec2 out_texcoord;\nlayout(location = 0) out vec4 out_color;\n"
      "void main(void) { out_color = vec4(0.0, 1.0, 0.0, 1.0) + texture(texFFT, 0.5) + texture(texFFTSmoothed, 0.5)"
      " + texture(texPreviousFrame, out_texcoord) + texture(texNoise, out_texcoord); }\n";
  auto fx = Make(R"({"Class":"fxShader","Properties":{"Shaders/Fragment":"shader/live.glsl"}})");
  ASSERT_TRUE(fx->errorText.empty()) << fx->errorText;
  ASSERT_EQ(fx->program.spareSamplers.size(), 3u);
  EXPECT_EQ(fx->program.spareSamplers[0].name, "texFFT");
  EXPECT_EQ(fx->program.spareSamplers[0].target, static_cast<uint32_t>(GL_TEXTURE_1D));
  EXPECT_EQ(fx->program.spareSamplers[2].unit, kFirstSpareSamplerUnit + 2);
  while (glGetError() != GL_NO_ERROR) {
  }
  Clear(1, 0, 0, 1);
  Draw(*fx);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_TRUE(Near(Pixel(30, 30), 0, 255, 0));
  fx->SetState(FxStateCreated);
}

// A spare sampler reads what a sampler with nothing bound reads in plain GLSL, (0, 0, 0, 1): the
// same fragment body drawn by a program of its own, its sampler on a unit with no texture, is the
// reference.
TEST_F(FxShaderTest, SpareSamplerReadsWhatAnUnboundSamplerReads) {
  const std::string body =
      "uniform sampler1D texFFT;\nuniform sampler2D texPreviousFrame;\n"
      "void main(void) { vec4 f = texture(texFFT, 0.5); vec4 p = texture(texPreviousFrame, vec2(0.5));\n"
      "  out_color = vec4(f.a, p.a, 0.5 + f.r + p.g, 1.0); }\n";
  StageFiles()["shader/alpha.glsl"] =
      "#version 410 core\nuniform float fGlobalTime;\nuniform vec2 v2Resolution;\n"
      "layout(location = 0) out vec4 out_color;\n" + body;
  auto fx = Make(R"({"Class":"fxShader","Properties":{"Shaders/Fragment":"shader/alpha.glsl"}})");
  ASSERT_TRUE(fx->errorText.empty()) << fx->errorText;
  ASSERT_EQ(fx->program.spareSamplers.size(), 2u);
  Clear(0, 0, 0, 0);
  Draw(*fx);
  const std::vector<uint8_t> live = Pixel(10, 10);
  fx->SetState(FxStateCreated);

  // Plain GLSL: a full-screen triangle, both samplers on a unit that holds no texture.
  const std::string vertex =
      "#version 410 core\nvoid main() { vec2 p = vec2((gl_VertexID & 1) * 4 - 1, (gl_VertexID & 2) * 2 - 1);"
      " gl_Position = vec4(p, 0.0, 1.0); }\n";
  const std::string fragment = "#version 410 core\nlayout(location = 0) out vec4 out_color;\n" + body;
  GLuint program = glCreateProgram();
  for (const auto& [type, source] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
    const GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
    glDeleteShader(shader);
  }
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  ASSERT_TRUE(linked);
  constexpr GLint kEmptyUnit = 40;
  glActiveTexture(GL_TEXTURE0 + kEmptyUnit);
  glBindTexture(GL_TEXTURE_1D, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "texFFT"), kEmptyUnit);
  glUniform1i(glGetUniformLocation(program, "texPreviousFrame"), kEmptyUnit + 1);
  GLuint vertexArray = 0;
  glGenVertexArrays(1, &vertexArray);
  glBindVertexArray(vertexArray);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  Clear(0, 0, 0, 0);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glDeleteVertexArrays(1, &vertexArray);
  glUseProgram(0);
  glDeleteProgram(program);
  const std::vector<uint8_t> plain = Pixel(10, 10);

  EXPECT_TRUE(Near(plain, 255, 255, 128, 255));
  EXPECT_EQ(live, plain);
}

// Nested in a sequence played by another effect, the program's stages define FULL_DEMO.
TEST_F(FxShaderTest, FullDemoDefineWhenNested) {
  StageFiles()["shader/nested.fs"] =
      "SHADER_HEADER\nout vec4 FragColor;\nvoid main(){\n#ifdef FULL_DEMO\nFragColor=vec4(0,1,0,1);\n#else\n"
      "FragColor=vec4(1,0,0,1);\n#endif\n}\n";
  for (bool nested : {false, true}) {
    Sequence outer(0);
    Sequence inner(1);
    auto player = Make(R"({"Class":"fxShader","Properties":{}})");
    inner.ownerEffect = nested ? player.get() : nullptr;
    auto fx = Make(R"({"Class":"fxShader","Properties":{}})");
    fx->ownerSequence = &inner;
    fx->stageFiles[2].path = "shader/nested.fs";
    fx->SetState(FxStateDemoStarted);
    Clear(0, 0, 0, 1);
    Draw(*fx);
    EXPECT_TRUE(Near(Pixel(8, 8), nested ? 0 : 255, nested ? 255 : 0, 0)) << nested;
    fx->SetState(FxStateCreated);
    fx->ownerSequence = nullptr;
  }
}

// Annotation errors and limits of the uniform block, with an owner descriptor.
TEST_F(FxShaderTest, AnnotationRulesWithAnOwner) {
  // A uniform named like a property of the effect class is refused, and the pass does not draw.
  StageFiles()["shader/clash.fs"] =
      "SHADER_HEADER\nout vec4 FragColor;\nuniform float FadeIn;\nvoid main(){FragColor=vec4(FadeIn);}\n";
  auto clash = Make(R"({"Class":"fxShader","Properties":{"Shaders/Fragment":"shader/clash.fs"}})");
  EXPECT_NE(clash->errorText.find("ERROR: variable FadeIn already set in the fx attributes. use another name\n"),
            std::string::npos)
      << clash->errorText;

  // Ranges are ordered, ints get an int range, and an array's ".size" stays within its declared count
  // when loaded or driven.
  StageFiles()["shader/ranges.fs"] =
      "SHADER_HEADER\nout vec4 FragColor;\nuniform float speed; // ATTR=Speed, MIN=5, MAX=1\n"
      "uniform int steps; // ATTR=Steps, MIN=2, MAX=8, 3\nuniform vec2 points[3]; // ATTR=Points\n"
      "uniform mat4 m; // ATTR=Matrix\n"
      "void main(){FragColor=vec4(speed + float(steps) + points[0].x + m[0][0]);}\n";
  auto ranged = Make(R"({"Class":"fxShader","Properties":{"Shaders/Fragment":"shader/ranges.fs"},
                         "PropertiesDynamic":{"Points.size":99,"Points[1].y":2.5}})");
  ASSERT_TRUE(ranged->errorText.empty()) << ranged->errorText;
  const ParamDesc* speed = ranged->descriptor->FindParam("Speed");
  ASSERT_NE(speed, nullptr);
  EXPECT_EQ(speed->range->min, 1.0f);
  EXPECT_EQ(speed->range->max, 5.0f);
  const ParamDesc* steps = ranged->descriptor->FindParam("Steps");
  ASSERT_NE(steps, nullptr);
  EXPECT_EQ(steps->type, ParamIntSlider);
  EXPECT_EQ(steps->range->maxInt, 8);
  const ParamDesc* size = ranged->descriptor->FindParam("Points.size");
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(ReadParamScalar<int32_t>(ranged.get(), *size), 3);
  EXPECT_EQ(ReadParamScalar<float>(ranged.get(), *ranged->descriptor->FindParam("Points[1].y")), 2.5f);
  // A mat4's parameter would reach past its 16 words: none is made.
  EXPECT_EQ(ranged->descriptor->FindParam("Matrix"), nullptr);

  // The block holds 1024 words: 255 scalars of 4 words fit, the 256th does not.
  std::string many = "SHADER_HEADER\nout vec4 FragColor;\n";
  for (int i = 0; i < 256; ++i) many += "uniform float u" + std::to_string(i) + ";\n";
  many += "void main(){FragColor=vec4(u0);}\n";
  StageFiles()["shader/many.fs"] = many;
  auto full = Make(R"({"Class":"fxShader","Properties":{"Shaders/Fragment":"shader/many.fs"}})");
  EXPECT_EQ(full->program.wordsInUse, 1020);
  EXPECT_NE(full->errorText.find("ERROR: two many uniform variables with u255 (max 1024 dword cumulated)\n"),
            std::string::npos);
}

// A pre-assembled fragment stage takes its variables from the ".json" beside it.
TEST_F(FxShaderTest, FinalVariablesFromJson) {
  StageFiles()["shader/final.fs"] =
      "#version 450 core\nout vec4 FragColor;\nuniform vec4 tint;\nvoid main(){FragColor=tint;}\n";
  StageFiles()["shader/final.fs.json"] =
      R"([{"name":"tint","varname":"","btype":5,"ktype":15,"attrtype":-1,"attrname":"Tint"},
          {"name":"flag","varname":"","btype":0,"attrname":"Flag"},
          {"name":"nameless","btype":2},
          {"name":"bad","varname":"","btype":77}])";
  auto fx = Make(R"({"Class":"fxShader","Properties":{}})");
  fx->program.stages[SHADER_FRAGMENT].path = "shader/final.fs";
  fx->program.stages[SHADER_FRAGMENT].text = StageFiles()["shader/final.fs"];
  fx->program.stages[SHADER_FRAGMENT].textPointer = fx->program.stages[SHADER_FRAGMENT].text.c_str();
  fx->program.stages[SHADER_FRAGMENT].origin = StageOrigin::Final;
  ASSERT_TRUE(fx->program.Compile()) << ShaderErrorLog;
  ASSERT_EQ(fx->program.variables.size(), 2u);
  EXPECT_EQ(fx->program.variables[0].kind, KIND_COLOR);
  ASSERT_NE(fx->descriptor->FindParam("Tint"), nullptr);
  EXPECT_EQ(fx->descriptor->FindParam("Tint")->type, ParamVec4);
  ASSERT_NE(fx->descriptor->FindParam("Flag"), nullptr);
  EXPECT_EQ(fx->descriptor->FindParam("Flag")->type, ParamBool);
}

// The vector shadow hands its light matrix to a pass through the default writer: the first
// uploading variable of that name takes up to 16 floats, a constant or a missing name nothing.
TEST_F(FxShaderTest, ShadowMatrixReachesThePassUniform) {
  StageFiles()["shader/shadowed.fs"] =
      "SHADER_HEADER\nout vec4 FragColor;\nuniform mat4 uLight;\nuniform float uK; // CONST, 0.5\n"
      "void main(){FragColor=vec4(uLight[0][0], uLight[1][1], uLight[3][2], 1.0);}\n";
  auto fx = Make(R"({"Class":"fxShader","Properties":{"Shaders/Fragment":"shader/shadowed.fs"}})");
  ASSERT_TRUE(fx->errorText.empty()) << fx->errorText;
  float m[16] = {};
  m[0] = 1.0f;    // column 0, row 0
  m[5] = 0.5f;    // column 1, row 1
  m[14] = 0.25f;  // column 3, row 2
  EXPECT_TRUE(WriteShadowMatrixIntoShaderPass(fx.get(), "uLight", m));
  EXPECT_FALSE(WriteShadowMatrixIntoShaderPass(fx.get(), "uK", m));
  EXPECT_FALSE(WriteShadowMatrixIntoShaderPass(fx.get(), "missing", m));
  Clear(0, 0, 0, 0);
  Draw(*fx);
  EXPECT_TRUE(Near(Pixel(3, 3), 255, 128, 64, 255));
  fx->SetState(FxStateCreated);
}
