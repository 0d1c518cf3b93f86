// Video atlas effect: opening and placing the videos, the per-update schedule (most overdue
// first, at most one video per worker), the upload into alternating render buffers, the dump.
#include "effects/fxBufferVideo.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/LogConsole.h"
#include "gpu/TextureUpload.h"

namespace {

// Returns the seconds since the first call, from a monotonic clock.
double SteadySeconds() {
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// SetClock can replace this clock; AdvanceVideos reads it for SystemTime steps.
double (*g_clock)() = &SteadySeconds;

// Searching back from position 0 matches only at the start: "Videos.2.file" begins with "Videos.",
// but "MyVideos." does not.
bool NameBeginsWith(const std::string& name, const char* prefix) { return name.rfind(prefix, 0) == 0; }

}  // namespace

// The picture starts as buffer 0, the same one GetRenderBuffer gives before any upload.
fxBufferVideo::fxBufferVideo(ClassDesc* desc) : fxBufferDisplay(desc) { renderBuffer = &buffers[0]; }

// Workers finish before the slots are destroyed, and the pool is released only if this effect
// acquired it.
fxBufferVideo::~fxBufferVideo() {
  WaitForWorkers();
  if (poolUser_) VideoPool::Release();
}

ClassDesc* fxBufferVideo::GetClassDesc() {
  static ClassDesc desc(fxBufferDisplay::GetClassDesc(), "fxBufferVideo", &fxBufferVideo::Create);
  return &desc;
}

fxBase* fxBufferVideo::Create(ClassDesc* desc) { return CreateEffect<fxBufferVideo>(desc); }

ClassDesc* fxBufferVideo::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Buffer";
  desc->color = 0xffeea600u;
  desc->AddParam(ParamButton, "DumpImg", NOCTURN_FIELD_OFFSET(fxBufferVideo, DumpImg))
      ->SetTooltip("Dump decoded image for debug (fxBufferVideo.png)");
  desc->AddParam(ParamIntSlider, "MaxWidth", NOCTURN_FIELD_OFFSET(fxBufferVideo, MaxWidth))->SetRangeInt(16, 1024);
  desc->AddParam(ParamIntSlider, "MaxHeight", NOCTURN_FIELD_OFFSET(fxBufferVideo, MaxHeight))->SetRangeInt(16, 1024);
  desc->AddParam(ParamBool, "AutoAdjustSize", NOCTURN_FIELD_OFFSET(fxBufferVideo, AutoAdjustSize));
  desc->AddParam(ParamBool, "MultiThreaded", NOCTURN_FIELD_OFFSET(fxBufferVideo, MultiThreaded));
  desc->AddParam(ParamBool, "SystemTime", NOCTURN_FIELD_OFFSET(fxBufferVideo, SystemTime));
  desc->AddParam(ParamFloat, "ScaleTime", NOCTURN_FIELD_OFFSET(fxBufferVideo, ScaleTime))->SetRange(0.0f, 10.0f);
  desc->AddParam(ParamSeparator, "_Separator_", 0);
  // Videos is an array whose length is held in videoCount, at most kMaxVideos entries.
  desc->AddParamArray("Videos", ParamVideo, sizeof(VideoParam), NOCTURN_FIELD_OFFSET(fxBufferVideo, Videos),
                      NOCTURN_FIELD_OFFSET(fxBufferVideo, videoCount), kMaxVideos);
  return desc;
}

// A null clock restores SteadySeconds.
void fxBufferVideo::SetClock(double (*clock)()) { g_clock = clock ? clock : &SteadySeconds; }

// The count is clamped: a videoCount of -1 gives 0, and one above kMaxVideos gives kMaxVideos.
int32_t fxBufferVideo::VideoCount() const { return std::clamp(videoCount, 0, kMaxVideos); }

void fxBufferVideo::WaitForWorkers() {
  // Every slot is passed to the wait, used or not.
  VideoSlot* list[kMaxVideos];
  for (int32_t i = 0; i < kMaxVideos; ++i) list[i] = &slots[i];
  VideoPool::WaitForSlots(list, kMaxVideos);
}

void fxBufferVideo::CloseSlots() {
  // It waits first so no worker writes into a slot while it is reset. frameDone set to true and
  // pendingSteps set to 0 leave each slot idle.
  WaitForWorkers();
  for (VideoSlot& slot : slots) {
    slot.decoder.reset();
    slot.fileBytes.clear();
    slot.info = bpg::ImageInfo();
    slot.firstRow = slot.cell = nullptr;
    slot.frameDuration = slot.timer = 0.0f;
    slot.stepCounter = 0;
    slot.width = slot.height = 0;
    slot.frameDone = true;
    slot.pendingSteps.store(0);
  }
}

void fxBufferVideo::OnStartDemo() {
  ready = true;
  // poolUser_ keeps Acquire and Release paired across restarts and the destructor.
  if (!poolUser_) {
    VideoPool::Acquire();
    poolUser_ = true;
  }
  CloseSlots();
  const VideoSource& source = GetVideoSource();
  const int32_t count = VideoCount();
  int32_t widest = 0, tallest = 0;
  for (int32_t i = 0; i < count; ++i) {
    VideoSlot& slot = slots[i];
    slot.entry = &Videos[i];
    slot.index = i;
    // An empty entry still gets a cell in the atlas, but it has no decoder and is never placed.
    if (Videos[i].file.empty()) continue;
    slot.fileBytes = source.readFile(Videos[i].file);
    slot.decoder = source.makeDecoder();
    // A failed decode drops the decoder, so placement and scheduling skip the slot.
    if (!slot.decoder || slot.decoder->Decode(slot.fileBytes.data(), slot.fileBytes.size()) < 0) {
      slot.decoder.reset();
      LogPrintf(GetLog(), "[%s] Video %s disabled, decoding failed\n", Name.c_str(), Videos[i].file.c_str());
      continue;
    }
    // Without a picture, the width stays 0 (as CloseSlots left it), so the slot is not placed.
    if (!slot.decoder->HasPicture()) continue;
    slot.info = slot.decoder->Info();
    int32_t num = 0, den = 1;
    slot.decoder->FrameDuration(num, den);
    // With num 1 and den 25, each frame lasts 0.04. A zero or negative value gives 0, which the
    // scheduling treats as a still picture.
    const float duration = den > 0 && num > 0 ? float(num) / float(den) : 0.0f;
    slot.frameDuration = std::isfinite(duration) ? duration : 0.0f;
    slot.timer = 0.0f;
    // Capping at 2^20 keeps the conversion to int32_t in range.
    slot.width = static_cast<int32_t>(std::min<uint32_t>(slot.info.width, 1u << 20));
    slot.height = static_cast<int32_t>(std::min<uint32_t>(slot.info.height, 1u << 20));
    widest = std::max(widest, slot.width);
    tallest = std::max(tallest, slot.height);
  }
  // AutoAdjustSize overwrites the MaxWidth and MaxHeight parameters with the widest width and
  // tallest height found.
  if (AutoAdjustSize && widest > 0 && tallest > 0) {
    MaxWidth = widest;
    MaxHeight = tallest;
  }
  // Cells within the editor's range: a larger picture is disabled rather than a huge atlas made.
  MaxWidth = std::clamp(MaxWidth, 1, kMaxCellSide);
  MaxHeight = std::clamp(MaxHeight, 1, kMaxCellSide);

  // Every entry gets one cell side by side: 3 entries with MaxWidth 64 make an atlas 192 pixels
  // wide and MaxHeight tall.
  const int32_t atlasWidth = MaxWidth * count;
  uint32_t fbFlags = kFbColor | kFbUint8;
  // Without InterpColor, the buffers sample with nearest filtering.
  if (!settings.InterpColor) fbFlags |= kFbNearest;
  for (RenderBuffer& buffer : buffers) {
    // Both buffers share the atlas size. With no entries the width is 0 and both are destroyed
    // instead.
    if (atlasWidth > 0)
      buffer.Create(Name, atlasWidth, MaxHeight, kRenderBufferHasFramebuffer, fbFlags);
    else
      buffer.Destroy();
  }

  // The atlas holds 4 bytes per pixel. The 256 spare bytes let its start move to a 256-byte
  // boundary: if raw % 256 is 16 the offset is 240, and if it is 0 the offset is 0.
  const size_t atlasBytes = size_t(MaxHeight) * size_t(atlasWidth) * 4;
  atlasBlock.reset(new uint8_t[atlasBytes + 256]);
  const uintptr_t raw = reinterpret_cast<uintptr_t>(atlasBlock.get());
  atlas = atlasBlock.get() + ((256 - raw % 256) % 256);
  std::memset(atlas, 0, atlasBytes);

  const int32_t rowStride = atlasWidth * 4;
  int32_t worker = 0;
  for (int32_t i = 0; i < count; ++i) {
    VideoSlot& slot = slots[i];
    // Only slots with a size and a decoder are placed; the others keep null row pointers and are
    // never scheduled.
    if (slot.width == 0 || slot.height == 0 || !slot.decoder) continue;
    slot.cellWidth = MaxWidth;
    slot.cellHeight = MaxHeight;
    // A video larger than its cell loses its decoder, so it is skipped like a failed one.
    if (slot.width > MaxWidth || slot.height > MaxHeight) {
      LogPrintf(GetLog(), "[%s] Video %s disabled, size %dx%d too high (max %dx%d)\n", Name.c_str(),
                Videos[i].file.c_str(), slot.width, slot.height, MaxWidth, MaxHeight);
      slot.decoder.reset();
      continue;
    }
    slot.rowStride = rowStride;
    slot.frameDone = true;
    slot.stepCounter = 0;
    slot.enabled.store(Videos[i].enabled);
    slot.scheduledEnabled = Videos[i].enabled;
    // The picture is centred in cell i. With MaxWidth 64, MaxHeight 48 and a 40x30 video at i = 1,
    // left = 64 + 12 = 76 and top = 48 - 9 - 1 = 38, so rows 9 to 38 hold its 30 rows.
    const int32_t left = i * MaxWidth + (MaxWidth - slot.width) / 2;
    const int32_t top = MaxHeight - (MaxHeight - slot.height) / 2 - 1;
    slot.firstRow = atlas + size_t(top) * rowStride + size_t(left) * 4;
    // cell is the start of column i in the atlas's first row.
    slot.cell = atlas + size_t(i) * MaxWidth * 4;
    if (Videos[i].startFrame <= 0) continue;
    // Two decode steps per frame to skip.
    const int32_t steps = static_cast<int32_t>(std::min<int64_t>(2ll * Videos[i].startFrame, INT32_MAX));
    // Start-frame skips are spread over the workers in turn, wrapping after kVideoWorkerCount.
    if (MultiThreaded) {
      VideoPool::Worker(worker).PostJob(&slot, steps);
      worker = (worker + 1) % kVideoWorkerCount;
    } else {
      // Without the pool the skips run here, so no worker writes the atlas during an upload.
      for (int32_t s = 0; s < steps; ++s) DecodeVideoRows(slot);
    }
  }
  // updateCounter 0 keeps UploadAtlas idle until the first AdvanceVideos, and no buffer counts as
  // uploaded.
  lastSystemTime = -1.0f;
  updateCounter = 0;
  uploaded_ = -1;
  renderBuffer = &buffers[0];
}

void fxBufferVideo::OnEndDemo() {
  // Workers must finish before the atlas they write into is freed.
  WaitForWorkers();
  if (poolUser_) {
    VideoPool::Release();
    poolUser_ = false;
  }
  buffers[0].Destroy();
  buffers[1].Destroy();
  // The slots' row pointers are cleared because they point into the atlas freed just below.
  for (VideoSlot& slot : slots) slot.firstRow = slot.cell = nullptr;
  atlasBlock.reset();
  atlas = nullptr;
  uploaded_ = -1;
}

void fxBufferVideo::OnUpdate() {
  if (!ready) return;
  // Advancing waits for the workers, so the upload that follows reads finished rows.
  AdvanceVideos(delta);
  UploadAtlas();
}

void fxBufferVideo::AdvanceVideos(float localStep) {
  if (!ready) return;
  // updateCounter counts the updates. renderBuffer becomes the buffer that this update's upload
  // does not touch: at n = 0 the upload goes to buffer 0 and renderBuffer is buffer 1.
  const uint32_t n = updateCounter++;
  renderBuffer = &buffers[(n + 1) % 2];

  const float now = static_cast<float>(g_clock());
  const float step = SystemTime ? now - lastSystemTime : localStep;
  lastSystemTime = now;
  // Negative steps or a negative ScaleTime count as 0, so the timers never move back. A step of
  // 0.02 with ScaleTime 2 takes 0.04 off every timer.
  const float advance = std::max(step, 0.0f) * std::max(ScaleTime, 0.0f);
  const int32_t count = VideoCount();
  for (int32_t i = 0; i < count; ++i) {
    VideoSlot& slot = slots[i];
    slot.timer -= advance;
    // The enabled flag is stored on every update for the workers to read.
    slot.enabled.store(Videos[i].enabled);
    // A still picture is due again only when its entry is switched off (cleared) or on (redrawn).
    if (slot.frameDuration <= 0.0f && Videos[i].enabled != slot.scheduledEnabled) slot.timer = 0.0f;
    slot.scheduledEnabled = Videos[i].enabled;
  }

  bool chosen[kMaxVideos] = {};
  // Each pass picks the unchosen, idle slot with the smallest timer, so the most overdue video
  // goes first. At most kVideoWorkerCount videos are decoded per update, and the pass number is
  // the worker.
  for (int32_t pass = 0; pass < kVideoWorkerCount; ++pass) {
    VideoSlot* best = nullptr;
    for (int32_t i = 0; i < count; ++i) {
      VideoSlot& slot = slots[i];
      // Slots without a decoder or placement never decode; slots still in a list are busy.
      if (chosen[i] || !slot.decoder || !slot.firstRow || slot.pendingSteps.load() > 0 || slot.inList.load()) continue;
      if (!best || slot.timer < best->timer) best = &slot;
    }
    // Scheduling stops when no slot is due. The !(… <= 0) test also stops on a NaN timer.
    if (!best || !(best->timer <= 0.0f)) break;
    chosen[best->index] = true;
    const float t = best->timer, d = best->frameDuration;
    int32_t steps = 1;
    if (d > 0.0f) {
      // The steps catch up on missed frames, capped at 5. With d = 0.04 and t = -0.1, -t/d = 2.5
      // gives steps = 3, and the timer becomes 0.04 - 0.02 = 0.02 until the next frame.
      steps = static_cast<int32_t>(std::min(4.0f, -t / d)) + 1;
      best->timer = d - std::fmod(-t, d);
    } else {
      // A still picture is written once (its one frame started afresh) and then not due again.
      best->timer = std::numeric_limits<float>::infinity();
      best->frameDone = true;
    }
    if (MultiThreaded)
      VideoPool::Worker(pass).PostJob(best, steps);
    else
      DecodeVideoRows(*best);
  }
  // All decoding is finished before returning, so the atlas is complete when UploadAtlas reads it.
  WaitForWorkers();
}

void fxBufferVideo::UploadAtlas() {
  if (!ready || updateCounter == 0) return;
  // The target is the buffer of the last advance: an updateCounter of 1 gives buffer 0, and 2
  // gives buffer 1.
  const uint32_t target = (updateCounter - 1) % 2;
  const int32_t width = AtlasWidth();
  // No videos: no area and no framebuffer to upload into.
  if (!atlas || width <= 0 || !buffers[target].framebuffer) return;
  // uploaded_ changes only on success, so GetRenderBuffer keeps the last buffer that received a
  // frame.
  if (UploadColorTexture(*buffers[target].framebuffer, atlas, width, MaxHeight))
    uploaded_ = static_cast<int32_t>(target);
}

// Before any upload, uploaded_ is -1 and buffer 0 is returned.
RenderBuffer* fxBufferVideo::GetRenderBuffer() { return &buffers[uploaded_ >= 0 ? uploaded_ : 0]; }

void fxBufferVideo::OnPropertyChanged(ParamDesc* desc) {
  if (!desc) return;
  // A change to a cell size or to any video entry alters the atlas layout, so the effect is set up
  // again.
  if (desc->name == "MaxWidth" || desc->name == "MaxHeight" || NameBeginsWith(desc->name, "Videos.")) {
    // With ready false, OnUpdate, AdvanceVideos and UploadAtlas do nothing until OnStartDemo sets
    // ready again.
    ready = false;
    WaitForWorkers();
    RequestReInit(this);
  }
}

void fxBufferVideo::DumpImage(fxBase* owner) {
  auto* fx = static_cast<fxBufferVideo*>(owner);
  if (!fx || !fx->atlas || fx->AtlasWidth() <= 0) {
    LogPrintf(GetLog(), "[%s] no atlas to dump\n", fx ? fx->Name.c_str() : "?");
    return;
  }
  // Waiting first keeps a worker from writing rows while the PNG is written. Rows are written in
  // atlas order with a stride of width * 4 bytes.
  fx->WaitForWorkers();
  const int32_t width = fx->AtlasWidth();
  if (!stbi_write_png("fxBufferVideo.png", width, fx->MaxHeight, 4, fx->atlas, width * 4))
    LogPrintf(GetLog(), "[%s] fxBufferVideo.png could not be written\n", fx->Name.c_str());
}
