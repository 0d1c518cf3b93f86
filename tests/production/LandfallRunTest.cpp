// The landfall timeline of the packed show data, played for the default seed and for seed 1A2B:
// the journey camera over the far land publishes its pose to "Var_Cam" every frame, and its
// height never comes within a margin of the ground sampled under it, and the dive ends at its keyed
// height over the ground; the two seeds make different ground. NOCTURN_LANDFALL_SHOT=<prefix> writes a few frames as PPM pictures for a look by hand.
// And the far land's march, run by the shipped probe pass from the camera of the dive's last
// seconds for three seeds, lands every ray that meets ground between a point above and a point
// below the ground the CPU sampler gives there. At 640 x 360, the contour lines of the dive's end
// stay lines, not dots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <cstdlib>
#include <string>
#include <vector>

#include "FloatProbeTarget.h"
#include "TimelineRunFixture.h"
#include "effects/fxBufferDisplay.h"
#include "effects/fxShader.h"
#include "model/SafeJson.h"
#include "shaders/Shader.h"
#include "production/LandscapeSampler.h"
#include "production/fxCameraNocturn.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 90;
// Below the near plane's reach and the camera's own size: the clearance kept at every frame.
constexpr float kMargin = 4.0f;

class LandfallRun : public TimelineRunTest {
 protected:
  explicit LandfallRun(int w = kWidth, int h = kHeight) : TimelineRunTest(w, h, true) {}
  void SetUp() override {
    TimelineRunTest::SetUp();
    savedFrame = FrameCounter;
  }
  void TearDown() override {
    TimelineRunTest::TearDown();
    FrameCounter = savedFrame;
    // The camera published its pose into the main buffer, which outlives the test: back to the
    // pose of a fresh process for the tests that follow.
    ResetMainBufferCamera();
  }
  int32_t savedFrame = 0;

  void WriteShot(const std::string& path, const std::vector<uint8_t>& picture) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fprintf(f, "P6 %d %d 255\n", kWidth, kHeight);
      for (int y = kHeight - 1; y >= 0; --y)
        for (int x = 0; x < kWidth; ++x) std::fwrite(&picture[static_cast<size_t>((y * kWidth + x) * 4)], 1, 3, f);
      std::fclose(f);
    }
  }

  struct Flight {
    float minClearance = 1e9f;
    float lastClearance = 0.0f;  // on the dive's last frame
    int frames = 0;
    std::vector<float> groundProbe;  // the ground at fixed points
    float pictureSpread = 0.0f;      // brightness range of the last picture
  };

  Flight Fly(int32_t seed) {
    Flight flight;
    SetupForSeed(seed);
    EXPECT_TRUE(root.LoadSequence("seq/show/Landfall.seq", true, true));
    root.Start();
    auto* camera = dynamic_cast<fxCameraNocturn*>(root.FindFxWithAttribute("LandfallCam", "fxCameraNocturn"));
    EXPECT_NE(camera, nullptr);
    if (!camera) return flight;
    LandscapeSampler ground;
    EXPECT_TRUE(ground.Bind(&root, "LandfallGround", LandscapePlanet));
    VariableItem* cam = FindVariable("Var_Cam", nullptr);
    EXPECT_NE(cam, nullptr);
    if (!cam) return flight;
    const char* shot = std::getenv("NOCTURN_LANDFALL_SHOT");
    std::vector<uint8_t> picture;
    // Every third frame, and the last one (1199).
    for (int frame = 0; frame < 1200; frame = frame == 1197 ? 1199 : frame + 3) {
      ++FrameCounter;
      picture = Frame(frame == 0 ? 0.0f : (frame == 1199 ? 2.0f : 3.0f) / 60.0f);
      const glm::vec3 eye(cam->floatValues[0], cam->floatValues[1], cam->floatValues[2]);
      const float below = ground.GetHeight(eye);
      flight.minClearance = std::min(flight.minClearance, eye.y - below);
      flight.lastClearance = eye.y - below;
      EXPECT_GT(eye.y - below, kMargin) << "seed " << std::hex << seed << std::dec << " frame " << frame << " at ("
                                        << eye.x << ", " << eye.z << ")";
      ++flight.frames;
      if (shot && frame % 240 == 0)
        WriteShot(std::string(shot) + std::to_string(seed) + "-" + std::to_string(frame) + ".ppm", picture);
    }
    int lo = 255, hi = 0;
    for (size_t i = 0; i < picture.size(); i += 4) {
      lo = std::min<int>(lo, picture[i + 1]);
      hi = std::max<int>(hi, picture[i + 1]);
    }
    flight.pictureSpread = static_cast<float>(hi - lo);
    for (float x = -300.0f; x <= 300.0f; x += 150.0f) flight.groundProbe.push_back(ground.GetHeight({x, 0.0f, x * 0.5f}));
    root.Clear();
    return flight;
  }
};

TEST_F(LandfallRun, TheCameraKeepsAboveTheGroundOfEverySeed) {
  const Flight first = Fly(kDemoBaseSeed);
  const Flight second = Fly(0x1A2B);
  EXPECT_EQ(first.frames, 401);
  EXPECT_EQ(second.frames, 401);
  // The dive ends 34 over the ground of either seed, its last frame corrected like the others (it
  // dropped to 34 over no ground, into the hillside ahead).
  EXPECT_NEAR(first.lastClearance, 34.0f, 2.0f);
  EXPECT_NEAR(second.lastClearance, 34.0f, 2.0f);
  // The ground is drawn, not a flat clear colour.
  EXPECT_GT(first.pictureSpread, 20.0f);
  EXPECT_GT(second.pictureSpread, 20.0f);
  // Two seeds, two grounds.
  ASSERT_EQ(first.groundProbe.size(), second.groundProbe.size());
  EXPECT_NE(first.groundProbe, second.groundProbe);
  std::printf("[Landfall] lowest clearance: %.2f (default seed), %.2f (1A2B); at the end %.2f, %.2f\n",
              first.minClearance, second.minClearance, first.lastClearance, second.lastClearance);
  DemoSeed = BaseSeed = kDemoBaseSeed;
}

// The march of the far land's pass against the sampler: for each ray of a probe grid over the
// camera's view at the dive's last frames, a ray the pass lands on the ground must end in a bracket
// whose near end the sampler puts above the ground and whose far end below it. A march that tests
// its steps against a coarser ground than it refines on lands rays on a step where the ground is
// not crossed: terraces and black slabs of wrongly placed ground in the picture.
TEST_F(LandfallRun, TheFarMarchBracketsTheSampledGroundAtTheEndOfTheDive) {
  constexpr int kRays = 40;
  for (int32_t seed : {kDemoBaseSeed, 0x1A2B, 0xC0FFEE}) {
    SCOPED_TRACE(testing::Message() << "seed " << std::hex << seed);
    SetupForSeed(seed);
    ASSERT_TRUE(root.LoadSequence("seq/show/Landfall.seq", true, true));
    root.Start();
    auto* land = dynamic_cast<fxShader*>(root.FindFxWithAttribute("LandfallGround", "fxShader"));
    ASSERT_NE(land, nullptr);
    VariableItem* cam = FindVariable("Var_Cam", nullptr);
    ASSERT_NE(cam, nullptr);

    // The probe pass with the far land's uniforms as the timeline sets them.
    Json::Value object;
    ASSERT_TRUE(JsonParse(R"({"Class": "fxShader", "Properties": {"Name": "MarchProbe",
        "Shaders/Vertex": "shader/_lumicraft/_Default.vs", "Shaders/Fragment": "shader/land/HeightProbe.fs",
        "Textures/Tex0.TexFile": "img/land/LandNoise256.png", "Textures/Tex5.TexFile": "img/land/LandPatch32.png"}})",
                          object));
    std::unique_ptr<fxShader> probe(dynamic_cast<fxShader*>(FxClassRegistry::Get().CreateFx(object, nullptr)));
    ASSERT_TRUE(probe);
    probe->SetState(FxStateDemoStarted);
    ASSERT_TRUE(probe->program.HasProgram()) << probe->errorText;
    auto set = [&](const char* name, const float* values, size_t count) {
      for (ShaderVariable& v : probe->program.variables)
        if (v.name == name) std::memcpy(probe->program.block + v.dataSlot, values, count * sizeof(float));
    };
    float hmax = 0.0f, uvScale = 0.0f, uvCenter[2] = {0.0f, 0.0f}, distance = 0.0f;
    ASSERT_TRUE(land->program.GetVariableFloat("fLANDSCAPE_LAND_HMAX", &hmax));
    ASSERT_TRUE(land->program.GetVariableFloat("fLANDSCAPE_LAND_UVSCALE", &uvScale));
    ASSERT_TRUE(land->program.GetVariableVec2("vLANDSCAPE_LAND_UVCENTER", uvCenter));
    ASSERT_TRUE(land->program.GetVariableFloat("uMarchDistance", &distance));
    set("fLANDSCAPE_LAND_HMAX", &hmax, 1);
    set("fLANDSCAPE_LAND_UVSCALE", &uvScale, 1);
    set("vLANDSCAPE_LAND_UVCENTER", uvCenter, 2);
    set("uProbeDistance", &distance, 1);
    const int32_t mode = 6;
    for (ShaderVariable& v : probe->program.variables)
      if (v.name == "uProbeMode") std::memcpy(probe->program.block + v.dataSlot, &mode, sizeof(mode));
    LandscapeSampler ground;
    ground.Mode = LandscapePlanet;
    ground.PlanetShape = FindVariable("Planet_Shape", nullptr);
    ground.Shader = probe.get();
    ASSERT_NE(ground.PlanetShape, nullptr);

    int hits = 0, wrong = 0;
    float previous = 0.0f;
    for (int frame : {840, 1020, 1140, 1199}) {
      ++FrameCounter;
      Frame((static_cast<float>(frame) - previous) / 60.0f);
      previous = static_cast<float>(frame);
      const glm::vec3 eye(cam->floatValues[0], cam->floatValues[1], cam->floatValues[2]);
      const glm::vec3 forward = -glm::vec3(cam->floatValues[9], cam->floatValues[10], cam->floatValues[11]);
      const float yaw = std::atan2(-forward.x, -forward.z), pitch = std::asin(std::clamp(forward.y, -1.0f, 1.0f));
      // The picture's field: 55 degrees high, 16:9.
      const float rect[4] = {yaw - 0.8f, pitch - 0.48f, yaw + 0.8f, pitch + 0.48f};
      const float at[3] = {eye.x, eye.y, eye.z};
      set("uProbeRect", rect, 4);
      set("uProbeEye", at, 3);

      RenderBuffer* saved = RenderBuffer::Current;
      RenderBuffer buffer;
      FloatProbeTarget target;
      ASSERT_TRUE(target.Make(kRays, buffer));
      glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      probe->SetState(FxStateItemActive);
      probe->ExternalUpdate();
      std::vector<float> out(static_cast<size_t>(kRays * kRays * 4));
      glBindFramebuffer(GL_READ_FRAMEBUFFER, target.fbo);
      glReadPixels(0, 0, kRays, kRays, GL_RGBA, GL_FLOAT, out.data());
      target.Release();
      RenderBuffer::Current = saved;

      ++FrameCounter;  // the sampler reads the probe's uniforms again
      for (int i = 0; i < kRays * kRays; ++i) {
        const float a = out[static_cast<size_t>(i * 4)], b = out[static_cast<size_t>(i * 4 + 1)];
        if (a < 0.0f) continue;
        ++hits;
        const float y = out[static_cast<size_t>(i * 4 + 2)], p = out[static_cast<size_t>(i * 4 + 3)];
        const glm::vec3 rd(-std::sin(y) * std::cos(p), std::sin(p), -std::cos(y) * std::cos(p));
        const glm::vec3 near = eye + rd * a, far = eye + rd * b;
        const float overNear = near.y - ground.GetHeight(near), overFar = far.y - ground.GetHeight(far);
        if (!(overNear > -0.05f && overFar < 0.05f && b >= a)) {
          if (++wrong <= 5)
            ADD_FAILURE() << "frame " << frame << " ray " << i << ": bracket " << a << ".." << b << " is " << overNear
                          << " and " << overFar << " above the ground";
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    // Most rays of the low camera meet ground: the check saw the hillsides.
    EXPECT_GT(hits, 4 * kRays * kRays / 3);
    probe.reset();
    root.Clear();
  }
  DemoSeed = BaseSeed = kDemoBaseSeed;
}

// The far land's picture at a size the show plays, over the dive's last five seconds for the
// default seed, low over steep hillsides where the contour lines come closer than a pixel's span:
// they must not break into bright dots (pixels of contour green standing above all eight
// neighbours), which showed as dotted stripes over a dark slope.
class LandfallPicture : public LandfallRun {
 protected:
  LandfallPicture() : LandfallRun(640, 360) {}
};

TEST_F(LandfallPicture, TheContourLinesOfTheDiveStayWholeLines) {
  ASSERT_TRUE(root.LoadSequence("seq/show/Landfall.seq", true, true));
  root.Start();
  auto* view = dynamic_cast<fxBufferDisplay*>(root.FindFxWithAttribute("LandfallView", "fxBufferDisplay"));
  ASSERT_NE(view, nullptr);
  int dots = 0, pixels = 0;
  float previous = 0.0f;
  Frame(0.0f);
  for (int frame = 900; frame < 1200; frame += 30) {
    ++FrameCounter;
    Frame((static_cast<float>(frame) - previous) / 60.0f);
    previous = static_cast<float>(frame);
    RenderBuffer* buffer = view->GetRenderBuffer();
    ASSERT_NE(buffer, nullptr);
    ASSERT_NE(buffer->framebuffer, nullptr);
    const int w = buffer->width, h = buffer->height;
    ASSERT_GE(w, 200);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, buffer->framebuffer->GetFramebufferObject(0));
    const std::vector<uint8_t> picture = ReadPixels(0, 0, w, h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    auto green = [&](int x, int y) { return static_cast<int>(picture[static_cast<size_t>((y * w + x) * 4 + 1)]); };
    for (int y = 1; y + 1 < h; ++y)
      for (int x = 1; x + 1 < w; ++x) {
        int around = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            if (dx || dy) around = std::max(around, green(x + dx, y + dy));
        dots += green(x, y) > around + 8;
        ++pixels;
      }
  }
  // Lines a pixel thin at 0.03 of their spacing left over 2000 such dots in these ten pictures; the
  // ground's own speckle leaves under 200.
  std::printf("[Landfall] %d dots of contour green in %d pixels\n", dots, pixels);
  EXPECT_LT(dots, pixels / 1000);
}

}  // namespace
