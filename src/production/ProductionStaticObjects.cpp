// The production's entries of the ordered exit release.
#include "production/ProductionStaticObjects.h"

#include "core/StaticObjects.h"

void RegisterProductionStaticObjects(StaticObjectRegistry& registry) {
  (void)registry;
}
