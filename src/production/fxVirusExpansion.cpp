// The virus expansion: a colony of cells that buds and spreads over a mask.
#include "production/fxVirusExpansion.h"

ClassDesc* fxVirusExpansion::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxVirusExpansion", &fxVirusExpansion::Create);
  return &desc;
}

fxBase* fxVirusExpansion::Create(ClassDesc* desc) { return CreateEffect<fxVirusExpansion>(desc); }

ClassDesc* fxVirusExpansion::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category.clear();
  desc->color = 0xff57494au;
  return desc;
}
