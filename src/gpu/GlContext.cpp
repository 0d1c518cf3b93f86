// The process-wide "context alive" flag read by the destructors of GL wrappers.
#include "gpu/GlContext.h"

#include <atomic>

namespace {
std::atomic<bool> contextAlive{false};
}

void SetGlContextAlive(bool alive) { contextAlive = alive; }
bool IsGlContextAlive() { return contextAlive; }
