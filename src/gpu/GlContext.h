// Whether the GL context that owns our objects is alive and current on the main thread.
// The application (and GL tests) set it once the context is current and clear it before the window
// is destroyed; destructors of GL wrappers consult it so they never call GL without a context.
#pragma once

struct GLFWwindow;

void SetGlContextAlive(bool alive);
bool IsGlContextAlive();

// The one way a window's context is made current, for the player, its launcher and every test that
// draws: makes it current on the calling thread and keeps the GL driver loaded (see below). True
// when the context is current and offers OpenGL 4.5.
bool MakeGlContextCurrent(GLFWwindow* window);

// Blocks until the GPU has finished every command issued so far (a fence, flushed). For a texture
// rendered into and then handed to readers outside the draw path (a read through another
// framebuffer, an image copy, a CPU read-back): Mesa's llvmpipe lets such a read overtake the
// rasteriser threads still drawing the texture, and returns what it held before the draw. Needs a
// current context; false when the driver reported an error.
bool WaitForGpuCommands();

// Sanitizer builds only (nothing otherwise): keeps the GL driver's modules loaded until the process
// ends. Mesa's driver is loaded with the first context and unloaded when GLFW closes its X display;
// blocks the driver still holds then hang only off the globals of a module that is gone, and
// LeakSanitizer, which runs at exit, reports them as leaks of an unknown module. With the driver
// kept, those globals are still there to be scanned. MakeGlContextCurrent calls it.
void KeepGlDriverLoaded();
