// Post pass: bump distortion.
// Registered under "fxPostDistortion"; until its own drawing is written it runs the lifecycle and draws nothing.
#pragma once

#include <string>

#include "effects/fxBase.h"

class fxPostDistortion : public fxBase {
 public:
  using fxBase::fxBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category and colour; run once by the class registry.
  static ClassDesc* InitClassDesc();
};
