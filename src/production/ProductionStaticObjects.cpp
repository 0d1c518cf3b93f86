// The production's entries of the ordered exit release.
#include "production/ProductionStaticObjects.h"

#include "core/StaticObjects.h"
#include "production/fxHuds.h"

void RegisterProductionStaticObjects(StaticObjectRegistry& registry) {
  // The HUD effect's font and shader sets.
  registry.SetRelease(StaticObject::HudsTexture, [] { ReleaseHudsFontTexture(); });
  registry.SetRelease(StaticObject::HudsList, [] { ReleaseHudShaderSets(); });
}
