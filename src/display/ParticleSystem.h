// A CPU particle emitter: an emitter with a position, a direction and an emission shape spawns
// particles with random life, speed and accelerations; each update ages, accelerates, moves,
// rebounds and colours them; drawing turns them into dots or short trail segments of the vector
// layer of the current render buffer.
#pragma once

#include <glm/glm.hpp>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

class VectorShape;
class VectorDisplay;

struct Particle {
  glm::vec4 color;
  glm::vec4 previousColor;
  glm::vec3 position;
  glm::vec3 tail;
  glm::vec3 velocity;
  float gravity;
  float radial;
  float tangential;
  float age;
  float life;
};
static_assert(sizeof(Particle) == 22 * sizeof(float), "22 floats");

// Emission shapes (offsets around the spawn point).
enum ParticleShape : int32_t {
  kShapeSphere = 0,
  kShapeBox = 1,
  kShapeRing = 2,
  kShapeDot = 3,
  kShapeEllipsoid = 4,
  kShapeOffset = 5,
  kShapeHemisphere = 6,
  kShapeDisk = 7,
  kShapeBall = 8,
};

// The most live particles a system keeps (the range of its maximum count): a larger maximum from a
// timeline is held to it where it is used, so that reserving and emitting stay bounded.
inline constexpr int32_t kParticleCountLimit = 10000;

struct ParticleSystem {
  // The defaults.
  void Init();
  void Free();
  // Reserves the capacity, removes every particle, switches the fades off.
  void Clear();
  // maxCount held to 0..kParticleCountLimit: what reserving and emitting go by.
  int32_t Capacity() const { return maxCount < 0 ? 0 : maxCount > kParticleCountLimit ? kParticleCountLimit : maxCount; }
  // Room for Capacity() particles at once when the maximum grew since the last Clear, rather than
  // by doubling as they come (a doubled array may hold twice what the system is allowed).
  void ReserveCapacity();
  // The initial burst (at most the capacity) and continuous emission on.
  void Restart();
  void Update(float step);
  void Simulate(float s);
  void EmitOne();
  glm::vec3 ShapeOffset();
  void Draw(float alpha);
  void DrawAt(float alpha, const glm::vec3& point);
  void DrawTransformed(float alpha, const glm::mat4& m);
  void CopySettings(const ParticleSystem& other);
  // Position from the translation, yaw and pitch from the first column's direction.
  void SetEmitterMatrix(const glm::mat4& m);
  glm::mat4 GetEmitterRotation() const;
  // Random numbers come from the system's own generator; tests seed it.
  void Seed(uint32_t seed) { random.seed(seed); }
  float Uniform(float a, float b);

  // Settings.
  int32_t maxCount = 1000;
  int32_t initialCount = 0;
  int32_t rate = 0;
  bool respawn = true;
  bool useFrameDelta = false;  // "SystemTime": step by the frame's delta
  bool depthTest = true;
  bool debug = false;
  float timeScale = 1.0f;
  float alphaScale = 1.0f;
  float colorScale = 1.0f;
  float intensity = 1.0f;   // colour multiplier of the production's emitters
  float vectorTray = 1.0f;  // share of the production's tray emission
  float thickness = 1.0f;
  float segmentLength = 1.0f;
  glm::vec2 life = glm::vec2(0.1f, 3.0f);
  glm::vec3 previousPosition = glm::vec3(0.0f);
  glm::vec3 position = glm::vec3(0.0f);
  glm::vec2 rotation = glm::vec2(90.0f, 0.0f);  // yaw, pitch in degrees
  int32_t shape = kShapeSphere;
  glm::vec3 size = glm::vec3(0.5f);  // x is the radius; all three the ShapeSize
  std::string sourceName;
  bool radialEmission = false;
  glm::vec4 colorStart = glm::vec4(0.9f, 0.5f, 0.1f, 1.0f);
  glm::vec4 colorMid = glm::vec4(0.0f);
  glm::vec4 colorEnd = glm::vec4(0.3f, 0.1f, 0.1f, 1.0f);
  float spread = 30.0f;
  glm::vec3 gravityDirection = glm::vec3(0.0f, 1.0f, 0.0f);
  glm::vec2 speed = glm::vec2(10.0f, 20.0f);
  glm::vec2 gravity = glm::vec2(-1.0f, -20.0f);
  glm::vec2 radialAccel = glm::vec2(0.0f);
  glm::vec2 tangentialAccel = glm::vec2(0.0f);
  float friction = 0.0f;
  float rebound = 0.0f;
  float reboundJitter = 0.0f;
  glm::vec4 plane = glm::vec4(0.0f);
  VectorShape* emissionPath = nullptr;  // not owned

  // State.
  int32_t lastUpdateFrame = -1;
  float totalTime = 0.0f;
  glm::vec2 fadeIn = glm::vec2(0.0f);
  glm::vec2 fadeOut = glm::vec2(1.0e9f);
  float fadeFactor = 1.0f;
  bool emitting = true;
  bool fadeInOn = false;
  bool fadeOutOn = false;
  bool planeOn = false;
  bool initialised = false;
  float carry = 0.0f;
  int32_t emittedCount = 0;
  std::vector<Particle> particles;
  std::mt19937 random;

 private:
  void DrawInto(VectorDisplay& display, float a, const glm::mat4* m, const glm::vec3& origin);
};
