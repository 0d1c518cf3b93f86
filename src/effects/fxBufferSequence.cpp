// Class descriptor and factory of fxBufferSequence.
#include "effects/fxBufferSequence.h"

ClassDesc* fxBufferSequence::GetClassDesc() {
  static ClassDesc desc(fxSequence::GetClassDesc(), "fxBufferSequence", &fxBufferSequence::Create);
  return &desc;
}

fxBase* fxBufferSequence::Create(ClassDesc* desc) { return CreateEffect<fxBufferSequence>(desc); }

ClassDesc* fxBufferSequence::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Buffer";
  desc->color = 0xffeea600u;
  return desc;
}
