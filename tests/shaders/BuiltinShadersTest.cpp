// The built-in shaders compiled at start-up, each drawing its expected pixels into a small target.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "ShaderTestSupport.h"
#include "core/LogConsole.h"
#include "gpu/Framebuffer.h"
#include "shaders/BuiltinShaders.h"
#include "shaders/ImageShaders.h"
#include "shaders/ShaderSources.h"

namespace {
// The cache entry of the common 2D vertex stage (the one without constants), or null.
const StageCacheEntry* CommonVertexEntry() {
  // An entry qualifies by its source text: it must hold the texture-coordinate scaling line and
  // must not hold ALPHA_CHANNEL. This skips any stage compiled from the same text with constants.
  for (const auto& entry : GetShaderRegistry().caches[SHADER_VERTEX]) {
    if (entry->source.find("TexCoords=aTexCoords * vTexLod") != std::string::npos &&
        entry->source.find("ALPHA_CHANNEL") == std::string::npos)
      return entry.get();
  }
  return nullptr;
}

class BuiltinShadersStartUpTest : public ShaderGlTest {};

class BuiltinShadersTest : public ShaderGlTest {
 protected:
  void SetUp() override {
    ShaderGlTest::SetUp();
    // Another test in this process may already have compiled the built-ins, so they are
    // initialised only when CopyColorShader has no program yet.
    if (!CopyColorShader.HasProgram()) InitBuiltinShaders();
    // Every draw goes into the fixture's fbo over the whole kSize × kSize viewport, so the Pixel
    // coordinates in the checks address that target directly.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, kSize, kSize);
  }
  // Binds a texture-view shader on texture, draws the whole viewport and unbinds.
  void DrawView(shShader2D& shader, uint32_t texture) {
    shShader2D::BindWithTexture(shader, texture, 1.0f, 1.0f);
    shader.DrawQuad(0);
    shader.Unbind();
  }
};
}  // namespace

TEST_F(BuiltinShadersStartUpTest, EveryBuiltinCompilesWithoutError) {
  shShader2D* common[] = {&CopyColorShader,      &DisplayAlphaShader, &DisplayDepthShader, &DisplaySpeedShader,
                          &DisplayStencilShader, &DrawCircleShader,   &DrawRectShader};
  // Built-ins compiled earlier in this process already hold their reference to the shared stage.
  int fresh = 0;
  // A vertex stage of 0 means that built-in has not compiled in this process, so
  // InitBuiltinShaders will add one reference for it to the shared entry.
  for (shShader2D* shader : common) fresh += shader->stages[SHADER_VERTEX].glShader == 0 ? 1 : 0;
  const StageCacheEntry* before = CommonVertexEntry();
  // With no entry yet the count starts at 0. In a fresh process all seven are fresh, so the
  // expected count afterwards is 0 + 7.
  const int countBefore = before ? before->refCount : 0;
  // Cleared so that the checks below search only what this InitBuiltinShaders call logs.
  ClearLog();
  InitBuiltinShaders();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  shShader* builtins[] = {&CopyColorShader,      &DisplayAlphaShader, &DisplayDepthShader, &DisplaySpeedShader,
                          &DisplayStencilShader, &DrawCircleShader,   &DrawRectShader,     &BufferStencilShader,
                          &ImageShader2D,        &ImageShader3D};
  for (shShader* shader : builtins) EXPECT_TRUE(shader->HasProgram()) << shader->stages[SHADER_FRAGMENT].path;
  for (shImage2d& shader : ImageShader2DChannels) EXPECT_TRUE(shader.HasProgram());
  const std::string log = CopyLogText(GetLog());
  EXPECT_EQ(log.find("Shader:\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

  // The first seven share one vertex stage (7 references in a fresh process); the mask has its own.
  const StageCacheEntry* shared = CommonVertexEntry();
  ASSERT_NE(shared, nullptr);
  // Only the built-ins that were fresh add a reference; those that already held theirs must not
  // add a second one.
  EXPECT_EQ(shared->refCount, countBefore + fresh);
  for (shShader2D* shader : common) EXPECT_EQ(shader->stages[SHADER_VERTEX].glShader, shared->glShader);
  // The mask shader's vertex stage must be a separate GL object from the shared one.
  EXPECT_NE(BufferStencilShader.stages[SHADER_VERTEX].glShader, shared->glShader);
  // The image variants compile four different texts.
  EXPECT_NE(ImageShader2DChannels[0].stages[SHADER_FRAGMENT].glShader,
            ImageShader2DChannels[1].stages[SHADER_FRAGMENT].glShader);
  EXPECT_NE(GetCopyColorDrawer(), nullptr);

  // Release must undo both: no built-in keeps a program, and the copy drawer is unset again.
  ReleaseBuiltinShaders();
  for (shShader* shader : builtins) EXPECT_FALSE(shader->HasProgram());
  EXPECT_EQ(GetCopyColorDrawer(), nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // A built-in bound after its release compiles again.
  DrawRectShader.Bind();
  EXPECT_TRUE(DrawRectShader.HasProgram());
  DrawRectShader.Unbind();
}

TEST_F(BuiltinShadersTest, CopyColorCopiesAndKeepsTheTextureAspect) {
  // The texture's first row lands at the bottom of the target, as the checks read it: red lower
  // left, green lower right, blue upper left and white upper right.
  const uint32_t quad = MakeTexture(2, 2, {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1});
  Clear(0, 0, 0, 1);
  DrawView(CopyColorShader, quad);
  EXPECT_TRUE(PixelNear(Pixel(4, 4), 255, 0, 0, 255));
  EXPECT_TRUE(PixelNear(Pixel(28, 4), 0, 255, 0, 255));
  EXPECT_TRUE(PixelNear(Pixel(4, 28), 0, 0, 255, 255));
  EXPECT_TRUE(PixelNear(Pixel(28, 28), 255, 255, 255, 255));

  // Colour transform set after the bind.
  shShader2D::BindWithTexture(CopyColorShader, quad, 1.0f, 1.0f);
  glUniform4f(CopyColorShader.vMulColorLocation, 0.5f, 0.5f, 0.5f, 1.0f);
  glUniform4f(CopyColorShader.vAddColorLocation, 0.0f, 0.0f, 0.25f, 0.0f);
  CopyColorShader.DrawQuad(0);
  CopyColorShader.Unbind();
  // Red 1 × 0.5 + 0 gives 128, blue 0 × 0.5 + 0.25 gives 64, and green stays 0 × 0.5 + 0.
  EXPECT_TRUE(PixelNear(Pixel(4, 4), 128, 0, 64, 255));

  // A 2:1 picture with its aspect kept from the width fills a centred band of half the height.
  const uint32_t wide = MakeTexture(2, 1, {1, 0, 0, 1, 0, 1, 0, 1});
  Clear(0, 0, 0, 1);
  shShader2D::BindWithTexture(CopyColorShader, wide, 1.0f, 1.0f);
  CopyColorShader.DrawQuad(RECT_KEEP_RATIO_X);
  CopyColorShader.Unbind();
  // Rows 2 and 29 lie outside the half-height band and keep the cleared black. Row 16 crosses the
  // middle, where the two texels show red on the left and green on the right.
  EXPECT_TRUE(PixelNear(Pixel(4, 2), 0, 0, 0, 255));
  EXPECT_TRUE(PixelNear(Pixel(4, 16), 255, 0, 0, 255));
  EXPECT_TRUE(PixelNear(Pixel(28, 16), 0, 255, 0, 255));
  EXPECT_TRUE(PixelNear(Pixel(28, 29), 0, 0, 0, 255));
}

TEST_F(BuiltinShadersTest, DebugViewsShowAlphaDepthSpeedAndStencilColour) {
  Clear(0, 0, 0, 0);
  // The alpha view shows alpha 0.5 as grey on all three channels (128) with an opaque result,
  // whatever the colour.
  DrawView(DisplayAlphaShader, MakeTexture(1, 1, {0.2f, 0.4f, 0.6f, 0.5f}));
  EXPECT_TRUE(PixelNear(Pixel(16, 16), 128, 128, 128, 255));

  DrawView(DisplayDepthShader, MakeTexture(2, 1, {1, 0, 0, 1, 0.5f, 0, 0, 1}));
  EXPECT_TRUE(PixelNear(Pixel(4, 16), 255, 255, 255, 255));  // far stays bright
  EXPECT_TRUE(PixelNear(Pixel(28, 16), 0, 0, 0, 255));       // 0.5^100 is black

  // Left red, right cyan, up green, down purple, at the scale of fSpeedMax (1000).
  const uint32_t speed = MakeTexture(2, 2, {-1000, 0, 0, 0, 500, 0, 0, 0, 0, -1000, 0, 0, 0, 1000, 0, 0}, true);
  // The texel on the right moves at 500, half of fSpeedMax, so its cyan reaches only 128 on green
  // and blue. The full-scale directions reach 255.
  DrawView(DisplaySpeedShader, speed);
  EXPECT_TRUE(PixelNear(Pixel(4, 4), 255, 0, 0, 255));
  EXPECT_TRUE(PixelNear(Pixel(28, 4), 0, 128, 128, 255));
  EXPECT_TRUE(PixelNear(Pixel(4, 28), 0, 255, 0, 255));
  EXPECT_TRUE(PixelNear(Pixel(28, 28), 255, 0, 255, 255));

  // Alpha 0 does not hide the colour in this view: 0.2, 0.4 and 0.6 read back as 51, 102 and 153,
  // and the written alpha is 255.
  DrawView(DisplayStencilShader, MakeTexture(1, 1, {0.2f, 0.4f, 0.6f, 0.0f}));
  EXPECT_TRUE(PixelNear(Pixel(16, 16), 51, 102, 153, 255));
}

TEST_F(BuiltinShadersTest, CircleDrawsARingAndASector) {
  Clear(0, 0, 1, 1);
  // With the range (-1, 1, 0.1), which is restored below, the circle is a full ring. Its pixels
  // turn white, and the pixels inside it keep the blue clear colour.
  DrawCircleShader.Bind();
  DrawCircleShader.DrawQuad(0);
  DrawCircleShader.Unbind();
  EXPECT_TRUE(PixelNear(Pixel(31, 16), 255, 255, 255, 255));  // on the ring
  EXPECT_TRUE(PixelNear(Pixel(16, 0), 255, 255, 255, 255));
  EXPECT_TRUE(PixelNear(Pixel(28, 16), 0, 0, 255, 255));  // inside: discarded
  EXPECT_TRUE(PixelNear(Pixel(16, 16), 0, 0, 255, 255));

  // The upper-right quarter in FillColor; BackColor with alpha 0 draws nothing.
  const float saved[4] = {DrawCircleShader.BackColor[0], DrawCircleShader.BackColor[1], DrawCircleShader.BackColor[2],
                          DrawCircleShader.BackColor[3]};
  DrawCircleShader.StartEndRadius[0] = 0.0f;
  DrawCircleShader.StartEndRadius[1] = 0.5f;
  DrawCircleShader.StartEndRadius[2] = 0.2f;
  DrawCircleShader.BackColor[3] = 0.0f;
  Clear(0, 0, 1, 1);
  DrawCircleShader.Bind();
  DrawCircleShader.DrawQuad(0);
  DrawCircleShader.Unbind();
  EXPECT_TRUE(PixelNear(Pixel(26, 26), 255, 255, 255, 255));
  EXPECT_TRUE(PixelNear(Pixel(5, 26), 0, 0, 255, 255));
  EXPECT_TRUE(PixelNear(Pixel(26, 5), 0, 0, 255, 255));
  // The range and BackColor go back to their earlier values because the built-in is shared with
  // every later test in the process.
  DrawCircleShader.StartEndRadius[0] = -1.0f;
  DrawCircleShader.StartEndRadius[1] = 1.0f;
  DrawCircleShader.StartEndRadius[2] = 0.1f;
  for (int i = 0; i < 4; ++i) DrawCircleShader.BackColor[i] = saved[i];
}

TEST_F(BuiltinShadersTest, RectangleFillsWithItsColour) {
  Clear(0, 0, 0, 1);
  // Anchored at its left-top corner at (0, 0), the 0.5 × 0.5 rectangle fills the upper-left
  // quarter: (4, 28) turns green and (28, 4) stays black.
  shDrawRect2D::BindWithColor(DrawRectShader, 0.0f, 1.0f, 0.0f, 1.0f);
  DrawRectShader.DrawRect(RECT_LEFT | RECT_TOP, 0.0f, 0.0f, 0.5f, 0.5f);
  DrawRectShader.Unbind();
  EXPECT_TRUE(PixelNear(Pixel(4, 28), 0, 255, 0, 255));
  EXPECT_TRUE(PixelNear(Pixel(28, 4), 0, 0, 0, 255));

  // The own bind sends the colour held in the field.
  DrawRectShader.FillColor[0] = 1.0f;
  DrawRectShader.FillColor[1] = 0.0f;
  DrawRectShader.Bind();
  // The same size anchored at its right-bottom corner at (1, 1) covers the lower-right quarter,
  // where (28, 4) now turns red from FillColor.
  DrawRectShader.DrawRect(RECT_RIGHT | RECT_BOTTOM, 1.0f, 1.0f, 0.5f, 0.5f);
  DrawRectShader.Unbind();
  EXPECT_TRUE(PixelNear(Pixel(28, 4), 255, 0, 0, 255));
}

TEST_F(BuiltinShadersTest, MaskKeepsPixelsInsideTheRanges) {
  // Colour: red 0.25 on the left, 0.75 on the right. Depth: 0.3 left, 0.9 right.
  const uint32_t color = MakeTexture(2, 1, {0.25f, 0, 0, 1, 0.75f, 0, 0, 1});
  const uint32_t depth = MakeTexture(2, 1, {0.3f, 0, 0, 1, 0.9f, 0, 0, 1}, true);
  auto draw = [&]() {
    Clear(0, 0, 1, 1);
    BufferStencilShader.Bind();  // no current render buffer: we bind our own textures
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, color);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, depth);
    BufferStencilShader.DrawQuad(0);
    BufferStencilShader.Unbind();
    // Unit 0 is made active again, so later texture binds in the test do not go to unit 1.
    glActiveTexture(GL_TEXTURE0);
  };
  const float colori[4] = {0.5f, 2, 2, 2}, colorf[4] = {1, 1, 1, 1};
  std::copy(colori, colori + 4, BufferStencilShader.COLORI);
  std::copy(colorf, colorf + 4, BufferStencilShader.COLORF);
  BufferStencilShader.DEPTHI = 1.0f;
  BufferStencilShader.DEPTHF = 0.0f;
  // A kept pixel shows the picture's own colour, so red 0.75 reads back as 191.
  draw();
  EXPECT_TRUE(PixelNear(Pixel(4, 16), 0, 0, 255, 255));   // red 0.25: discarded
  EXPECT_TRUE(PixelNear(Pixel(28, 16), 191, 0, 0, 255));  // red 0.75: kept

  const float off[4] = {2, 2, 2, 2};
  std::copy(off, off + 4, BufferStencilShader.COLORI);
  BufferStencilShader.DEPTHI = 0.0f;
  BufferStencilShader.DEPTHF = 0.5f;
  // With every colour bound at 2, depth decides the result. The left pixel at depth 0.3 is kept
  // (red 0.25 shows as 64), and the right pixel at depth 0.9 is discarded.
  draw();
  EXPECT_TRUE(PixelNear(Pixel(4, 16), 64, 0, 0, 255));
  EXPECT_TRUE(PixelNear(Pixel(28, 16), 0, 0, 255, 255));

  // Start values: only colour (1, 1, 1, 1) at depth exactly 1 passes.
  std::fill(BufferStencilShader.COLORI, BufferStencilShader.COLORI + 4, 1.0f);
  BufferStencilShader.DEPTHI = BufferStencilShader.DEPTHF = 1.0f;
  draw();
  // Red 0.75 is not colour (1, 1, 1, 1), so the right pixel is discarded and shows the blue clear.
  EXPECT_TRUE(PixelNear(Pixel(28, 16), 0, 0, 255, 255));
}

TEST_F(BuiltinShadersTest, ImageShadersTakeAlphaFromTheChosenChannel) {
  const uint32_t white = MakeTexture(1, 1, {1, 1, 1, 1});
  const uint32_t alpha = MakeTexture(1, 1, {0.5f, 0.25f, 0.75f, 1.0f});
  // Variant 0 keeps alpha 255. Variants 1 to 3 take the alpha texture's red 0.5, green 0.25 and
  // blue 0.75, which read back as 128, 64 and 191.
  const int expectedAlpha[4] = {255, 128, 64, 191};
  for (int channel = 0; channel < 4; ++channel) {
    SCOPED_TRACE(channel);
    Clear(0, 0, 0, 0);
    shImage2d& shader = ImageShader2DChannels[channel];
    shShader2D::BindWithTexture(shader, white, 1.0f, 1.0f);
    // The alpha source goes on unit 1 after the bind, and unit 0 is made active again before the
    // draw.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, alpha);
    glActiveTexture(GL_TEXTURE0);
    shader.DrawQuad(0);
    shader.Unbind();
    EXPECT_TRUE(PixelNear(Pixel(16, 16), 255, 255, 255, expectedAlpha[channel]));
  }
  // Without a channel the picture keeps its own alpha.
  Clear(0, 0, 0, 0);
  DrawView(ImageShader2D, MakeTexture(1, 1, {0, 1, 0, 0.5f}));
  EXPECT_TRUE(PixelNear(Pixel(16, 16), 0, 255, 0, 128));
}

TEST_F(BuiltinShadersTest, Image3dDrawsATexturedQuad) {
  // Two triangles at z 0 cover the viewport. Each vertex holds three position floats and two
  // texture coordinates, so the stride is 20 bytes and the coordinates start at byte 12.
  const float vertices[30] = {-1, 1, 0, 0, 1, -1, -1, 0, 0, 0, 1, -1, 0, 1, 0,
                              -1, 1, 0, 0, 1, 1,  -1, 0, 1, 0, 1, 1,  0, 1, 1};
  GLuint vao = 0, vbo = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(12));
  glEnableVertexAttribArray(1);

  Clear(0, 0, 1, 1);
  glClear(GL_DEPTH_BUFFER_BIT);
  const uint32_t texture = MakeTexture(2, 1, {1, 1, 1, 1, 1, 0, 0, 1});
  // Halving the multiplier turns the white texel into 128 grey and the red texel into (128, 0, 0).
  // It is reset after the draw because the shader is shared.
  ImageShader3D.mulColor[0] = ImageShader3D.mulColor[1] = ImageShader3D.mulColor[2] = 0.5f;
  ImageShader3D.Bind();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  ImageShader3D.Unbind();
  glBindVertexArray(0);
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
  ImageShader3D.mulColor[0] = ImageShader3D.mulColor[1] = ImageShader3D.mulColor[2] = 1.0f;

  EXPECT_TRUE(PixelNear(Pixel(4, 16), 128, 128, 128, 255));
  EXPECT_TRUE(PixelNear(Pixel(28, 16), 128, 0, 0, 255));
  // After the bind and unbind, depth testing must be left off.
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
}

namespace {
CopyColorDrawer installedDrawer = nullptr;
int drawsWithShader = 0;
// The spy forwards to the drawer that was installed when the test started and counts only the
// draws that report success.
bool SpyDrawer(uint32_t texture, glm::vec2 uvScale, glm::vec4 maxColor) {
  const bool drawn = installedDrawer(texture, uvScale, maxColor);
  drawsWithShader += drawn ? 1 : 0;
  return drawn;
}
}  // namespace

TEST_F(BuiltinShadersTest, FramebufferCopyDrawsWithTheCopyShader) {
  // The spy is put back to the original drawer right after the copy, before any assert that could
  // leave the test early.
  installedDrawer = GetCopyColorDrawer();
  ASSERT_NE(installedDrawer, nullptr);
  SetCopyColorDrawer(SpyDrawer);
  Framebuffer framebuffer;
  framebuffer.Create("copy", 16, 16, kFbColor);
  FramebufferBinding binding;
  framebuffer.Bind(binding, 0);
  // Lower-left quarter red, the rest blue.
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  // The scissor limits the red clear to the 8 × 8 lower-left quarter of the 16 × 16 target.
  glScissor(0, 0, 8, 8);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  Framebuffer::RestoreBinding(binding);

  // The lower-left quarter of the picture scaled over the whole other side.
  const uint32_t copy = framebuffer.CopyColor(glm::vec2(0.5f, 0.5f), glm::vec2(1.0f, 1.0f));
  SetCopyColorDrawer(installedDrawer);
  ASSERT_NE(copy, 0u);
  EXPECT_EQ(drawsWithShader, 1);
  // The copy must leave no shader bound.
  EXPECT_EQ(CurrentShader, nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  std::vector<uint8_t> texels(16 * 16 * 4);
  glBindTexture(GL_TEXTURE_2D, copy);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  // The red quarter is scaled over the whole target, so both texel 0 and texel 136 (row 8, column
  // 8) must be red.
  for (int i : {0, 8 * 16 + 8}) {  // away from the linearly filtered red/blue edge
    const std::vector<uint8_t> texel(texels.begin() + i * 4, texels.begin() + i * 4 + 4);
    EXPECT_TRUE(PixelNear(texel, 255, 0, 0, 255)) << "texel " << i;
  }
  framebuffer.Destroy();
}

// A whole 8-bit copy writes what the copy shader's draw writes under the caller's state: the draw
// turns blending off itself, and obeys a colour mask, a stencil test and a logic op, which a blit
// would skip. The picture (64, 128, 191, 255) is copied over (128, 64, 0, 255).
TEST_F(BuiltinShadersTest, AWholeCopyWritesWhatTheCopyDrawWouldUnderTheCallersState) {
  const CopyColorDrawer drawer = GetCopyColorDrawer();
  ASSERT_NE(drawer, nullptr);
  struct Case {
    const char* name;
    void (*enter)();
    void (*leave)();
    std::vector<uint8_t> expected;
  };
  // The expected bytes follow from the target (128, 64, 0, 255) and the picture (64, 128, 191,
  // 255). With blending turned off, the picture is written as it is. The mask keeps the target's
  // green 64 and alpha. The stencil test (2 against 0) fails everywhere, so the target stays. The
  // inverted copy writes 255 minus the picture: 191, 127, 64, 0.
  const Case cases[] = {
      {"additive blending",
       [] {
         glEnable(GL_BLEND);
         glBlendFunc(GL_ONE, GL_ONE);
       },
       [] { glDisable(GL_BLEND); }, {64, 128, 191, 255}},
      {"colour mask", [] { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE); },
       [] { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }, {64, 64, 191, 255}},
      {"stencil test that fails",
       [] {
         glEnable(GL_STENCIL_TEST);
         glStencilFunc(GL_EQUAL, 2, 0xFF);
       },
       [] {
         glDisable(GL_STENCIL_TEST);
         glStencilFunc(GL_ALWAYS, 0, 0xFF);
       },
       {128, 64, 0, 255}},
      {"inverting logic op",
       [] {
         glEnable(GL_COLOR_LOGIC_OP);
         glLogicOp(GL_COPY_INVERTED);
       },
       [] {
         glDisable(GL_COLOR_LOGIC_OP);
         glLogicOp(GL_COPY);
       },
       {191, 127, 64, 0}},
  };
  // Two sides with stencil: the other side holds its own colour and a stencil of 0.
  const auto prepare = [](Framebuffer& fb) {
    fb.Create("copy state", 16, 16, 0x20000407);
    // Side 1 is the target, cleared to (128, 64, 0), and side 0 holds the picture (64, 128, 191).
    // Both sides get a stencil of 0.
    for (const auto& [side, r, g, b] : {std::tuple{1, 128, 64, 0}, std::tuple{0, 64, 128, 191}}) {
      FramebufferBinding binding;
      fb.Bind(binding, side);
      glStencilMask(0xFF);
      glClearStencil(0);
      glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
      Framebuffer::RestoreBinding(binding);
    }
  };
  const auto texels = [](uint32_t texture) {
    std::vector<uint8_t> bytes(16 * 16 * 4);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Alignment 1 makes the readback tightly packed, which matches the size of the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return bytes;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Framebuffer copied, drawn;
    prepare(copied);
    prepare(drawn);
    // The state is set before both the copy and the direct draw and removed after both, so the two
    // writes happen under the same state.
    c.enter();
    copied.CopyColor(glm::vec2(1.0f), glm::vec2(1.0f));
    FramebufferBinding binding;
    drawn.Bind(binding, 1);
    // The direct draw writes side 0's texture into side 1 of the second framebuffer, for
    // comparison with what CopyColor wrote.
    ASSERT_TRUE(drawer(drawn.GetColorTexture(0), glm::vec2(1.0f), glm::vec4(1.0f)));
    Framebuffer::RestoreBinding(binding);
    c.leave();
    const std::vector<uint8_t> copy = texels(copied.GetColorTexture(1));
    // The two results must match byte for byte over all 16 × 16 texels, not just the first one
    // checked below.
    EXPECT_EQ(copy, texels(drawn.GetColorTexture(1))) << "the copy against the copy shader's draw";
    EXPECT_TRUE(PixelNear(std::vector<uint8_t>(copy.begin(), copy.begin() + 4), c.expected[0], c.expected[1],
                          c.expected[2], c.expected[3]));
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
