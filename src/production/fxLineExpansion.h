// The line expansion: routes that grow and branch in float buffers on the GPU.
// Registered at its id so that timelines can name it; its parameters and behaviour come later.
#pragma once

#include "effects/fxBase.h"

class fxLineExpansion : public fxBase {
 public:
  using fxBase::fxBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category and colour; declared once however often it runs.
  static ClassDesc* InitClassDesc();
};
