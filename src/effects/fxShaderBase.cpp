// Class descriptor and factory of fxShaderBase.
#include "effects/fxShaderBase.h"

ClassDesc* fxShaderBase::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxShaderBase", &fxShaderBase::Create);
  return &desc;
}

fxBase* fxShaderBase::Create(ClassDesc* desc) { return CreateEffect<fxShaderBase>(desc); }

ClassDesc* fxShaderBase::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "_HIDDEN_";
  desc->color = 0xff57494au;
  return desc;
}
