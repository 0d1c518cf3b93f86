// Class descriptor and factory of fxSVG.
#include "effects/fxSVG.h"

ClassDesc* fxSVG::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxSVG", &fxSVG::Create);
  return &desc;
}

fxBase* fxSVG::Create(ClassDesc* desc) { return CreateEffect<fxSVG>(desc); }

ClassDesc* fxSVG::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Vector";
  desc->color = 0xff046256u;
  return desc;
}
