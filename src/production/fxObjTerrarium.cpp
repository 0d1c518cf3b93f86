// The terrarium: pillars on hinges around a column.
#include "production/fxObjTerrarium.h"

ClassDesc* fxObjTerrarium::GetClassDesc() {
  static ClassDesc desc(fxObjBase::GetClassDesc(), "fxObjTerrarium", &fxObjTerrarium::Create);
  return &desc;
}

fxBase* fxObjTerrarium::Create(ClassDesc* desc) { return CreateEffect<fxObjTerrarium>(desc); }

ClassDesc* fxObjTerrarium::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category.clear();
  desc->color = 0xff1c3b5au;
  return desc;
}
