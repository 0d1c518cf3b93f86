// The soundtrack: an MP3 read whole from the data archive, decoded from memory and played on the
// audio layer's device thread in step with the play head (positioned when the device starts,
// stopped on pause, seek, Volume 0 or leaving the item), at the item's fade times its Volume.
// Registered under "fxMusic".
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/AudioDecoder.h"
#include "audio/AudioDevice.h"
#include "effects/fxBase.h"

class fxMusic : public fxBase {
 public:
  using fxBase::fxBase;
  // Closes the audio when it is still open, so the device thread never outlives the effect.
  ~fxMusic() override;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and the soundtrack's properties; run once by the class registry.
  static ClassDesc* InitClassDesc();

  void OnStartDemo() override;
  void OnEndDemo() override;
  void OnItemEnter() override;
  void OnItemLeave() override;
  void OnUpdate() override;
  void OnSeek(int32_t frame, float time, float framesPerSecond) override;
  // The timeline's volume is not used: an open soundtrack goes back to full Volume.
  void ApplySequenceVolume(float volume) override;

  bool IsOpen() const { return audioState == 0; }
  // The frame the device's next read starts at (0 when closed).
  uint64_t DecoderPosition();

  float Fade = 0.0f;
  float Volume = 1.0f;
  float appliedVolume = -1.0f;  // the last volume given to the device
  std::vector<uint8_t> mp3Bytes;
  std::string MP3File = "Audio/Brivon-Glowrider-FINAL.mp3";
  float StartTime = 0.0f;  // seconds into the file that local time 0 plays
  float TempoBpm = 0.0f;   // the tempo fields are stored for the editor only
  float TempoShift = 0.0f;
  int32_t TempoMesures = 16;
  bool TempoMarkers = false;
  bool Playing = false;  // the device was started and not stopped since
  bool Seeking = false;  // set by OnSeek, consumed by the next update
  // 0 while decoder and device are open; -1 closed; kAudioDecoderFailed or kAudioDeviceFailed.
  int32_t audioState = -1;
  bool SystemTime = false;  // free-running: no seeks, no stop on pause, starts over at the end

  static constexpr int32_t kAudioDecoderFailed = 1;
  static constexpr int32_t kAudioDeviceFailed = 2;

 protected:
  void CloseAudio();

 private:
  // The device thread's pull, and the main thread's seeks: both under decoderLock.
  static uint64_t RenderFrames(void* user, float* out, uint64_t frames);
  // Positions the decoder at trunc(seconds x rate), clamped to the stream.
  void SeekDecoder(float seconds);

  std::mutex decoderLock;
  std::unique_ptr<AudioDecoder> decoder;
  std::atomic<bool> loopAtEnd{false};  // SystemTime as the device thread sees it
  std::unique_ptr<AudioDevice> device;
};
