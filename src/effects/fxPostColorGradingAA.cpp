// Class descriptor and factory of fxPostColorGradingAA.
#include "effects/fxPostColorGradingAA.h"

ClassDesc* fxPostColorGradingAA::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxPostColorGradingAA", &fxPostColorGradingAA::Create);
  return &desc;
}

fxBase* fxPostColorGradingAA::Create(ClassDesc* desc) { return CreateEffect<fxPostColorGradingAA>(desc); }

ClassDesc* fxPostColorGradingAA::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Post";
  desc->color = 0xff7c2f99u;
  return desc;
}
