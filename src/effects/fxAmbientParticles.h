// Ambient floating particles.
// Registered under "fxAmbientParticles"; until its own drawing is written it runs the lifecycle and draws nothing.
#pragma once

#include <string>

#include "effects/fxBase.h"

class fxAmbientParticles : public fxBase {
 public:
  using fxBase::fxBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category and colour; run once by the class registry.
  static ClassDesc* InitClassDesc();
};
