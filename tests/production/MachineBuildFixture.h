// The machines' lists as a regeneration leaves them before a Build (every catalogue part, no
// instance, no open connector), and the seed state a number of steps on. Shared by the machines'
// tests and benchmarks.
#pragma once

#include <cstdint>

#include "model/Seed.h"
#include "production/PartCatalogue.h"
#include "production/fxObjBase.h"

inline void ResetForBuild(fxObjBase& object) {
  object.ReleaseParts();
  object.parts.assign(PartCatalogue.begin(), PartCatalogue.end());
  object.catalogueParts = object.parts.size();
  DestroyInstances(object.instances);
  object.ClearOpenConnectors();
}

inline uint32_t SeedSteps(uint32_t state, int n) {
  for (int i = 0; i < n; ++i) state = SeedNextState(state);
  return state;
}
