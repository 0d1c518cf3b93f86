// Class descriptor and factory of fxCameraReference.
#include "effects/fxCameraReference.h"

ClassDesc* fxCameraReference::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxCameraReference", &fxCameraReference::Create);
  return &desc;
}

fxBase* fxCameraReference::Create(ClassDesc* desc) { return CreateEffect<fxCameraReference>(desc); }
