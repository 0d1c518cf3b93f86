// The process-wide "context alive" flag read by the destructors of GL wrappers, and the driver pin
// of sanitizer builds.
#include "gpu/GlContext.h"

#include <atomic>

#include "platform/Platform.h"

namespace {
std::atomic<bool> contextAlive{false};
}

void SetGlContextAlive(bool alive) { contextAlive = alive; }
bool IsGlContextAlive() { return contextAlive; }

void KeepGlDriverLoaded() {
#if defined(__SANITIZE_ADDRESS__)
  // Mesa's drivers: the DRI modules (and the gallium library of newer releases) with LLVM below them.
  platform::KeepLoadedModulesMatching({"_dri.so", "libgallium"});
#endif
}
