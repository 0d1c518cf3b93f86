// Ambient particles: the camera-motion accumulator on the CPU, and the full-screen pass drawn for
// real (layers by seed, density 0, shapes and the out-of-table shape, the spotlight, the stencil).
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cstdlib>
#include <memory>
#include <vector>

#include "effects/EffectDrawFixture.h"
#include "effects/fxAmbientParticles.h"

namespace {

class AmbientParticlesTest : public EffectDrawTest {
 protected:
  std::unique_ptr<fxAmbientParticles> MakeParticles() {
    std::unique_ptr<fxAmbientParticles> fx(dynamic_cast<fxAmbientParticles*>(Make("fxAmbientParticles")));
    if (fx) {
      fx->shader.color0 = glm::vec4(1.0f);
      fx->shader.color1 = glm::vec4(1.0f);
      fx->shader.noiseMotion = 0.0f;
      fx->OnStartDemo();
    }
    return fx;
  }
  // Values are uploaded at the bind of the next update, so a picture needs two updates.
  static void Draw(fxAmbientParticles& fx) {
    fxBase::Current = &fx;
    fx.OnUpdate();
    fxBase::Current = nullptr;
  }
  std::vector<uint8_t> Picture(fxAmbientParticles& fx) {
    Draw(fx);
    Clear(0);
    Draw(fx);
    return ReadPixels(0, 0, kSize, kSize);
  }
  static long Sum(const std::vector<uint8_t>& pixels, int channel) {
    long sum = 0;
    for (size_t i = static_cast<size_t>(channel); i < pixels.size(); i += 4) sum += pixels[i];
    return sum;
  }
};

glm::mat4 CameraAt(glm::vec3 eye) {
  return glm::inverse(glm::lookAt(eye, eye + glm::vec3(0, 0, -1), glm::vec3(0, 1, 0)));
}

TEST_F(AmbientParticlesTest, CameraStepsAndDriftFillTheAccumulator) {
  struct Case {
    const char* what;
    glm::vec3 step;  // camera move between the two updates (world)
    glm::vec4 scale;
    glm::vec3 drift;
    float dt;
    glm::vec3 expected;
  };
  const Case cases[] = {
      {"still camera: nothing, not even on the first update", {0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0}, 0.5f, {0, 0, 0}},
      {"forward along -z", {0, 0, -1}, {1, 1, 1, 1}, {0, 0, 0}, 0.5f, {0, 0, 1}},
      {"sideways, scaled by half", {2, 0, 0}, {0.5f, 1, 1, 3}, {0, 0, 0}, 0.5f, {1, 0, 0}},
      {"up", {0, 3, 0}, {1, 1, 1, 1}, {0, 0, 0}, 0.5f, {0, 3, 0}},
      // Particles drifting towards a camera that looks along -z: as if the camera moved forward.
      {"drift (0,0,1) for a second", {0, 0, 0}, {1, 1, 1, 1}, {0, 0, 1}, 1.0f, {0, 0, 1}},
      {"drift cancels an equal forward step", {0, 0, -2}, {1, 1, 1, 1}, {0, 0, -4}, 0.5f, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fxAmbientParticles fx(fxAmbientParticles::InitClassDesc());
    fx.CameraMotionScale = c.scale;
    fx.GlobalMotion = c.drift;
    camera.inverseView = CameraAt(glm::vec3(1, 2, 10));
    fx.OnStartDemo();
    fx.AccumulateCameraMotion(camera.inverseView, 0.0f);
    EXPECT_NEAR(glm::length(fx.motion), 0.0f, 1e-5f);
    fx.AccumulateCameraMotion(CameraAt(glm::vec3(1, 2, 10) + c.step), c.dt);
    EXPECT_NEAR(fx.motion.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(fx.motion.y, c.expected.y, 1e-5f);
    EXPECT_NEAR(fx.motion.z, c.expected.z, 1e-5f);
  }
  // A camera turned to look along +x: a move along +x is forward.
  fxAmbientParticles turned(fxAmbientParticles::InitClassDesc());
  const glm::mat4 look = glm::inverse(glm::lookAt(glm::vec3(0), glm::vec3(1, 0, 0), glm::vec3(0, 1, 0)));
  turned.AccumulateCameraMotion(look, 0.0f);
  glm::mat4 moved = look;
  moved[3] += glm::vec4(2, 0, 0, 0);
  turned.AccumulateCameraMotion(moved, 0.0f);
  EXPECT_NEAR(turned.motion.z, 2.0f, 1e-5f);
  EXPECT_NEAR(turned.motion.x, 0.0f, 1e-5f);
}

TEST_F(AmbientParticlesTest, LayersFollowTheSeedAndTheCamera) {
  auto a = MakeParticles();
  ASSERT_TRUE(a);
  a->shader.density = 3;
  const std::vector<uint8_t> first = Picture(*a);
  EXPECT_GT(Sum(first, 0), 64 * 255) << "particles drawn";
  EXPECT_EQ(Picture(*a), first) << "a still camera and no wobble: the same picture";

  auto b = MakeParticles();
  b->shader.density = 3;
  b->shader.seed = 7;
  EXPECT_NE(Picture(*b), first) << "another seed places the layers elsewhere";

  // The camera moves sideways: the particles move.
  SetOrthoCamera(1.0f);
  camera.inverseView = CameraAt(glm::vec3(0.37f, 0, 5));
  EXPECT_NE(Picture(*a), first);

  auto none = MakeParticles();
  none->shader.density = 0;
  Clear(100);
  Draw(*none);
  Draw(*none);
  const Pixel p = At(10, 10);
  EXPECT_EQ(p.r, 100) << "density 0 with alpha blending leaves the picture";
}

// Without a spotlight the cone is skipped, and up to 20 layers take their hashes from the vertex
// stage: the picture is the one of the full per-pixel computation, with the camera moved (the hash
// seed follows the camera's depth), a seed, a drift in time and the bubbles of the show.
TEST_F(AmbientParticlesTest, ShortcutsDrawThePictureOfTheFullComputation) {
  struct Case {
    const char* what;
    int density, seed, shape;
    glm::vec3 eye;
  };
  const Case cases[] = {{"three layers, bubbles", 3, 0, 2, {0, 0, 5}},
                        {"twenty layers, seed 7, camera deeper", 20, 7, 0, {0.3f, 0.1f, -2.6f}},
                        {"twenty-one layers: hashes per pixel", 21, 2, 0, {0, 0, 1.5f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetOrthoCamera(1.0f);
    std::vector<uint8_t> pictures[2];
    for (int shortcuts = 0; shortcuts < 2; ++shortcuts) {
      auto fx = MakeParticles();
      ASSERT_TRUE(fx);
      fx->shader.shortcuts = shortcuts == 1;
      fx->shader.density = c.density;
      fx->shader.seed = c.seed;
      fx->shader.shape = c.shape;
      fx->shader.noiseMotion = 0.7f;
      fx->shader.size = 0.4f;
      fx->shader.color0 = glm::vec4(0.2f, 0.3f, 0.5f, 1.0f);
      fx->GlobalMotion = glm::vec3(0.1f, 0.0f, 0.4f);
      camera.inverseView = CameraAt(glm::vec3(0, 0, 5));
      fx->OnStartDemo();
      camera.inverseView = CameraAt(c.eye);
      fx->localTime = 1.3f;
      fx->delta = 0.25f;
      pictures[shortcuts] = Picture(*fx);
    }
    EXPECT_GT(Sum(pictures[1], 2), 255) << "particles drawn";
    ASSERT_EQ(pictures[0].size(), pictures[1].size());
    int differing = 0;
    for (size_t i = 0; i < pictures[0].size(); ++i) differing += std::abs(pictures[0][i] - pictures[1][i]) > 1 ? 1 : 0;
    EXPECT_EQ(differing, 0);
  }
}

TEST_F(AmbientParticlesTest, ShapesDifferAndAShapeOutOfTheTableDrawsTheFirst) {
  std::vector<std::vector<uint8_t>> pictures;
  for (int shape : {0, 1, 2, 3, 4, 5, 9, -3}) {
    auto fx = MakeParticles();
    fx->shader.density = 2;
    fx->shader.size = 0.4f;
    fx->shader.shape = shape;
    pictures.push_back(Picture(*fx));
    EXPECT_EQ(fx->shader.emittedShape, (shape >= 0 && shape <= 5) ? shape : 0);
  }
  for (size_t i = 1; i < 6; ++i) EXPECT_NE(pictures[i], pictures[0]) << "shape " << i;
  EXPECT_EQ(pictures[6], pictures[0]);
  EXPECT_EQ(pictures[7], pictures[0]);
}

TEST_F(AmbientParticlesTest, SpotlightMasksAndTheStencilOptionHonoursTheMask) {
  auto fx = MakeParticles();
  fx->shader.density = 4;
  fx->shader.spotlight = 1.0f;
  // The centre of pixel (32, 32) of the square target.
  fx->shader.lightPosXY = glm::vec2(1.0f / 64.0f, 1.0f / 64.0f);
  fx->shader.lightRotZ = 0.0f;  // pointing along -x after the rotation
  fx->shader.lightAperture = 0.4f;
  fx->shader.lightFallback = 0.1f;
  fx->shader.lightDistance = 0.9f;
  fx->DebugLight = true;
  fx->BlendMode = 0;  // the debug red is drawn as it is, whatever the alpha
  const std::vector<uint8_t> lit = Picture(*fx);
  auto red = [&](int x, int y) { return lit[(static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4]; };
  // rot((0,-1), 0) = (-1, 0): the cone opens to the left of the centre.
  EXPECT_GT(red(32 - 12, 32), 100);
  EXPECT_EQ(red(32 + 12, 32), 0);
  EXPECT_EQ(red(32, 32 + 12), 0);
  EXPECT_EQ(red(2, 32), 0) << "beyond the light distance";
  EXPECT_GT(red(32, 32), 200) << "the origin counts as fully lit";
  // Outside the cone nothing but the debug red is drawn: green stays 0 there.
  EXPECT_EQ(lit[(32u * kSize + 44u) * 4 + 1], 0);

  auto stencilled = MakeParticles();
  stencilled->shader.density = 4;
  stencilled->UseStencil = true;
  EXPECT_EQ(Sum(Picture(*stencilled), 0), 0) << "stencil 0 everywhere: nothing drawn";
  EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
}

}  // namespace
