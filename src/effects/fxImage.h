// Draws one picture (an image file or another effect's render buffer, optionally with its alpha from
// a second picture) flat on the screen, in a grid cell or over the whole viewport, or as a textured
// quad in the 3D scene that may turn toward the camera.
#pragma once

#include <cstdint>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "display/Transform.h"
#include "effects/fxBase.h"
#include "gpu/Texture.h"

// ColorBlend values.
enum ImageBlend : int32_t {
  IMAGE_BLEND_COPY = 0,
  IMAGE_BLEND_ALPHA_COPY = 1,
  IMAGE_BLEND_ADD = 2,
  IMAGE_BLEND_MAX = 3,
  IMAGE_BLEND_ALPHA_ADD = 4,
  IMAGE_BLEND_SUB = 5,
  IMAGE_BLEND_ALPHA_SUB = 6,
};

class VectorDisplay;

class fxImage : public fxBase {
 public:
  using fxBase::fxBase;
  ~fxImage() override;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and properties; run once by the class registry.
  static ClassDesc* InitClassDesc();

  void OnStartDemo() override;
  void OnEndDemo() override;
  void OnUpdate() override;
  // Older timelines named the 2D keys without their group.
  void RenamePropertyKey(std::string& key) override;

  void CreateQuadBuffers();
  void Draw2d();
  void Draw3d();

  // The quad's half width and height for a picture of w × h texels, by KeepRatioX and KeepRatioY.
  glm::vec2 QuadHalfSize(int32_t w, int32_t h) const;
  // The quad's placement: the transform's matrix, turned toward cameraPosition with Billboard.
  glm::mat4 QuadMatrix(const glm::vec3& cameraPosition);

  Texture ImageTexture;
  Texture AlphaTexture;
  glm::ivec2 UvPartition = glm::ivec2(1, 1);
  glm::ivec2 UvPos = glm::ivec2(0, 0);
  glm::ivec2 UvSize = glm::ivec2(1, 1);
  glm::vec2 ScreenPos = glm::vec2(0.0f, 0.0f);
  glm::vec4 ColorMul = glm::vec4(1.0f, 1.0f, 1.0f, 1.0f);
  glm::vec4 ColorAdd = glm::vec4(0.0f, 0.0f, 0.0f, 0.0f);
  float Intensity = 1.0f;
  int32_t ColorBlend = IMAGE_BLEND_ALPHA_COPY;
  int32_t ImageMode = 0;     // 0 "Image 2d", 1 "Image 3d"
  int32_t AlphaChannel = 0;  // 0 alpha, 1 red, 2 green, 3 blue of the alpha source
  float ScreenSize = 0.5f;
  bool Fullscreen = false;
  rvTransform3D Transform;
  uint32_t QuadBuffer = 0;
  uint32_t QuadArray = 0;
  bool DepthBuffer = false;
  bool Culling = false;
  bool Billboard = false;
  bool KeepRatioX = false;
  bool KeepRatioY = true;
  bool RepeatUV = false;
  bool Glow = false;
  bool Stencil = false;

 private:
  void DeleteQuadBuffers();
  // The current render buffer's vector layer for a glow pass, or null (no Glow, or no working layer).
  VectorDisplay* GlowLayer();
  bool noVectorLayer = false;  // the render buffer could not make one: not asked again until a restart
};

// Rotation turning unit vector from onto unit vector to (the identity when they are opposite or either
// is zero), as the billboard uses it.
glm::mat4 ImageBillboardRotation(const glm::vec3& from, const glm::vec3& to);
