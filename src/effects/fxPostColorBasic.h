// Post pass: basic colour correction (multiply, add, gamma, vignette, alpha handling) over a copy of
// the picture so far. Registered under "fxPostColorBasic".
#pragma once

#include <string>

#include "effects/PostPass.h"
#include "effects/fxBase.h"

class shPostColorBasic : public shPostPass {
 public:
  // Embedded stages, ALPHA_PROCESS, ALPHA_CLEAR, PIXEL_ALIGNED and GAMMA_ONE as constants, the
  // locations and current values.
  bool Compile() override;
  // The copy, the constants again (a change rebuilds the program), the 2D bind and the uniforms.
  void Bind() override;

  UniformSampler sFramebuffer = {-1, 0};
  UniformVec<3> COLOR_MUL = {-1, {1.0f, 1.0f, 1.0f}};
  UniformVec<3> COLOR_ADD = {-1, {0.0f, 0.0f, 0.0f}};
  UniformFloat GAMMA = {-1, 0.4545f};
  UniformFloat VIGNETTE = {-1, 0.25f};
  int32_t alphaProcess = 0;  // 0 every pixel, 1 pixels of alpha 0, 2 pixels of alpha 1
  int32_t alphaClear = 0;    // 0 keep, 1 set 0, 2 set 1, 3 invert
  bool debugAlphai = false;
  bool debugColori = false;
  bool debugAlphaf = false;
  bool debugColorf = false;

 private:
  void EmitModes();
};

class fxPostColorBasic : public fxBase {
 public:
  using fxBase::fxBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and the parameters; run once by the class registry.
  static ClassDesc* InitClassDesc();

  void OnStartDemo() override;
  void OnUpdate() override;

  shPostColorBasic shader;
};
