// Debug effect drawing the built-in 2D test shader.
// Registered under "fxBasicShader2d"; until its own drawing is written it runs the lifecycle and draws nothing.
#pragma once

#include <string>

#include "effects/fxBase.h"

class fxBasicShader2d : public fxBase {
 public:
  using fxBase::fxBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
};
