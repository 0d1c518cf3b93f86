// The production's entries of the ordered exit release.
#include "production/ProductionStaticObjects.h"

#include "core/StaticObjects.h"
#include "production/fxBufferSeedNames.h"

void RegisterProductionStaticObjects(StaticObjectRegistry& registry) {
  registry.SetRelease(StaticObject::BufferSeedNames, [] { fxBufferSeedNames::ReleaseSyllables(); });
}
