// The production's entries of the ordered exit release: the class-wide objects of its effects.
#pragma once

class StaticObjectRegistry;

// Fills in the release of the production's own objects; called by the setup hook at start-up.
void RegisterProductionStaticObjects(StaticObjectRegistry& registry);
