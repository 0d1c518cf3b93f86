// BPG video atlas in a render buffer.
// Registered under "fxBufferVideo"; until its own drawing is written it runs the lifecycle and draws nothing.
#pragma once

#include <string>

#include "effects/fxBufferDisplay.h"

class fxBufferVideo : public fxBufferDisplay {
 public:
  using fxBufferDisplay::fxBufferDisplay;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category and colour; run once by the class registry.
  static ClassDesc* InitClassDesc();
};
