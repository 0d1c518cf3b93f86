// The camera's per-frame pose computation and its key moves: Google Benchmark, Release build.
#include <benchmark/benchmark.h>

#include "effects/FxClassRegistry.h"
#include "effects/fxCamera.h"
#include "gpu/RenderBuffer.h"
#include "model/KeyFrameDriver.h"
#include "model/Sequence.h"

namespace {

struct CameraBench {
  CameraBench() {
    FxClassRegistry::Get();
    buffer.width = 1920;
    buffer.height = 1080;
    RenderBuffer::Current = &buffer;
    camera = static_cast<fxCamera*>(fxCamera::GetClassDesc()->factory(fxCamera::GetClassDesc()));
    sequence.AddFx(camera);
  }
  ~CameraBench() {
    sequence.Clear();
    RenderBuffer::Current = nullptr;
  }
  RenderBuffer buffer;
  Sequence sequence{1};
  fxCamera* camera = nullptr;
};

// One update with a look-at target and every offset set: the heaviest path without a gamepad.
void BM_CameraUpdate(benchmark::State& state) {
  CameraBench bench;
  rvTransform target;
  target.matrix[3] = glm::vec4(10.0f, 5.0f, -50.0f, 1.0f);
  bench.camera->lookAtTarget = state.range(0) ? &target : nullptr;
  bench.camera->CamQuaternion = glm::vec4(0.1f, 0.2f, 0.0f, 0.97f);
  bench.camera->OffsetLocalPos = glm::vec3(1.0f, 2.0f, 3.0f);
  bench.camera->OffsetLocalRot = glm::vec3(5.0f, 10.0f, 15.0f);
  bench.camera->OffsetWorldRot = glm::vec3(1.0f, 2.0f, 3.0f);
  for (auto _ : state) {
    bench.camera->OnUpdate();
    benchmark::DoNotOptimize(bench.buffer.inverseViewProjection);
  }
}
BENCHMARK(BM_CameraUpdate)->Arg(0)->Arg(1);

// Moving the keys at the play head one frame later and back, dragging all others, on the seven
// pose tracks of N keys each.
void BM_CameraMoveKeys(benchmark::State& state) {
  CameraBench bench;
  const auto keys = static_cast<int32_t>(state.range(0));
  for (int32_t k = 0; k < keys; ++k) {
    bench.camera->localTime = static_cast<float>(k * 10) / FramesPerSecond;
    bench.camera->KeyPosition(-1.0f);
    bench.camera->KeyRotation(-1.0f);
  }
  bench.camera->localTime = static_cast<float>((keys / 2) * 10) / FramesPerSecond;
  const float frame = 1.0f / FramesPerSecond;
  for (auto _ : state) {
    bench.camera->MoveKeys(frame, true, true);
    bench.camera->localTime += frame;
    bench.camera->MoveKeys(-frame, true, true);
    bench.camera->localTime -= frame;
  }
  state.SetItemsProcessed(state.iterations() * 2 * 7 * keys);
}
BENCHMARK(BM_CameraMoveKeys)->Arg(16)->Arg(256);

}  // namespace

BENCHMARK_MAIN();
