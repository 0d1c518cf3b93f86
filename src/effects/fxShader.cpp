// Class descriptor and factory of fxShader.
#include "effects/fxShader.h"

ClassDesc* fxShader::GetClassDesc() {
  static ClassDesc desc(fxShaderBase::GetClassDesc(), "fxShader", &fxShader::Create);
  return &desc;
}

fxBase* fxShader::Create(ClassDesc* desc) { return CreateEffect<fxShader>(desc); }
