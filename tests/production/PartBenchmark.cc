// The ship parts: rebuilding the edge list and the point codes of a part of a few hundred points (a
// part is rebuilt this way before every save and after every read), and filling the whole catalogue
// of 30 parts from the archive the build packs (what the first vector object's start costs). A
// benchmark, built beside the production tests but never run by ctest; run it in Release.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/DataArchive.h"
#include "production/PartCatalogue.h"
#include "support/ArchiveFixture.h"
#include "support/TestPaths.h"

namespace {

// A lofted tube of rings x sides points: quads around, the two ends closed by polygons, and a fan
// of triangles at one end, as the hand-made parts are built.
void MakeTube(ObjPart& part, int32_t rings, int32_t sides) {
  for (int32_t r = 0; r < rings; ++r)
    for (int32_t s = 0; s < sides; ++s) {
      const float a = 6.2831853f * static_cast<float>(s) / static_cast<float>(sides);
      const float radius = 0.5f + 0.3f * std::sin(static_cast<float>(r) * 0.4f);
      part.points.emplace_back(radius * std::cos(a), static_cast<float>(r) * 0.1f, radius * std::sin(a), 1.0f);
    }
  auto at = [&](int32_t r, int32_t s) { return static_cast<uint32_t>(r * sides + (s % sides)); };
  for (int32_t r = 0; r + 1 < rings; ++r)
    for (int32_t s = 0; s < sides; ++s)
      part.quads.insert(part.quads.end(), {at(r, s), at(r, s + 1), at(r + 1, s + 1), at(r + 1, s)});
  for (int32_t r : {0, rings - 1}) {
    part.polygons.push_back(static_cast<uint32_t>(sides));
    for (int32_t s = 0; s < sides; ++s) part.polygons.push_back(at(r, s));
  }
  for (int32_t s = 1; s + 1 < sides; ++s)
    part.triangles.insert(part.triangles.end(), {at(0, 0), at(0, s), at(0, s + 1)});
}

void BM_EdgesAndPointCodes(benchmark::State& state) {
  ObjPart part("tube", 0);
  MakeTube(part, static_cast<int32_t>(state.range(0)), 16);
  for (auto _ : state) {
    part.BuildEdges();
    part.BuildPointCodes();
    benchmark::DoNotOptimize(part.edges.data());
    benchmark::DoNotOptimize(part.pointCodes.data());
  }
  state.counters["points"] = static_cast<double>(part.points.size());
  state.counters["edges"] = static_cast<double>(part.edges.size() / 2);
}
BENCHMARK(BM_EdgesAndPointCodes)->Arg(8)->Arg(20)->Arg(40);

void BM_LoadPartCatalogue(benchmark::State& state) {
  DataArchiveScope archive;
  archive.Enter("DataFarvoyage", BinaryDir() + "/Lumicraft-Nocturn.sts");
  if (!GetDataArchive().failure.empty()) {
    state.SkipWithError(GetDataArchive().failure.c_str());
    return;
  }
  PartStatus status;
  size_t points = 0;
  for (auto _ : state) {
    ReleasePartCatalogue();
    LoadPartCatalogue(status);
    points = 0;
    for (const ObjPart* part : PartCatalogue) points += part->points.size();
  }
  state.counters["points"] = static_cast<double>(points);
  ReleasePartCatalogue();
  archive.Leave();
}
BENCHMARK(BM_LoadPartCatalogue)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
