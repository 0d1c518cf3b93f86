// Class descriptor and factory of fxImage.
#include "effects/fxImage.h"

ClassDesc* fxImage::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxImage", &fxImage::Create);
  return &desc;
}

fxBase* fxImage::Create(ClassDesc* desc) { return CreateEffect<fxImage>(desc); }

ClassDesc* fxImage::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "2d";
  desc->color = 0xfff71ce6u;
  return desc;
}
