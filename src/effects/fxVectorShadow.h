// Casts the vector display's content into a shadow buffer.
// Registered under "fxVectorShadow"; until its own drawing is written it runs the lifecycle and draws nothing.
#pragma once

#include <string>

#include "effects/fxBase.h"

class fxVectorShadow : public fxBase {
 public:
  using fxBase::fxBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category and colour; run once by the class registry.
  static ClassDesc* InitClassDesc();
};
