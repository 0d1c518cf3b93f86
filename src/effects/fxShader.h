// Shader-file effect whose annotated uniforms become per-instance properties.
// Registered under "fxShader"; until its own drawing is written it runs the lifecycle and draws nothing.
#pragma once

#include <string>

#include "effects/fxShaderBase.h"

class fxShader : public fxShaderBase {
 public:
  using fxShaderBase::fxShaderBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
};
