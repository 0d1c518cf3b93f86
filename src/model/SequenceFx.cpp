// The effect factory seam of the timeline: installed by the effect class registry.
#include "model/SequenceFx.h"

#include "core/LogConsole.h"

namespace {
SequenceFxFactory InstalledFactory = nullptr;
}  // namespace

void SetSequenceFxFactory(SequenceFxFactory factory) { InstalledFactory = factory; }

SequenceFx* CreateSequenceFx(const Json::Value& fxObject, Sequence* sequence) {
  if (!InstalledFactory) {
    static bool reported = false;
    if (!reported) LogPrintf(GetLog(), "[Sequence] No effect class registry: timeline effects are not created\n");
    reported = true;
    return nullptr;
  }
  return InstalledFactory(fxObject, sequence);
}
