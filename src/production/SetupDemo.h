// The production's setup hook, called last in start-up with the effect class registry.
#pragma once

class FxClassRegistry;

// Loads the variable configuration, then the seed configuration (which applies every seed).
// The production's effect classes, seeds and variables are not created here yet.
void SetupDemo(FxClassRegistry& registry);
