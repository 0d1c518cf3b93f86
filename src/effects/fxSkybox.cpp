// Class descriptor and factory of fxSkybox.
#include "effects/fxSkybox.h"

ClassDesc* fxSkybox::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxSkybox", &fxSkybox::Create);
  return &desc;
}

fxBase* fxSkybox::Create(ClassDesc* desc) { return CreateEffect<fxSkybox>(desc); }

ClassDesc* fxSkybox::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "3d";
  desc->color = 0xfff71ce6u;
  return desc;
}
