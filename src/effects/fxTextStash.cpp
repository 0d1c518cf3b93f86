// Class descriptor and factory of fxTextStash.
#include "effects/fxTextStash.h"

ClassDesc* fxTextStash::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxTextStash", &fxTextStash::Create);
  return &desc;
}

fxBase* fxTextStash::Create(ClassDesc* desc) { return CreateEffect<fxTextStash>(desc); }

ClassDesc* fxTextStash::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "2d";
  desc->color = 0xff13e151u;
  return desc;
}
