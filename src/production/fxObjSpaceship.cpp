// The spaceship: parts of the catalogue grown from a hull root.
#include "production/fxObjSpaceship.h"

ClassDesc* fxObjSpaceship::GetClassDesc() {
  static ClassDesc desc(fxObjBase::GetClassDesc(), "fxObjSpaceship", &fxObjSpaceship::Create);
  return &desc;
}

fxBase* fxObjSpaceship::Create(ClassDesc* desc) { return CreateEffect<fxObjSpaceship>(desc); }

ClassDesc* fxObjSpaceship::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category.clear();
  return desc;
}
