// Class descriptor and factory of fxBufferDefault.
#include "effects/fxBufferDefault.h"

ClassDesc* fxBufferDefault::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxBufferDefault", &fxBufferDefault::Create);
  return &desc;
}

fxBase* fxBufferDefault::Create(ClassDesc* desc) { return CreateEffect<fxBufferDefault>(desc); }

ClassDesc* fxBufferDefault::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Buffer";
  desc->color = 0xffeea600u;
  return desc;
}
