// The line expansion: routes that grow and branch in float buffers on the GPU.
#include "production/fxLineExpansion.h"

ClassDesc* fxLineExpansion::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxLineExpansion", &fxLineExpansion::Create);
  return &desc;
}

fxBase* fxLineExpansion::Create(ClassDesc* desc) { return CreateEffect<fxLineExpansion>(desc); }

ClassDesc* fxLineExpansion::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category.clear();
  desc->color = 0xff57494au;
  return desc;
}
