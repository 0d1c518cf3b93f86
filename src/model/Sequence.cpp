// Timeline structure and play head: items, tracks, enter/leave by frame range, start, stop, loop,
// clear, and the lookups effects use to find one another.
#include "model/Sequence.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/LogConsole.h"

float FramesPerSecond = 60.0f;
bool ParamsChanged = false;

namespace {
constexpr float kDefaultFramesPerSecond = 60.0f;

void DestroyEffect(SequenceFx*& fx) {
  if (!fx) return;
  fx->SetState(FxStateCreated);
  delete fx;
  fx = nullptr;
}

// Rounds halves away from zero and keeps the result inside the int range.
int32_t RoundToFrame(double value) {
  if (!std::isfinite(value)) return 0;
  const double rounded = std::round(value);
  if (rounded >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  if (rounded <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(rounded);
}

// Seconds an item starts at, and whether it covers a time: its last frame is drawn whole, so it
// ends where the frame after FrameEnd begins.
float ItemStart(const SequenceItem& item, float fps) { return static_cast<float>(item.FrameStart) / fps; }
bool ItemCovers(const SequenceItem& item, float fps, float time) {
  // 64 bits: FrameEnd may be the largest int.
  return ItemStart(item, fps) <= time && time < static_cast<float>(static_cast<int64_t>(item.FrameEnd) + 1) / fps;
}
}  // namespace

std::string ApplicationTimelinePath;

int32_t DefaultItemFrames() { return RoundToFrame(10.0 * static_cast<double>(FramesPerSecond)); }

float FrameRateFromBeats(int32_t bpm, int32_t subdiv, const std::string& source) {
  // 64-bit product: two large ints must not overflow into a negative or tiny rate.
  const int64_t product = static_cast<int64_t>(bpm) * static_cast<int64_t>(subdiv);
  // Both must be positive: two negative values would otherwise pass as a positive product.
  if (bpm <= 0 || subdiv <= 0) {
    // A zero rate would divide every frame by zero and never reach the end frame.
    LogPrintf(GetLog(), "[Sequence] %s: frame rate %d x %d / 60 is not positive, using %.0f frames per second\n",
              source.c_str(), bpm, subdiv, static_cast<double>(kDefaultFramesPerSecond));
    return kDefaultFramesPerSecond;
  }
  return static_cast<float>(static_cast<double>(product) / 60.0);
}

// ---- SequenceItem ----

SequenceItem::SequenceItem(int32_t frameStart, int32_t frameEnd, SequenceFx* fx, bool isEnabled)
    : FrameStart(frameStart), FrameEnd(frameEnd), effect(fx), enabled(isEnabled) {
  if (effect) effect->item = this;
}

SequenceItem::SequenceItem(SequenceItem&& other) noexcept
    : FrameStart(other.FrameStart), FrameEnd(other.FrameEnd), effect(other.effect), enabled(other.enabled) {
  if (effect) effect->item = this;
  other.FrameStart = other.FrameEnd = -1;
  other.effect = nullptr;
  other.enabled = false;
}

SequenceItem& SequenceItem::operator=(SequenceItem&& other) noexcept {
  if (this == &other) return *this;
  DestroyEffect(effect);
  FrameStart = other.FrameStart;
  FrameEnd = other.FrameEnd;
  effect = other.effect;
  enabled = other.enabled;
  if (effect) effect->item = this;
  other.FrameStart = other.FrameEnd = -1;
  other.effect = nullptr;
  other.enabled = false;
  return *this;
}

SequenceItem::~SequenceItem() { DestroyEffect(effect); }

// ---- SequenceTrack ----

int32_t SequenceTrack::InsertFx(SequenceFx* fx, Sequence* sequence) {
  const int32_t length = DefaultItemFrames();
  int32_t index = -1;
  if (items.empty()) {
    items.emplace_back(0, length, fx, true);
    index = 0;
  } else if (items.front().FrameStart > 0) {
    const int32_t end = std::min(length, items.front().FrameStart - 1);
    items.insert(items.begin(), SequenceItem(0, end, fx, true));
    index = 0;
  } else {
    return -1;
  }
  fx->item = &items[static_cast<size_t>(index)];
  fx->ownerSequence = sequence;
  return index;
}

// ---- Sequence ----

void Sequence::SetAllStates(int32_t target) {
  for (auto& track : tracks) {
    for (SequenceItem& item : track->items) {
      if (item.effect) item.effect->SetState(target);
    }
  }
}

void Sequence::Clear() {
  // All effects of a track reach state 0 before any of them is deleted, so an effect leaving
  // can still find its neighbours by name.
  for (auto& track : tracks) {
    for (SequenceItem& item : track->items) {
      if (item.effect) item.effect->SetState(FxStateCreated);
    }
    track->items.clear();
  }
  tracks.clear();
  trackIndices.clear();
}

void Sequence::Start() {
  playing = true;
  time = previousTime = loop ? static_cast<float>(loopStart) / FramesPerSecond : 0.0f;
  SetAllStates(FxStateSequenceStarted);
}

void Sequence::Stop() {
  playing = false;
  SetAllStates(FxStateDemoStarted);
}

void Sequence::Update(float dt) {
  const float fps = FramesPerSecond;
  previousTime = time;
  if (playing) time += dt;

  for (auto& track : tracks) {
    for (SequenceItem& item : track->items) {
      SequenceFx* fx = item.effect;
      if (!fx) continue;
      const float start = ItemStart(item, fps);
      if (ItemCovers(item, fps, time)) {
        if (fx->state != FxStateItemActive) {
          fx->SetState(FxStateItemActive);
          // An effect that could not enter is tried again next frame.
          if (fx->state != FxStateItemActive) continue;
        }
        fx->pendingDelta = (time - start) - fx->localTime;
        if (item.enabled) fx->ExternalUpdate();
      } else if (fx->state == FxStateItemActive) {
        fx->SetState(FxStateSequenceStarted);
      }
    }
  }

  // Items are updated before the end test: the frame that first passes the end is still drawn.
  const int32_t last = loop ? loopEnd : endFrame;
  if (!playing || time <= static_cast<float>(last) / fps) return;
  Stop();
  time = static_cast<float>(last) / fps;
  if (!loop) return;

  Start();
  for (auto& track : tracks) {
    for (SequenceItem& item : track->items) {
      SequenceFx* fx = item.effect;
      if (!fx) continue;
      if (!ItemCovers(item, fps, time)) continue;
      const float start = ItemStart(item, fps);
      fx->SetState(FxStateItemActive);
      if (fx->state != FxStateItemActive) continue;
      // Not updated in this frame: the next update jumps to the seek frame.
      const int32_t frame = RoundToFrame(static_cast<double>(fps) * static_cast<double>(time - start));
      const int64_t last = static_cast<int64_t>(item.FrameEnd) - item.FrameStart;
      fx->pendingSeekFrame =
          static_cast<int32_t>(std::clamp<int64_t>(frame, 0, std::clamp<int64_t>(last, 0, INT32_MAX)));
    }
  }
}

void Sequence::SetVolume(float value) {
  volume = value;
  for (auto& track : tracks) {
    for (SequenceItem& item : track->items) {
      if (item.effect && item.effect->IsKindOf("fxMusic")) item.effect->ApplySequenceVolume(value);
    }
  }
}

void Sequence::ComputeDuration() {
  // Never below 0: items that lie wholly before frame 0 do not make a negative end.
  endFrame = 0;
  for (auto& track : tracks) {
    for (const SequenceItem& item : track->items) endFrame = std::max(endFrame, item.FrameEnd);
  }
}

namespace {
void ApplyEndDefaults(Sequence& sequence) {
  if (!sequence.tracks.empty() && sequence.endFrame == 0) sequence.endFrame = DefaultItemFrames();
  if (sequence.loopEnd == 0) sequence.loopEnd = sequence.endFrame;
}
}  // namespace

void Sequence::AddTrack() {
  auto track = std::make_unique<SequenceTrack>();
  track->Color = tracks.empty() ? 0 : tracks.back()->Color;
  const int32_t newIndex = static_cast<int32_t>(tracks.size());
  tracks.push_back(std::move(track));
  for (int32_t& index : trackIndices) {
    if (index >= newIndex) ++index;
  }
  ComputeDuration();
  ApplyEndDefaults(*this);
}

std::pair<int32_t, int32_t> Sequence::AddFx(SequenceFx* fx) {
  AddTrack();
  const int32_t trackIndex = static_cast<int32_t>(tracks.size()) - 1;
  const int32_t itemIndex = tracks.back()->InsertFx(fx, this);
  endFrame = std::max(endFrame, tracks.back()->items[static_cast<size_t>(itemIndex)].FrameEnd);
  ApplyEndDefaults(*this);
  return {trackIndex, itemIndex};
}

SequenceFx* Sequence::FindFx(const std::string& name) const {
  for (const auto& track : tracks) {
    for (const SequenceItem& item : track->items) {
      if (item.effect && item.effect->Name == name) return item.effect;
    }
  }
  return nullptr;
}

SequenceFx* Sequence::FindFxWithAttribute(const char* name, const char* className) const {
  for (const auto& track : tracks) {
    for (const SequenceItem& item : track->items) {
      SequenceFx* fx = item.effect;
      if (!fx) continue;
      if (name && fx->Name != name) continue;
      if (className && !fx->IsKindOf(className)) continue;
      return fx;
    }
  }
  return nullptr;
}
