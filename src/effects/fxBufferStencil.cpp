// Class descriptor and factory of fxBufferStencil.
#include "effects/fxBufferStencil.h"

ClassDesc* fxBufferStencil::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxBufferStencil", &fxBufferStencil::Create);
  return &desc;
}

fxBase* fxBufferStencil::Create(ClassDesc* desc) { return CreateEffect<fxBufferStencil>(desc); }

ClassDesc* fxBufferStencil::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Buffer";
  desc->color = 0xffeea600u;
  return desc;
}
