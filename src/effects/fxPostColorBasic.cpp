// Class descriptor and factory of fxPostColorBasic.
#include "effects/fxPostColorBasic.h"

ClassDesc* fxPostColorBasic::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxPostColorBasic", &fxPostColorBasic::Create);
  return &desc;
}

fxBase* fxPostColorBasic::Create(ClassDesc* desc) { return CreateEffect<fxPostColorBasic>(desc); }

ClassDesc* fxPostColorBasic::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Post";
  desc->color = 0xff7c2f99u;
  return desc;
}
