// Class descriptor and factory of fxPostDistortion.
#include "effects/fxPostDistortion.h"

ClassDesc* fxPostDistortion::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxPostDistortion", &fxPostDistortion::Create);
  return &desc;
}

fxBase* fxPostDistortion::Create(ClassDesc* desc) { return CreateEffect<fxPostDistortion>(desc); }

ClassDesc* fxPostDistortion::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Post";
  desc->color = 0xff7c2f99u;
  return desc;
}
