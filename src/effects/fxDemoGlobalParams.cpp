// Class descriptor and factory of fxDemoGlobalParams.
#include "effects/fxDemoGlobalParams.h"

ClassDesc* fxDemoGlobalParams::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxDemoGlobalParams", &fxDemoGlobalParams::Create);
  return &desc;
}

fxBase* fxDemoGlobalParams::Create(ClassDesc* desc) { return CreateEffect<fxDemoGlobalParams>(desc); }

ClassDesc* fxDemoGlobalParams::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Global";
  desc->color = 0xff57494au;
  return desc;
}
