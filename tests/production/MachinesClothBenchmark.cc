// The flag's cloth (one frame: four substeps over every node, the overlap term visiting every pair)
// at 8 x 4 and 32 x 16, and one rover update on the near ground (mode 2) with the show's part
// catalogue: the show's rover, and its chassis on wheels 160 and 500 times smaller than its length
// (up to 64 and up to 201 wheel pairs, the seed choosing how many). A benchmark, built beside the production tests but never run by ctest; run it in Release.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "core/DataArchive.h"
#include "production/LandscapeSampler.h"
#include "production/PartCatalogue.h"
#include "production/fxObjExplorer.h"
#include "production/fxObjFlag.h"
#include "MachineBuildFixture.h"
#include "support/ArchiveFixture.h"
#include "support/TestPaths.h"

namespace {

void Prepare(fxObjBase& object, float seed) {
  ResetForBuild(object);
  uint32_t state = 0;
  std::memcpy(&state, &seed, sizeof state);
  glm::vec3 centre(0.0f);
  object.Build(state, centre);
}

void BM_ClothFrame(benchmark::State& state) {
  fxObjBase::InitClassDesc();
  fxObjFlag flag(fxObjFlag::InitClassDesc());
  flag.FlagPts = glm::ivec2(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  // Every force at its default: the cloth stays on its feet, so no frame times a restart.
  Prepare(flag, 0.5f);
  const glm::mat4 world(1.0f);
  flag.SimulateCloth(0.0f, world);
  for (auto _ : state) {
    flag.SimulateCloth(1.0f / 60.0f, world);
    benchmark::DoNotOptimize(flag.nodes.data());
  }
  if (flag.clothRestarts != 0) state.SkipWithError("the cloth ran away");
  state.counters["nodes"] = static_cast<double>(flag.nodes.size());
}
BENCHMARK(BM_ClothFrame)->Args({8, 4})->Args({32, 16})->Unit(benchmark::kMicrosecond);

// A patch texture of gentle slopes for the near ground, so that every wheel samples real heights.
TexelImage PatchImage() {
  static std::vector<uint8_t> pixels = [] {
    std::vector<uint8_t> p(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        uint8_t* t = &p[static_cast<size_t>((y * 64 + x) * 4)];
        t[0] = static_cast<uint8_t>((x * 4) & 0xff);
        t[1] = static_cast<uint8_t>((y * 4) & 0xff);
        t[2] = static_cast<uint8_t>(((x + y) * 2) & 0xff);
        t[3] = 255;
      }
    return p;
  }();
  return {pixels.data(), 64, 64};
}

void BM_RoverUpdateNear(benchmark::State& state) {
  DataArchiveScope archive;
  archive.Enter("DataFarvoyage", BinaryDir() + "/Lumicraft-Nocturn.sts");
  if (!GetDataArchive().failure.empty()) {
    state.SkipWithError(GetDataArchive().failure.c_str());
    return;
  }
  PartStatus status;
  LoadPartCatalogue(status);
  fxObjBase::InitClassDesc();
  {
    fxObjExplorer rover(fxObjExplorer::InitClassDesc());
    rover.WheelRadius = 5.0f / static_cast<float>(state.range(0));
    rover.WheelWidth = 0.2f;
    rover.ChassisWidth = 3.0f;
    rover.ChassisMaxLength = 5.0f;
    rover.ChassisMaxHeight = 2.0f;
    Prepare(rover, 0.25f);
    rover.sampler.Mode = LandscapeGroundDetail;
    rover.sampler.Patch = PatchImage();
    rover.sampler.Noise = PatchImage();
    rover.sampler.HMax = 0.2f;
    float z = 0.0f;
    for (auto _ : state) {
      z -= 0.01f;
      glm::mat4 world = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, z)) *
                        glm::rotate(glm::mat4(1.0f), -1.5707964f, glm::vec3(1, 0, 0));
      rover.UpdateInstance(world);
      benchmark::DoNotOptimize(rover.instances.data());
    }
    state.counters["wheels"] = static_cast<double>(rover.wheels.size());
    state.counters["instances"] = static_cast<double>(rover.instances.size());
  }
  ReleasePartCatalogue();
  archive.Leave();
}
// Chassis length over wheel radius: the show's 10, then 160 and 500.
BENCHMARK(BM_RoverUpdateNear)->Arg(10)->Arg(160)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
