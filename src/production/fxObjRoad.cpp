// The road: barriers streaming by, with a bridge.
#include "production/fxObjRoad.h"

ClassDesc* fxObjRoad::GetClassDesc() {
  static ClassDesc desc(fxObjBase::GetClassDesc(), "fxObjRoad", &fxObjRoad::Create);
  return &desc;
}

fxBase* fxObjRoad::Create(ClassDesc* desc) { return CreateEffect<fxObjRoad>(desc); }

ClassDesc* fxObjRoad::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category.clear();
  desc->color = 0xff1c3b5au;
  return desc;
}
