// The built-in programs shared by the whole system, compiled at start-up and released at teardown.
#pragma once

void InitBuiltinShaders();
// Releases the GL objects of the built-in singletons, in teardown order.
void ReleaseBuiltinShaders();
