// The production's entries of the ordered exit release.
#include "production/ProductionStaticObjects.h"

#include "core/StaticObjects.h"
#include "production/PartCatalogue.h"
#include "production/fxBufferSeedNames.h"

void RegisterProductionStaticObjects(StaticObjectRegistry& registry) {
  registry.SetRelease(StaticObject::BufferSeedNames, [] { fxBufferSeedNames::ReleaseSyllables(); });
  // The catalogue is never emptied during the run; at exit its parts are only freed.
  registry.SetRelease(StaticObject::ObjPartCatalogue, [] { ReleasePartCatalogue(); });
}
