// Motion quads: a seeded cloud of textured quads (up to a million). Each quad keeps fixed random
// fractions made once at start; the vertex stage maps them every frame through the position,
// rotation and scale ranges into a Cartesian, cylindrical or spherical referential, so driving a
// range moves the whole cloud without touching the vertex data. Each quad is one point of the
// vertex buffer, expanded into an oriented quad by the geometry stage.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "display/Transform.h"
#include "effects/fxBase.h"
#include "gpu/BufferObjects.h"
#include "gpu/Texture.h"
#include "shaders/Shader.h"

// One quad, the vertex format (36 bytes): attribute 0 position fractions (x, y, z) and scale
// fraction (w); 1 rotation fractions; 2 the centre of the quad's texture cell.
struct QuadInstance {
  glm::vec4 pos;
  glm::vec3 rot;
  glm::vec2 texCoords;
};
static_assert(sizeof(QuadInstance) == 36);

// The quad program: vertex, geometry and fragment stages. Bind uploads every value below.
class shMotionQuads : public shShader3D {
 public:
  bool Compile() override;
  void Bind() override;

  int32_t iReferentialLocation = -1;
  int32_t iReferential = 0;
  int32_t mReferentialLocation = -1;
  glm::mat4 mReferential = glm::mat4(1.0f);
  int32_t vPosRangeiLocation = -1;
  glm::vec3 vPosRangei = glm::vec3(0.0f);
  int32_t vPosRangefLocation = -1;
  glm::vec3 vPosRangef = glm::vec3(0.0f);
  int32_t vRotRangeiLocation = -1;
  glm::vec3 vRotRangei = glm::vec3(0.0f);
  int32_t vRotRangefLocation = -1;
  glm::vec3 vRotRangef = glm::vec3(0.0f);
  int32_t vSclRangeLocation = -1;
  glm::vec2 vSclRange = glm::vec2(1.0f);
  int32_t uvHalfSizeLocation = -1;
  glm::vec2 uvHalfSize = glm::vec2(0.5f);
  int32_t quadHalfSizeLocation = -1;
  glm::vec2 quadHalfSize = glm::vec2(0.5f);
  int32_t iTextureLocation = -1;
  int32_t iTexture = 0;
  int32_t colorIntensityLocation = -1;
  float colorIntensity = 1.0f;
  int32_t colorAlphaLocation = -1;
  float colorAlpha = 1.0f;
  int32_t colorMulLocation = -1;
  glm::vec3 colorMul = glm::vec3(1.0f);
  int32_t colorAddLocation = -1;
  glm::vec3 colorAdd = glm::vec3(0.0f);

 private:
  void UploadAll();
};

class fxMotionQuads : public fxBase {
 public:
  explicit fxMotionQuads(ClassDesc* desc);
  ~fxMotionQuads() override;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Colour and properties; declared once however often it runs.
  static ClassDesc* InitClassDesc();

  // Texture, program, the seeded instances and their GL buffer.
  void OnStartDemo() override;
  // GL buffer released, instances emptied.
  void OnEndDemo() override;
  // Uniforms from the ranges and colours, GL state, one draw of points.
  void OnUpdate() override;

  // The seeded instance list, as a start makes it.
  void BuildInstances();
  // Atlas columns and rows as used: at least 1 each.
  glm::ivec2 Grid() const;

  int32_t QuadCount = 100;
  glm::vec2 QuadSize = glm::vec2(1.0f);
  glm::ivec2 QuadGridUv = glm::ivec2(1);
  glm::vec2 PosRangeX = glm::vec2(0.0f);
  glm::vec2 PosRangeY = glm::vec2(0.0f);
  glm::vec2 PosRangeZ = glm::vec2(0.0f);
  glm::vec2 RotRangeX = glm::vec2(0.0f);  // degrees
  glm::vec2 RotRangeY = glm::vec2(0.0f);
  glm::vec2 RotRangeZ = glm::vec2(0.0f);
  glm::vec2 SclRange = glm::vec2(1.0f);
  int32_t Referential = 0;  // Cartesian, Cylindric, Spheric
  float QuadSeed = 0.0f;    // its bit pattern is the random state
  float Size = 1.0f;
  glm::vec3 ColorMul = glm::vec3(1.0f);
  glm::vec3 ColorAdd = glm::vec3(0.0f);
  float ColorIntensity = 1.0f;
  float ColorAlpha = 1.0f;
  int32_t ColorBlend = 0;   // Copy
  bool SystemTime = false;  // stored only
  bool DepthTest = true;
  bool DepthWrite = false;
  std::vector<QuadInstance> instances;
  rvTransform3D Transform;
  Texture QuadTexture;
  shMotionQuads program;
  VertexArray quadArray;

 private:
  void ReleaseGl();
};
