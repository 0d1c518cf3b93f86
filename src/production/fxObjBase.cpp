// The vector object base: the machines' common parts, drawing and assembly.
#include "production/fxObjBase.h"

ClassDesc* fxObjBase::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxObjBase", &fxObjBase::Create);
  return &desc;
}

fxBase* fxObjBase::Create(ClassDesc* desc) { return CreateEffect<fxObjBase>(desc); }

ClassDesc* fxObjBase::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "_HIDDEN_";
  desc->color = 0xff57494au;
  return desc;
}
