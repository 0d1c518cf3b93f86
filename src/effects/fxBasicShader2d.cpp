// Class descriptor and factory of fxBasicShader2d.
#include "effects/fxBasicShader2d.h"

ClassDesc* fxBasicShader2d::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxBasicShader2d", &fxBasicShader2d::Create);
  return &desc;
}

fxBase* fxBasicShader2d::Create(ClassDesc* desc) { return CreateEffect<fxBasicShader2d>(desc); }
