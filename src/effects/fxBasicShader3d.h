// Debug effect: a cube of half-size 10 in wireframe, drawn with a vertex, geometry and fragment
// program that shades triangle edges by their distance on screen. The same program draws the glTF
// model effect's meshes.
#pragma once

#include <string>

#include "effects/fxBase.h"
#include "shaders/Shader.h"

class shBasicShader3d : public shShader3D {
 public:
  bool Compile() override;
  // The 3D bind (depth test on, MVP from the current render buffer), then the line and fill values.
  void Bind() override;

  int32_t LINE_BOLDLocation = -1;
  float LINE_BOLD = 5.0f;
  int32_t LINE_COLORLocation = -1;
  float LINE_COLOR[3] = {1.0f, 1.0f, 1.0f};
  int32_t FILL_COLORLocation = -1;
  float FILL_COLOR[3] = {0.0f, 0.0f, 0.0f};

 private:
  void SendValues() const;
};

// The 36 vertices (three floats each) of the 12 triangles of the cube with corners at ±10.
extern const float kBasicCubeVertices[108];

class fxBasicShader3d : public fxBase {
 public:
  using fxBase::fxBase;
  ~fxBasicShader3d() override;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);

  void OnStartDemo() override;
  void OnEndDemo() override;
  void OnUpdate() override;

  shBasicShader3d Shader;
  uint32_t VertexBuffer = 0;
  uint32_t VertexArray = 0;

 private:
  void DeleteBuffers();
};
