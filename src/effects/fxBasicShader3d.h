// Debug effect drawing the built-in 3D test shader.
// Registered under "fxBasicShader3d"; until its own drawing is written it runs the lifecycle and draws nothing.
#pragma once

#include <string>

#include "effects/fxBase.h"

class fxBasicShader3d : public fxBase {
 public:
  using fxBase::fxBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
};
