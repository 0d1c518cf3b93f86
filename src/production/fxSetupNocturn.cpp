// The fade-in and eye-rotation writer.
#include "production/fxSetupNocturn.h"

#include "model/Variable.h"

ClassDesc* fxSetupNocturn::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxSetupNocturn", &fxSetupNocturn::Create);
  return &desc;
}

fxBase* fxSetupNocturn::Create(ClassDesc* desc) { return CreateEffect<fxSetupNocturn>(desc); }

ClassDesc* fxSetupNocturn::InitClassDesc() {
  using T = fxSetupNocturn;
  ClassDesc* desc = GetClassDesc();
  // A second production start-up in one process must not declare every property twice.
  if (!desc->params.empty()) return desc;
  desc->category.clear();
  desc->color = 0xffffc0b7u;
  desc->AddParam(ParamBool, "FadeInUpdate", NOCTURN_FIELD_OFFSET(T, FadeInUpdate));
  desc->AddParam(ParamBool, "EyeVarUpdate", NOCTURN_FIELD_OFFSET(T, EyeVarUpdate));
  desc->AddParam(ParamVec3, "EyeVarValues", NOCTURN_FIELD_OFFSET(T, EyeVarValues));
  return desc;
}

void fxSetupNocturn::OnUpdate() {
  // SetFloat leaves a locked variable, and elements past its values, alone. Shaders read the
  // values at their next upload, so ParamsChanged is not raised.
  if (FadeInUpdate) {
    if (VariableItem* fadeIn = FindVariable("Var_Fadein", nullptr)) fadeIn->SetFloat(0, 0.0f);
  }
  if (EyeVarUpdate) {
    if (VariableItem* eye = FindVariable("Var_EyeRot", nullptr)) {
      eye->SetFloat(0, EyeVarValues.x * EyeVarValues.z);
      eye->SetFloat(1, EyeVarValues.y * EyeVarValues.z);
    }
  }
}
