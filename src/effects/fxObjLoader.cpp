// Class descriptor and factory of fxObjLoader.
#include "effects/fxObjLoader.h"

ClassDesc* fxObjLoader::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxObjLoader", &fxObjLoader::Create);
  return &desc;
}

fxBase* fxObjLoader::Create(ClassDesc* desc) { return CreateEffect<fxObjLoader>(desc); }

ClassDesc* fxObjLoader::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "3d";
  desc->color = 0xff1c3b5au;
  return desc;
}
