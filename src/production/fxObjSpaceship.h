// The spaceship: parts of the catalogue grown from a hull root.
// Registered at its id so that timelines can name it; its parameters and behaviour come later.
#pragma once

#include "production/fxObjBase.h"

class fxObjSpaceship : public fxObjBase {
 public:
  using fxObjBase::fxObjBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // The descriptor starts with the default colour; the production's setup completes it (colour and
  // "AutoOrientDelay") before registering the class.
  static ClassDesc* InitClassDesc();

  float AutoOrientDelay = 0.0f;  // seconds either side of now that orient the ship along its path
};
