// CPU time of one Sequence::Update over a timeline of 10,000 items on 100 tracks, each effect with
// a keyframe driver. Effects are base effects with drawing switched off, so what is measured is
// the timeline's own work: the range test of every item, entering and leaving, the local time and
// the driver passes. Run by hand: build/<dir>/tests/effects/bench_sequence_update
#include <benchmark/benchmark.h>

#include "effects/FxClassRegistry.h"
#include "effects/fxBase.h"
#include "model/KeyFrameDriver.h"
#include "model/Sequence.h"

namespace {

constexpr int kTracks = 100;
constexpr int kItemsPerTrack = 100;

// Items of `length` frames, `stride` frames apart on every track.
void BuildTimeline(Sequence& sequence, int32_t stride, int32_t length) {
  FxClassRegistry::Get();  // declares the base class's properties
  ClassDesc* desc = fxBase::GetClassDesc();
  ParamDesc* driven = desc->FindParam("Viewport/ScaleIn");
  for (int t = 0; t < kTracks; ++t) {
    sequence.tracks.push_back(std::make_unique<SequenceTrack>());
    SequenceTrack& track = *sequence.tracks.back();
    track.items.reserve(kItemsPerTrack);
    for (int i = 0; i < kItemsPerTrack; ++i) {
      fxBase* fx = fxBase::Create(desc);
      fx->Enabled = false;
      auto* driver = new KeyFrameDriver(fx, driven);
      driver->keys = {{0, 0.5f, 1u}, {length / 2, 1.0f, 2u}, {length, 0.5f, 3u}};
      fx->AddDriver(driver);
      track.items.emplace_back(i * stride, i * stride + length - 1, fx, true);
      fx->ownerSequence = &sequence;
    }
  }
  sequence.ComputeDuration();
  sequence.loopEnd = sequence.endFrame;
  sequence.loop = true;  // the benchmark plays on without reaching an end
}

void RunFrames(benchmark::State& state, int32_t stride, int32_t length) {
  FramesPerSecond = 60.0f;
  Sequence sequence(1);
  BuildTimeline(sequence, stride, length);
  sequence.Start();
  for (auto _ : state) sequence.Update(1.0f / 60.0f);
  state.SetLabel("per frame");
  sequence.Clear();
}

// One item of each track under the play head at a time (100 active, 9,900 only range-tested).
void BM_SequenceUpdate_OneActivePerTrack(benchmark::State& state) { RunFrames(state, 60, 60); }
// Every item active every frame: 10,000 updates with a driver pass each.
void BM_SequenceUpdate_AllActive(benchmark::State& state) { RunFrames(state, 0, 6000); }

BENCHMARK(BM_SequenceUpdate_OneActivePerTrack)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SequenceUpdate_AllActive)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
