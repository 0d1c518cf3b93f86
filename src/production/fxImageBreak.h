// Image shatter: an image cut into Voronoi cells (seeded points, clipped to the square -1..1) that
// fly apart over the item's duration. Each cell turns about two axes, is pushed along a force
// direction, spreads away from the image centre and may fall under a ramped gravity; cells near a
// chosen centre start first and cells beyond a threshold stay in place. The cells are built once at
// start; every motion is a function of the shader's time, computed in the vertex stage from
// per-cell values stored in the vertices. Flat on the screen with a pseudo-depth scale in 2D mode,
// placed through the current camera in 3D mode, where the pieces may have a thickness (a back face
// and textured side walls).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "effects/fxBase.h"
#include "gpu/BufferObjects.h"
#include "gpu/Texture.h"
#include "shaders/Shader.h"

namespace voronoi {
struct Diagram;
}

// The vertex of the cells and of the side walls (40 bytes): attribute 0 position, 1 centre (the
// cell's site, z 0), 2 motion (x and y rotation factors, force factor, start delay in seconds).
struct BreakVertex {
  glm::vec3 position;
  glm::vec3 centre;
  glm::vec4 motion;
};
static_assert(sizeof(BreakVertex) == 40);

// The shatter program. Its uniform values are the effect's motion properties: the property
// descriptors point into this object, so the next bind uploads what was edited or driven.
class shImageBreak : public shShader3D {
 public:
  bool Compile() override;
  // The 3D bind (program, time, resolution, MVP), then every value; UserTime replaces iTime when
  // UserTimeEnabled is set.
  void Bind() override;
  // One value to its uniform, for the changes made between draws.
  void UploadThickness();
  void UploadImgViewport();

  int32_t bVAR_Mode2DLocation = -1;
  bool bVAR_Mode2D = true;
  int32_t fVAR_ModuloDepthLocation = -1;
  float fVAR_ModuloDepth = 1.0f;
  int32_t vVAR_ModuloForceLocation = -1;
  glm::vec3 vVAR_ModuloForce = glm::vec3(0.0f, 0.0f, 1.0f);
  int32_t fVAR_ModuloRotationLocation = -1;
  float fVAR_ModuloRotation = 1.0f;
  int32_t fVAR_ModuloSpreadLocation = -1;
  float fVAR_ModuloSpread = 1.0f;
  int32_t fVAR_ThicknessLocation = -1;
  float fVAR_Thickness = 0.0f;
  int32_t fVAR_AdditionnalDepthLocation = -1;
  float fVAR_AdditionnalDepth = 0.0f;
  int32_t vVAR_GravityForceLocation = -1;
  glm::vec3 vVAR_GravityForce = glm::vec3(0.0f);
  int32_t fVAR_GravityRampLocation = -1;
  float fVAR_GravityRamp = 3.0f;
  int32_t fVAR_TimeDurationLocation = -1;
  float fVAR_TimeDuration = 1.0f;
  int32_t vVAR_ImgViewportLocation = -1;
  glm::vec4 vVAR_ImgViewport = glm::vec4(0.0f, 0.0f, 1.0f, 1.0f);
  bool UserTimeEnabled = false;
  float UserTime = 0.0f;

 private:
  void UploadAll();
};

class fxImageBreak : public fxBase {
 public:
  explicit fxImageBreak(ClassDesc* desc);
  ~fxImageBreak() override;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Colour and properties; declared once however often it runs.
  static ClassDesc* InitClassDesc();

  // Textures, points, cells, vertices, GL buffers and program.
  void OnStartDemo() override;
  // GL buffers and the diagram released.
  void OnEndDemo() override;
  // Uniforms and GL state, then two draws (four with a thickness).
  void OnUpdate() override;

  // The seeded points (x, y pairs) and the cell and wall vertices built from them: what a start
  // makes before the GL upload.
  void BuildPoints(std::vector<double>& xy) const;
  void BuildVertices();

  Texture Img;
  Texture ShapeImg;  // resolved at start, not drawn
  Texture ImgBorder;
  glm::vec2 ShapePos = glm::vec2(0.0f);
  bool ShapeDebug = false;  // stored only
  float ShapeSize = 1.0f;   // stored only
  float ShapeRamp = 2.0f;
  float ShapeThresholdFix = 1.0f;
  float ShapeModuloDelay = 1.0f;
  float ShapeThickness = 0.0f;
  float Seed = 0.0f;  // its bit pattern is the random state
  int32_t Points = 200;
  int32_t ColorBlend = 1;  // Alpha*Copy
  bool thicknessMode = false;
  shImageBreak program;
  VertexArray cellArray;
  VertexArray wallArray;
  std::unique_ptr<voronoi::Diagram> diagram;
  std::vector<BreakVertex> cellVertices;
  std::vector<BreakVertex> wallVertices;

 private:
  void Upload();
  void ReleaseGl();
};
