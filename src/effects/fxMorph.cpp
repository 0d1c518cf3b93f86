// Class descriptor and factory of fxMorph.
#include "effects/fxMorph.h"

ClassDesc* fxMorph::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxMorph", &fxMorph::Create);
  return &desc;
}

fxBase* fxMorph::Create(ClassDesc* desc) { return CreateEffect<fxMorph>(desc); }

ClassDesc* fxMorph::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Vector";
  desc->color = 0xff5ceaf4u;
  return desc;
}
