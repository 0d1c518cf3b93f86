// Class descriptor and factory of fxParticleEmitter.
#include "effects/fxParticleEmitter.h"

ClassDesc* fxParticleEmitter::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxParticleEmitter", &fxParticleEmitter::Create);
  return &desc;
}

fxBase* fxParticleEmitter::Create(ClassDesc* desc) { return CreateEffect<fxParticleEmitter>(desc); }

ClassDesc* fxParticleEmitter::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "3d";
  desc->color = 0xff6a662au;
  return desc;
}
