// The journey camera: a keyed camera that keeps above the landscape and can look at a target.
// Registered at its id so that timelines can name it; its parameters and behaviour come later.
#pragma once

#include "effects/fxCamera.h"

class fxCameraNocturn : public fxCamera {
 public:
  using fxCamera::fxCamera;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category and colour; declared once however often it runs.
  static ClassDesc* InitClassDesc();
};
