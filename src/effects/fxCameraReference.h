// Reuses a camera of the same or an enclosing timeline: every frame it publishes that camera's
// latest matrices into the render buffer current at that moment (a nested scene or a buffer
// effect drawing 3D then needs no second keyed camera).
#pragma once

#include <string>

#include "effects/fxBase.h"

class Sequence;
class fxCamera;

class fxCameraReference : public fxBase {
 public:
  using fxBase::fxBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);

  void OnStartDemo() override;
  void OnEndDemo() override;
  void OnUpdate() override;

  // Looks for FxCamera in the sequence, then in the sequences enclosing it through the nested-
  // timeline effects that play them; stops at the first effect of that name, camera or not.
  void FindCamera(Sequence* sequence);

  fxCamera* Camera = nullptr;  // not owned
  std::string FxCamera;        // instance name of the camera effect to reuse
};
