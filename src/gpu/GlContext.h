// Whether the GL context that owns our objects is alive and current on the main thread.
// The application (and GL tests) set it once the context is current and clear it before the window
// is destroyed; destructors of GL wrappers consult it so they never call GL without a context.
#pragma once

void SetGlContextAlive(bool alive);
bool IsGlContextAlive();
