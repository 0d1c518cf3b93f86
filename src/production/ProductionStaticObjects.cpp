// The production's entries of the ordered exit release.
#include "production/ProductionStaticObjects.h"

#include "core/StaticObjects.h"
#include "production/PartCatalogue.h"
#include "production/fxBufferSeedNames.h"
#include "production/fxHuds.h"

void RegisterProductionStaticObjects(StaticObjectRegistry& registry) {
  // The HUD effect's font and shader sets.
  registry.SetRelease(StaticObject::HudsTexture, [] { ReleaseHudsFontTexture(); });
  registry.SetRelease(StaticObject::BufferSeedNames, [] { fxBufferSeedNames::ReleaseSyllables(); });
  registry.SetRelease(StaticObject::HudsList, [] { ReleaseHudShaderSets(); });
  // The catalogue is never emptied during the run; at exit its parts are only freed.
  registry.SetRelease(StaticObject::ObjPartCatalogue, [] { ReleasePartCatalogue(); });
}
