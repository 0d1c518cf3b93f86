// Whether the GL context that owns our objects is alive and current on the main thread.
// The application (and GL tests) set it once the context is current and clear it before the window
// is destroyed; destructors of GL wrappers consult it so they never call GL without a context.
#pragma once

void SetGlContextAlive(bool alive);
bool IsGlContextAlive();

// Sanitizer builds only (nothing otherwise): keeps the GL driver's modules loaded until the process
// ends. Mesa unloads its driver when GLFW terminates; LeakSanitizer can then no longer see the
// driver's globals and reports the blocks they still hold as leaks of an unknown module.
// Call once, with the context current.
void KeepGlDriverLoaded();
