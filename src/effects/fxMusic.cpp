// Class descriptor and factory of fxMusic.
#include "effects/fxMusic.h"

ClassDesc* fxMusic::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxMusic", &fxMusic::Create);
  return &desc;
}

fxBase* fxMusic::Create(ClassDesc* desc) { return CreateEffect<fxMusic>(desc); }

ClassDesc* fxMusic::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Sound";
  desc->color = 0xffda9ffbu;
  return desc;
}
