// The rovers' tracks on the near ground, for real: the shipped LandNear pass (with the packed noise
// and patch images) draws a small float target from straight above, once with "Var_ExplorerTraces"
// all zeros and once with two known traces; the ground darkens on the tracks' bands and nowhere else.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "FloatProbeTarget.h"
#include "core/DataArchive.h"
#include "effects/FxClassRegistry.h"
#include "effects/fxShader.h"
#include "gpu/RenderBuffer.h"
#include "model/SafeJson.h"
#include "model/Seed.h"
#include "model/Sequence.h"
#include "model/Variable.h"
#include "support/ArchiveFixture.h"
#include "support/GlTestWindow.h"
#include "support/TestPaths.h"

namespace {

constexpr int kSize = 64;
constexpr float kHalfView = 20.0f;  // the target shows x and z in [-20, 20]

// A trace record as the rover writes it, and where a ground point lies against it.
struct Trace {
  glm::vec2 origin, direction;
  float from, to, middle, halfWidth;

  // Distance outside the track bands (negative inside), over both sides and both ends.
  float Outside(const glm::vec2& xz) const {
    const glm::vec2 d = xz - origin;
    const float along = glm::dot(d, direction);
    const float across = std::fabs(std::fabs(glm::dot(d, glm::vec2(-direction.y, direction.x))) - middle);
    return std::max({across - halfWidth, from - along, along - to});
  }
};

class RoverTrackGlTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    FxClassRegistry::Get();
    FramesPerSecond = 60.0f;
    SeedManager::DeleteAllForTests();
    VariableManager::DeleteAllForTests();
    archiveScope.Enter("DataFarvoyage", BinaryDir() + "/Lumicraft-Nocturn.sts");
    ASSERT_TRUE(GetDataArchive().failure.empty()) << GetDataArchive().failure;
    VariableFloat* shape = CreateVariableFloat("Planet_Shape",
                                               "seed|ratio_size|ratio_water|ratio_mountain|ratio_cloud|atmosphere_size|"
                                               "atmosphere_pow|sun_pow|floor_height|floor_bump|horizon_scatter|"
                                               "mountain_smooth");
    shape->values[0] = 0.4f;
    shape->values[3] = 0.5f;
    shape->values[8] = 0.5f;
    // A mid soil for the palette the pass reads, so that darkening shows.
    std::string components;
    for (int i = 0; i < 18; ++i) components += (i ? "|c" : "c") + std::to_string(i);
    SeedColor* palette = CreateSeedColor("Planet_Color", components.c_str());
    for (size_t i = 0; i < palette->rgb.size(); ++i) palette->rgb[i] = i % 3 == 0 ? 0.6f : i % 3 == 1 ? 0.45f : 0.3f;
    // The production's setup makes it before any pass compiles: the binding is found at parse time.
    traces = CreateVariableFloat("Var_ExplorerTraces",
                                 "PosX|PosZ|DirX|DirZ|Leni|Lenf|Tanm|Tanr|PosX|PosZ|DirX|DirZ|Leni|Lenf|Tanm|Tanr");
    ASSERT_TRUE(target.Make(kSize, buffer));
    // Straight down from above the highest ground, orthographic: pixel (i, j) sees the ground at
    // x = -20 + 40 (i + 0.5) / 64 and z = 20 - 40 (j + 0.5) / 64 (up in the picture is -z).
    buffer.projection = glm::ortho(-kHalfView, kHalfView, -kHalfView, kHalfView, 0.1f, 200.0f);
    SetViewMatrix(glm::lookAt(glm::vec3(0.0f, 60.0f, 0.0f), glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, -1.0f)));

    Json::Value object;
    ASSERT_TRUE(JsonParse(R"({"Class": "fxShader", "Properties": {"Name": "SiteGround",
        "Shaders/Vertex": "shader/_lumicraft/_Default.vs", "Shaders/Fragment": "shader/land/LandNear.fs",
        "Textures/Tex0.TexFile": "img/land/LandNoise256.png", "Textures/Tex5.TexFile": "img/land/LandPatch32.png"}})",
                          object));
    pass.reset(dynamic_cast<fxShader*>(FxClassRegistry::Get().CreateFx(object, nullptr)));
    ASSERT_TRUE(pass);
    pass->SetState(FxStateDemoStarted);
    ASSERT_TRUE(pass->program.HasProgram()) << pass->errorText;
    ASSERT_TRUE(pass->errorText.empty()) << pass->errorText;
  }
  void TearDown() override {
    pass.reset();
    target.Release();
    glUseProgram(0);
    CurrentShader = nullptr;
    SeedManager::DeleteAllForTests();
    VariableManager::DeleteAllForTests();
    archiveScope.Leave();
  }

  void Write(int index, const Trace& t) {
    const float values[8] = {t.origin.x, t.origin.y, t.direction.x, t.direction.y, t.from, t.to, t.middle, t.halfWidth};
    for (int k = 0; k < 8; ++k) traces->values[static_cast<size_t>(8 * index + k)] = values[k];
  }
  // Luminance per pixel, drawn as the timeline draws the pass.
  std::vector<float> Draw() {
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glViewport(0, 0, kSize, kSize);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    pass->SetState(FxStateItemActive);
    pass->ExternalUpdate();
    std::vector<float> rgba(static_cast<size_t>(kSize * kSize * 4));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.fbo);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_FLOAT, rgba.data());
    std::vector<float> luminance(static_cast<size_t>(kSize * kSize));
    for (size_t i = 0; i < luminance.size(); ++i)
      luminance[i] = 0.3f * rgba[i * 4] + 0.59f * rgba[i * 4 + 1] + 0.11f * rgba[i * 4 + 2];
    return luminance;
  }
  static glm::vec2 Ground(int i, int j) {
    const float cell = 2.0f * kHalfView / kSize;
    return {-kHalfView + cell * (static_cast<float>(i) + 0.5f), kHalfView - cell * (static_cast<float>(j) + 0.5f)};
  }

  DataArchiveScope archiveScope;
  VariableFloat* traces = nullptr;
  std::unique_ptr<fxShader> pass;
  RenderBuffer buffer;
  FloatProbeTarget target;
};

TEST_F(RoverTrackGlTest, KnownTracesDarkenTheirBandsAndNothingElse) {
  // Unwritten traces (all zeros) draw no track.
  const std::vector<float> bare = Draw();
  for (float v : bare) ASSERT_TRUE(std::isfinite(v));

  // Trace 0 heads -z from (-10, 8) over 16 units, its wheels 3 to either side; trace 1 runs
  // diagonally and starts behind its origin (a negative "Leni", as "WheelTraceLength" < 0 gives).
  const Trace first{{-10.0f, 8.0f}, {0.0f, -1.0f}, 0.0f, 16.0f, 3.0f, 1.5f};
  const Trace second{{6.0f, -4.0f}, glm::normalize(glm::vec2(1.0f, 1.0f)), -6.0f, 10.0f, 2.5f, 1.5f};
  Write(0, first);
  Write(1, second);
  const std::vector<float> tracked = Draw();

  const float margin = 2.0f * kHalfView / kSize * 1.5f;  // a pixel and a half of ground
  int inside = 0, outside = 0;
  for (int j = 0; j < kSize; ++j)
    for (int i = 0; i < kSize; ++i) {
      const size_t k = static_cast<size_t>(j * kSize + i);
      const glm::vec2 xz = Ground(i, j);
      const float distance = std::min(first.Outside(xz), second.Outside(xz));
      ASSERT_TRUE(std::isfinite(tracked[k]));
      if (distance < -margin) {
        ++inside;
        EXPECT_LT(tracked[k], 0.8f * bare[k]) << "on the track at (" << xz.x << ", " << xz.y << ")";
      } else if (distance > margin) {
        ++outside;
        EXPECT_EQ(tracked[k], bare[k]) << "off the track at (" << xz.x << ", " << xz.y << ")";
      }
    }
  // Both traces, both sides: four bands of real extent, most of the ground untouched.
  EXPECT_GT(inside, 4 * 12);
  EXPECT_GT(outside, kSize * kSize / 2);
}

TEST_F(RoverTrackGlTest, ATraceWithoutHeadingOrWidthDrawsNothing) {
  const std::vector<float> bare = Draw();
  const struct {
    Trace trace;
  } cases[] = {{{{0.0f, 0.0f}, {0.0f, 0.0f}, 0.0f, 16.0f, 3.0f, 1.5f}},   // no heading
               {{{0.0f, 0.0f}, {0.0f, -1.0f}, 0.0f, 16.0f, 3.0f, 0.0f}},  // no width
               {{{0.0f, 0.0f}, {0.0f, -1.0f}, 5.0f, 5.0f, 3.0f, 1.5f}}};  // no length
  for (const auto& c : cases) {
    Write(0, c.trace);
    EXPECT_EQ(Draw(), bare);
  }
}

}  // namespace
