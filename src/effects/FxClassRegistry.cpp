// Effect class registry singleton. No class is registered yet.
#include "effects/FxClassRegistry.h"

FxClassRegistry& FxClassRegistry::Get() {
  static FxClassRegistry registry;
  return registry;
}
