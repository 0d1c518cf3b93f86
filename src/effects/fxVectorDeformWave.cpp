// Class descriptor and factory of fxVectorDeformWave.
#include "effects/fxVectorDeformWave.h"

ClassDesc* fxVectorDeformWave::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxVectorDeformWave", &fxVectorDeformWave::Create);
  return &desc;
}

fxBase* fxVectorDeformWave::Create(ClassDesc* desc) { return CreateEffect<fxVectorDeformWave>(desc); }

ClassDesc* fxVectorDeformWave::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Vector";
  desc->color = 0xff5ceaf4u;
  return desc;
}
