// Particle emitter along a path or another effect's shapes.
// Registered under "fxParticleEmitter"; until its own drawing is written it runs the lifecycle and draws nothing.
#pragma once

#include <string>

#include "effects/fxBase.h"

class fxParticleEmitter : public fxBase {
 public:
  using fxBase::fxBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category and colour; run once by the class registry.
  static ClassDesc* InitClassDesc();
};
