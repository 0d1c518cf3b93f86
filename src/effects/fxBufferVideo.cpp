// Class descriptor and factory of fxBufferVideo.
#include "effects/fxBufferVideo.h"

ClassDesc* fxBufferVideo::GetClassDesc() {
  static ClassDesc desc(fxBufferDisplay::GetClassDesc(), "fxBufferVideo", &fxBufferVideo::Create);
  return &desc;
}

fxBase* fxBufferVideo::Create(ClassDesc* desc) { return CreateEffect<fxBufferVideo>(desc); }

ClassDesc* fxBufferVideo::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Buffer";
  desc->color = 0xffeea600u;
  return desc;
}
