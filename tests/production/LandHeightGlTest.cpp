// The land passes' shared heights against the CPU sampler, for real: the shipped probe pass (the
// land include, the noise and patch images of the packed data) renders each mode's height into a
// float target; the sampler, bound to that very pass and reading its textures back, must give the
// same heights at the same points, for two settings of "Planet_Shape". Also: the shadow matrix of
// the sun link reaches the bound program.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FloatProbeTarget.h"
#include "core/DataArchive.h"
#include "effects/FxClassRegistry.h"
#include "effects/fxShader.h"
#include "effects/fxVectorDisplay.h"
#include "gpu/RenderBuffer.h"
#include "model/SafeJson.h"
#include "model/Seed.h"
#include "model/Sequence.h"
#include "model/Variable.h"
#include "production/LandscapeSampler.h"
#include "shaders/Shader.h"
#include "support/ArchiveFixture.h"
#include "support/GlTestWindow.h"
#include "support/TestPaths.h"

#include <glm/gtc/matrix_transform.hpp>

namespace {

constexpr int kProbe = 24;

class LandHeightGlTest : public GlTest {
 protected:
  static void TearDownTestSuite() {}
  // Seeds and variables are cleared before "Planet_Shape" is made, so each test starts from fresh
  // defaults. The twelve names set its component order, and the tests write by index: 0 seed, 1
  // ratio_size, 3 ratio_mountain, 8 floor_height.
  void SetUp() override {
    GlTest::SetUp();
    FxClassRegistry::Get();
    FramesPerSecond = 60.0f;
    SeedManager::DeleteAllForTests();
    VariableManager::DeleteAllForTests();
    archiveScope.Enter("DataFarvoyage", BinaryDir() + "/Lumicraft-Nocturn.sts");
    shape = CreateVariableFloat("Planet_Shape",
                                "seed|ratio_size|ratio_water|ratio_mountain|ratio_cloud|atmosphere_size|atmosphere_pow|"
                                "sun_pow|floor_height|floor_bump|horizon_scatter|mountain_smooth");
    ASSERT_TRUE(target.Make(kProbe, buffer));
  }
  // The pass is destroyed first and CurrentShader is cleared after it, so that pointer is not left
  // on the destroyed pass's program; the archive scope is left last, after everything loaded from
  // it is gone.
  void TearDown() override {
    pass.reset();
    target.Release();
    glUseProgram(0);
    CurrentShader = nullptr;
    SeedManager::DeleteAllForTests();
    VariableManager::DeleteAllForTests();
    archiveScope.Leave();
  }

  // A failed ASSERT in this void helper returns only from the helper, and the calling test goes on
  // with whatever pass it holds.
  void MakeProbe() {
    Json::Value object;
    ASSERT_TRUE(JsonParse(R"({"Class": "fxShader", "Properties": {"Name": "Probe",
        "Shaders/Vertex": "shader/_lumicraft/_Default.vs", "Shaders/Fragment": "shader/land/HeightProbe.fs",
        "Textures/Tex0.TexFile": "img/land/LandNoise256.png", "Textures/Tex5.TexFile": "img/land/LandPatch32.png"}})",
                          object));
    pass.reset(dynamic_cast<fxShader*>(FxClassRegistry::Get().CreateFx(object, nullptr)));
    ASSERT_TRUE(pass);
    pass->SetState(FxStateDemoStarted);
    ASSERT_TRUE(pass->program.HasProgram()) << pass->errorText;
    ASSERT_TRUE(pass->errorText.empty()) << pass->errorText;
  }
  // Finds the uniform by name and copies the floats into the program's block at its data slot. A
  // shorter list leaves the remaining components as they were, a longer one fails, and an unknown
  // name fails the test.
  void SetUniform(const char* name, std::vector<float> values) {
    shShader& program = pass->program;
    for (ShaderVariable& v : program.variables) {
      if (v.name != name) continue;
      ASSERT_LE(values.size(), v.size) << name;
      std::memcpy(program.block + v.dataSlot, values.data(), values.size() * sizeof(float));
      return;
    }
    FAIL() << "no uniform " << name;
  }
  // Writes the mode as raw int bits into the block; unlike SetUniform, a missing "uProbeMode"
  // passes silently.
  void SetMode(int32_t mode) {
    for (ShaderVariable& v : pass->program.variables)
      if (v.name == "uProbeMode") std::memcpy(pass->program.block + v.dataSlot, &mode, sizeof(mode));
  }
  // (height, x, z) per probe texel, drawn as the timeline draws the pass.
  std::vector<float> Draw() {
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glViewport(0, 0, kProbe, kProbe);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The state is set to item-active before every update, so the pass draws each time Draw is
    // called.
    pass->SetState(FxStateItemActive);
    pass->ExternalUpdate();
    std::vector<float> out(static_cast<size_t>(kProbe * kProbe * 4));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.fbo);
    // Channel 0 of each texel is the GPU height and channels 1 and 2 are the x and z it was taken
    // at. Rows start at the bottom of the target.
    glReadPixels(0, 0, kProbe, kProbe, GL_RGBA, GL_FLOAT, out.data());
    return out;
  }

  DataArchiveScope archiveScope;
  VariableFloat* shape = nullptr;
  std::unique_ptr<fxShader> pass;
  RenderBuffer buffer;
  FloatProbeTarget target;
};

TEST_F(LandHeightGlTest, EveryModeOfTheIncludeAgreesWithTheSamplerForTwoShapes) {
  MakeProbe();
  SetUniform("fLANDSCAPE_LAND_HMAX", {60.0f});
  SetUniform("fLANDSCAPE_LAND_UVSCALE", {3.0f});
  SetUniform("vLANDSCAPE_LAND_UVCENTER", {40.0f, -25.0f});
  SetUniform("vVAR_UNIT_OFFSET", {2.0f, 0.25f, -3.0f});
  SetUniform("vVAR_UNIT_SCALE", {6.0f, 3.0f, 6.0f});
  SetUniform("vVAR_CITY_POS", {4.0f, 0.3f, -6.0f});
  SetUniform("vVAR_HEIGHT_SCALE", {1.1f, 0.9f});
  SetUniform("fVAR_ROAD_BORDER", {-1.297f});
  SetUniform("fVAR_ROAD_HEIGHT", {0.1f});
  SetUniform("fVAR_CITY_MAXHEIGHT", {0.2f});
  // Rectangle over the far land's scale; the ground modes see the site, its edge and beyond.
  SetUniform("uProbeRect", {-300.0f, -260.0f, 340.0f, 310.0f});

  struct Shape {
    float seed, size, mountain, floorHeight;
  };
  const Shape shapes[] = {{0.37f, 0.61f, 0.45f, 0.7f}, {0.81f, 0.18f, 0.9f, 0.12f}};
  std::vector<float> firstHeights;
  for (const Shape& s : shapes) {
    shape->values[0] = s.seed;
    shape->values[1] = s.size;
    shape->values[3] = s.mountain;
    shape->values[8] = s.floorHeight;
    // Each mode gets a fresh sampler bound to the same pass, which reads back that pass's textures
    // and uniforms.
    for (int32_t mode = 1; mode <= 4; ++mode) {
      SetMode(mode);
      const std::vector<float> gpu = Draw();
      LandscapeSampler sampler;
      sampler.Mode = mode;
      sampler.PlanetShape = shape;
      sampler.Shader = pass.get();
      ++FrameCounter;  // a new frame: the sampler reads the pass again
      // The tolerance is 1e-4 times the larger of |h| and this scale. In mode 1 with h = 0.5 that
      // allows 0.006; in mode 2 with h = 10 it allows 0.001.
      const float scale = mode == 1 ? 60.0f : 3.0f;
      int mismatches = 0;
      float spread = 0.0f;
      for (int i = 0; i < kProbe * kProbe; ++i) {
        const float h = gpu[static_cast<size_t>(i * 4)];
        const glm::vec3 p(gpu[static_cast<size_t>(i * 4 + 1)], 0.0f, gpu[static_cast<size_t>(i * 4 + 2)]);
        const float cpu = sampler.GetHeight(p);
        // Relief is measured against the first texel's height, not against the minimum.
        spread = std::max(spread, std::fabs(h - gpu[0]));
        // The comparison is negated so that a NaN from either side counts as a mismatch.
        if (!(std::fabs(cpu - h) <= 1e-4f * std::max(std::fabs(h), scale))) {
          // Only the first five mismatches of a mode are reported, but all of them are counted.
          if (++mismatches <= 5)
            ADD_FAILURE() << "mode " << mode << " seed " << s.seed << " at (" << p.x << ", " << p.z << "): GPU " << h
                          << ", CPU " << cpu;
        }
      }
      EXPECT_EQ(mismatches, 0) << "mode " << mode << " seed " << s.seed;
      // The ground is not flat: the comparison saw real relief.
      EXPECT_GT(spread, 0.05f * scale) << "mode " << mode;
      // Index 24*24*2 = 1152 is texel 288, row 12 column 0, and channel 0 there holds the mode 1
      // height kept for the two-shape check.
      if (mode == 1) firstHeights.push_back(gpu[static_cast<size_t>(kProbe * kProbe * 2)]);
    }
  }
  // Two shapes, two grounds.
  ASSERT_EQ(firstHeights.size(), 2u);
  EXPECT_NE(firstHeights[0], firstHeights[1]);
}

TEST_F(LandHeightGlTest, TheShadowMatrixReachesTheBoundProgram) {
  MakeProbe();
  SetUniform("vVAR_SUN_DIR", {0.3f, 0.9f, -0.2f});
  SetUniform("vVAR_SUN_SHADOWMAP", {10.0f, 0.0f, -20.0f, 80.0f});
  Json::Value object;
  ASSERT_TRUE(JsonParse(R"({"Class": "fxVectorDisplay", "Properties": {"Name": "Display"}})", object));
  std::unique_ptr<fxVectorDisplay> display(dynamic_cast<fxVectorDisplay*>(FxClassRegistry::Get().CreateFx(object, nullptr)));
  ASSERT_TRUE(display);
  // The link ties the probe pass to the display, and State 2 is the value this test reads the sun
  // uniforms with.
  SunLink link;
  link.Shader = pass.get();
  link.Display = display.get();
  link.State = 2;

  // ReadSunUniforms runs while the pass's program is bound, since the matrix is checked as
  // uploaded to that program.
  pass->program.Bind();
  ASSERT_EQ(CurrentShader, &pass->program);
  ++FrameCounter;
  LandscapeSampler::ReadSunUniforms(link);
  const glm::mat4 M = VectorDisplayParams::GetShadowMatrix(display->params);
  EXPECT_EQ(display->params.shadowPosDist.w, 80.0f);
  const int32_t location = glGetUniformLocation(pass->program.program, "MAT_SHADOWMAP");
  ASSERT_GE(location, 0);
  float uploaded[16] = {};
  // glGetUniformfv returns the mat4 column by column, which matches M[c][r] at index c*4 + r.
  glGetUniformfv(pass->program.program, location, uploaded);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_FLOAT_EQ(uploaded[c * 4 + r], M[c][r]) << c << ", " << r;
  pass->program.Unbind();

  // And the pass draws with it: mode 5 writes the matrix's columns.
  SetMode(5);
  const std::vector<float> gpu = Draw();
  for (int c = 0; c < 4; ++c) {
    // Columns 1, 7, 13 and 19 of row 5 hold the matrix columns 0 to 3, and each texel's channel r
    // holds row r.
    const int x = c * kProbe / 4 + 1;
    for (int r = 0; r < 4; ++r) EXPECT_FLOAT_EQ(gpu[static_cast<size_t>((5 * kProbe + x) * 4 + r)], M[c][r]);
  }
}

// The three land passes of the show compile and draw ground below a sky: from a camera looking
// down at the origin, the lower half of the picture differs from the sky at its top.
TEST_F(LandHeightGlTest, EveryLandPassDrawsGroundUnderItsSky) {
  struct Pass {
    const char* fragment;
    glm::vec3 eye;
  };
  // Each eye looks at (0, 0, -eye.z), down and across the origin. The far pass, for example, looks
  // from (0, 220, 320) at (0, 0, -320).
  const Pass passes[] = {{"shader/land/LandFar.fs", {0.0f, 220.0f, 320.0f}},
                         {"shader/land/LandNear.fs", {0.0f, 45.0f, 70.0f}},
                         {"shader/land/LandCity.fs", {0.0f, 12.0f, 30.0f}}};
  shape->values[0] = 0.4f;
  shape->values[3] = 0.5f;
  shape->values[8] = 0.5f;
  for (const Pass& p : passes) {
    Json::Value object;
    ASSERT_TRUE(JsonParse(std::string(R"({"Class": "fxShader", "Properties": {"Name": "Land",
        "Shaders/Vertex": "shader/_lumicraft/_Default.vs", "Shaders/Fragment": ")") + p.fragment + R"(",
        "Textures/Tex0.TexFile": "img/land/LandNoise256.png", "Textures/Tex5.TexFile": "img/land/LandPatch32.png"}})",
                          object));
    pass.reset(dynamic_cast<fxShader*>(FxClassRegistry::Get().CreateFx(object, nullptr)));
    ASSERT_TRUE(pass);
    pass->SetState(FxStateDemoStarted);
    ASSERT_TRUE(pass->program.HasProgram()) << p.fragment << ": " << pass->errorText;
    buffer.projection = glm::perspective(glm::radians(60.0f), 1.0f, 0.1f, 1000.0f);
    // The projection and view matrices are set before the draw, because the land passes place
    // their ground with the camera.
    SetViewMatrix(glm::lookAt(p.eye, glm::vec3(0.0f, 0.0f, -p.eye.z), glm::vec3(0.0f, 1.0f, 0.0f)));
    const std::vector<float> picture = Draw();
    auto at = [&](int x, int y) {
      const size_t i = static_cast<size_t>((y * kProbe + x) * 4);
      return glm::vec3(picture[i], picture[i + 1], picture[i + 2]);
    };
    // Row kProbe-1 is the top of the picture, so the sky sample is taken at the top centre.
    const glm::vec3 sky = at(kProbe / 2, kProbe - 1);
    int ground = 0;
    for (int y = 0; y < kProbe / 2; ++y)
      for (int x = 0; x < kProbe; ++x)
        if (glm::length(at(x, y) - sky) > 0.02f) ++ground;
    // More than a quarter of all texels, 144 of the 288 in the lower half, must differ from the
    // sky by more than 0.02.
    EXPECT_GT(ground, kProbe * kProbe / 4) << p.fragment;
    // A single NaN or infinity anywhere in the float target stops the check for that pass.
    for (float v : picture) ASSERT_TRUE(std::isfinite(v)) << p.fragment;
  }
}

}  // namespace
