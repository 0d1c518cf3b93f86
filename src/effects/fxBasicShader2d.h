// Debug effect: an animated spiral over the whole viewport, drawn by a built-in 2D program. It checks
// that the screen-space shader path (quad, resolution and time uniforms, blending) works.
#pragma once

#include <string>

#include "effects/fxBase.h"
#include "shaders/Shader.h"

// The spiral program: mixes BACK_COLOR and FRONT_COLOR along a spiral turning with iTime.
class shBasicShader2d : public shShader2D {
 public:
  bool Compile() override;
  // The 2D bind, then both colours.
  void Bind() override;

  int32_t BACK_COLORLocation = -1;
  float BACK_COLOR[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t FRONT_COLORLocation = -1;
  float FRONT_COLOR[4] = {1.0f, 1.0f, 1.0f, 1.0f};

 private:
  void SendColors() const;
};

class fxBasicShader2d : public fxBase {
 public:
  using fxBase::fxBase;
  ~fxBasicShader2d() override;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);

  void OnUpdate() override;

  shBasicShader2d Shader;
};
