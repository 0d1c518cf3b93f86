// The exit releases of the effects' process-wide objects (the video decode pool, the global
// parameters, the post passes' noise textures), filled into the engine's ordered list so that they
// go in their place among the other layers' objects.
#pragma once

class StaticObjectRegistry;

void RegisterEffectStaticObjects(StaticObjectRegistry& registry);
