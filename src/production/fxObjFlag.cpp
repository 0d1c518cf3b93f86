// The flag: a cloth simulation on a pole.
#include "production/fxObjFlag.h"

ClassDesc* fxObjFlag::GetClassDesc() {
  static ClassDesc desc(fxObjBase::GetClassDesc(), "fxObjFlag", &fxObjFlag::Create);
  return &desc;
}

fxBase* fxObjFlag::Create(ClassDesc* desc) { return CreateEffect<fxObjFlag>(desc); }

ClassDesc* fxObjFlag::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category.clear();
  desc->color = 0xff1c3b5au;
  return desc;
}
