// Class descriptor and factory of fxReference.
#include "effects/fxReference.h"

ClassDesc* fxReference::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxReference", &fxReference::Create);
  return &desc;
}

fxBase* fxReference::Create(ClassDesc* desc) { return CreateEffect<fxReference>(desc); }

ClassDesc* fxReference::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Global";
  desc->color = 0xff57494au;
  return desc;
}
