// Nested timeline drawn into a render buffer of its own.
// Registered under "fxBufferSequence"; until its own drawing is written it runs the lifecycle and draws nothing.
#pragma once

#include <string>

#include "effects/fxSequence.h"

class fxBufferSequence : public fxSequence {
 public:
  using fxSequence::fxSequence;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category and colour; run once by the class registry.
  static ClassDesc* InitClassDesc();
};
