// The explorer rover: a chassis on wheel pairs that drives over the landscape and leaves tracks.
#include "production/fxObjExplorer.h"

ClassDesc* fxObjExplorer::GetClassDesc() {
  static ClassDesc desc(fxObjBase::GetClassDesc(), "fxObjExplorer", &fxObjExplorer::Create);
  return &desc;
}

fxBase* fxObjExplorer::Create(ClassDesc* desc) { return CreateEffect<fxObjExplorer>(desc); }

ClassDesc* fxObjExplorer::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category.clear();
  desc->color = 0xff1c3b5au;
  return desc;
}
