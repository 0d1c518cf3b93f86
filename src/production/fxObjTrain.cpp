// The train: cars that follow the city ground.
#include "production/fxObjTrain.h"

ClassDesc* fxObjTrain::GetClassDesc() {
  static ClassDesc desc(fxObjBase::GetClassDesc(), "fxObjTrain", &fxObjTrain::Create);
  return &desc;
}

fxBase* fxObjTrain::Create(ClassDesc* desc) { return CreateEffect<fxObjTrain>(desc); }

ClassDesc* fxObjTrain::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category.clear();
  desc->color = 0xff1c3b5au;
  return desc;
}
