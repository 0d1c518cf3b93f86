// Video atlas: up to 16 BPG videos side by side in one RGBA texture that other effects read by the
// effect's name. Due videos are decoded on the shared decode pool (or on the main thread), then
// the atlas is uploaded into one of two alternating render buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "effects/VideoDecodePool.h"
#include "effects/fxBufferDisplay.h"
#include "gpu/RenderBuffer.h"

class fxBufferVideo : public fxBufferDisplay {
 public:
  static constexpr int32_t kMaxVideos = 16;
  static constexpr int32_t kMaxCellSide = 1024;

  explicit fxBufferVideo(ClassDesc* desc);
  ~fxBufferVideo() override;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and the properties; run once by the class registry.
  static ClassDesc* InitClassDesc();

  void OnStartDemo() override;
  void OnEndDemo() override;
  void OnUpdate() override;
  void OnPropertyChanged(ParamDesc* desc) override;

  // The scheduling half of an update: timers, choice of the due videos, decoding, the wait.
  void AdvanceVideos(float localStep);
  // The GL half: the atlas into the render buffer this update writes.
  void UploadAtlas();
  // The buffer that holds the last uploaded atlas (buffer 0 before any upload).
  RenderBuffer* GetRenderBuffer() override;
  // Waits until this effect's videos are out of every worker's list.
  void WaitForWorkers();
  static void DumpImage(fxBase* owner);

  // Video entries actually used: the count limited to 0..16.
  int32_t VideoCount() const;
  int32_t AtlasWidth() const { return MaxWidth * VideoCount(); }
  const uint8_t* Atlas() const { return atlas; }
  const VideoSlot& Slot(int32_t i) const { return slots[i]; }
  RenderBuffer& Buffer(int32_t i) { return buffers[i]; }
  uint32_t UpdateCount() const { return updateCounter; }

  // Wall clock in seconds for SystemTime (a test clock replaces it).
  static void SetClock(double (*clock)());

  std::unique_ptr<uint8_t[]> atlasBlock;  // the allocation, 256 bytes of slack
  uint8_t* atlas = nullptr;               // 256-byte aligned inside atlasBlock
  uint32_t updateCounter = 0;
  int32_t MaxWidth = 256;
  int32_t MaxHeight = 200;
  int32_t videoCount = 0;
  VideoParam Videos[kMaxVideos];
  VideoSlot slots[kMaxVideos];
  RenderBuffer buffers[2];
  bool MultiThreaded = true;
  bool SystemTime = false;
  bool ready = false;
  bool AutoAdjustSize = false;
  float lastSystemTime = -1.0f;
  float ScaleTime = 2.0f;
  ParamButtonFn DumpImg = &fxBufferVideo::DumpImage;

 private:
  void CloseSlots();
  bool poolUser_ = false;
  int32_t uploaded_ = -1;  // buffer of the last upload
};
