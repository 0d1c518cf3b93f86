// Class descriptor and factory of fxSequence.
#include "effects/fxSequence.h"

ClassDesc* fxSequence::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxSequence", &fxSequence::Create);
  return &desc;
}

fxBase* fxSequence::Create(ClassDesc* desc) { return CreateEffect<fxSequence>(desc); }

ClassDesc* fxSequence::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Global";
  desc->color = 0xff193606u;
  return desc;
}
