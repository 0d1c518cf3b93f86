// The satellite: a chassis with arms and panels.
#include "production/fxObjSatellite.h"

ClassDesc* fxObjSatellite::GetClassDesc() {
  static ClassDesc desc(fxObjBase::GetClassDesc(), "fxObjSatellite", &fxObjSatellite::Create);
  return &desc;
}

fxBase* fxObjSatellite::Create(ClassDesc* desc) { return CreateEffect<fxObjSatellite>(desc); }

ClassDesc* fxObjSatellite::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category.clear();
  desc->color = 0xff1c3b5au;
  return desc;
}
