// A timeline item without picture that writes two of the show's variables every frame while it is
// active: it clears the fade-in variable and drives the eye rotation from its own property, so that
// keyframes on that property reach every shader that reads Var_EyeRot.
#pragma once

#include <glm/vec3.hpp>

#include "effects/fxBase.h"

class fxSetupNocturn : public fxBase {
 public:
  using fxBase::fxBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Colour and the properties; declared once however often it runs.
  static ClassDesc* InitClassDesc();

  // Looks the variables up by name every frame (nothing cached); a missing or locked one is skipped.
  void OnUpdate() override;

  bool FadeInUpdate = false;                 // Var_Fadein set to 0
  bool EyeVarUpdate = false;                 // Var_EyeRot's rotx and roty written
  glm::vec3 EyeVarValues = glm::vec3(0.0f);  // x, y: rotation; z: the amount that scales both
};
