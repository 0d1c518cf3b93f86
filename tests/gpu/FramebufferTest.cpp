// Framebuffers under a real GL context: every colour format renders and reads back, depth and
// stencil attachments, ping-pong sides, copy, re-creation and the global GL object list.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cmath>
#include <string>

#include "GpuTestFixture.h"
#include "gpu/Framebuffer.h"
#include "gpu/GlContext.h"

namespace {

// Adds nothing to GpuTest: each test uses the suite's shared hidden window, SetUp raises the
// context-alive flag, and TearDown unbinds the framebuffer and program.
class FramebufferTest : public GpuTest {};

// Side of most targets. An 8x8 RGBA readback is 256 floats, so index 0 is the first texel's red
// and index 252 is the last texel's red.
constexpr int kSize = 8;

// Reads a per-level property of mip level 0, such as internal format or width. It binds the
// texture to GL_TEXTURE_2D, so it suits 2D textures only, then unbinds so no caller inherits the
// binding.
GLint TexParam(uint32_t texture, GLenum name) {
  GLint value = 0;
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &value);
  glBindTexture(GL_TEXTURE_2D, 0);
  return value;
}

// A sampling parameter of a 2D texture (GL_TEXTURE_MIN_FILTER, GL_TEXTURE_WRAP_S, ...).
GLint TexSampling(uint32_t texture, GLenum name) {
  GLint value = 0;
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
  glBindTexture(GL_TEXTURE_2D, 0);
  return value;
}
// TexFilter reads only the minification filter and TexWrap only the S axis; each format case
// expects exactly one value for each.
GLint TexFilter(uint32_t texture) { return TexSampling(texture, GL_TEXTURE_MIN_FILTER); }
GLint TexWrap(uint32_t texture) { return TexSampling(texture, GL_TEXTURE_WRAP_S); }

// Fills the framebuffer's current side with one colour through a draw.
void FillCurrentSide(Framebuffer& fb, float r, float g, float b, float a) {
  // Bind stores the previous binding in binding, and RestoreBinding brings it back, so a fill
  // leaves the caller's target bound. The depth test is off so the quad covers every texel
  // whatever a depth attachment already holds.
  FramebufferBinding binding;
  fb.Bind(binding);
  glDisable(GL_DEPTH_TEST);
  GpuTestDraw(r, g, b, a);
  Framebuffer::RestoreBinding(binding);
}

}  // namespace

// One row per colour flag word: the flags given to Create, the word Framebuffer keeps after
// normalising them, and the GL texture and bookkeeping values that stored word must give.
struct FormatCase {
  uint32_t flags;
  uint32_t stored;
  GLint internalFormat;
  int bitsPerChannel;
  int bitsPerPixel;
  GLint filter;
  GLint wrap;
  bool isFloat;
};

TEST_F(FramebufferTest, EveryColorFormatRendersAndReadsBack) {
  const FormatCase cases[] = {
      {0x401, 0x401, GL_RGBA8, 8, 32, GL_LINEAR, GL_CLAMP_TO_EDGE, false},
      {0x200, 0x201, GL_RGBA8, 8, 32, GL_NEAREST, GL_CLAMP_TO_EDGE, false},
      {0x101, 0x101, GL_RGBA8, 8, 32, GL_LINEAR, GL_REPEAT, false},
      {0x2001, 0x2001, GL_RGBA8, 8, 8, GL_LINEAR, GL_CLAMP_TO_EDGE, false},
      {0x4401, 0x4401, GL_RGBA8, 8, 16, GL_LINEAR, GL_CLAMP_TO_EDGE, false},
      {0x6401, 0x6401, GL_RGBA8, 8, 24, GL_LINEAR, GL_CLAMP_TO_EDGE, false},
      {0x801, 0x801, GL_RGBA16F, 16, 64, GL_LINEAR, GL_CLAMP_TO_EDGE, true},
      {0x1001, 0x1001, GL_RGBA32F, 32, 128, GL_LINEAR, GL_CLAMP_TO_EDGE, true},
      {0x3000, 0x3001, GL_RGBA32F, 32, 32, GL_LINEAR, GL_CLAMP_TO_EDGE, true},
      {0x5000, 0x5001, GL_RGBA32F, 32, 64, GL_LINEAR, GL_CLAMP_TO_EDGE, true},
      {0x20001301, 0x20001301, GL_RGBA32F, 32, 128, GL_NEAREST, GL_REPEAT, true},
      {0x1c01, 0x1c01, GL_RGBA8, 8, 32, GL_LINEAR, GL_CLAMP_TO_EDGE, false},  // 0x400 wins
  };
  for (const FormatCase& c : cases) {
    // Tags every failure with the row's flags in hex, so a failure among the twelve rows names its
    // row.
    SCOPED_TRACE(testing::Message() << std::hex << "flags 0x" << c.flags);
    Framebuffer fb;
    fb.Create("format", kSize, kSize, c.flags);
    // Most words are kept as given; the table expects 0x200 to become 0x201, 0x3000 to become
    // 0x3001 and 0x5000 to become 0x5001.
    EXPECT_EQ(fb.flags, c.stored);
    ASSERT_TRUE(fb.IsComplete());
    const uint32_t texture = fb.GetColorTexture();
    EXPECT_EQ(TexParam(texture, GL_TEXTURE_INTERNAL_FORMAT), c.internalFormat);
    EXPECT_EQ(TexParam(texture, GL_TEXTURE_WIDTH), kSize);
    EXPECT_EQ(TexFilter(texture), c.filter);
    EXPECT_EQ(TexWrap(texture), c.wrap);
    // bitsPerPixel does not follow from the internal format alone: 0x2001 gives 8 on an RGBA8
    // texture and 0x3000 gives 32 on RGBA32F.
    EXPECT_EQ(fb.glObjects->bitsPerChannel, c.bitsPerChannel);
    EXPECT_EQ(fb.glObjects->bitsPerPixel, c.bitsPerPixel);
    // IsComplete reports Framebuffer's own state; glCheckFramebufferStatus is the driver's verdict
    // on the bound fbo, so both are checked.
    glBindFramebuffer(GL_FRAMEBUFFER, fb.GetFramebufferObject());
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    // Float targets keep values outside 0..1; 8-bit targets clamp them.
    FillCurrentSide(fb, 0.25f, 1.5f, -0.5f, 1.0f);
    // ReadTexture converts any internal format to floats, so 8-bit texels come back normalised to
    // 0..1.
    const std::vector<float> texels = ReadTexture(texture, kSize, kSize);
    // The 8-bit tolerance is one step in 255. For example, 0.25 is stored as 64, which reads back
    // as 0.25098, within 1/255 (0.0039) of 0.25.
    const float tolerance = c.isFloat ? 1e-3f : 1.0f / 255.0f;
    EXPECT_NEAR(texels[0], 0.25f, tolerance);
    // An 8-bit target clamps 1.5 to 1.0 and -0.5 to 0.0; a float target keeps both values.
    EXPECT_NEAR(texels[1], c.isFloat ? 1.5f : 1.0f, tolerance);
    EXPECT_NEAR(texels[2], c.isFloat ? -0.5f : 0.0f, tolerance);
    // 8*8*4 - 4 = 252, the red channel of the last texel, which proves the draw reached the far
    // corner of the target.
    const size_t last = texels.size() - 4;
    EXPECT_NEAR(texels[last], 0.25f, tolerance) << "the whole target is drawn";
  }
}

TEST_F(FramebufferTest, DepthOnlyHasOneLinearDepthTextureAndNoColor) {
  Framebuffer fb;
  // The table expects 0x10000000 | 0x7 to be stored as 0x10000002: one depth texture, with no
  // colour texture and no depth-stencil texture.
  fb.Create("shadow", kSize, kSize, 0x10000000u | 0x7u);
  EXPECT_EQ(fb.flags, 0x10000002u);
  ASSERT_TRUE(fb.IsComplete());
  EXPECT_EQ(fb.GetColorTexture(), 0u);
  EXPECT_EQ(fb.glObjects->depthStencil[0], 0u);
  const uint32_t depth = fb.glObjects->depth[0];
  ASSERT_NE(depth, 0u);
  EXPECT_EQ(TexFilter(depth), GL_LINEAR);

  FramebufferBinding binding;
  fb.Bind(binding);
  // -1 is not a valid enum, so a query that writes nothing fails the check instead of passing it.
  GLint drawBuffer = -1;
  glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
  EXPECT_EQ(drawBuffer, GL_NONE);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  // With GL_LESS against a depth cleared to 1.0, the quad at clip z 0.5 passes and writes its
  // depth.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glClearDepth(1.0);
  glClear(GL_DEPTH_BUFFER_BIT);
  GpuTestDraw(1, 1, 1, 1, 0.5f);  // window depth (0.5 + 1) / 2
  float value = 0.0f;
  // Pixel (2,2) lies inside the 8x8 target; the default depth range 0..1 gives window depth (0.5 +
  // 1) / 2.
  glReadPixels(2, 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &value);
  EXPECT_NEAR(value, 0.75f, 1e-3f);
  // Turned off again because TearDown does not reset the depth test, and the next test in the same
  // context would inherit it.
  glDisable(GL_DEPTH_TEST);
  Framebuffer::RestoreBinding(binding);
}

TEST_F(FramebufferTest, DepthStencilAttachmentIsCompleteAndHoldsStencil) {
  Framebuffer fb;
  // Flags 0x7 give a single depth-stencil texture; the depth entry names the same texture rather
  // than a second one.
  fb.Create("stencil", kSize, kSize, 0x7);
  ASSERT_TRUE(fb.IsComplete());
  const FramebufferGLObjects& gl = *fb.glObjects;
  EXPECT_NE(gl.depthStencil[0], 0u);
  EXPECT_EQ(gl.depth[0], gl.depthStencil[0]) << "the depth entry aliases the depth-stencil texture";
  EXPECT_EQ(TexParam(gl.depthStencil[0], GL_TEXTURE_INTERNAL_FORMAT), GL_DEPTH24_STENCIL8);

  FramebufferBinding binding;
  fb.Bind(binding);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  // A full stencil mask lets the clear write all eight bits, so before Clear the buffer holds
  // stencil 7 and depth 0.3.
  glStencilMask(0xFF);
  glClearStencil(7);
  glClearDepth(0.3);
  glClear(GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Flags 0x5: colour and stencil are cleared, depth is not.
  fb.flags = 0x5;
  // Clear fills with clearColor, so blue at the read-back pixel shows that the colour clear ran.
  fb.clearColor = glm::vec4(0.0f, 0.0f, 1.0f, 1.0f);
  fb.Clear();
  // 99 differs from both the pre-clear 7 and the expected 0, so a read that writes nothing fails.
  uint8_t stencil = 99;
  float depth = 0.0f;
  uint8_t rgba[4] = {};
  glReadPixels(1, 1, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
  glReadPixels(1, 1, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  // Stencil going from 7 to 0 shows that Clear cleared it; depth staying at 0.3 shows that Clear
  // left depth alone.
  EXPECT_EQ(stencil, 0);
  EXPECT_NEAR(depth, 0.3f, 1e-3f);
  EXPECT_EQ(rgba[2], 255);
  EXPECT_EQ(rgba[0], 0);
  Framebuffer::RestoreBinding(binding);
}

TEST_F(FramebufferTest, AddStencilBufferReplacesTheDepthTexture) {
  Framebuffer fb;
  // 0x20000003 gives two sides, each with a depth texture and no stencil; AddStencilBuffer must
  // convert both sides.
  fb.Create("late", kSize, kSize, 0x20000003);
  ASSERT_TRUE(fb.IsComplete());
  const uint32_t oldDepth = fb.glObjects->depth[0];
  fb.AddStencilBuffer();
  EXPECT_EQ(fb.flags & 0x4u, 0x4u);
  // The former depth texture is deleted, not kept beside the new one.
  EXPECT_FALSE(glIsTexture(oldDepth));
  // Both sides are checked because a two-sided target has one fbo, and one depth-stencil texture,
  // per side.
  for (int side = 0; side < 2; ++side) {
    EXPECT_NE(fb.glObjects->depthStencil[side], 0u);
    EXPECT_EQ(fb.glObjects->depth[side], fb.glObjects->depthStencil[side]);
    glBindFramebuffer(GL_FRAMEBUFFER, fb.glObjects->fbo[side]);
    GLint attached = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &attached);
    EXPECT_EQ(static_cast<uint32_t>(attached), fb.glObjects->depthStencil[side]);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  }
  // Unbinds so IsComplete, and any later code, starts from the default framebuffer.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  EXPECT_TRUE(fb.IsComplete());
}

TEST_F(FramebufferTest, PingPongSidesAlternate) {
  Framebuffer fb;
  fb.Create("pingpong", kSize, kSize, 0x20000401);
  // Log size before the swaps, so the last check can show that swapping wrote nothing.
  const size_t logBefore = LogText().size();
  // GetColorTexture(i) counts from currentSide: 0 is the current side and 1 the other. After Swap
  // the two indices trade textures.
  const uint32_t first = fb.GetColorTexture(0);
  const uint32_t second = fb.GetColorTexture(1);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  ASSERT_NE(first, second);

  FillCurrentSide(fb, 1, 0, 0, 1);  // side 0 red
  fb.Swap();
  EXPECT_EQ(fb.currentSide, 1);
  EXPECT_EQ(fb.GetColorTexture(0), second);
  EXPECT_EQ(fb.GetColorTexture(1), first) << "the other side is the previous picture";
  FillCurrentSide(fb, 0, 1, 0, 1);  // side 1 green

  // After one swap, the current side (second) holds green at index 1 and the other side (first)
  // holds red at index 0.
  EXPECT_NEAR(ReadTexture(fb.GetColorTexture(0), kSize, kSize)[1], 1.0f, 1e-3f);
  EXPECT_NEAR(ReadTexture(fb.GetColorTexture(1), kSize, kSize)[0], 1.0f, 1e-3f);
  fb.Swap();
  EXPECT_EQ(fb.currentSide, 0);
  EXPECT_EQ(fb.GetColorTexture(0), first);
  EXPECT_EQ(LogText().size(), logBefore) << "swapping a two-sided framebuffer logs nothing";
}

TEST_F(FramebufferTest, SwapOnOneSidedWarnsOnceAndBecomesTwoSided) {
  Framebuffer fb;
  fb.Create("dynamic", kSize, kSize, 0x401);
  const uint32_t first = fb.GetColorTexture(0);
  const size_t logBefore = LogText().size();
  fb.Swap();
  // substr from logBefore keeps only the lines this Swap wrote.
  const std::string added = LogText().substr(logBefore);
  EXPECT_NE(added.find("[WARNING] dynamic : dynamic creation of swap buffers. Consider flag it at creation."),
            std::string::npos);
  EXPECT_TRUE(fb.IsTwoSided());
  EXPECT_TRUE(fb.IsComplete());
  // The new other side is the original texture, so what was drawn before the swap survives as the
  // previous picture.
  EXPECT_EQ(fb.GetColorTexture(1), first);
  const size_t afterFirst = LogText().size();
  fb.Swap();
  // The second Swap logs nothing: the warning comes only when the missing side is created.
  EXPECT_EQ(LogText().size(), afterFirst);
}

TEST_F(FramebufferTest, CopyColorFillsTheOtherSideWithoutSwapping) {
  Framebuffer fb;
  // CopyColor on a one-sided target creates the second side, as Swap does, but leaves currentSide
  // at 0 and logs no warning.
  fb.Create("copy", kSize, kSize, 0x401);
  FillCurrentSide(fb, 0, 0, 1, 1);
  const size_t logBefore = LogText().size();
  const uint32_t other = fb.CopyColor(glm::vec2(1.0f), glm::vec2(1.0f));
  EXPECT_TRUE(fb.IsTwoSided());
  EXPECT_EQ(fb.currentSide, 0);
  EXPECT_EQ(other, fb.GetColorTexture(1));
  EXPECT_EQ(LogText().size(), logBefore) << "no swap warning";
  const std::vector<float> texels = ReadTexture(other, kSize, kSize);
  // Index 2 is the blue of the first texel and size-2 the blue of the last, so the copy covers the
  // whole target.
  EXPECT_NEAR(texels[2], 1.0f, 1e-3f);
  EXPECT_NEAR(texels[texels.size() - 2], 1.0f, 1e-3f);
}

TEST_F(FramebufferTest, CopyColorGoesThroughTheRegisteredDrawer) {
  // The lambda captures nothing, so it records through these statics. calls is reset because a
  // static keeps its value from an earlier run of the body.
  static int calls = 0;
  static glm::vec2 seenUv(0.0f);
  calls = 0;
  SetCopyColorDrawer([](uint32_t, glm::vec2 uvScale, glm::vec4) {
    ++calls;
    seenUv = uvScale;
    GpuTestDraw(0, 1, 0, 1);
    return true;
  });
  Framebuffer fb;
  fb.Create("drawer", kSize, kSize, 0x20000401);
  fb.CopyColor(glm::vec2(0.5f, 0.25f), glm::vec2(1.0f));
  // Unset before any check, so a failed assertion cannot leave the drawer installed for later
  // tests.
  SetCopyColorDrawer(nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seenUv, glm::vec2(0.5f, 0.25f));
  // Index 1 is green: the drawer drew into the other side, not into the current one.
  EXPECT_NEAR(ReadTexture(fb.GetColorTexture(1), kSize, kSize)[1], 1.0f, 1e-3f) << "drawn into the other side";
}

TEST_F(FramebufferTest, AWhole8BitCopyIsABlitOthersGoThroughTheDrawer) {
  static int calls = 0;
  calls = 0;
  SetCopyColorDrawer([](uint32_t, glm::vec2, glm::vec4) {
    ++calls;
    GpuTestDraw(0, 1, 0, 1);
    return true;
  });
  // Whole picture, 8 bits: the same texels as the current side, without the drawer.
  Framebuffer bytes;
  bytes.Create("bytes", kSize, kSize, 0x401);
  FillCurrentSide(bytes, 0.25f, 0.5f, 0.75f, 1.0f);
  // A whole-picture copy of an 8-bit target skips the drawer: calls stays 0 and both sides hold
  // identical texels.
  bytes.CopyColor(glm::vec2(1.0f), glm::vec2(1.0f));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(ReadTexture(bytes.GetColorTexture(1), kSize, kSize), ReadTexture(bytes.GetColorTexture(0), kSize, kSize));
  // A scaled copy and a float target (whose copy clamps) keep the drawer.
  bytes.CopyColor(glm::vec2(0.5f), glm::vec2(1.0f));
  EXPECT_EQ(calls, 1);
  Framebuffer floats;
  // 0x801 is an RGBA16F target (see the format table), so even its whole copy goes through the
  // drawer.
  floats.Create("floats", kSize, kSize, 0x801);
  floats.CopyColor(glm::vec2(1.0f), glm::vec2(1.0f));
  EXPECT_EQ(calls, 2);
  SetCopyColorDrawer(nullptr);
  EXPECT_NEAR(ReadTexture(floats.GetColorTexture(1), kSize, kSize)[1], 1.0f, 1e-3f) << "drawn by the drawer";
}

TEST_F(FramebufferTest, RecreateWithSameSizeAndFlagsIsFree) {
  Framebuffer fb;
  const size_t logBefore = LogText().size();
  // The format table shows 0x200 normalising to 0x201, which is why the next Create counts as the
  // same word.
  fb.Create("same", kSize, kSize, 0x200);
  EXPECT_NE(LogText().find("[Framebuffer] create same 8x8\n", logBefore), std::string::npos);
  const FramebufferGLObjects* set = fb.glObjects;
  const uint32_t fbo = set->fbo[0];
  const size_t afterCreate = LogText().size();
  fb.Create("same", kSize, kSize, 0x201);  // normalises to the same word
  // No new log line, the same glObjects pointer and the same fbo show that Create returned early.
  EXPECT_EQ(LogText().size(), afterCreate);
  EXPECT_EQ(fb.glObjects, set);
  EXPECT_EQ(fb.glObjects->fbo[0], fbo);

  // A new width rebuilds the objects: a new create line, a 16-texel-wide texture, and the old fbo
  // deleted.
  fb.Create("same", kSize * 2, kSize, 0x201);
  EXPECT_NE(LogText().find("[Framebuffer] create same 16x8\n", afterCreate), std::string::npos);
  EXPECT_EQ(TexParam(fb.GetColorTexture(), GL_TEXTURE_WIDTH), kSize * 2);
  EXPECT_FALSE(glIsFramebuffer(fbo)) << "the old objects were deleted";

  const size_t beforeDestroy = LogText().size();
  // Destroy logs the name with the last size, clears created and drops glObjects.
  fb.Destroy();
  EXPECT_NE(LogText().find("[Framebuffer] destroy same 16x8\n", beforeDestroy), std::string::npos);
  EXPECT_FALSE(fb.created);
  EXPECT_EQ(fb.glObjects, nullptr);
  const size_t afterDestroy = LogText().size();
  // A second Destroy and a Create with width 0 both return without logging, and created stays
  // false.
  fb.Destroy();
  fb.Create("zero", 0, kSize, 0x401);
  EXPECT_EQ(LogText().size(), afterDestroy) << "zero sizes and a second destroy do nothing";
  EXPECT_FALSE(fb.created);
}

TEST_F(FramebufferTest, ADescribedFramebufferMakesItsObjectsOnFirstUse) {
  Framebuffer fb;
  const int32_t live = LiveFramebufferGLObjectCount();
  // The final false only describes the target: created becomes true, but no GL objects are made
  // and the live count does not change.
  fb.Create("later", kSize, kSize, 0x7, false);
  EXPECT_TRUE(fb.created);
  EXPECT_EQ(fb.glObjects, nullptr);
  EXPECT_FALSE(fb.IsComplete());
  EXPECT_EQ(LiveFramebufferGLObjectCount(), live);
  // GetColorTexture makes the objects on first use; the live count then rises by one.
  EXPECT_EQ(TexParam(fb.GetColorTexture(), GL_TEXTURE_WIDTH), kSize);
  EXPECT_TRUE(fb.IsComplete());
  EXPECT_EQ(LiveFramebufferGLObjectCount(), live + 1);
}

TEST_F(FramebufferTest, OneSidedRecreationResetsTheSide) {
  Framebuffer fb;
  fb.Create("side", kSize, kSize, 0x20000401);
  fb.Swap();
  // Re-creating a swapped two-sided target as one-sided resets currentSide to 0, and both side
  // indices then name one texture.
  fb.Create("side", kSize, kSize, 0x401);
  EXPECT_EQ(fb.currentSide, 0);
  EXPECT_NE(fb.GetColorTexture(0), 0u);
  EXPECT_EQ(fb.GetColorTexture(1), fb.GetColorTexture(0)) << "a one-sided target has one texture";
}

TEST_F(FramebufferTest, BindSavesAndRestoresTheBindingAndScalesTheViewport) {
  Framebuffer fb;
  fb.Create("bind", 100, 50, 0x401);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // An unusual viewport, so the restore can be checked field by field.
  glViewport(1, 2, 30, 40);
  // Side 0 with scale (0.5, 0.25) on a 100x50 target: the viewport becomes 100*0.5 = 50 by 50*0.25
  // = 12.5, rounded to 13.
  fb.Bind(fb.savedBinding, 0, glm::vec2(0.5f, 0.25f));
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 50);
  EXPECT_EQ(viewport[3], 13);  // roundf(12.5)
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(static_cast<uint32_t>(bound), fb.glObjects->fbo[0]);
  // The argument-free RestoreBinding reads savedBinding and restores both fbo 0 and the viewport
  // 1,2,30,40.
  fb.RestoreBinding();
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
  EXPECT_EQ(viewport[0], 1);
  EXPECT_EQ(viewport[3], 40);
}

TEST_F(FramebufferTest, TeardownReleasesEveryListedSetAndUnlinksTheOwners) {
  // Empties the global list first, so the counts below start at zero whatever earlier tests left.
  ReleaseAllFramebufferGLObjects();
  Framebuffer a, b;
  a.Create("a", kSize, kSize, 0x401);
  b.Create("b", kSize, kSize, 0x20000007);
  // One set per framebuffer whatever its sides: b has two sides, yet the count is 2.
  EXPECT_EQ(LiveFramebufferGLObjectCount(), 2);
  const uint32_t fboA = a.glObjects->fbo[0];
  const uint32_t fboB1 = b.glObjects->fbo[1];
  const uint32_t textureB1 = b.glObjects->color[1];
  // Deletes the GL objects of every listed set and nulls each owner's glObjects, so no owner keeps
  // a freed set.
  ReleaseAllFramebufferGLObjects();
  EXPECT_EQ(LiveFramebufferGLObjectCount(), 0);
  EXPECT_EQ(a.glObjects, nullptr);
  EXPECT_EQ(b.glObjects, nullptr);
  EXPECT_FALSE(glIsFramebuffer(fboA));
  EXPECT_FALSE(glIsFramebuffer(fboB1));
  EXPECT_FALSE(glIsTexture(textureB1));
  // Described framebuffers make their objects again on demand.
  EXPECT_NE(a.GetColorTexture(), 0u);
  EXPECT_EQ(LiveFramebufferGLObjectCount(), 1);
  {
    // Without a context a framebuffer forgets its objects instead of calling GL.
    Framebuffer late;
    late.Create("late", kSize, kSize, 0x401);
    EXPECT_EQ(LiveFramebufferGLObjectCount(), 2);
    // Lowered while late is still alive, so its destructor takes the no-GL path when the block
    // ends; the count falls back to 1.
    SetGlContextAlive(false);
  }
  // Raised again at once, because TearDown still makes GL calls.
  SetGlContextAlive(true);
  EXPECT_EQ(LiveFramebufferGLObjectCount(), 1);
}
