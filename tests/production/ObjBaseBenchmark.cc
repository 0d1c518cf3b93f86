// The vector objects' frame: every one of the 30 catalogue parts placed in an object and drawn into
// a vector layer (filled, never rendered), as faces and as edges, and the second draw of a frame that
// only refreshes colours. A benchmark, built beside the production tests but never run by ctest; run
// it in Release.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/DataArchive.h"
#include "display/VectorDisplay.h"
#include "gpu/RenderBuffer.h"
#include "production/PartCatalogue.h"
#include "production/fxObjBase.h"
#include "support/ArchiveFixture.h"
#include "support/TestPaths.h"

namespace {

class CatalogueObject : public fxObjBase {
 public:
  using fxObjBase::fxObjBase;
  bool Build(uint32_t& /*seed*/, glm::vec3& /*centre*/) override {
    for (ObjPart* part : parts) AddAttachedInstance(0, nullptr, -1, part, -1, glm::mat4(1.0f));
    return true;
  }
};

void BM_DrawCatalogueObject(benchmark::State& state) {
  DataArchiveScope archive;
  archive.Enter("DataFarvoyage", BinaryDir() + "/Lumicraft-Nocturn.sts");
  if (!GetDataArchive().failure.empty()) {
    state.SkipWithError(GetDataArchive().failure.c_str());
    return;
  }
  RenderBuffer buffer;
  buffer.name = "Bench";
  buffer.displays[kDisplayVector] = std::make_unique<VectorDisplay>();
  auto* layer = dynamic_cast<VectorDisplay*>(buffer.displays[kDisplayVector].get());
  RenderBuffer::Current = &buffer;
  {
    CatalogueObject object(fxObjBase::InitClassDesc());
    object.OnStartDemo();
    object.DisplayPoly = state.range(0) != 0;
    const bool secondDraw = state.range(1) != 0;
    for (auto _ : state) {
      ++FrameCounter;
      layer->ClearPrimitives();
      object.OnUpdate();
      if (secondDraw) object.OnUpdate();
      benchmark::DoNotOptimize(layer->triangles.data.get());
    }
    state.counters["triangles"] = static_cast<double>(layer->triangles.count + layer->texturedTriangles.count);
    state.counters["lineVertices"] = static_cast<double>(layer->lines.count);
  }
  RenderBuffer::Current = nullptr;
  ReleasePartCatalogue();
  archive.Leave();
}
// Faces or edges; one draw a frame or two.
BENCHMARK(BM_DrawCatalogueObject)->Args({1, 0})->Args({0, 0})->Args({1, 1})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
