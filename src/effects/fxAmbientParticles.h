// Ambient floating particles (dust, bubbles, sparks) drawn by one full-screen fragment pass: per
// depth layer the screen is a grid whose cells each hold one particle of the chosen shape at a
// jittered, wobbling spot; the layers scroll and zoom with the camera's accumulated motion so the
// particles seem to float in the space the camera moves through. A spotlight cone can mask them.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <string>

#include "effects/fxBase.h"
#include "shaders/Shader.h"

// The particles' program and the values it draws with, uploaded at each bind.
class shAmbientParticles : public shShader2D {
 public:
  bool Compile() override;
  // Emits the shape constant (a change rebuilds the program), binds and uploads every value.
  void Bind() override;

  int32_t seed = 0;
  float fade = 0.0f;
  int32_t enabled = 1;
  glm::vec4 color0 = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
  glm::vec4 color1 = glm::vec4(1.0f, 1.0f, 1.0f, 1.0f);
  glm::vec3 globalMotion = glm::vec3(0.0f);
  float blur = 0.75f;
  float noiseMotion = 1.0f;
  int32_t density = 10;
  float scale = 0.5f;
  float size = 0.25f;
  float depthScale = 0.8f;
  float depthAlpha = 0.8f;
  float spotlight = 0.0f;
  glm::vec2 lightPosXY = glm::vec2(1.5f, 0.8f);
  float lightRotZ = 0.7f;
  float lightAperture = 0.15f;
  float lightFallback = 0.15f;
  float lightDistance = 0.25f;
  int32_t debugGrid = 0;
  int32_t debugSpotlight = 0;
  glm::vec3 cameraPosition = glm::vec3(0.0f);
  glm::vec3 cameraRotation = glm::vec3(0.0f);
  int32_t shape = 0;  // 0 Sphere .. 5 Circle
  int32_t emittedShape = -1;
  // Off: the light cone and the layer hashes are computed per pixel whatever the settings (the
  // reference the shortcuts are compared with).
  bool shortcuts = true;

 private:
  int32_t Location(int32_t index) const { return locations[index]; }
  int32_t locations[24] = {};
};

class fxAmbientParticles : public fxBase {
 public:
  using fxBase::fxBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and parameters; run once by the class registry.
  static ClassDesc* InitClassDesc();

  // Primes the followed point from the current camera and the shader's time offset.
  void OnStartDemo() override;
  void OnUpdate() override;

  // The point followed in front of a camera (inverse view: axis columns and position).
  glm::vec3 FollowedPoint(const glm::mat4& inverseView) const;
  // Adds the camera's step since the last call (and the drift over dt) to the accumulator.
  void AccumulateCameraMotion(const glm::mat4& inverseView, float dt);

  glm::vec3 GlobalMotion = glm::vec3(0.0f);
  glm::vec4 CameraMotionScale = glm::vec4(1.0f);
  glm::vec3 previousPoint = glm::vec3(0.0f);
  glm::vec3 motion = glm::vec3(0.0f);
  glm::vec3 rotation = glm::vec3(0.0f);  // nothing turns it yet
  bool UseStencil = false;
  int32_t BlendMode = 1;  // 0 None, 1 Alpha, 2 Add, 3 Max
  shAmbientParticles shader;
  bool DebugLight = false;
  bool DebugGrid = false;

 private:
  bool primed = false;
};
