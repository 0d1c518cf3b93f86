// Class descriptor and factory of fxFluidDisplay.
#include "effects/fxFluidDisplay.h"

ClassDesc* fxFluidDisplay::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxFluidDisplay", &fxFluidDisplay::Create);
  return &desc;
}

fxBase* fxFluidDisplay::Create(ClassDesc* desc) { return CreateEffect<fxFluidDisplay>(desc); }

ClassDesc* fxFluidDisplay::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Fluid";
  desc->color = 0xff90a0d6u;
  return desc;
}
