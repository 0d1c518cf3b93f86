// Class descriptor and factory of fxGLTFLoader.
#include "effects/fxGLTFLoader.h"

ClassDesc* fxGLTFLoader::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxGLTFLoader", &fxGLTFLoader::Create);
  return &desc;
}

fxBase* fxGLTFLoader::Create(ClassDesc* desc) { return CreateEffect<fxGLTFLoader>(desc); }

ClassDesc* fxGLTFLoader::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "3d";
  desc->color = 0xff57494au;
  return desc;
}
