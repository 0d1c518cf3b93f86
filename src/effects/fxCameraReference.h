// Follows the camera effect named by its FxCamera property.
// Registered under "fxCameraReference"; until its own drawing is written it runs the lifecycle and draws nothing.
#pragma once

#include <string>

#include "effects/fxBase.h"

class fxCameraReference : public fxBase {
 public:
  using fxBase::fxBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);

  std::string FxCamera;  // instance name of the camera effect to follow
};
