// Class descriptor and factory of fxAmbientParticles.
#include "effects/fxAmbientParticles.h"

ClassDesc* fxAmbientParticles::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxAmbientParticles", &fxAmbientParticles::Create);
  return &desc;
}

fxBase* fxAmbientParticles::Create(ClassDesc* desc) { return CreateEffect<fxAmbientParticles>(desc); }

ClassDesc* fxAmbientParticles::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "2d";
  desc->color = 0xff6a662au;
  return desc;
}
