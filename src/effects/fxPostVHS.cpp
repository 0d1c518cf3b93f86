// Class descriptor and factory of fxPostVHS.
#include "effects/fxPostVHS.h"

ClassDesc* fxPostVHS::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxPostVHS", &fxPostVHS::Create);
  return &desc;
}

fxBase* fxPostVHS::Create(ClassDesc* desc) { return CreateEffect<fxPostVHS>(desc); }

ClassDesc* fxPostVHS::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Post";
  desc->color = 0xff7c2f99u;
  return desc;
}
