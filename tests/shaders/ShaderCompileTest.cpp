// Compile, cache, link and bind of real programs under Xvfb: shared stages compile once, broken
// shaders log once and draw nothing until fixed, every dialect runs, rectangles land where asked.
#include <gtest/gtest.h>

#include <cmath>

#include "ShaderTestSupport.h"
// After epoxy: GLFW must not pull in its own GL header.
#include <GLFW/glfw3.h>
#include "core/LogConsole.h"
#include "gpu/BufferObjects.h"
#include "shaders/Shader.h"
#include "shaders/ShaderFiles.h"

namespace {
int compileCalls = 0;
PFNGLCOMPILESHADERPROC realCompileShader = nullptr;
void APIENTRY CountingCompileShader(GLuint shader) {
  ++compileCalls;
  realCompileShader(shader);
}

PFNGLGETPROGRAMIVPROC realGetProgramiv = nullptr;
// Reports every program's info log as empty.
void APIENTRY SilentGetProgramiv(GLuint program, GLenum name, GLint* value) {
  realGetProgramiv(program, name, value);
  if (name == GL_INFO_LOG_LENGTH) *value = 0;
}

// A 2D pass with one embedded fragment stage.
class TestShader2D : public shShader2D {
 public:
  explicit TestShader2D(const char* fragment) { SetStageSource(SHADER_FRAGMENT, fragment, "test_frag"); }
};

const char* const kRedFragment = R"(SHADER_HEADER
out vec4 FragColor;
void main() { FragColor = vec4(1.0, 0.0, 0.0, 1.0); }
)";

const char* const kUvFragment = R"(SHADER_HEADER
in vec2 TexCoords;
out vec4 FragColor;
void main() { FragColor = vec4(TexCoords, 0.0, 1.0); }
)";

const char* const kBrokenFragment = R"(SHADER_HEADER
out vec4 FragColor;
void main() { FragColor = vec4(undeclaredValue); }
)";

int CountOccurrences(const std::string& text, const std::string& word) {
  int n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++n;
  return n;
}

const StageCacheEntry* FindCacheEntry(SHADER_ID stage, uint32_t glShader) {
  for (const auto& entry : GetShaderRegistry().caches[stage]) {
    if (entry->glShader == glShader) return entry.get();
  }
  return nullptr;
}

class ShaderCompileTest : public ShaderGlTest {
 protected:
  void SetUp() override {
    ShaderGlTest::SetUp();
    MemoryFiles().clear();
    MemoryFiles()["shader/_lumicraft/_Default.vs"] = ShippedDefaultVertexStage();
    SetShaderFileReader(ReadMemoryFile);
    // The driver's own entry point: epoxy's lazy stub would write itself back into the pointer.
    savedCompileShader = epoxy_glCompileShader;
    realCompileShader = reinterpret_cast<PFNGLCOMPILESHADERPROC>(glfwGetProcAddress("glCompileShader"));
    ASSERT_NE(realCompileShader, nullptr);
    epoxy_glCompileShader = CountingCompileShader;
    compileCalls = 0;
  }
  void TearDown() override {
    epoxy_glCompileShader = savedCompileShader;
    SetShaderFileReader(nullptr);
    ShaderGlTest::TearDown();
  }
  PFNGLCOMPILESHADERPROC savedCompileShader = nullptr;
  // Binds, draws the full quad and unbinds.
  void DrawFull(shShader2D& shader) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    shader.Bind();
    shader.DrawQuad(0);
    shader.Unbind();
  }
};
}  // namespace

TEST_F(ShaderCompileTest, IdenticalStagesCompileOnceAndAreShared) {
  const char* fragment = "SHADER_HEADER\nout vec4 FragColor;\nvoid main() { FragColor = vec4(0.25); }\n";
  TestShader2D first(fragment), second(fragment);
  ASSERT_TRUE(first.Compile()) << ShaderErrorLog;
  const int afterFirst = compileCalls;
  EXPECT_GE(afterFirst, 1);  // the fragment at least; the common vertex stage may be cached already
  ASSERT_TRUE(second.Compile()) << ShaderErrorLog;
  EXPECT_EQ(compileCalls, afterFirst) << "the second shader found both stages in the caches";
  EXPECT_EQ(first.stages[SHADER_FRAGMENT].glShader, second.stages[SHADER_FRAGMENT].glShader);
  const StageCacheEntry* shared = FindCacheEntry(SHADER_FRAGMENT, first.stages[SHADER_FRAGMENT].glShader);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->refCount, 2);

  // Recompiling without changes: the shared stage goes down and up again, with no driver compile.
  ASSERT_TRUE(first.Compile());
  EXPECT_EQ(compileCalls, afterFirst);
  EXPECT_EQ(shared->refCount, 2);

  // A stage only this shader uses reaches 0, leaves the cache, and is compiled again.
  TestShader2D lonely("SHADER_HEADER\nout vec4 FragColor;\nvoid main() { FragColor = vec4(0.75); }\n");
  ASSERT_TRUE(lonely.Compile());
  const size_t cacheSize = GetShaderRegistry().caches[SHADER_FRAGMENT].size();
  const int beforeRecompile = compileCalls;
  ASSERT_TRUE(lonely.Compile());
  EXPECT_EQ(compileCalls, beforeRecompile + 1);
  EXPECT_EQ(GetShaderRegistry().caches[SHADER_FRAGMENT].size(), cacheSize);
  EXPECT_EQ(GetShaderRegistry().caches[SHADER_FRAGMENT].back()->glShader, lonely.stages[SHADER_FRAGMENT].glShader);
}

TEST_F(ShaderCompileTest, BrokenShaderLogsOnceDrawsNothingAndRecoversWhenFixed) {
  ClearLog();
  TestShader2D shader(kBrokenFragment);
  EXPECT_FALSE(shader.Compile());
  EXPECT_FALSE(shader.HasProgram());
  EXPECT_EQ(ShaderErrorLog.rfind("Fragment Shader:\n", 0), 0u) << ShaderErrorLog;
  // Mesa's line is mapped back to the file: the error sits on line 3 of the source.
  EXPECT_NE(ShaderErrorLog.find("\xEF\x84\x98 Line 3"), std::string::npos) << ShaderErrorLog;
  const std::string log = CopyLogText(GetLog());
  EXPECT_EQ(CountOccurrences(log, "[Shader] compile test_frag\n"), 1);
  EXPECT_EQ(CountOccurrences(log, "Fragment Shader:\n"), 1) << log;
  // The vertex stage compiled and stays cached.
  EXPECT_NE(shader.stages[SHADER_VERTEX].glShader, 0u);

  Clear(0, 0, 0, 1);
  DrawFull(shader);
  EXPECT_TRUE(PixelNear(Pixel(16, 16), 0, 0, 0, 255));

  shader.stages[SHADER_FRAGMENT].textPointer = kRedFragment;
  shader.dirtyStages |= 1u << SHADER_FRAGMENT;
  DrawFull(shader);  // the bind compiles again
  EXPECT_TRUE(shader.HasProgram());
  EXPECT_TRUE(PixelNear(Pixel(16, 16), 255, 0, 0, 255));
}

TEST_F(ShaderCompileTest, ErrorTextsBeyondAnyBufferAreKeptWhole) {
  std::string fragment = "SHADER_HEADER\nout vec4 FragColor;\nvoid main()\n{\n";
  for (int i = 0; i < 300; ++i) fragment += "FragColor += vec4(missingName" + std::to_string(i) + ");\n";
  fragment += "}\n";
  TestShader2D shader(fragment.c_str());
  ClearLog();
  EXPECT_FALSE(shader.Compile());
  EXPECT_GT(ShaderErrorLog.size(), 8u * kShaderMessageBufferSize);
  EXPECT_NE(ShaderErrorLog.find("missingName299"), std::string::npos);
  EXPECT_NE(CopyLogText(GetLog()).find("missingName299"), std::string::npos);
}

TEST_F(ShaderCompileTest, LinkErrorsAreReported) {
  // The fragment stage reads an input that the common vertex stage does not write.
  const char* unlinkable =
      "SHADER_HEADER\nin vec3 nowhere;\nout vec4 FragColor;\nvoid main() { FragColor = vec4(nowhere, 1.0); }\n";
  TestShader2D shader(unlinkable);
  EXPECT_FALSE(shader.Compile());
  EXPECT_EQ(ShaderErrorLog.rfind("Program Link:\n", 0), 0u) << ShaderErrorLog;
  EXPECT_GT(ShaderErrorLog.size(), std::string("Program Link:\n").size());
  EXPECT_FALSE(shader.HasProgram());

  // A driver that gives no link text: the heading alone reports the failure.
  realGetProgramiv = reinterpret_cast<PFNGLGETPROGRAMIVPROC>(glfwGetProcAddress("glGetProgramiv"));
  ASSERT_NE(realGetProgramiv, nullptr);
  const PFNGLGETPROGRAMIVPROC saved = epoxy_glGetProgramiv;
  epoxy_glGetProgramiv = SilentGetProgramiv;
  TestShader2D silent(unlinkable);
  const bool compiled = silent.Compile();
  epoxy_glGetProgramiv = saved;
  EXPECT_FALSE(compiled);
  EXPECT_EQ(ShaderErrorLog, "Program Link:\n");
  EXPECT_FALSE(silent.HasProgram());
}

TEST_F(ShaderCompileTest, FragmentOnlyFilesGetTheDefaultVertexStage) {
  MemoryFiles()["shader/uv.fs"] =
      "SHADER_HEADER\nin vec2 TexCoords;\nout vec4 FragColor;\n"
      "void main() { FragColor = vec4(TexCoords, 0.0, 1.0); }\n";
  shShader shader;
  shader.SetStageFile(SHADER_FRAGMENT, "shader/uv.fs", false);
  ASSERT_TRUE(shader.Compile()) << ShaderErrorLog;
  EXPECT_EQ(shader.stages[SHADER_VERTEX].path, "shader/_lumicraft/_Default.vs");
  EXPECT_EQ(shader.stages[SHADER_VERTEX].origin, StageOrigin::File);

  // A compute-only shader gets no vertex stage, and its compile line names its source.
  shShader compute;
  compute.SetStageSource(SHADER_COMPUTE, "SHADER_RAW\nlayout(local_size_x = 1) in;\nvoid main() {}\n", "test_comp");
  const size_t logStart = CopyLogText(GetLog()).size();
  ASSERT_TRUE(compute.Compile()) << ShaderErrorLog;
  EXPECT_EQ(compute.stages[SHADER_VERTEX].origin, StageOrigin::None);
  EXPECT_NE(CopyLogText(GetLog()).find("[Shader] compile test_comp\n", logStart), std::string::npos)
      << CopyLogText(GetLog()).substr(logStart);
}

TEST_F(ShaderCompileTest, EveryDialectDrawsThroughTheDefaultVertexStage) {
  struct Case {
    const char* name;
    const char* text;
  };
  // Each writes red = horizontal position, so the left edge is dark and the right edge bright.
  const Case cases[] = {
      {"own",
       "SHADER_HEADER\nin vec2 TexCoords;\nout vec4 FragColor;\n"
       "void main() { FragColor = vec4(TexCoords.x, 0.0, 0.0, 1.0); }\n"},
      {"shadertoy",
       "void mainImage(out vec4 fragColor,in vec2 fragCoord)\n"
       "{ fragColor = vec4(fragCoord.x / iResolution.x, 0.0, 0.0, 1.0); }\n"},
      {"bonzomatic",
       "#version 410 core\nuniform float fGlobalTime;\nuniform vec2 v2Resolution;\n"
       "layout(location = 0) out vec4 out_color;\n"
       "void main() { out_color = vec4(gl_FragCoord.x / v2Resolution.x, 0.0, 0.0, 1.0); }\n"},
      {"raw",
       "SHADER_RAW\nin vec2 TexCoords;\nout vec4 FragColor;\n"
       "void main() { FragColor = vec4(TexCoords.x, 0.0, 0.0, 1.0); }\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t words[1024] = {};
    MemoryFiles()[std::string("shader/") + c.name + ".fs"] = c.text;
    shShader shader;
    shader.block = words;
    shader.blockCapacity = 1024;
    shader.SetStageFile(SHADER_FRAGMENT, (std::string("shader/") + c.name + ".fs").c_str(), false);
    ASSERT_TRUE(shader.Compile()) << ShaderErrorLog;
    Clear(0, 0, 1, 1);
    shader.Bind();
    VertexArray* quad = EnsureSharedQuad();
    SharedQuadBuffer()->Update(QuadVertices, kQuadVertexBytes);
    quad->Draw();
    shader.Unbind();
    EXPECT_LT(Pixel(0, 16)[0], 10);
    EXPECT_GT(Pixel(kSize - 1, 16)[0], 245);
    EXPECT_EQ(Pixel(kSize - 1, 16)[2], 0);
  }
}

TEST_F(ShaderCompileTest, ConstantsRebuildTheProgramAtTheNextBind) {
  TestShader2D shader(
      "SHADER_HEADER\nout vec4 FragColor;\nvoid main() { FragColor = vec4(float(LEVEL) / 4.0, 0.0, 0.0, 1.0); }\n");
  shader.EmitConstInt("LEVEL", 4);
  Clear(0, 0, 0, 1);
  DrawFull(shader);
  EXPECT_TRUE(PixelNear(Pixel(8, 8), 255, 0, 0, 255));
  EXPECT_TRUE(shader.EmitConstInt("LEVEL", 2));
  DrawFull(shader);
  EXPECT_TRUE(PixelNear(Pixel(8, 8), 128, 0, 0, 255));
}

TEST_F(ShaderCompileTest, BindSavesStateAndReleaseUnbindsFirst) {
  TestShader2D shader(kRedFragment);
  glEnable(GL_BLEND);
  shader.Bind();
  EXPECT_EQ(CurrentShader, &shader);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  shader.Unbind();
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(CurrentShader, nullptr);
  glDisable(GL_BLEND);

  shader.Bind();
  shader.Release();
  EXPECT_EQ(CurrentShader, nullptr);
  EXPECT_FALSE(shader.HasProgram());
  shader.Bind();  // compiles again
  EXPECT_TRUE(shader.HasProgram());
  shader.Unbind();
}

TEST(ShaderRect, AnchorsPlaceTheRectangle) {
  const float one[2] = {1.0f, 1.0f}, zero[2] = {0.0f, 0.0f};
  struct Case {
    const char* name;
    int32_t flags;
    float x, y, w, h;
    float left, right, top, bottom;  // clip space
    float uLeft, uRight, vTop, vBottom;
  };
  const Case cases[] = {
      {"top-left anchored", 4 | 0x10, 0, 0, 1, 1, -1, 1, 1, -1, 0, 1, 1, 0},
      {"centred", 0, 0.5f, 0.5f, 1, 1, -1, 1, 1, -1, 0, 1, 1, 0},
      {"bottom-right quarter", 8 | 0x20, 1, 1, 0.5f, 0.5f, 0, 1, 0, -1, 0, 1, 1, 0},
      {"stretched", 4 | 0x10 | 0x40, 0.25f, 0.25f, 0.5f, 0.5f, -1, 1, 1, -1, -0.5f, 1.5f, 1.5f, -0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float v[24];
    ComputeRectVertices(v, c.flags, c.x, c.y, c.w, c.h, 0.0f, one, zero);
    // Top-left, bottom-left, bottom-right, top-left, bottom-right, top-right.
    const float expected[24] = {c.left,  c.top,    c.uLeft,  c.vTop,    c.left,  c.bottom, c.uLeft,  c.vBottom,
                                c.right, c.bottom, c.uRight, c.vBottom, c.left,  c.top,    c.uLeft,  c.vTop,
                                c.right, c.bottom, c.uRight, c.vBottom, c.right, c.top,    c.uRight, c.vTop};
    for (int i = 0; i < 24; ++i) EXPECT_NEAR(v[i], expected[i], 1e-6f) << "component " << i;
  }

  // A quarter turn about the centre: the top-left corner takes the coordinates of the bottom-left.
  float v[24];
  ComputeRectVertices(v, 0, 0.5f, 0.5f, 1, 1, static_cast<float>(M_PI / 2), one, zero);
  EXPECT_NEAR(v[2], 0.0f, 1e-6f);
  EXPECT_NEAR(v[3], 0.0f, 1e-6f);
}

TEST(ShaderStageIds, StageSixIsNoStageAndOtherValuesFail) {
  shShader shader;
  shader.dirtyStages = 0x3f;
  ShaderErrorLog.clear();
  EXPECT_TRUE(shader.CompileStage(SHADER_NONE));
  EXPECT_TRUE(shader.BuildStageSource(SHADER_NONE));
  EXPECT_EQ(shader.dirtyStages, 0x3f);
  EXPECT_TRUE(ShaderErrorLog.empty());

  // No stage compiles as a success that leaves the output alone; an unknown stage fails.
  const size_t cached = GetShaderRegistry().caches[SHADER_VERTEX].size();
  uint32_t glShader = 77;
  std::string error;
  EXPECT_TRUE(CompileShaderStage(GetShaderRegistry(), &glShader, SHADER_NONE, error));
  EXPECT_EQ(glShader, 77u);
  EXPECT_FALSE(CompileShaderStage(GetShaderRegistry(), &glShader, static_cast<SHADER_ID>(7), error));
  EXPECT_EQ(glShader, 77u);
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(GetShaderRegistry().caches[SHADER_VERTEX].size(), cached);
}

TEST_F(ShaderCompileTest, RectanglesLandWhereTheFlagsSay) {
  TestShader2D shader(kUvFragment);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  Clear(0, 0, 1, 1);
  shader.Bind();
  shader.DrawRect(8 | 0x20, 1.0f, 1.0f, 0.5f, 0.5f);  // bottom-right quarter
  shader.Unbind();
  EXPECT_TRUE(PixelNear(Pixel(4, 4), 0, 0, 255, 255));    // bottom-left untouched
  EXPECT_TRUE(PixelNear(Pixel(28, 28), 0, 0, 255, 255));  // top-right untouched
  EXPECT_EQ(Pixel(28, 4)[2], 0);                          // bottom-right drawn

  // Pixels with width and height -1 cover the whole viewport.
  Clear(0, 0, 1, 1);
  shader.Bind();
  shader.DrawRectPixels(4 | 0x10, 0, 0, -1, -1);
  shader.Unbind();
  EXPECT_EQ(Pixel(0, 0)[2], 0);
  EXPECT_EQ(Pixel(kSize - 1, kSize - 1)[2], 0);
  EXPECT_LT(Pixel(0, 0)[0], 10);
  EXPECT_GT(Pixel(kSize - 1, kSize - 1)[1], 245);

  // Stretched: u is 0 at a quarter of the width and 1 at three quarters.
  Clear(0, 0, 1, 1);
  shader.Bind();
  shader.DrawRect(4 | 0x10 | 0x40, 0.25f, 0.25f, 0.5f, 0.5f);
  shader.Unbind();
  EXPECT_LT(Pixel(kSize / 4, 16)[0], 10);
  EXPECT_GT(Pixel(3 * kSize / 4 - 1, 16)[0], 240);
  EXPECT_EQ(Pixel(0, 0)[2], 0);
}
