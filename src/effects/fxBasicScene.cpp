// Class descriptor and factory of fxBasicScene.
#include "effects/fxBasicScene.h"

ClassDesc* fxBasicScene::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxBasicScene", &fxBasicScene::Create);
  return &desc;
}

fxBase* fxBasicScene::Create(ClassDesc* desc) { return CreateEffect<fxBasicScene>(desc); }

ClassDesc* fxBasicScene::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Debug";
  desc->color = 0xff57494au;
  return desc;
}
