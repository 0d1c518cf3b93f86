// The buffer, vector-display, shadow and stencil effects on real GL, driven through timelines:
// buffer sizes, LOD viewports, binding and unbinding, a vector layer rendered inside a buffer and
// read by name, its trail decaying frame by frame, the shadow link and matrix, stencil marking.
#include <epoxy/gl.h>
// epoxy first: GLFW must not pull in its own GL header.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/DisplayBase.h"
#include "display/VectorDisplay.h"
#include "effects/FxClassRegistry.h"
#include "effects/TextureNameLookups.h"
#include "effects/fxBufferDefault.h"
#include "effects/fxBufferDisplay.h"
#include "effects/fxBufferStencil.h"
#include "effects/fxVectorDisplay.h"
#include "effects/fxVectorShadow.h"
#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"
#include "gpu/Texture.h"
#include "model/SafeJson.h"
#include "model/Sequence.h"
#include "shaders/BuiltinShaders.h"
#include "support/GlTestWindow.h"
#include "VectorTimelineFixture.h"
#include "support/VectorLinesFx.h"

namespace {

constexpr int kSize = 64;

class VectorEffectsTest : public VectorTimelineTest<kSize> {
 protected:
  void SetUp() override {
    VectorTimelineTest::SetUp();
    VectorLinesFx::Register();
    for (int32_t mode = 0; mode < 4; ++mode) VectorLinesFx::Updates(mode) = 0;
  }

  static glm::ivec4 PixelOf(uint32_t fbo, int x, int y) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    const std::vector<uint8_t> p = ReadPixels(x, y, 1, 1);
    return glm::ivec4(p[0], p[1], p[2], p[3]);
  }
};

std::string Item(int start, int end, const std::string& cls, const std::string& properties) {
  return R"({"Items": [{"FrameStart": )" + std::to_string(start) + R"(, "FrameEnd": )" + std::to_string(end) +
         R"(, "FX": {"Class": ")" + cls + R"(", "Properties": {)" + properties + "}}}]}";
}

TEST_F(VectorEffectsTest, BufferSizesFormatsAndLodViewports) {
  // The sizes follow the main render size; only the numbers are read here.
  MainRenderBuffer.width = 1920;
  MainRenderBuffer.height = 1080;
  struct Case {
    const char* properties;
    int width, height;
  };
  const Case cases[] = {
      {R"("Name": "B")", 1920, 1080},
      {R"("Name": "B", "SizeUnit.x": 0.5, "SizeUnit.y": 0.5)", 960, 540},
      {R"("Name": "B", "SizeUnit.x": 0.5, "SizeUnit.y": 0.5, "KeepRatio": false)", 540, 540},
      {R"("Name": "B", "SizePixel.x": 512, "SizePixel.y": 0)", 1920, 1080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.properties);
    sequence.Clear();
    Load(Item(0, 59, "fxBufferDisplay", c.properties));
    auto* fx = Fx<fxBufferDisplay>("B");
    ASSERT_NE(fx, nullptr);
    RenderBuffer* buffer = fx->GetRenderBuffer();
    EXPECT_EQ(fx->renderBuffer, buffer);  // texture references resolve the effect to it
    EXPECT_EQ(buffer->name, "B");
    EXPECT_EQ(buffer->width, c.width);
    EXPECT_EQ(buffer->height, c.height);
    ASSERT_TRUE(buffer->framebuffer);
    EXPECT_TRUE(buffer->framebuffer->flags & kFbRepeat);
    EXPECT_FALSE(buffer->framebuffer->flags & kFbNearest);
    GLint format = 0;
    glBindTexture(GL_TEXTURE_2D, buffer->framebuffer->GetColorTexture());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(format, GL_RGBA8);
    auto* layer = dynamic_cast<VectorDisplay*>(buffer->displays[kDisplayVector].get());
    ASSERT_NE(layer, nullptr);  // the vector layer is always there
    EXPECT_EQ(layer->width, c.width);
    EXPECT_TRUE(layer->IsCreated());
  }

  struct Lod {
    float lod;
    int width, height;
  };
  const Lod lods[] = {{1.0f, 1920, 1080}, {0.1f, 192, 108}, {0.001f, 16, 9}};
  auto* fx = Fx<fxBufferDisplay>("B");
  for (const Lod& l : lods) {
    SCOPED_TRACE(l.lod);
    fx->settings.LodViewport = l.lod;
    fx->OnUpdate();
    EXPECT_EQ(RenderBuffer::Current, fx->GetRenderBuffer());
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], l.width);
    EXPECT_EQ(viewport[3], l.height);
  }
  RenderBuffer::Bind(nullptr);
  sequence.Clear();
  MainRenderBuffer.width = kSize;
  MainRenderBuffer.height = kSize;
}

TEST_F(VectorEffectsTest, BufferDefaultBindsAndUnbindsOnce) {
  Load(Item(0, 59, "fxBufferDisplay", R"("Name": "A")") + "," + Item(0, 59, "fxBufferDisplay", R"("Name": "B")") + "," +
       Item(0, 59, "fxBufferDefault", R"("Name": "ToA", "FxBufferDisplay": "A")") + "," +
       Item(0, 59, "fxBufferDefault", R"("Name": "Back", "Mode": 1, "FxBufferDisplay": "A")") + "," +
       Item(0, 59, "fxBufferDefault", R"("Name": "Main", "FxBufferDisplay": "Nothing")"));
  auto* a = Fx<fxBufferDisplay>("A");
  auto* b = Fx<fxBufferDisplay>("B");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Fx<fxBufferDefault>("ToA")->found, a);
  EXPECT_EQ(Fx<fxBufferDefault>("Main")->found, nullptr);

  RenderBuffer::Bind(nullptr);
  b->OnUpdate();  // B bound over the main buffer
  Fx<fxBufferDefault>("ToA")->OnUpdate();
  EXPECT_EQ(RenderBuffer::Current, a->GetRenderBuffer());
  a->OnUpdate();  // A bound again by its own effect: its previous buffer is A itself
  a->GetRenderBuffer()->previous = b->GetRenderBuffer();
  fxBufferDefault* back = Fx<fxBufferDefault>("Back");
  back->OnUpdate();
  EXPECT_EQ(RenderBuffer::Current, b->GetRenderBuffer());
  EXPECT_EQ(a->GetRenderBuffer()->previous, nullptr);
  back->OnUpdate();  // the record is gone: nothing happens
  EXPECT_EQ(RenderBuffer::Current, b->GetRenderBuffer());
  Fx<fxBufferDefault>("Main")->OnUpdate();  // a name that matches nothing binds the main buffer
  EXPECT_EQ(RenderBuffer::Current, &MainRenderBuffer);
}

TEST_F(VectorEffectsTest, VectorLayerInABufferIsReadByNameAndItsTrailDecays) {
  // A line drawn in frame 2 only, a dot every frame after; the display renders the buffer's layer,
  // which is read through the buffer's name. (The display item enters in frame 1: what is drawn
  // into the layer before it in the frame it enters is discarded.)
  Load(Item(0, 599, "fxBufferDisplay", R"("Name": "Buf", "Clear": true)") + "," +
       Item(2, 2, "fxTestVectorLines", R"("Name": "Line", "Mode": 1, "Y": 20, "Width": 10)") + "," +
       Item(3, 599, "fxTestVectorLines", R"("Name": "Dot", "Mode": 2, "Y": -20, "Width": 10)") + "," +
       Item(0, 599, "fxVectorDisplay",
            R"("Name": "VD", "Color Brightness": 0, "Decay Initial": 0.5, "Decay Final": 0.1, "Decay Steps": 10)"));
  auto* buffer = Fx<fxBufferDisplay>("Buf");
  ASSERT_NE(buffer, nullptr);
  const uint32_t bufferFbo = buffer->GetRenderBuffer()->framebuffer->GetFramebufferObject();
  std::vector<int> lineByAge;
  Frame();
  for (int frame = 0; frame < 12; ++frame) {
    Frame();
    lineByAge.push_back(PixelOf(bufferFbo, 32, 43).r);
    if (frame == 0) {
      // The buffer's picture, read through its name as any texture reference would.
      Texture byName;
      byName.settings.bufferName = "Buf";
      byName.ResolveTextureName(&sequence);
      const uint32_t id = byName.GetGLTexture();
      ASSERT_EQ(id, buffer->GetRenderBuffer()->framebuffer->GetColorTexture());
      std::vector<uint8_t> texels(kSize * kSize * 4);
      glBindTexture(GL_TEXTURE_2D, id);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
      glBindTexture(GL_TEXTURE_2D, 0);
      EXPECT_EQ(texels[(43 * kSize + 32) * 4], lineByAge[0]);
      EXPECT_EQ(texels[(10 * kSize + 32) * 4], 0);
    }
  }
  ASSERT_EQ(VectorLinesFx::Updates(VectorLinesFx::kLine), 1);
  EXPECT_EQ(VectorLinesFx::LastBuffer(), buffer->GetRenderBuffer());
  ASSERT_GT(lineByAge[0], 150);
  // Ages 1 to 9 follow the weights; from age 10 on the line is gone.
  for (int age = 1; age < 12; ++age) {
    SCOPED_TRACE(age);
    const float w = age < 10 ? VectorDecayWeight(age, 10.0f, 0.5f, 0.1f, 1.0f) : 0.0f;
    EXPECT_NEAR(lineByAge[age], lineByAge[0] * w, 4.0);
  }
  EXPECT_GT(PixelOf(bufferFbo, 15, 21).b, 150);  // the dot of the current frame
  // The layer's arrays were rendered by the display effect and emptied, not rendered twice.
  auto* layer = dynamic_cast<VectorDisplay*>(buffer->GetRenderBuffer()->displays[kDisplayVector].get());
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->dots.count, 0);
  EXPECT_EQ(layer->params.history, nullptr);
}

TEST_F(VectorEffectsTest, EnteringTheDisplayItemAgainStartsWithoutTrails) {
  Load(Item(0, 599, "fxBufferDisplay", R"("Name": "Buf", "Clear": true)") + "," +
       Item(2, 4, "fxTestVectorLines", R"("Name": "Line", "Mode": 1, "Y": 20, "Width": 10)") + "," +
       Item(5, 599, "fxTestVectorLines", R"("Name": "Dot", "Mode": 2, "Y": -20, "Width": 10)") + "," +
       Item(0, 599, "fxVectorDisplay", R"("Name": "VD", "Color Brightness": 0)"));
  auto* buffer = Fx<fxBufferDisplay>("Buf");
  auto* display = Fx<fxVectorDisplay>("VD");
  ASSERT_NE(buffer, nullptr);
  ASSERT_NE(display, nullptr);
  RenderBuffer* rb = buffer->GetRenderBuffer();
  const uint32_t fbo = rb->framebuffer->GetFramebufferObject();
  for (int frame = 1; frame <= 4; ++frame) Frame();
  EXPECT_GT(PixelOf(fbo, 32, 43).r, 150);
  // The item is entered again (as when the timeline comes back to it) with its buffer current: the
  // next frame's dot shows without the line's trail (which would show at weight 0.2 otherwise).
  RenderBuffer::Bind(rb);
  display->OnItemEnter();
  RenderBuffer::Bind(nullptr);
  Frame();
  EXPECT_EQ(PixelOf(fbo, 32, 43).r, 0);
  EXPECT_GT(PixelOf(fbo, 15, 21).b, 150);
}

TEST_F(VectorEffectsTest, ShadowEffectLinksTheTargetAndHandsTheMatrixOver) {
  static std::vector<float> written;
  static std::string variable;
  written.clear();
  SetShadowMatrixWriter([](fxBase*, const std::string& name, const float* m) {
    variable = name;
    written.assign(m, m + 16);
    return true;
  });
  Load(Item(0, 599, "fxBufferDisplay",
            R"("Name": "ShadowMap", "ShadowMap": true, "SizePixel.x": 32, "SizePixel.y": 32, "KeepRatio": false)") +
       "," + Item(0, 599, "fxTestVectorLines", R"("Name": "Caster", "Mode": 1)") + "," +
       Item(0, 599, "fxVectorShadow",
            R"("Name": "Shadow", "Vector Display": "VD", "Shader": "Ground", "ShaderVarMat": "LIGHT")") +
       "," + Item(0, 599, "fxVectorDisplay", R"("Name": "VD", "Shadow Buffer": "ShadowMap")") + "," +
       Item(0, 599, "fxShader", R"("Name": "Ground")"));
  auto* shadow = Fx<fxVectorShadow>("Shadow");
  auto* display = Fx<fxVectorDisplay>("VD");
  ASSERT_NE(shadow, nullptr);
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(shadow->displayEffect, display);
  EXPECT_EQ(shadow->bufferEffect, nullptr);  // empty name: the main buffer's layer
  EXPECT_NE(shadow->shaderEffect, nullptr);
  // A triangle in the main buffer's layer casts into the shadow map.
  auto* layer = dynamic_cast<VectorDisplay*>(MainRenderBuffer.GetDisplay(kDisplayVector, true));
  ASSERT_NE(layer, nullptr);
  layer->AddTriangle(glm::vec3(-90, -90, 0), glm::vec3(90, -90, 0), glm::vec3(0, 90, 0));
  shadow->OnUpdate();
  Framebuffer* map = Fx<fxBufferDisplay>("ShadowMap")->GetRenderBuffer()->framebuffer.get();
  EXPECT_EQ(display->params.shadowFramebuffer, map);
  EXPECT_EQ(layer->params.shadowFramebuffer, nullptr);  // the layer's copy keeps nothing lent
  EXPECT_EQ(layer->lightMatrix, VectorDisplayParams::GetShadowMatrix(display->params));
  ASSERT_EQ(written.size(), 16u);
  EXPECT_EQ(variable, "LIGHT");
  const glm::mat4 m = VectorDisplayParams::GetShadowMatrix(display->params);
  EXPECT_EQ(written[5], m[1][1]);
  // The triangle reached the map's depth: some texels are nearer than the cleared 1.
  std::vector<float> depth(32 * 32);
  glBindTexture(GL_TEXTURE_2D, map->glObjects->depth[0]);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  int nearer = 0;
  for (float d : depth) nearer += d < 0.999f ? 1 : 0;
  EXPECT_GT(nearer, 100);

  // Without a shadow buffer name nothing is drawn and no matrix is written.
  written.clear();
  display->params.shadowBuffer.clear();
  display->params.shadowFramebuffer = nullptr;
  shadow->OnUpdate();
  EXPECT_TRUE(written.empty());
  EXPECT_EQ(display->params.shadowFramebuffer, nullptr);
  SetShadowMatrixWriter(nullptr);
}

// The stencil values of the current render buffer, bottom row first.
std::vector<uint8_t> ReadStencil(Framebuffer& framebuffer) {
  std::vector<uint8_t> values(kSize * kSize);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer.GetFramebufferObject());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kSize, kSize, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, values.data());
  return values;
}

TEST_F(VectorEffectsTest, StencilMarksTwoWhereTheRangesPass) {
  Load(Item(0, 599, "fxBufferStencil", R"("Name": "S")"));
  auto* stencil = Fx<fxBufferStencil>("S");
  ASSERT_NE(stencil, nullptr);
  Framebuffer& fb = *MainRenderBuffer.framebuffer;
  struct Case {
    glm::vec4 colori, colorf;
    bool clear;
    int leftValue, rightValue;  // left half red, right half black
  };
  const Case cases[] = {
      {glm::vec4(1.0f), glm::vec4(0.0f), false, 2, 2},           // defaults: every pixel
      {glm::vec4(0.5f, 0, 0, 0), glm::vec4(1.0f), true, 2, 1},   // red at least 0.5
      {glm::vec4(0.5f, 0, 0, 0), glm::vec4(1.0f), false, 2, 0},  // the rest kept (0 after clear)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clear);
    RenderBuffer::Bind(&MainRenderBuffer);
    MainRenderBuffer.SetViewport();
    glBindFramebuffer(GL_FRAMEBUFFER, fb.GetFramebufferObject());
    glClearColor(0, 0, 0, 1);
    glClearStencil(0);
    glStencilMask(0xFF);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, kSize / 2, kSize);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    stencil->Colori = c.colori;
    stencil->Colorf = c.colorf;
    stencil->Clear = c.clear;
    stencil->OnUpdate();
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    const std::vector<uint8_t> values = ReadStencil(fb);
    EXPECT_EQ(values[32 * kSize + 5], c.leftValue);
    EXPECT_EQ(values[32 * kSize + 60], c.rightValue);
    // Colour is never written by the marking pass.
    EXPECT_EQ(PixelOf(fb.GetFramebufferObject(), 5, 32), glm::ivec4(255, 0, 0, 255));
  }
  // KeepWriting: the writing mode stays on for the items that follow (no colour, stencil 2).
  stencil->KeepWriting = true;
  stencil->OnUpdate();
  EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
  GLboolean colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
  EXPECT_EQ(colorMask[0], GL_FALSE);
  SetStencilWriteMode(false, &fb);
  glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
  EXPECT_EQ(colorMask[0], GL_TRUE);
}

}  // namespace
