// The production's setup hook, called last in start-up with the effect class registry.
#pragma once

class FxClassRegistry;

// Registers the production's effect classes built so far (in their order after the engine's),
// creates the production's ten variables and 58 seed items (with their tweak links and the planet
// card callback), then loads the variable configuration and the seed configuration (which
// generates every seed).
void SetupDemo(FxClassRegistry& registry);
