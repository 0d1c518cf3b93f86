// Skybox: a cube-map texture drawn around the camera of the current render buffer (a unit cube seen
// through the projection and the rotation of the view), scaled by the fade and an intensity and
// blended with the shared blend modes.
#pragma once

#include <cstdint>
#include <string>

#include <glm/vec4.hpp>

#include "effects/fxBase.h"
#include "gpu/Texture.h"
#include "shaders/Shader.h"

// The skybox program: the cube's directions sample the cube map "skybox", times vMulColor plus
// vAddColor.
class shSkybox : public shShader3D {
 public:
  bool Compile() override;
  // Depth test on; MVP = projection x the view's rotation; the two colours.
  void Bind() override;

  int32_t vAddColorLocation = -1;
  float vAddColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t vMulColorLocation = -1;
  float vMulColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

class fxSkybox : public fxBase {
 public:
  explicit fxSkybox(ClassDesc* desc);
  ~fxSkybox() override;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and properties; run once by the class registry.
  static ClassDesc* InitClassDesc();

  void OnStartDemo() override;
  void OnEndDemo() override;
  void OnUpdate() override;

  shSkybox program;
  Texture Skybox;
  uint32_t vertexArray = 0;
  uint32_t vertexBuffer = 0;
  glm::vec4 ColorMul = glm::vec4(1.0f);
  glm::vec4 ColorAdd = glm::vec4(0.0f);
  float Intensity = 1.0f;
  int32_t ColorBlend = 1;
};
