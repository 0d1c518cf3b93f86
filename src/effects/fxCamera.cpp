// Class descriptor and factory of fxCamera.
#include "effects/fxCamera.h"

ClassDesc* fxCamera::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxCamera", &fxCamera::Create);
  return &desc;
}

fxBase* fxCamera::Create(ClassDesc* desc) { return CreateEffect<fxCamera>(desc); }

ClassDesc* fxCamera::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Camera";
  desc->color = 0xff1e3bfeu;
  return desc;
}
