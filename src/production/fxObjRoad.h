// The road: barriers streaming by, with a bridge.
// Registered at its id so that timelines can name it; its parameters and behaviour come later.
#pragma once

#include "production/fxObjBase.h"

class fxObjRoad : public fxObjBase {
 public:
  using fxObjBase::fxObjBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category and colour; declared once however often it runs.
  static ClassDesc* InitClassDesc();
};
