// Class descriptor and factory of fxMusicReference.
#include "effects/fxMusicReference.h"

ClassDesc* fxMusicReference::GetClassDesc() {
  static ClassDesc desc(fxMusic::GetClassDesc(), "fxMusicReference", &fxMusicReference::Create);
  return &desc;
}

fxBase* fxMusicReference::Create(ClassDesc* desc) { return CreateEffect<fxMusicReference>(desc); }

ClassDesc* fxMusicReference::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Sound";
  desc->color = 0xffda9ffbu;
  return desc;
}
