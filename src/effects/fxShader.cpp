// Shader-file effect with per-instance properties: the instance descriptor and the value store
// handed to the program, which adds a property for each "ATTR=" uniform it parses.
#include "effects/fxShader.h"

ClassDesc* fxShader::GetClassDesc() {
  static ClassDesc desc(fxShaderBase::GetClassDesc(), "fxShader", &fxShader::Create);
  return &desc;
}

fxBase* fxShader::Create(ClassDesc* desc) { return CreateEffect<fxShader>(desc); }

fxShader::fxShader(ClassDesc* desc) : fxShaderBase(desc) {
  if (desc) {
    // Deleted by the effect base, which deletes every descriptor that is not shared.
    instanceDescriptor = new InstanceClassDesc(*desc);
    descriptor = instanceDescriptor;
  }
  program.ownerDescriptor = instanceDescriptor;
  program.owner = this;
  program.block = store;
  program.blockOffset = NOCTURN_FIELD_OFFSET(fxShader, store);
  program.blockCapacity = kStoreWords;
}
