// The machines' builds, which run at a start, a seed step or a shape edit: the spaceship grown from
// the show's 30 parts at two iteration counts, the satellite, and a wheel at full detail. A
// benchmark, built beside the production tests but never run by ctest; run it in Release.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/DataArchive.h"
#include "production/PartCatalogue.h"
#include "production/fxObjSatellite.h"
#include "production/fxObjSpaceship.h"
#include "MachineBuildFixture.h"
#include "support/ArchiveFixture.h"
#include "support/TestPaths.h"

namespace {

// The lists as a regeneration leaves them, then one Build from the seed.
void BuildOnce(fxObjBase& object, float seed) {
  ResetForBuild(object);
  uint32_t state = 0;
  std::memcpy(&state, &seed, sizeof state);
  glm::vec3 centre(0.0f);
  object.Build(state, centre);
}

template <class Machine>
void BM_Build(benchmark::State& state) {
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
    Machine object(Machine::InitClassDesc());
    object.Iterations = static_cast<int32_t>(state.range(0));
    int32_t i = 0;
    size_t instances = 0;
    for (auto _ : state) {
      BuildOnce(object, static_cast<float>(i++ % 200) / 200.0f + 0.00137f);
      instances += object.instances.size();
    }
    state.counters["instances"] = static_cast<double>(instances) / static_cast<double>(state.iterations());
  }
  ReleasePartCatalogue();
  archive.Leave();
}
BENCHMARK_TEMPLATE(BM_Build, fxObjSpaceship)->Arg(8)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Build, fxObjSatellite)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_BuildWheel(benchmark::State& state) {
  fxObjSpaceship object(fxObjSpaceship::InitClassDesc());
  for (auto _ : state) {
    benchmark::DoNotOptimize(object.BuildWheel(2.0f, 1.5f, 0.5f, 0.3f, 100));
    object.ReleaseParts();
  }
}
BENCHMARK(BM_BuildWheel)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
