// Class descriptor and factory of fxText.
#include "effects/fxText.h"

ClassDesc* fxText::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxText", &fxText::Create);
  return &desc;
}

fxBase* fxText::Create(ClassDesc* desc) { return CreateEffect<fxText>(desc); }

ClassDesc* fxText::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Vector";
  desc->color = 0xff13e151u;
  return desc;
}
