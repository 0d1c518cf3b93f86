// The release order of the process-wide objects and the core's own entries in it.
#include "core/StaticObjects.h"

#include <string>

#include "core/DataArchive.h"

void StaticObjectRegistry::SetRelease(StaticObject object, StaticReleaseFn release) {
  const int32_t index = static_cast<int32_t>(object);
  if (index < 0 || index >= static_cast<int32_t>(StaticObject::Count)) return;
  releases[index] = release;
}

bool StaticObjectRegistry::HasRelease(StaticObject object) const {
  const int32_t index = static_cast<int32_t>(object);
  return index >= 0 && index < static_cast<int32_t>(StaticObject::Count) && releases[index] != nullptr;
}

void StaticObjectRegistry::ReleaseAll() {
  for (int32_t index = static_cast<int32_t>(StaticObject::Count) - 1; index >= 0; --index) {
    // Cleared before the call, so that a release reached again from inside its own run is a no-op.
    const StaticReleaseFn release = releases[index];
    releases[index] = nullptr;
    if (!release) continue;
    released.push_back(static_cast<StaticObject>(index));
    release();
  }
}

StaticObjectRegistry& StaticObjects() {
  static StaticObjectRegistry registry;
  return registry;
}

namespace {
// Each string goes back to its start value, empty, and gives its memory back.
void ReleaseString(std::string& text) {
  text.clear();
  text.shrink_to_fit();
}
}  // namespace

void RegisterCoreStaticObjects(StaticObjectRegistry& registry) {
  registry.SetRelease(StaticObject::DataFolder, [] { ReleaseString(DataFolder); });
  registry.SetRelease(StaticObject::ArchivePath, [] { ReleaseString(ArchivePath); });
  registry.SetRelease(StaticObject::ResolvedDataPath, [] { ForgetLastResolvedDataPath(); });
}
