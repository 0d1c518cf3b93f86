// The effect base's own operations: viewports in and out (read back from GL), the stencil test
// around drawing, fade, kind tests, the transform at another time, and name numbering.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <limits>

#include <array>
#include <string>

#include "RecordingFx.h"
#include "display/VectorShape.h"
#include "effects/fxMusicReference.h"
#include "effects/fxShader.h"
#include "gpu/RenderBuffer.h"
#include "model/SafeJson.h"
#include "model/Sequence.h"
#include "support/GlTestWindow.h"

namespace {

using Viewport = std::array<GLint, 4>;

// GL reports the viewport as x, y (counted from the bottom), width and height.
Viewport CurrentViewport() {
  Viewport v{};
  glGetIntegerv(GL_VIEWPORT, v.data());
  return v;
}

// Records the viewport and stencil state it finds while drawing.
class ViewportProbe : public RecordingFx {
 public:
  using RecordingFx::RecordingFx;
  // Records the state the base sets up around drawing. When drawAt is set, it also moves the
  // viewport the way a drawing effect would, so the out-rectangle tests can see what the base does
  // with what the effect left.
  void OnUpdate() override {
    drawnIn = CurrentViewport();
    stencilOn = glIsEnabled(GL_STENCIL_TEST) == GL_TRUE;
    glGetIntegerv(GL_STENCIL_FUNC, &stencilFunc);
    glGetIntegerv(GL_STENCIL_REF, &stencilRef);
    if (drawAt) glViewport((*drawAt)[0], (*drawAt)[1], (*drawAt)[2], (*drawAt)[3]);
  }
  Viewport drawnIn{};
  bool stencilOn = false;
  GLint stencilFunc = 0;
  GLint stencilRef = 0;
  const Viewport* drawAt = nullptr;  // a viewport the effect sets while drawing, if any
};

class FxViewportTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    FramesPerSecond = 60.0f;
    target.width = target.height = kWidth;
    RenderBuffer::Current = &target;
    glViewport(0, 0, kWidth, kHeight);
  }
  void TearDown() override { RenderBuffer::Current = nullptr; }
  // Runs one update of an active effect.
  static void Draw(ViewportProbe& fx) {
    // Each case sets the effect back to FxStateCreated afterwards.
    fx.SetState(FxStateItemActive);
    fx.ExternalUpdate();
  }

  RenderBuffer target;
};

TEST_F(FxViewportTest, InRectanglesNarrowTheDrawing) {
  struct Case {
    const char* what;
    glm::vec4 rectIn;
    glm::vec2 offsetIn;
    float scaleIn;
    Viewport expected;  // x, y (from the bottom), w, h on a 64 x 64 buffer
  };
  // Rectangles are read as (left, top, right, bottom), with y measured from the top. So (0.5, 0,
  // 1, 0.5) is GL's x 32, y 32. A 32-wide rectangle shifted by half its width starts at x 16.
  // Scaling by 0.5 about the centre gives 16..48.
  const Case cases[] = {
      {"whole", {0, 0, 1, 1}, {0, 0}, 1.0f, {0, 0, 64, 64}},
      {"top-right quarter", {0.5f, 0, 1, 0.5f}, {0, 0}, 1.0f, {32, 32, 32, 32}},
      {"all ones is the whole buffer", {1, 1, 1, 1}, {0, 0}, 1.0f, {0, 0, 64, 64}},
      {"shifted by half its width", {0, 0, 0.5f, 0.5f}, {0.5f, 0}, 1.0f, {16, 32, 32, 32}},
      {"scaled about its centre", {0, 0, 1, 1}, {0, 0}, 0.5f, {16, 16, 32, 32}},
  };
  for (const Case& c : cases) {
    glViewport(0, 0, kWidth, kHeight);
    ViewportProbe fx(RecordingFx::GetClassDesc());
    fx.ViewportRectIn = c.rectIn;
    fx.ViewportOffsetIn = c.offsetIn;
    fx.ViewportScaleIn = c.scaleIn;
    Draw(fx);
    EXPECT_EQ(fx.drawnIn, c.expected) << c.what;
    fx.SetState(FxStateCreated);
  }
}

// Values from files and drivers that are not finite or lie far outside the buffer: a value that
// is not finite counts as its default, the rest are clamped, and the viewport stays on the buffer.
TEST_F(FxViewportTest, NonFiniteAndHugeValuesGiveASaneViewport) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    glm::vec4 rectIn;
    glm::vec2 offsetIn;
    float scaleIn;
    Viewport expected;
  };
  // In the last case, the huge offset and scale are clamped so that one column stays on the
  // buffer, which gives x 63 and width 1.
  const Case cases[] = {
      {"NaN rectangle is the whole", {nan, nan, nan, nan}, {0, 0}, 1.0f, {0, 0, 64, 64}},
      {"NaN corner takes its default", {0.5f, 0, nan, 0.5f}, {0, 0}, 1.0f, {32, 32, 32, 32}},
      {"NaN offset and scale", {0.5f, 0, 1, 0.5f}, {nan, -inf}, nan, {32, 32, 32, 32}},
      {"infinite scale", {0.5f, 0, 1, 0.5f}, {0, 0}, inf, {32, 32, 32, 32}},
      {"beyond the int range", {-3e38f, -3e38f, 3e38f, 3e38f}, {0, 0}, 1.0f, {0, 0, 64, 64}},
      {"far off to the right", {0, 0, 1, 1}, {1e30f, 0}, 1e30f, {63, 0, 1, 64}},
  };
  for (const Case& c : cases) {
    glViewport(0, 0, kWidth, kHeight);
    ViewportProbe fx(RecordingFx::GetClassDesc());
    fx.ViewportRectIn = c.rectIn;
    fx.ViewportOffsetIn = c.offsetIn;
    fx.ViewportScaleIn = c.scaleIn;
    // The out rectangle receives the same values so its path also meets them, even though only the
    // in viewport is checked.
    fx.ViewportRectOut = c.rectIn;
    Draw(fx);
    EXPECT_EQ(fx.drawnIn, c.expected) << c.what;
    fx.SetState(FxStateCreated);
  }
}

TEST_F(FxViewportTest, OutRectangleDecidesWhatFollowingEffectsGet) {
  const Viewport own = {8, 8, 16, 16};
  struct Case {
    const char* what;
    glm::vec4 rectOut;
    Viewport expected;
  };
  // A non-default out rectangle is taken relative to the viewport the effect left. For example,
  // (0, 0, 0.5, 1) applied to 8, 8, 16, 16 gives x 8, width 8 and the full height 16. All zeros
  // restore the in rectangle, 32, 32, 32, 32.
  const Case cases[] = {
      {"default keeps what the effect left", {0, 0, 1, 1}, own},
      {"zeros give the effect's in rectangle", {0, 0, 0, 0}, {32, 32, 32, 32}},
      {"ones give the whole buffer", {1, 1, 1, 1}, {0, 0, 64, 64}},
      {"a sub-rectangle of what the effect left", {0, 0, 0.5f, 1}, {8, 8, 8, 16}},
  };
  for (const Case& c : cases) {
    glViewport(0, 0, kWidth, kHeight);
    ViewportProbe fx(RecordingFx::GetClassDesc());
    fx.ViewportRectIn = {0.5f, 0, 1, 0.5f};
    fx.ViewportRectOut = c.rectOut;
    fx.drawAt = &own;
    Draw(fx);
    EXPECT_EQ(CurrentViewport(), c.expected) << c.what;
    fx.SetState(FxStateCreated);
  }
}

TEST_F(FxViewportTest, NamedSourcesLendTheirRectangles) {
  // "Src" draws into the top-right quarter and leaves the lower-left part of that quarter behind.
  Sequence sequence(1);
  RecordingFx::Register();
  Json::Value root;
  ASSERT_TRUE(JsonParse(R"({"Tracks": [{"Items": [
      {"FrameStart": 0, "FrameEnd": 59, "FX": {"Class": "fxRecording", "Properties": {"Name": "Src",
        "Viewport/RectIn.x": 0.5, "Viewport/RectIn.w": 0.5,
        "Viewport/RectOut.y": 0.5, "Viewport/RectOut.z": 0.5}}},
      {"FrameStart": 0, "FrameEnd": 59, "FX": {"Class": "fxRecording", "Properties": {"Name": "In",
        "Viewport/FxIn": "Src.in"}}},
      {"FrameStart": 0, "FrameEnd": 59, "FX": {"Class": "fxRecording", "Properties": {"Name": "Out",
        "Viewport/FxIn": "Src.out"}}},
      {"FrameStart": 0, "FrameEnd": 59, "FX": {"Class": "fxRecording", "Properties": {"Name": "Missing",
        "Viewport/FxIn": "Nobody"}}}]}]})",
                        root));
  // "Src.in" sets bit 0 of sourceFlags and "Src.out" leaves it clear. A name that matches no
  // effect leaves inSource null.
  sequence.LoadJson(root, true, true);
  auto* in = static_cast<fxBase*>(sequence.FindFx("In"));
  auto* out = static_cast<fxBase*>(sequence.FindFx("Out"));
  auto* missing = static_cast<fxBase*>(sequence.FindFx("Missing"));
  EXPECT_EQ(in->inSource, sequence.FindFx("Src"));
  EXPECT_EQ(in->sourceFlags & 1u, 1u);
  EXPECT_EQ(out->inSource, sequence.FindFx("Src"));
  EXPECT_EQ(out->sourceFlags & 1u, 0u);
  EXPECT_EQ(missing->inSource, nullptr);

  sequence.Start();
  glViewport(0, 0, kWidth, kHeight);
  sequence.Update(0.1f);
  EXPECT_EQ(in->rectIn, glm::vec4(0.5f, 0.0f, 1.0f, 0.5f)) << "the source's in rectangle";
  // Src's out rectangle (0, 0.5, 0.5, 1) is taken inside its in rectangle (0.5, 0, 1, 0.5). That
  // gives left 0.5, top 0 + 0.5 × 0.5 = 0.25, right 0.5 + 0.5 × 0.5 = 0.75 and bottom 0.5.
  EXPECT_EQ(out->rectIn, glm::vec4(0.5f, 0.25f, 0.75f, 0.5f)) << "the source's out rectangle";
  EXPECT_EQ(missing->rectIn, out->rectIn) << "no source: the incoming viewport";
  sequence.Clear();
}

// The stencil test (EQUAL, reference 2) is on only while OnUpdate runs. Afterwards it is disabled
// and the write mask is 0.
TEST_F(FxViewportTest, StencilTestOnlyAroundTheDrawing) {
  ViewportProbe fx(RecordingFx::GetClassDesc());
  fx.ViewportStencilIn = true;
  Draw(fx);
  EXPECT_TRUE(fx.stencilOn);
  EXPECT_EQ(fx.stencilFunc, GL_EQUAL);
  EXPECT_EQ(fx.stencilRef, 2);
  EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
  GLint writeMask = -1;
  glGetIntegerv(GL_STENCIL_WRITEMASK, &writeMask);
  EXPECT_EQ(writeMask, 0);
  fx.SetState(FxStateCreated);

  ViewportProbe plain(RecordingFx::GetClassDesc());
  Draw(plain);
  EXPECT_FALSE(plain.stencilOn);
  plain.SetState(FxStateCreated);
}

TEST(FxBase, FadeRisesAndFallsOverItsFrames) {
  FramesPerSecond = 60.0f;
  RecordingFx fx(RecordingFx::GetClassDesc());
  SequenceItem item(0, 119, nullptr, true);
  fx.item = &item;
  fx.FadeIn = 30;
  fx.FadeOut = 30;
  const std::pair<float, float> cases[] = {{0.0f, 0.0f}, {0.25f, 0.5f}, {0.5f, 1.0f}, {1.0f, 1.0f},
                                           {1.5f, 1.0f}, {1.75f, 0.5f}, {2.0f, 0.0f}};
  for (const auto& [t, fade] : cases) {
    fx.localTime = t;
    EXPECT_NEAR(fx.GetFade(), fade, 1e-5f) << "at " << t;
  }
  fx.FadeIn = fx.FadeOut = 0;
  EXPECT_FLOAT_EQ(fx.GetFade(), 1.0f);
  fx.item = nullptr;
}

// IsKindOf walks the descriptor chain by exact name, so "fxmusic" does not match.
TEST(FxBase, KindsFollowTheDescriptorChain) {
  fxBase* reference = fxMusicReference::Create(fxMusicReference::GetClassDesc());
  EXPECT_TRUE(reference->IsKindOf("fxMusicReference"));
  EXPECT_TRUE(reference->IsKindOf("fxMusic"));
  EXPECT_TRUE(reference->IsKindOf("fxBase"));
  EXPECT_FALSE(reference->IsKindOf("fxmusic"));
  EXPECT_FALSE(reference->IsKindOf("fxShader"));
  EXPECT_EQ(reference->Name, "fxMusicReference") << "the instance name starts as the class name";
  delete reference;
  fxBase* shader = fxShader::Create(fxShader::GetClassDesc());
  EXPECT_TRUE(shader->IsKindOf("fxShaderBase"));
  delete shader;
}

// Without a shape root, no driver runs. Otherwise each driver runs once at the requested time, the
// driven value stays, and localTime returns to what it was.
TEST(FxBase, TransformAtAnotherTimeAppliesDriversAndRestoresTheTime) {
  struct ShapeFx : RecordingFx {
    using RecordingFx::RecordingFx;
    rvTransform3D placement;
    VectorShape root;
  };
  ShapeFx fx(RecordingFx::Register());
  RecordingDriver* driver = new RecordingDriver(&fx, fx.descriptor->FindParam("Value"));
  fx.AddDriver(driver);
  EXPECT_EQ(fx.GetTransformAtTime(0.5f), nullptr) << "no shape root";
  EXPECT_TRUE(driver->times.empty());

  fx.root.linkedTransform = &fx.placement;
  fx.shapeRoot = &fx.root;
  fx.placement.translation.x = 3.0f;
  fx.localTime = 0.25f;
  EXPECT_EQ(fx.GetTransformAtTime(0.5f), &fx.root);
  ASSERT_EQ(driver->times.size(), 1u);
  EXPECT_FLOAT_EQ(driver->times[0], 0.5f);
  EXPECT_FLOAT_EQ(fx.Value, 0.5f) << "the value driven at that time stays";
  EXPECT_FLOAT_EQ(fx.localTime, 0.25f);
  EXPECT_FLOAT_EQ(fx.placement.matrix[3][0], 3.0f) << "linked transform updated";
  fx.GetTransformAtTime(-1.0f);
  fx.GetTransformAtTime(0.25f);
  EXPECT_EQ(driver->times.size(), 1u) << "a negative time or the current time changes nothing";
}

// The trailing digits are incremented and leading zeros are dropped ("x007" becomes "x8"). A name
// with no digits gets "2" appended, and an empty name stays empty. A 20-digit run still
// increments, so the count is not held in a 64-bit integer.
TEST(FxBase, NamesAreNumbered) {
  const std::pair<const char*, const char*> cases[] = {{"Pass9", "Pass10"},
                                                       {"Pass09", "Pass10"},
                                                       {"Pass", "Pass2"},
                                                       {"41", "42"},
                                                       {"", ""},
                                                       {"x007", "x8"},
                                                       {"99", "100"},
                                                       {"a99999999999999999999", "a100000000000000000000"}};
  for (const auto& [name, next] : cases) EXPECT_EQ(IncrementName(name), next) << name;
}

// 0.51 s × 60 is 30.6 frames, which rounds to 31 and gives 31 / 60 s.
TEST(FxBase, TimesRoundToFrames) {
  FramesPerSecond = 60.0f;
  EXPECT_FLOAT_EQ(RoundTimeToFrame(0.51f), 31.0f / 60.0f);
  EXPECT_FLOAT_EQ(RoundTimeToFrame(0.0f), 0.0f);
}

}  // namespace

namespace {

// An effect going away tells what reads from it (a texture sampling its render buffer).
TEST(FxBase, DeletedEffectCutsItsLinks) {
  // The reader records what it lost. asLink is kept before the delete so the check below compares
  // only the pointer value, without touching the freed object.
  struct Reader : Dependency {
    void OnDependencyLost(Dependency* lost) override { lostObject = lost; }
    Dependency* lostObject = nullptr;
  };
  Reader reader;
  fxBase* fx = fxBase::Create(fxBase::GetClassDesc());
  reader.AddDependency(fx);
  EXPECT_TRUE(reader.DependsOn(fx));
  Dependency* asLink = fx;
  delete fx;
  EXPECT_EQ(reader.lostObject, asLink);
  EXPECT_TRUE(reader.dependencies.empty());
}

}  // namespace
