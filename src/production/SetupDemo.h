// The production's setup hook, called last in start-up with the effect class registry.
#pragma once

class FxClassRegistry;

// Creates the production's ten variables and 58 seed items (with their tweak links), then loads
// the variable configuration and the seed configuration (which generates every seed). The
// production's own effect classes are not registered here yet.
void SetupDemo(FxClassRegistry& registry);
