// Height queries of the landscape sampler on the CPU, per mode (1 far land, 2 near ground with
// detail, 4 city and road), over the shipped noise and patch images' sizes filled with seeded
// bytes, at points spread over the ground. A benchmark, built beside the production tests but
// never run by ctest; run it in Release. Items per second are height queries per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "model/Variable.h"
#include "production/LandscapeSampler.h"

namespace {

void BM_HeightQueries(benchmark::State& state) {
  std::mt19937 random(7);
  std::vector<uint8_t> noise(256 * 256 * 4), patch(32 * 32 * 4);
  for (auto& b : noise) b = static_cast<uint8_t>(random());
  for (auto& b : patch) b = static_cast<uint8_t>(random());
  VariableFloat shape("Planet_Shape",
                      "seed|ratio_size|ratio_water|ratio_mountain|ratio_cloud|atmosphere_size|atmosphere_pow|sun_pow|"
                      "floor_height");
  shape.values = {0.37f, 0.6f, 0.3f, 0.45f, 0.2f, 0.1f, 0.1f, 0.1f, 0.7f};
  shape.floatValues = shape.values.data();

  LandscapeSampler sampler;
  sampler.Mode = static_cast<int32_t>(state.range(0));
  sampler.PlanetShape = &shape;
  sampler.HMax = 40.0f;
  sampler.UvScale = 1.5f;
  sampler.UnitScale = glm::vec3(6.0f, 3.0f, 6.0f);
  sampler.Noise = TexelImage{noise.data(), 256, 256};
  sampler.Patch = TexelImage{patch.data(), 32, 32};
  std::vector<glm::vec3> points(4096);
  std::uniform_real_distribution<float> spread(-500.0f, 500.0f);
  for (auto& p : points) p = glm::vec3(spread(random), 0.0f, spread(random));

  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sampler.GetHeight(points[i]));
    i = (i + 1) & (points.size() - 1);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_HeightQueries)->Arg(1)->Arg(2)->Arg(4);

}  // namespace

BENCHMARK_MAIN();
