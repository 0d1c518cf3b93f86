// Class descriptor and factory of fxLensflare.
#include "effects/fxLensflare.h"

ClassDesc* fxLensflare::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxLensflare", &fxLensflare::Create);
  return &desc;
}

fxBase* fxLensflare::Create(ClassDesc* desc) { return CreateEffect<fxLensflare>(desc); }

ClassDesc* fxLensflare::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Post";
  desc->color = 0xff7c2f99u;
  return desc;
}
