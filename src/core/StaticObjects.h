// The process-wide objects of every layer and the one order in which they are released at exit:
// the last object of the list first, the first one last (the reverse of their construction). The
// list is owned here, below every layer, and each layer fills in the release of its own objects,
// so core never reaches up to the objects of the layers above it.
#pragma once

#include <cstdint>
#include <vector>

// In construction order: engine core, demo model, effects.
enum class StaticObject : int32_t {
  DataFolder,
  ArchivePath,
  ResolvedDataPath,
  LoaderRectShader,
  ScreenRecorderConfig,
  SequencePath,
  AppDescriptor,
  SeedRegistry,
  SeedTexCubeShaderDialogPath,
  SeedTexShaderDialogPath,
  VideoDecodeWorkers,
  DemoGlobalParams,
  ImageShader2D,
  ImageShader2DChannels,
  ImageShader3D,
  ColorGradingNoiseTexture,
  VhsNoiseTexture,
  HudsTexture,
  BufferSeedNames,
  HudsList,
  ObjPartCatalogue,
  Count
};

using StaticReleaseFn = void (*)();

class StaticObjectRegistry {
 public:
  // Sets (or replaces) the release of one object; a null function clears it.
  void SetRelease(StaticObject object, StaticReleaseFn release);
  bool HasRelease(StaticObject object) const;
  // Runs the releases from the last object to the first. Each runs at most once: a second call,
  // or a release that calls this again, finds nothing left to run.
  void ReleaseAll();
  // The objects released so far, in the order they went.
  const std::vector<StaticObject>& ReleasedOrder() const { return released; }

 private:
  StaticReleaseFn releases[static_cast<int32_t>(StaticObject::Count)] = {};
  std::vector<StaticObject> released;
};

// The registry of the process, filled by each layer at start-up and run once at exit.
StaticObjectRegistry& StaticObjects();

// Fills in the core's own objects: the data folder, the archive path and the last resolved path.
void RegisterCoreStaticObjects(StaticObjectRegistry& registry);
