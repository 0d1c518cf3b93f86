// Class descriptor and factory of fxVectorShadow.
#include "effects/fxVectorShadow.h"

ClassDesc* fxVectorShadow::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxVectorShadow", &fxVectorShadow::Create);
  return &desc;
}

fxBase* fxVectorShadow::Create(ClassDesc* desc) { return CreateEffect<fxVectorShadow>(desc); }

ClassDesc* fxVectorShadow::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Vector";
  desc->color = 0xff5ceaf4u;
  return desc;
}
