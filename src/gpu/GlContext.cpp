// The process-wide "context alive" flag read by the destructors of GL wrappers, and the driver pin
// of sanitizer builds.
#include "gpu/GlContext.h"

#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#endif

namespace {
std::atomic<bool> contextAlive{false};
}

void SetGlContextAlive(bool alive) { contextAlive = alive; }
bool IsGlContextAlive() { return contextAlive; }

#if defined(__SANITIZE_ADDRESS__)
namespace {
// Mesa's drivers: the DRI modules (and the gallium library of newer releases) with LLVM below them.
int PinDriverModule(dl_phdr_info* info, size_t, void*) {
  const char* name = info->dlpi_name;
  if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium"))) {
    // NOLOAD: only modules already loaded; NODELETE: a later dlclose keeps them mapped.
    dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
  return 0;
}
}  // namespace

void KeepGlDriverLoaded() { dl_iterate_phdr(PinDriverModule, nullptr); }
#else
void KeepGlDriverLoaded() {}
#endif
