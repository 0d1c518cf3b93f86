// The particle system on the CPU with a seeded generator: emission counts over fixed steps, ageing
// and the capped step, bounces on the plane, fades, colour keys, drawing as dots or segments, and
// the emitter matrix.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "display/ParticleSystem.h"
#include "display/VectorShape.h"
#include "gpu/RenderBuffer.h"

namespace {

struct CurrentLayer {
  CurrentLayer() {
    auto layer = std::make_unique<VectorDisplay>();
    display = layer.get();
    buffer.displays[kDisplayVector] = std::move(layer);
    RenderBuffer::Current = &buffer;
  }
  ~CurrentLayer() { RenderBuffer::Current = nullptr; }
  RenderBuffer buffer;
  VectorDisplay* display = nullptr;
};

ParticleSystem Seeded() {
  ParticleSystem p;
  p.Init();
  p.Seed(7);
  return p;
}

}  // namespace

TEST(ParticleSystemTest, EmissionCountsOverFixedSteps) {
  struct Case {
    const char* name;
    int32_t rate, maxCount, initial;
    bool respawn;
    float step;
    int updates;
    std::vector<int32_t> counts;  // emitted count after each update
  };
  const std::vector<Case> cases = {
      {"30/s at 60 fps: one every second update", 30, 1000, 0, true, 1.0f / 60.0f, 4, {0, 1, 1, 2}},
      {"a long step is capped at 0.1 s", 100, 1000, 0, true, 0.5f, 2, {10, 20}},
      {"a zero step emits nothing", 100, 1000, 0, true, 0.0f, 2, {0, 0}},
      {"no respawn stops at the maximum", 100, 10, 0, false, 0.1f, 4, {10, 10, 10, 10}},
      {"burst capped by the maximum", 0, 20, 50, true, 0.01f, 1, {20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ParticleSystem p = Seeded();
    p.rate = c.rate;
    p.maxCount = c.maxCount;
    p.initialCount = c.initial;
    p.respawn = c.respawn;
    p.life = glm::vec2(0.05f, 0.05f);  // short lives: the maximum frees up again
    if (c.initial) p.life = glm::vec2(5.0f);
    p.Clear();
    p.Restart();
    EXPECT_EQ(p.initialCount, std::min(c.initial, c.maxCount));
    for (int i = 0; i < c.updates; ++i) {
      p.Update(c.step);
      EXPECT_EQ(p.emittedCount, c.counts[i]) << "update " << i;
    }
  }
}

TEST(ParticleSystemTest, AgeingMovesAndKillsParticles) {
  ParticleSystem p = Seeded();
  p.shape = kShapeDot;
  p.life = glm::vec2(1.0f, 1.0f);
  p.speed = glm::vec2(10.0f, 10.0f);
  p.spread = 0.0f;
  p.rotation = glm::vec2(0.0f, 0.0f);  // along +x
  p.gravity = glm::vec2(0.0f, 0.0f);
  p.initialCount = 3;
  p.Clear();
  p.Restart();
  ASSERT_EQ(p.particles.size(), 3u);
  p.Update(0.5f);  // capped: 0.1 s
  EXPECT_NEAR(p.particles[0].position.x, 1.0f, 1e-5f);
  EXPECT_NEAR(p.particles[0].tail.x, 0.0f, 1e-5f);
  EXPECT_NEAR(p.particles[0].age, 0.1f, 1e-6f);
  for (int i = 0; i < 9; ++i) p.Update(0.1f);
  EXPECT_TRUE(p.particles.empty());  // age reached life
  EXPECT_EQ(p.lastUpdateFrame, FrameCounter);
}

// A rebound above 1 plays as its formula gives: a particle leaves the plane at that many times the
// speed it came with, that many times its depth above it; bouncing under gravity for a minute it
// stays finite, also at the far end of what is played (100, with friction -1 and jitter).
TEST(ParticleSystemTest, AReboundAboveOneSendsParticlesOffFasterAndStaysFinite) {
  ParticleSystem p = Seeded();
  p.shape = kShapeDot;
  p.position = glm::vec3(0.0f, 0.5f, 0.0f);
  p.rotation = glm::vec2(-90.0f, 0.0f);  // along -y
  p.spread = 0.0f;
  p.speed = glm::vec2(10.0f);
  p.gravity = glm::vec2(0.0f);
  p.life = glm::vec2(100.0f);
  p.plane = glm::vec4(0.0f, 1.0f, 0.0f, 0.0f);
  p.rebound = 2.0f;
  p.initialCount = 1;
  p.Clear();
  p.Restart();
  p.Update(0.1f);  // to -0.5, half a unit below the plane
  ASSERT_EQ(p.particles.size(), 1u);
  EXPECT_NEAR(p.particles[0].position.y, 1.0f, 1e-5f);
  EXPECT_NEAR(p.particles[0].velocity.y, 20.0f, 1e-4f);

  struct Case {
    float rebound, friction, jitter, step;
  };
  for (const Case& c :
       {Case{2.0f, 0.0f, 0.0f, 0.1f}, Case{100.0f, -1.0f, 1e8f, 0.1f}, Case{100.0f, -1.0f, 1e8f, 0.001f}}) {
    SCOPED_TRACE(testing::Message() << "rebound " << c.rebound << ", step " << c.step);
    ParticleSystem q = Seeded();
    q.life = glm::vec2(100.0f);
    q.speed = glm::vec2(1e8f);
    q.gravity = glm::vec2(-1e8f);
    q.plane = glm::vec4(0.0f, 1.0f, 0.0f, 1e30f);  // the emitter far below it
    q.rebound = c.rebound;
    q.friction = c.friction;
    q.reboundJitter = c.jitter;
    q.initialCount = 50;
    q.Clear();
    q.Restart();
    for (int i = 0, n = static_cast<int>(60.0f / c.step); i < n; ++i) q.Update(c.step);
    ASSERT_EQ(q.particles.size(), 50u);
    for (const Particle& particle : q.particles)
      for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(std::isfinite(particle.position[k]));
        ASSERT_TRUE(std::isfinite(particle.tail[k]));
        ASSERT_TRUE(std::isfinite(particle.velocity[k]));
      }
  }
}

// Born on a plane through the emitter and pulled back to it, particles bounce again and again over
// a minute: each bounce leaves at rebound times the normal speed it came with and rebound times its
// depth above the plane, and nothing compounds into a state that is not finite, at the held 100
// from 1 ms steps to the 0.1 s cap, also with gravity, friction and jitter at their bounds.
TEST(ParticleSystemTest, RepeatedBouncesLeaveAtReboundTimesTheIncomingSpeedAndStayFinite) {
  struct Case {
    float rebound, step;
    float speed, gravity, friction, jitter;
    int bouncesOfOne;  // the most bounces of one particle, at least
  };
  const std::vector<Case> cases = {
      {100.0f, 0.1f, 10.0f, 10.0f, 0.0f, 0.0f, 2},
      {100.0f, 1.0f / 60.0f, 10.0f, 10.0f, 0.0f, 0.0f, 2},
      {100.0f, 0.001f, 10.0f, 10.0f, 0.0f, 0.0f, 2},
      {2.0f, 1.0f / 60.0f, 10.0f, 10.0f, 0.0f, 0.0f, 6},
      {10.0f, 1.0f / 60.0f, 10.0f, 10.0f, 0.0f, 0.0f, 3},
      // At the bounds. With friction -1 the speed a bounce leaves with doubles each second: only a
      // particle that came in slowly comes back, and in 0.1 s steps none does.
      {100.0f, 1.0f / 60.0f, 1e8f, 1e8f, 0.0f, 1e8f, 2},
      {100.0f, 0.1f, 1e8f, 1e8f, -1.0f, 1e8f, 1},
      {100.0f, 0.001f, 1e6f, 1e8f, -1.0f, 1e8f, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rebound " << c.rebound << ", step " << c.step << ", speed " << c.speed
                                    << ", gravity " << c.gravity << ", friction " << c.friction);
    ParticleSystem q = Seeded();
    q.shape = kShapeDot;
    q.spread = 120.0f;  // upward, some sideways
    q.life = glm::vec2(100.0f);
    q.speed = glm::vec2(0.0f, c.speed);
    q.gravity = glm::vec2(-c.gravity);  // toward the plane
    q.friction = c.friction;
    q.reboundJitter = c.jitter;  // sideways only: its part along the normal (0, 1, 0) is 0
    q.plane = glm::vec4(0.0f, 1.0f, 0.0f, 0.0f);
    q.rebound = c.rebound;
    q.initialCount = 10;
    q.rate = 1;  // births all minute long, none die
    q.Clear();
    q.Restart();
    const float keep = std::pow(1.0f - q.friction, c.step);
    struct State {
      float height;
      glm::vec3 velocity;
      float gravity;
    };
    std::vector<State> before;  // each particle's before an update
    std::vector<int> bounces;
    int wrong = 0, below = 0, notFinite = 0;
    std::string firstWrong;
    for (int i = 0, n = static_cast<int>(std::lround(60.0f / c.step)); i < n; ++i) {
      before.clear();
      for (const Particle& p : q.particles) before.push_back({p.position.y, p.velocity, p.gravity});
      q.Update(c.step);
      bounces.resize(q.particles.size());
      for (size_t k = 0; k < q.particles.size(); ++k) {
        const Particle& p = q.particles[k];
        for (int j = 0; j < 3; ++j)
          if (!std::isfinite(p.position[j]) || !std::isfinite(p.tail[j]) || !std::isfinite(p.velocity[j])) ++notFinite;
        if (p.position.y < 0.0f) ++below;
        if (k >= before.size()) continue;  // born in this update
        // Gravity only pulls toward the plane: a normal speed turned up from down is a bounce.
        const State& b = before[k];
        const float in = (b.velocity.y + c.step * b.gravity) * keep;
        if (!(in < 0.0f && p.velocity.y > 0.0f)) continue;
        ++bounces[k];
        const float reached = b.height + c.step * in;  // below the plane
        const float out = -c.rebound * in, up = -c.rebound * reached;
        // Along the plane the velocity is kept, but for the jitter.
        const glm::vec2 along = glm::vec2(b.velocity.x, b.velocity.z) * keep;
        const bool alongKept = c.jitter > 0.0f || glm::length(glm::vec2(p.velocity.x, p.velocity.z) - along) <=
                                                      1e-5f * glm::length(b.velocity);
        if (std::fabs(p.velocity.y - out) > 1e-5f * out || !alongKept ||
            std::fabs(p.position.y - up) > 1e-5f * c.rebound * (std::fabs(b.height) + std::fabs(c.step * in))) {
          if (wrong++ == 0)
            firstWrong = (testing::Message()
                          << "update " << i << ", particle " << k << ": in at " << in << ", out at " << p.velocity.y
                          << ", from " << reached << " to " << p.position.y << ", along the plane " << along.x << ", "
                          << along.y << " to " << p.velocity.x << ", " << p.velocity.z)
                             .GetString();
        }
      }
    }
    EXPECT_EQ(notFinite, 0);
    EXPECT_EQ(below, 0);
    EXPECT_EQ(wrong, 0) << firstWrong;
    EXPECT_GE(q.particles.size(), 65u);
    EXPECT_GE(*std::max_element(bounces.begin(), bounces.end()), c.bouncesOfOne);
  }
}

TEST(ParticleSystemTest, FadesAndColourKeys) {
  ParticleSystem p = Seeded();
  p.Clear();
  p.fadeInOn = true;
  p.fadeIn = glm::vec2(1.0f, 3.0f);
  for (int i = 0; i < 20; ++i) p.Update(0.1f);
  EXPECT_NEAR(p.fadeFactor, 0.5f, 1e-4f);
  p.fadeOutOn = true;
  p.fadeOut = glm::vec2(2.5f, 2.5f);
  p.Update(0.5f);
  EXPECT_EQ(p.fadeFactor, 0.0f);

  ParticleSystem c = Seeded();
  c.shape = kShapeDot;
  c.life = glm::vec2(1.0f, 1.0f);
  c.initialCount = 1;
  c.colorStart = glm::vec4(1, 0, 0, 1);
  c.colorEnd = glm::vec4(0, 0, 1, 1);
  c.colorMid = glm::vec4(0, 1, 0, 0);  // alpha 0: ignored
  c.Clear();
  c.Restart();
  for (int i = 0; i < 5; ++i) c.Update(0.1f);
  EXPECT_NEAR(c.particles[0].color.r, 0.5f, 1e-4f);
  EXPECT_NEAR(c.particles[0].color.g, 0.0f, 1e-6f);
  c.colorMid.a = 1.0f;
  c.Update(0.1f);  // t = 0.6: mid -> end
  EXPECT_NEAR(c.particles[0].color.g, 0.8f, 1e-4f);
}

TEST(ParticleSystemTest, DrawsDotsOrSegmentsWithAlpha) {
  CurrentLayer layer;
  ParticleSystem p = Seeded();
  p.initialCount = 4;
  p.life = glm::vec2(5.0f);
  p.Clear();
  p.Restart();
  p.Update(0.05f);
  p.segmentLength = 0.0f;
  p.Draw(0.5f);
  EXPECT_EQ(layer.display->dots.count, 4);
  EXPECT_EQ(static_cast<uint32_t>(layer.display->dots.data[0].flags) >> 16, 32768u);  // half alpha
  p.segmentLength = 1.0f;
  p.Draw(1.0f);
  EXPECT_EQ(layer.display->lines.count, 16);
  p.Draw(0.0f);
  EXPECT_EQ(layer.display->lines.count, 16);
  layer.display->ClearPrimitives();
  p.Draw(7.0f);  // alpha above 1 is clamped, not wrapped
  EXPECT_EQ(static_cast<uint32_t>(layer.display->lines.data[0].flags) >> 16, 0u);
  // A scaled matrix draws unscaled, relative to the emitter.
  layer.display->ClearPrimitives();
  p.position = glm::vec3(0.0f);
  p.DrawTransformed(1.0f, glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(100, 0, 0)), glm::vec3(3.0f)));
  EXPECT_NEAR(layer.display->lines.data[2].position.x, 100.0f + p.particles[0].position.x, 1e-4f);
}

TEST(ParticleSystemTest, ParticlesAreBornAlongTheEmissionPath) {
  VectorShape path;
  VectorStroke* s = path.AddStroke();
  s->AddPoint({0, 50, 0});
  s->AddPoint({100, 50, 0});
  ParticleSystem p = Seeded();
  p.emissionPath = &path;
  p.shape = kShapeDot;
  p.initialCount = 100;
  p.life = glm::vec2(5.0f);
  p.Clear();
  p.Restart();
  float minX = 1e9f, maxX = -1e9f;
  for (const auto& q : p.particles) {
    EXPECT_EQ(q.position.y, 50.0f);
    minX = std::min(minX, q.position.x);
    maxX = std::max(maxX, q.position.x);
  }
  EXPECT_LT(minX, 20.0f);
  EXPECT_GT(maxX, 80.0f);
}

TEST(ParticleSystemTest, EmitterMatrixAndNegativeMaximum) {
  struct Case {
    glm::vec3 axis;
    glm::vec2 rotation;
  };
  const std::vector<Case> cases = {
      {{1, 0, 0}, {0, 0}},        {{0, 2, 0}, {90, 0}},    // scale dropped
      {{0, 0, 1}, {0, 90}},       {{0, 0, -3}, {0, -90}},  // vertical: no NaN
      {{1.0f, 0, 1.0f}, {0, 45}},
  };
  for (const auto& c : cases) {
    ParticleSystem p = Seeded();
    glm::mat4 m(1.0f);
    m[0] = glm::vec4(c.axis, 0.0f);
    m[3] = glm::vec4(1, 2, 3, 1);
    p.SetEmitterMatrix(m);
    EXPECT_EQ(p.position, glm::vec3(1, 2, 3));
    EXPECT_NEAR(p.rotation.x, c.rotation.x, 1e-3f);
    EXPECT_NEAR(p.rotation.y, c.rotation.y, 1e-3f);
  }
  ParticleSystem zero = Seeded();
  zero.SetEmitterMatrix(glm::mat4(0.0f));
  EXPECT_FALSE(std::isnan(zero.rotation.x));
  EXPECT_EQ(zero.rotation, glm::vec2(90.0f, 0.0f));

  ParticleSystem negative = Seeded();
  negative.maxCount = -5;
  negative.rate = 100;
  negative.initialCount = 10;
  negative.Clear();
  negative.Restart();
  negative.Update(0.1f);
  EXPECT_TRUE(negative.particles.empty());
  EXPECT_EQ(negative.particles.capacity(), 0u);
}
