// Class descriptor and factory of fxBufferDisplay.
#include "effects/fxBufferDisplay.h"

ClassDesc* fxBufferDisplay::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxBufferDisplay", &fxBufferDisplay::Create);
  return &desc;
}

fxBase* fxBufferDisplay::Create(ClassDesc* desc) { return CreateEffect<fxBufferDisplay>(desc); }

ClassDesc* fxBufferDisplay::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Buffer";
  desc->color = 0xffeea600u;
  return desc;
}
