// The journey camera: a keyed camera that keeps above the landscape and can look at a target.
#include "production/fxCameraNocturn.h"

ClassDesc* fxCameraNocturn::GetClassDesc() {
  static ClassDesc desc(fxCamera::GetClassDesc(), "fxCameraNocturn", &fxCameraNocturn::Create);
  return &desc;
}

fxBase* fxCameraNocturn::Create(ClassDesc* desc) { return CreateEffect<fxCameraNocturn>(desc); }

ClassDesc* fxCameraNocturn::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category.clear();
  desc->color = 0xff1e3bfeu;
  return desc;
}
