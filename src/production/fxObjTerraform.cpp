// The terraformer: legs, arm rings and a laser beam.
#include "production/fxObjTerraform.h"

ClassDesc* fxObjTerraform::GetClassDesc() {
  static ClassDesc desc(fxObjBase::GetClassDesc(), "fxObjTerraform", &fxObjTerraform::Create);
  return &desc;
}

fxBase* fxObjTerraform::Create(ClassDesc* desc) { return CreateEffect<fxObjTerraform>(desc); }

ClassDesc* fxObjTerraform::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category.clear();
  desc->color = 0xff1c3b5au;
  return desc;
}
