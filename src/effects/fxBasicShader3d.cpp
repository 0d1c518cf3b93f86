// Class descriptor and factory of fxBasicShader3d.
#include "effects/fxBasicShader3d.h"

ClassDesc* fxBasicShader3d::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxBasicShader3d", &fxBasicShader3d::Create);
  return &desc;
}

fxBase* fxBasicShader3d::Create(ClassDesc* desc) { return CreateEffect<fxBasicShader3d>(desc); }
