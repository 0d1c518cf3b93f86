// The train: cars that follow the city ground.
// Registered at its id so that timelines can name it; its parameters and behaviour come later.
#pragma once

#include "production/fxObjBase.h"

class fxObjTrain : public fxObjBase {
 public:
  using fxObjBase::fxObjBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category and colour; declared once however often it runs.
  static ClassDesc* InitClassDesc();
};
