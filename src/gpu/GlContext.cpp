// The process-wide "context alive" flag read by the destructors of GL wrappers, making a context
// current, and the driver pin of sanitizer builds.
#include "gpu/GlContext.h"

#include <epoxy/gl.h>
// epoxy first: GLFW must not pull in its own GL header.
#include <GLFW/glfw3.h>

#include <atomic>

#include "platform/Platform.h"

namespace {
std::atomic<bool> contextAlive{false};
}

void SetGlContextAlive(bool alive) { contextAlive = alive; }
bool IsGlContextAlive() { return contextAlive; }

bool MakeGlContextCurrent(GLFWwindow* window) {
  if (!window) return false;
  glfwMakeContextCurrent(window);
  if (glfwGetCurrentContext() != window) return false;
  // The driver is loaded by now (creating the context loaded it).
  KeepGlDriverLoaded();
  // libepoxy resolves entry points itself; what matters is a current 4.5 context.
  return epoxy_gl_version() >= 45;
}

bool WaitForGpuCommands() {
  GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  if (!fence) return false;
  // One second per wait: a slow software rasteriser may need more than one.
  constexpr GLuint64 kWaitNanoseconds = 1000000000ull;
  GLenum status = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, kWaitNanoseconds);
  while (status == GL_TIMEOUT_EXPIRED) status = glClientWaitSync(fence, 0, kWaitNanoseconds);
  glDeleteSync(fence);
  return status == GL_ALREADY_SIGNALED || status == GL_CONDITION_SATISFIED;
}

void KeepGlDriverLoaded() {
#if defined(__SANITIZE_ADDRESS__)
  // Every module loaded by now (all have a '/' in their path): the DRI driver that owns the blocks
  // (Mesa's swrast_dri.so, or the gallium library of newer releases), LLVM below it, the GLX vendor
  // library and the X libraries GLFW opened itself. Pinning the ones never unloaded changes nothing.
  platform::KeepLoadedModulesMatching({"/"});
#endif
}
