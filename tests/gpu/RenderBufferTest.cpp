// Render buffers and the frame bracket under a real GL context: free re-creation, layer compositing,
// viewports, scaled binds, cameras, the overlay lines and "Default" scaled into the letterbox.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cmath>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "GpuTestFixture.h"
#include "core/LogConsole.h"
#include "gpu/RenderBuffer.h"

namespace {

// A display layer that records what the render buffer asks of it and paints the bound target.
struct LayerLog {
  // Counts Create, Render, Release and destructor calls across every FakeLayer. All layers share
  // this one global, and the fixture resets it before each test so every count starts from zero.
  int created = 0;
  int renders = 0;
  int releases = 0;
  int deleted = 0;
  std::string lastName;
  // Holds the DisplaySetup pointer of the last Create call; it is only stored, never dereferenced.
  DisplaySetup* lastSetup = nullptr;
};
LayerLog layerLog;

// The factory hands out this layer. Each hook bumps a counter in layerLog. Render paints through
// GpuTestDraw into whatever framebuffer and viewport are bound at that moment, so a test can read
// back where compositing drew.
class FakeLayer : public DisplayLayer {
 public:
  ~FakeLayer() override { ++layerLog.deleted; }
  bool Create(const std::string& name, int32_t, int32_t, DisplaySetup* setup) override {
    ++layerLog.created;
    layerLog.lastName = name;
    layerLog.lastSetup = setup;
    return true;
  }
  bool Resize(int32_t, int32_t) override { return true; }
  void Release() override { ++layerLog.releases; }
  void Render(DisplayParams*, bool) override {
    ++layerLog.renders;
    // Green at full alpha; tests read channel 1 of the target to find the layer's footprint.
    GpuTestDraw(0, 1, 0, 1);
  }
  DisplayParams* GetParams() override { return nullptr; }
};

// The fixture installs this factory. Only the vector and fluid types get a layer and every other
// type gets null, which is why a request for particles comes back empty.
DisplayLayer* MakeFakeLayer(int32_t type) {
  return type == kDisplayVector || type == kDisplayFluid ? new FakeLayer : nullptr;
}

struct OverlayLine {
  float x, y;
  uint32_t color;
  std::string text;
};
// Holds the lines the overlay text hook received, in call order; SetUp clears it.
std::vector<OverlayLine> overlayLines;

// The settings of a buffer effect that asks for a size.
RenderBufferSettings SizeSettings(glm::vec2 pixel, glm::vec2 unit, bool keepRatio, int32_t colorFormat) {
  RenderBufferSettings s;
  s.SizePixel = pixel;
  s.SizeUnit = unit;
  s.KeepRatio = keepRatio;
  s.ColorFormat = colorFormat;
  return s;
}

class RenderBufferTest : public GpuTest {
 public:
  // The shared logs are reset before the factory is installed, so counts from an earlier test
  // never leak in.
  void SetUp() override {
    GpuTest::SetUp();
    layerLog = LayerLog();
    overlayLines.clear();
    SetDisplayFactory(MakeFakeLayer);
  }
  void TearDown() override {
    // Removes the factory and the overlay and window-rect hooks, so later tests run with the
    // defaults rather than this fixture's fakes.
    SetDisplayFactory(nullptr);
    SetOverlayText(OverlayText());
    SetFrameWindowRects(FrameWindowRects());
    GpuTest::TearDown();
  }
};

// Returns the current GL viewport as {x, y, width, height} in y-up pixels.
std::vector<int> Viewport() {
  GLint v[4] = {};
  glGetIntegerv(GL_VIEWPORT, v);
  return {v[0], v[1], v[2], v[3]};
}

// Returns the name of the framebuffer bound to GL_FRAMEBUFFER; 0 means the window.
uint32_t BoundFramebuffer() {
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  return static_cast<uint32_t>(bound);
}

}  // namespace

// Same name, size and buffer flags on a second Create keep the Framebuffer, its GL objects and its
// layer, and log nothing; the fifth argument is left out of that comparison. A new width rebuilds
// everything, and a zero width leaves the width as it was.
TEST_F(RenderBufferTest, CreateWithUnchangedSizeAndFlagsCostsNothing) {
  RenderBuffer rb;
  rb.Create("Scene", 32, 16, 0x1000001, 0x3);
  ASSERT_NE(rb.framebuffer, nullptr);
  EXPECT_EQ(layerLog.created, 1) << "the vector layer is made at creation";
  EXPECT_EQ(layerLog.lastName, "Scene");
  Framebuffer* fb = rb.framebuffer.get();
  // Create only describes the buffer, so glObjects is still null here.
  EXPECT_EQ(fb->glObjects, nullptr) << "described only: a buffer the show reaches later allocates nothing at load";
  // A bind and unbind is what allocates the GL objects, so the ids read below exist only after
  // this pair.
  RenderBuffer::Bind(&rb);
  RenderBuffer::Bind(nullptr);
  const FramebufferGLObjects* set = fb->glObjects;
  ASSERT_NE(set, nullptr) << "binding makes the GL objects";
  const uint32_t fbo = set->fbo[0], texture = set->color[0];
  // The live object count and the log length are recorded here, so the repeated Creates can be
  // shown to allocate and print nothing.
  const int32_t liveSets = LiveFramebufferGLObjectCount();
  const size_t logBefore = LogText().size();

  rb.Create("Scene", 32, 16, 0x1000001, 0x3);
  rb.Create("Scene", 32, 16, 0x1000001, 0x1001);  // framebuffer flags are not compared
  EXPECT_EQ(rb.framebuffer.get(), fb);
  EXPECT_EQ(fb->glObjects, set);
  EXPECT_EQ(set->fbo[0], fbo);
  EXPECT_EQ(set->color[0], texture);
  EXPECT_TRUE(glIsFramebuffer(fbo));
  EXPECT_EQ(LiveFramebufferGLObjectCount(), liveSets);
  EXPECT_EQ(layerLog.created, 1);
  EXPECT_EQ(LogText().size(), logBefore);

  // With 64 instead of 32 wide, the old FBO is deleted and the layer released and destroyed before
  // a new one is made. That gives 1 release, 1 deletion and 2 creations in total.
  rb.Create("Scene", 64, 16, 0x1000001, 0x3);
  EXPECT_EQ(rb.width, 64);
  EXPECT_FALSE(glIsFramebuffer(fbo)) << "a new size rebuilds";
  EXPECT_EQ(layerLog.releases, 1);
  EXPECT_EQ(layerLog.deleted, 1);
  EXPECT_EQ(layerLog.created, 2);
  // The search starts at logBefore, so a create line printed earlier cannot satisfy it.
  EXPECT_NE(LogText().find("[Framebuffer] create Scene 64x16\n", logBefore), std::string::npos);

  rb.Create("Scene", 0, 16, 0x1, 0x3);
  EXPECT_EQ(rb.width, 64) << "a zero size is ignored";
}

// Re-creating the buffer that is current ("Default" mid-frame, as an editor's re-init does) binds its
// new framebuffer at once over its new size: the next draw lands in the buffer, not in the window.
// Another buffer re-created while current leaves "Default" current and bound.
TEST_F(RenderBufferTest, ReCreatingTheCurrentBufferKeepsDrawingIntoIt) {
  // Default starts at 16x16. The window is then cleared blue, so any stray draw into it shows up
  // as a pixel that is not blue.
  MainRenderBuffer.Create("Default", 16, 16, 0x1, 0x40000007);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, kWidth, kHeight);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);

  // BeginFrame makes Default current, so the 24x12 re-create below happens inside the frame.
  BeginFrame(1.0, 0.016f, false);
  ASSERT_EQ(RenderBuffer::Current, &MainRenderBuffer);
  MainRenderBuffer.Create("Default", 24, 12, 0x1, 0x40000007);
  // The bound FBO and the viewport are read right after the re-create and before any draw, so they
  // show what Create itself left bound.
  const uint32_t bound = BoundFramebuffer();
  const std::vector<int> viewport = Viewport();
  glDisable(GL_DEPTH_TEST);
  GpuTestDraw(1, 0, 0, 1);
  EXPECT_EQ(RenderBuffer::Current, &MainRenderBuffer);
  ASSERT_NE(MainRenderBuffer.framebuffer, nullptr);
  EXPECT_NE(bound, 0u);
  EXPECT_EQ(bound, MainRenderBuffer.framebuffer->GetFramebufferObject(0));
  EXPECT_EQ(viewport, (std::vector<int>{0, 0, 24, 12}));
  const std::vector<float> texels = ReadTexture(MainRenderBuffer.framebuffer->GetColorTexture(0), 24, 12);
  // Only the first and last texels are checked, the two corners of the 24x12 texture, each as RGBA
  // floats: red 1, blue 0.
  for (size_t i : {size_t{0}, texels.size() - 4}) {
    EXPECT_NEAR(texels[i], 1.0f, 1e-3f) << "drawn into the new framebuffer";
    EXPECT_NEAR(texels[i + 2], 0.0f, 1e-3f);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  const std::vector<uint8_t> window = ReadPixels(0, 0, kWidth, kHeight);
  int notBlue = 0;
  // Counts window pixels whose red is not 0 or whose blue is not 255, meaning any pixel other than
  // the cleared blue.
  for (size_t i = 0; i < window.size(); i += 4) notBlue += window[i] != 0 || window[i + 2] != 255;
  EXPECT_EQ(notBlue, 0) << "the window is not drawn into";

  // A second buffer is bound and then re-created at a new size while current. The re-create leaves
  // Default current with its FBO bound, not the scene's.
  RenderBuffer scene;
  scene.Create("Scene", 16, 16, 0x1, 0x401);
  RenderBuffer::Bind(&scene);
  scene.Create("Scene", 8, 8, 0x1, 0x401);
  EXPECT_EQ(RenderBuffer::Current, &MainRenderBuffer);
  EXPECT_EQ(BoundFramebuffer(), MainRenderBuffer.framebuffer->GetFramebufferObject(0));
}

TEST_F(RenderBufferTest, LeavingABufferCompositesItsPendingLayersAndKeepsItsViewport) {
  // A new frame number makes the first bind of A the first in this frame, so A gets the full
  // viewport.
  ++FrameCounter;
  RenderBuffer a, b;
  a.Create("A", 16, 16, 0x1, 0x401);
  b.Create("B", 8, 8, 0x1, 0x401);
  RenderBuffer::Bind(&a);
  EXPECT_EQ(RenderBuffer::Current, &a);
  EXPECT_EQ(BoundFramebuffer(), a.framebuffer->glObjects->fbo[0]);
  EXPECT_EQ(Viewport(), (std::vector<int>{0, 0, 16, 16}));
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);

  const size_t logBefore = LogText().size();
  // The first GetDisplay with true creates the vector layer and logs that this happened on first
  // access, naming the buffer.
  ASSERT_NE(a.GetDisplay(kDisplayVector, true), nullptr);
  EXPECT_NE(LogText().find("\xee\x80\x82"
                           "Display Vector creation on first access in framebuffer A",
                           logBefore),
            std::string::npos);
  EXPECT_EQ(a.GetDisplay(kDisplayParticles, true), nullptr) << "particles have no class";
  // After both requests pendingMask reads 0x5. Nothing is drawn yet; the pending layers are drawn
  // when A is left.
  EXPECT_EQ(a.pendingMask, 0x5u);
  // A custom viewport is set while A is current. The pending layer must draw into this rectangle,
  // and it must return on the next bind of A within the same frame.
  glViewport(2, 3, 5, 7);

  // Bind returns the buffer it replaces. Leaving A composites its one pending layer, so renders
  // goes to 1 and the mask clears, and then B gets its full 8x8 viewport.
  EXPECT_EQ(RenderBuffer::Bind(&b), &a);
  EXPECT_EQ(layerLog.renders, 1);
  EXPECT_EQ(a.pendingMask, 0u);
  EXPECT_EQ(Viewport(), (std::vector<int>{0, 0, 8, 8}));
  const std::vector<float> drawn = ReadTexture(a.GetColorTexture(), 16, 16);
  // Texel (4, 5) lies inside the viewport spanning x 2..6 and y 3..9, so it is green; texel (0, 0)
  // lies outside and stays black.
  EXPECT_NEAR(drawn[(5 * 16 + 4) * 4 + 1], 1.0f, 1e-3f) << "the layer drew into A's viewport";
  EXPECT_NEAR(drawn[1], 0.0f, 1e-3f) << "and only there";

  EXPECT_EQ(RenderBuffer::Bind(&a), &b);
  EXPECT_EQ(Viewport(), (std::vector<int>{2, 3, 5, 7})) << "same frame: A's viewport is restored";
  EXPECT_EQ(layerLog.renders, 1) << "nothing pending any more";

  // In the next frame the saved viewport no longer applies.
  ++FrameCounter;
  RenderBuffer::Bind(&b);
  RenderBuffer::Bind(&a);
  EXPECT_EQ(Viewport(), (std::vector<int>{0, 0, 16, 16})) << "a new frame starts with the full viewport";

  // Destroying the current buffer binds "Default" first and deletes its layers.
  a.Destroy();
  EXPECT_EQ(RenderBuffer::Current, &MainRenderBuffer);
  EXPECT_EQ(layerLog.deleted, 1);
  EXPECT_EQ(a.framebuffer, nullptr);
  EXPECT_EQ(a.width, 0);
}

TEST_F(RenderBufferTest, BindScaledUsesAFractionAndCarriesThePictureOver) {
  ++FrameCounter;
  RenderBuffer rb;
  rb.Create("Lod", 160, 90, 0x1, 0x401);
  RenderBufferSettings settings;
  settings.Clear = true;
  settings.BackColor = glm::vec4(1, 0, 0, 1);
  // A fraction of 0.001 with a factor of 1 still gives a scale of 0.1, so the viewport is 16x9 of
  // the 160x90 buffer. On this first scaled bind, previous stays null.
  settings.LodViewport = 0.001f;
  RenderBuffer::BindScaled(rb, settings, 1.0f);
  EXPECT_EQ(Viewport(), (std::vector<int>{0, 0, 16, 9}));
  EXPECT_FLOAT_EQ(rb.viewportScale.x, 0.1f);
  EXPECT_FLOAT_EQ(rb.viewportScale.y, 0.1f);
  EXPECT_EQ(rb.previous, nullptr);
  const std::vector<float> cleared = ReadTexture(rb.GetColorTexture(), 160, 90);
  EXPECT_NEAR(cleared[0], 1.0f, 1e-3f) << "Clear paints BackColor";

  // Half resolution without Clear: the 16x9 picture is scaled into 80x45 of the other side.
  settings.Clear = false;
  settings.LodViewport = 0.25f;
  settings.LodModuloFade = true;
  const int sideBefore = rb.framebuffer->currentSide;
  // The second scaled bind flips the side and resamples the old 16x9 red picture into the new
  // 80x45 viewport. Texel (70, 40) lies within it and reads red, and previous now points at the
  // buffer itself.
  RenderBuffer::BindScaled(rb, settings, 2.0f);
  EXPECT_EQ(rb.framebuffer->currentSide, 1 - sideBefore);
  EXPECT_EQ(Viewport(), (std::vector<int>{0, 0, 80, 45}));
  const std::vector<float> carried = ReadTexture(rb.GetColorTexture(), 160, 90);
  EXPECT_NEAR(carried[(40 * 160 + 70) * 4], 1.0f, 1e-3f);
  EXPECT_EQ(rb.previous, &rb);
}

// CreateFromSettings runs against a main size of 192x108. A SizeUnit is a fraction of the main
// height for both sides unless KeepRatio widens by the main aspect: 0.5 gives 54x54, or 96x54. A
// SizePixel is used as given, and a zero unit takes the full main size. Each case also fixes the
// framebuffer flags that the colour format and ShadowMap produce.
TEST_F(RenderBufferTest, CreateFromSettingsSizesAndFlags) {
  struct Case {
    glm::vec2 pixel, unit;
    bool keepRatio;
    int32_t colorFormat;
    bool shadow;
    int32_t width, height;
    uint32_t fbFlags;
  };
  const Case cases[] = {
      {{0, 0}, {0.5f, 0.5f}, false, 0, false, 54, 54, 0x103}, {{0, 0}, {0.5f, 0.5f}, true, 0, false, 96, 54, 0x103},
      {{40, 30}, {1, 1}, false, 2, false, 40, 30, 0x903},     {{0, 0}, {0, 0}, false, 3, false, 192, 108, 0x1103},
      {{0, 0}, {1, 1}, true, 1, true, 192, 108, 0x10000102},  // repeat survives depth-only
  };
  // The main size is forced to 192x108 for the table and put back at the end.
  const int32_t mainW = MainRenderBuffer.width, mainH = MainRenderBuffer.height;
  MainRenderBuffer.width = 192;
  MainRenderBuffer.height = 108;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    RenderBuffer rb;
    RenderBufferSettings s = SizeSettings(c.pixel, c.unit, c.keepRatio, c.colorFormat);
    s.ShadowMap = c.shadow;
    RenderBuffer::CreateFromSettings(rb, "FromSettings", s);
    EXPECT_EQ(rb.width, c.width);
    EXPECT_EQ(rb.height, c.height);
    // The buffer flags come out the same in every case; only the framebuffer flags vary.
    EXPECT_EQ(rb.flags, 0x1000001u);
    ASSERT_NE(rb.framebuffer, nullptr);
    EXPECT_EQ(rb.framebuffer->flags, c.fbFlags);
  }
  // While the loader bar gives "Default" the client size, buffers follow the render size set for it.
  SetMainRenderSize(320, 180);
  for (const bool keepRatio : {false, true}) {
    RenderBuffer rb;
    RenderBufferSettings s;
    s.SizeUnit = {0.5f, 0.5f};
    s.KeepRatio = keepRatio;
    RenderBuffer::CreateFromSettings(rb, "DuringLoad", s);
    EXPECT_EQ(rb.width, keepRatio ? 160 : 90);
    EXPECT_EQ(rb.height, 90);
  }
  // Passing 0, 0 clears the render size again.
  SetMainRenderSize(0, 0);
  MainRenderBuffer.width = mainW;
  MainRenderBuffer.height = mainH;
}

// A size beyond what one buffer may take in memory is scaled down, its aspect kept, and each
// property that asked for it says what is used; the sizes a show uses stay as asked. Only described
// here: nothing is allocated before the buffer is bound.
TEST_F(RenderBufferTest, ASizeBeyondWhatOneBufferMayTakeIsScaledDownWithItsAspect) {
  struct Case {
    glm::vec2 pixel, unit;
    int32_t colorFormat;
    int32_t width, height;
    std::vector<std::string> lines;
  };
  const std::string owner = "[Fx] render buffer \"Big\": property ";
  // 16000x8000 keeps its 2:1 shape at 5638x2819. For 8 units, 8 x 2160 = 17280 is first cut to
  // 16384 and then by area to 3986, noted as 3986 / 2160 = 1.84537 units. For 0.25 units the width
  // is 540, and only the 1e9 height is cut, to 16384.
  const Case cases[] = {
      {{1e9f, 1e9f}, {1, 1}, 0, 3986, 3986,
       {"\"SizePixel.x\" is 1000000000, out of range: 3986 used",
        "\"SizePixel.y\" is 1000000000, out of range: 3986 used"}},
      {{1e9f, 1e9f}, {1, 1}, 3, 3048, 3048,
       {"\"SizePixel.x\" is 1000000000, out of range: 3048 used",
        "\"SizePixel.y\" is 1000000000, out of range: 3048 used"}},
      {{16000, 8000}, {1, 1}, 0, 5638, 2819,
       {"\"SizePixel.x\" is 16000, out of range: 5638 used", "\"SizePixel.y\" is 8000, out of range: 2819 used"}},
      // Units of the main height (2160): 17280 asked, 16384 a side, then the area.
      {{0, 0}, {8, 8}, 0, 3986, 3986,
       {"\"SizeUnit.x\" is 8, out of range: 1.84537 used", "\"SizeUnit.y\" is 8, out of range: 1.84537 used"}},
      {{0, 1e9f}, {0.25f, 1}, 0, 540, 16384, {"\"SizePixel.y\" is 1000000000, out of range: 16384 used"}},
      {{3840, 2160}, {1, 1}, 3, 3840, 2160, {}},
      {{3840, 3840}, {1, 1}, 0, 3840, 3840, {}},
      {{0, 0}, {1, 1}, 3, 2160, 2160, {}},
  };
  // The main size is 3840x2160. The guard's destructor resets it even if an assertion leaves the
  // loop early.
  SetMainRenderSize(3840, 2160);
  struct MainSizeBack {
    ~MainSizeBack() { SetMainRenderSize(0, 0); }
  } back;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pixel.x << "x" << c.pixel.y << " format " << c.colorFormat);
    ClearLog();
    RenderBuffer rb;
    RenderBuffer::CreateFromSettings(rb, "Big", SizeSettings(c.pixel, c.unit, false, c.colorFormat));
    EXPECT_EQ(rb.width, c.width);
    EXPECT_EQ(rb.height, c.height);
    ASSERT_NE(rb.framebuffer, nullptr);
    // Bytes per pixel come from the framebuffer flags, so under the same byte limit format 3 ends
    // at 3048 a side against 3986 for format 0.
    const double bytes = double(rb.width) * rb.height * RenderBufferBytesPerPixel(rb.framebuffer->flags);
    EXPECT_LE(bytes, static_cast<double>(kRenderBufferHeldBytes));
    const std::string log = LogText();
    for (const std::string& line : c.lines) EXPECT_NE(log.find(owner + line + "\n"), std::string::npos) << log;
    size_t notes = 0;
    // Counts every note about this buffer, so a note on any property not listed makes the count
    // differ.
    for (size_t at = log.find(owner); at != std::string::npos; at = log.find(owner, at + 1)) ++notes;
    EXPECT_EQ(notes, c.lines.size()) << log;
  }
}

// The memory hold is for stored sizes beyond the screen: at an 8K main size a buffer that follows the
// main size (or a part of it) keeps it in every format, and a stored size beyond it is held to the
// main size's area, not below. Only described: nothing is allocated.
TEST_F(RenderBufferTest, ABufferThatFollowsAnEightKMainSizeKeepsIt) {
  struct Case {
    glm::vec2 pixel, unit;
    bool keepRatio;
    int32_t colorFormat;
    int32_t width, height;
    const char* line;
  };
  // Two units of 4320 would make 8640 high, which is held to 1 unit, 4320, while the width of 7680
  // follows the ratio. A 1e9 square is held to 5760x5760, whose area of 33,177,600 pixels equals
  // 7680 x 4320.
  const Case cases[] = {
      {{0, 0}, {1, 1}, true, 0, 7680, 4320, nullptr},
      {{0, 0}, {1, 1}, true, 3, 7680, 4320, nullptr},
      {{0, 0}, {0.5f, 0.5f}, true, 3, 3840, 2160, nullptr},
      {{0, 0}, {0, 0}, false, 2, 7680, 4320, nullptr},
      {{0, 0}, {2, 2}, true, 3, 7680, 4320, "\"SizeUnit.y\" is 2, out of range: 1 used"},
      {{1e9f, 1e9f}, {1, 1}, false, 0, 5760, 5760, "\"SizePixel.x\" is 1000000000, out of range: 5760 used"},
  };
  // At an 8K main size, the guard resets it when the test ends.
  SetMainRenderSize(7680, 4320);
  struct MainSizeBack {
    ~MainSizeBack() { SetMainRenderSize(0, 0); }
  } back;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pixel.x << "x" << c.pixel.y << " unit " << c.unit.x << " format "
                                    << c.colorFormat);
    ClearLog();
    RenderBuffer rb;
    RenderBuffer::CreateFromSettings(rb, "Screen", SizeSettings(c.pixel, c.unit, c.keepRatio, c.colorFormat));
    EXPECT_EQ(rb.width, c.width);
    EXPECT_EQ(rb.height, c.height);
    const std::string log = LogText();
    if (c.line)
      EXPECT_NE(log.find(std::string("[Fx] render buffer \"Screen\": property ") + c.line + "\n"), std::string::npos)
          << log;
    else
      EXPECT_EQ(log.find("out of range"), std::string::npos) << log;
  }
}

// One frame at 0.02 s gives 50 FPS, coloured by FpsOverlayColor, at y 16. Below it, at x 16 and y
// 32, comes the scene line with Default's 24x12.
TEST_F(RenderBufferTest, EndFrameStepsHistoryAndDrawsOverlayLines) {
  SetOverlayText(OverlayText{[](float x, float y, uint32_t color, const char* text, int32_t, int32_t) {
                               overlayLines.push_back({x, y, color, text});
                               return true;
                             },
                             nullptr});
  MainRenderBuffer.Create("Default", 24, 12, 0x1, 0x40000007);
  // Starting at -1 makes the first EndFrame take the raw 0.02 instead of blending.
  SmoothedFrameTime = -1.0f;
  // 31 is the last slot, so one unpaused EndFrame wraps it to 0.
  VectorHistoryIndex = 31;

  BeginFrame(1.0, 0.02f, false);
  EXPECT_FLOAT_EQ(FrameStep, 0.02f);
  EndFrame(0x3);
  EXPECT_EQ(VectorHistoryIndex, 0) << "wraps from 31";
  EXPECT_FLOAT_EQ(SmoothedFrameTime, 0.02f) << "the first frame takes the raw delta";
  ASSERT_EQ(overlayLines.size(), 2u);
  EXPECT_EQ(overlayLines[0].text, "50.0 FPS");
  EXPECT_EQ(overlayLines[0].color, FpsOverlayColor(50.0f));
  EXPECT_EQ(overlayLines[0].y, 16.0f);
  EXPECT_EQ(overlayLines[1].text, "Scene: 24x12");
  EXPECT_EQ(overlayLines[1].y, 32.0f);
  EXPECT_EQ(overlayLines[1].x, 16.0f);

  overlayLines.clear();
  const int32_t frame = FrameCounter;
  // Paused, with the third argument true: the frame counter still advances and FrameDelta keeps
  // 0.04, but FrameStep is 0 and the history index does not move.
  BeginFrame(2.0, 0.04f, true);
  EXPECT_EQ(FrameCounter, frame + 1);
  EXPECT_FLOAT_EQ(FrameStep, 0.0f);
  EXPECT_FLOAT_EQ(FrameDelta, 0.04f);
  // With 0x2 a single line is drawn, and it takes the first slot at y 16.
  EndFrame(0x2);
  EXPECT_EQ(VectorHistoryIndex, 0) << "paused: the history stays";
  ASSERT_EQ(overlayLines.size(), 1u);
  EXPECT_EQ(overlayLines[0].y, 16.0f) << "the scene line alone is the first line";

  BeginFrame(3.0, 0.04f, false);
  EndFrame(0x1);
  // Blending takes 0.95 of the old 0.02 plus 0.05 of the new 0.04, which gives 0.021.
  EXPECT_NEAR(SmoothedFrameTime, 0.02f * 0.95f + 0.04f * 0.05f, 1e-6f);
  EXPECT_EQ(VectorHistoryIndex, 1);
}

// The bands switch at 59.5 and 29.5: 59.5 already counts as the top band, while 29.5 already falls
// into the bottom one.
TEST_F(RenderBufferTest, OverlayColorsFollowTheFrameRate) {
  EXPECT_EQ(FpsOverlayColor(59.5f), 0xff00ff00u);
  EXPECT_EQ(FpsOverlayColor(59.4f), 0xff007fffu);
  EXPECT_EQ(FpsOverlayColor(29.6f), 0xff007fffu);
  EXPECT_EQ(FpsOverlayColor(29.5f), 0xff0000ffu);
}

TEST_F(RenderBufferTest, DefaultIsScaledIntoTheLetterbox) {
  struct Case {
    const char* name;
    int32_t w, h;  // "Default"
    FrameWindowRects rects;
  };
  // Default at 32x16 is 2:1, so it fills a 64x32 letterbox at (0, 16). At 16x32 it fills 32x64 at
  // (16, 0).
  const Case cases[] = {
      {"bars above and below", 32, 16, {0, 0, kWidth, kHeight, 0, 16, 64, 32}},
      {"bars left and right", 16, 32, {0, 0, kWidth, kHeight, 16, 0, 32, 64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainRenderBuffer.Create("Default", c.w, c.h, 0x1, 0x40000007);
    SetFrameWindowRects(c.rects);
    // Stale blue in the window: the bars must be cleared black.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    BeginFrame(1.0, 0.016f, false);
    // Left half red, right half green.
    glEnable(GL_SCISSOR_TEST);
    // Scissored clears paint Default's left half red and its right half green, split at c.w / 2.
    glScissor(0, 0, c.w / 2, c.h);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(c.w / 2, 0, c.w - c.w / 2, c.h);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    EndFrame(0);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const std::vector<uint8_t> px = ReadPixels(0, 0, kWidth, kHeight);
    auto at = [&](int x, int y) { return &px[(static_cast<size_t>(y) * kWidth + x) * 4]; };
    const FrameWindowRects& r = c.rects;
    // Bars: the window outside the letterbox is black.
    for (int y = 0; y < kHeight; y += 3) {
      // Every third pixel in each direction is sampled.
      for (int x = 0; x < kWidth; x += 3) {
        const bool inside = x >= r.letterboxX && x < r.letterboxX + r.letterboxWidth && y >= r.letterboxY &&
                            y < r.letterboxY + r.letterboxHeight;
        const uint8_t* p = at(x, y);
        if (!inside) {
          ASSERT_EQ(p[0] + p[1] + p[2], 0) << "bar pixel " << x << "," << y;
        } else if (x < r.letterboxX + r.letterboxWidth / 2 - 2) {
          ASSERT_EQ(p[0], 255) << "left half red at " << x << "," << y;
          ASSERT_EQ(p[1], 0);
        } else if (x > r.letterboxX + r.letterboxWidth / 2 + 1) {
          ASSERT_EQ(p[1], 255) << "right half green at " << x << "," << y;
          ASSERT_EQ(p[0], 0);
        }
      }
    }
  }
}

TEST_F(RenderBufferTest, RemapRectTable) {
  struct Case {
    glm::vec4 outer, inner;
    bool withFallback;
    glm::vec4 expected;
  };
  const glm::vec4 fallback(0.1f, 0.2f, 0.3f, 0.4f);
  // The inner rect is placed inside the outer one: for outer (0.5, 0, 1, 0.5) and inner (0, 0,
  // 0.5, 0.5), x gives 0.5 + 0.5 x 0.5 = 0.75 and y gives 0.25. An empty inner yields the fallback
  // when one is given, else the collapsed point. An inner of all ones yields the unit rectangle.
  const Case cases[] = {
      {{0, 0, 1, 1}, {0.25f, 0.5f, 0.75f, 1}, false, {0.25f, 0.5f, 0.75f, 1}},
      {{0.5f, 0, 1, 0.5f}, {0, 0, 0.5f, 0.5f}, false, {0.5f, 0, 0.75f, 0.25f}},
      {{0.5f, 0, 1, 0.5f}, {0, 0, 0, 0}, true, fallback},
      {{0.5f, 0, 1, 0.5f}, {0, 0, 0, 0}, false, {0.5f, 0, 0.5f, 0}},
      {{0.5f, 0.5f, 1, 1}, {1, 1, 1, 1}, false, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    glm::vec4 out(-1.0f);
    RemapRect(out, c.outer, c.inner, c.withFallback ? &fallback : nullptr);
    EXPECT_EQ(out, c.expected);
  }
}

TEST_F(RenderBufferTest, NormalizedViewportsRoundTrip) {
  ++FrameCounter;
  RenderBuffer rb;
  rb.Create("Viewport", 100, 50, 0x1, 0x401);
  RenderBuffer::Bind(&rb);
  SetViewportNormalized(glm::vec4(0.25f, 0.0f, 0.75f, 0.5f));  // y down: the top half
  // In the 100x50 buffer, x runs from 25 to 75, a width of 50. The top half with y down is GL y 25
  // to 50, a height of 25.
  EXPECT_EQ(Viewport(), (std::vector<int>{25, 25, 50, 25}));
  glm::vec4 rect;
  GetNormalizedViewport(rect, false);
  EXPECT_EQ(rect, glm::vec4(0.25f, 0.0f, 0.75f, 0.5f));
  // Passing true gives the same rectangle with y up, 0.5 to 1.0.
  GetNormalizedViewport(rect, true);
  EXPECT_EQ(rect, glm::vec4(0.25f, 0.5f, 0.75f, 1.0f));
  // An empty rectangle still gets one pixel.
  SetViewportNormalized(glm::vec4(0.5f, 0.5f, 0.5f, 0.5f));
  EXPECT_EQ(Viewport()[2], 1);
  EXPECT_EQ(Viewport()[3], 1);
}

TEST_F(RenderBufferTest, CamerasFollowGlmConventions) {
  RenderBuffer rb;
  rb.width = 200;
  rb.height = 100;
  // With identity and a fresh buffer, the matrices match glm::lookAt from (0, 0, 100) toward -z
  // and glm::perspectiveFov over 200x100 with near 0.01 and far 1000. Each inverse is checked by
  // its product with the original coming out as identity.
  rb.SetCamera(glm::mat4(1.0f));
  const glm::mat4 view = glm::lookAt(glm::vec3(0, 0, 100), glm::vec3(0, 0, 99), glm::vec3(0, 1, 0));
  const glm::mat4 projection = glm::perspectiveFov(1.0471967f, 200.0f, 100.0f, 0.01f, 1000.0f);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      EXPECT_NEAR(rb.view[i][j], view[i][j], 1e-5f);
      EXPECT_NEAR(rb.projection[i][j], projection[i][j], 1e-5f);
      EXPECT_NEAR((rb.inverseView * rb.view)[i][j], i == j ? 1.0f : 0.0f, 1e-4f);
      EXPECT_NEAR((rb.inverseProjection * rb.projection)[i][j], i == j ? 1.0f : 0.0f, 1e-3f);
    }
  }

  // Orbit: the eye sits at distance along the polar/azimuth direction and looks at (0, 1, 0).
  rb.orbitMode = true;
  rb.SetCamera(glm::mat4(1.0f));
  const glm::vec3 eye(rb.inverseView[3]);
  // The expected orbit direction is polar angle 1 and azimuth 0.744 radians, at distance 20, for a
  // fresh buffer.
  const glm::vec3 dir(std::sin(1.0f) * std::cos(0.744f), std::cos(1.0f), std::sin(1.0f) * std::sin(0.744f));
  EXPECT_NEAR(glm::length(eye - 20.0f * dir), 0.0f, 1e-4f);
  // Forward is minus the view's Z axis in world space, so its dot with the unit direction to (0,
  // 1, 0) must be 1.
  const glm::vec3 forward = -glm::vec3(rb.inverseView[2]);
  EXPECT_NEAR(glm::dot(forward, glm::normalize(glm::vec3(0, 1, 0) - eye)), 1.0f, 1e-5f);

  // A view handed in on a free camera yields the eye and angles that rebuild it.
  RenderBuffer::Current = &rb;
  rb.orbitMode = false;
  RenderBuffer other;
  other.width = 200;
  other.height = 100;
  other.eyePosition = glm::vec3(3, -2, 7);
  other.angles = glm::vec3(0.3f, 0.2f, 0.1f);
  other.SetCamera(glm::mat4(1.0f));
  // The view of other, built from eye (3, -2, 7) and angles (0.3, 0.2, 0.1), is handed to rb. rb
  // must recover both values and then rebuild the same matrix.
  SetViewMatrix(other.view);
  EXPECT_NEAR(glm::length(rb.eyePosition - other.eyePosition), 0.0f, 1e-4f);
  EXPECT_NEAR(glm::length(rb.angles - other.angles), 0.0f, 1e-4f);
  rb.SetCamera(glm::mat4(1.0f));
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(rb.view[i][j], other.view[i][j], 1e-4f) << i << "," << j;
  }
  RenderBuffer::Current = nullptr;
}

TEST_F(RenderBufferTest, ExtractedAnglesRebuildTheSameView) {
  // Angles about X, Y and Z (radians); the pitch stays inside half a turn, where the split is unique.
  const glm::vec3 table[] = {
      {0.0f, 0.0f, 0.0f},  {0.5f, 0.0f, 0.0f},  {0.0f, 0.7f, 0.0f},   {0.0f, 0.0f, -0.9f},  {0.3f, 0.2f, 0.1f},
      {-1.2f, 2.5f, 0.4f}, {1.4f, -3.0f, 2.9f}, {-0.2f, 1.5f, -2.0f}, {0.01f, -0.6f, 3.1f}, {0.9f, 3.1f, -3.1f},
  };
  // Each triple builds a view, ExtractCameraAngles reads the angles and eye back from it, and a
  // second build must equal the first.
  for (const glm::vec3& angles : table) {
    RenderBuffer rb;
    rb.width = 64;
    rb.height = 64;
    rb.eyePosition = glm::vec3(-4, 9, 2);
    rb.angles = angles;
    rb.SetCamera(glm::mat4(1.0f));
    const glm::mat4 built = rb.view;
    RenderBuffer::ExtractCameraAngles(rb);
    EXPECT_NEAR(glm::length(rb.angles - angles), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::length(rb.eyePosition - glm::vec3(-4, 9, 2)), 0.0f, 1e-4f);
    rb.SetCamera(glm::mat4(1.0f));
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(rb.view[i][j], built[i][j], 1e-4f) << angles.x << " " << angles.y << " " << angles.z;
  }
}

TEST_F(RenderBufferTest, EndFrameDrawsDefaultThroughTheCopyShaderSeam) {
  struct Seen {
    int calls = 0;
    uint32_t texture = 0;
    glm::vec2 uv{0.0f};
    glm::vec4 maxColor{0.0f};
    std::vector<int> viewport;
  };
  // Static so the captureless lambda can reach it; it is reset at the start of the test.
  static Seen seen;
  seen = Seen();
  // The drawer records and draws nothing, so the window keeps whatever EndFrame itself left there.
  SetCopyColorDrawer([](uint32_t texture, glm::vec2 uv, glm::vec4 maxColor) {
    ++seen.calls;
    seen.texture = texture;
    seen.uv = uv;
    seen.maxColor = maxColor;
    // The viewport is read inside the drawer, showing where EndFrame aimed the copy.
    seen.viewport = Viewport();
    return true;
  });
  MainRenderBuffer.Create("Default", 32, 32, 0x1, 0x40000007);

  struct Case {
    FrameWindowRects rects;
    bool barsCleared;
  };
  // A letterbox equal to the window leaves the blue clear in the corner. A 32-wide letterbox at x
  // 16 puts pixel (0, 0) in a bar, which EndFrame clears.
  const Case cases[] = {
      {{0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight}, false},  // letterbox equals the window
      {{0, 0, kWidth, kHeight, 16, 0, 32, 64}, true},
  };
  for (const Case& c : cases) {
    SetFrameWindowRects(c.rects);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const int callsBefore = seen.calls;
    BeginFrame(1.0, 0.016f, false);
    EndFrame(0);
    EXPECT_EQ(seen.calls, callsBefore + 1);
    EXPECT_EQ(seen.texture, MainRenderBuffer.GetColorTexture());
    // The drawer gets the full texture range, uv (1, 1), and a maxColor of all ones.
    EXPECT_EQ(seen.uv, glm::vec2(1.0f));
    EXPECT_EQ(seen.maxColor, glm::vec4(1.0f));
    EXPECT_EQ(seen.viewport, (std::vector<int>{c.rects.letterboxX, c.rects.letterboxY, c.rects.letterboxWidth,
                                               c.rects.letterboxHeight}));
    // EndFrame leaves the window framebuffer bound.
    EXPECT_EQ(BoundFramebuffer(), 0u);
    const std::vector<uint8_t> corner = ReadPixels(0, 0, 1, 1);
    EXPECT_EQ(corner[2], c.barsCleared ? 0 : 255) << "bars are cleared only around a smaller letterbox";
  }
  SetCopyColorDrawer(nullptr);
}

TEST_F(RenderBufferTest, TheCurrentBufferKeepsDrawingIntoItsCurrentSide) {
  ++FrameCounter;
  RenderBuffer rb;
  rb.Create("Side", 8, 8, 0x1, 0x401);
  RenderBuffer::Bind(&rb);
  rb.framebuffer->Swap();  // one-sided: side 1 is built, stays bound and becomes current
  EXPECT_EQ(rb.framebuffer->currentSide, 1);
  EXPECT_EQ(BoundFramebuffer(), rb.framebuffer->GetFramebufferObject(0));

  // Rebuilt objects of a current buffer: the current side is bound, not the side built last.
  rb.framebuffer->Swap();
  ASSERT_EQ(rb.framebuffer->currentSide, 0);
  // The release and rebuild happen while the buffer is still current, which is the situation the
  // check below needs.
  rb.framebuffer->ReleaseGLObjects();
  rb.framebuffer->CreateGLObjects();
  EXPECT_EQ(BoundFramebuffer(), rb.framebuffer->GetFramebufferObject(0));
  EXPECT_NE(BoundFramebuffer(), rb.framebuffer->GetFramebufferObject(1));
}

TEST_F(RenderBufferTest, StencilWriteModeMarksValueTwoWithoutTouchingColor) {
  Framebuffer fb;
  fb.Create("Mask", 8, 8, 0x401);
  FramebufferBinding binding;
  fb.Bind(binding);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // The caller's state on entry has green writes off and the depth test on; both must come back on
  // leaving.
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
  glEnable(GL_DEPTH_TEST);

  // Turning write mode on for a buffer without stencil adds a depth-stencil attachment to the
  // bound side and turns colour writes off. Drawn pixels then receive stencil value 2.
  SetStencilWriteMode(true, &fb);
  EXPECT_NE(fb.flags & 0x4u, 0u) << "a depth-stencil attachment was added";
  GLboolean colorMask[4] = {};
  glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
  EXPECT_FALSE(colorMask[0]);
  // The side's FBO got its stencil while bound: clear it and draw the mask shape.
  glClearStencil(0);
  glClear(GL_STENCIL_BUFFER_BIT);
  glEnable(GL_STENCIL_TEST);
  glDisable(GL_DEPTH_TEST);
  GpuTestDraw(1, 1, 1, 1);
  uint8_t stencil = 0;
  glReadPixels(3, 3, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
  EXPECT_EQ(stencil, 2);
  uint8_t rgba[4] = {};
  glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  EXPECT_EQ(rgba[0], 0) << "colour writes were off";

  // Leaving write mode restores the colour mask and depth test as they were, turns stencil testing
  // off and leaves a stencil write mask of 0.
  SetStencilWriteMode(false, nullptr);
  glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
  EXPECT_TRUE(colorMask[0]);
  EXPECT_FALSE(colorMask[1]) << "the caller's mask is restored";
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST)) << "restored as it was before entering";
  EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
  GLint stencilMask = -1;
  glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask);
  EXPECT_EQ(stencilMask, 0);
  // The test undoes its own mask and depth changes before restoring the binding saved by fb.Bind.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_DEPTH_TEST);
  Framebuffer::RestoreBinding(binding);
}
