// No built-in program exists yet: nothing to compile or release.
#include "shaders/BuiltinShaders.h"

void InitBuiltinShaders() {}
void ReleaseBuiltinShaders() {}
