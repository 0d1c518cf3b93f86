// Class descriptor and factory of fxVectorDisplay.
#include "effects/fxVectorDisplay.h"

ClassDesc* fxVectorDisplay::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxVectorDisplay", &fxVectorDisplay::Create);
  return &desc;
}

fxBase* fxVectorDisplay::Create(ClassDesc* desc) { return CreateEffect<fxVectorDisplay>(desc); }

ClassDesc* fxVectorDisplay::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Vector";
  desc->color = 0xff5ceaf4u;
  return desc;
}
