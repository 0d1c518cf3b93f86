// The soundtrack effect: opening and closing the MP3 decoder and the device, following the play
// head, the fade and the free-running "SystemTime" mode.
#include "effects/fxMusic.h"

#include <cstdlib>

#include "core/DataArchive.h"
#include "core/LogConsole.h"

fxMusic::~fxMusic() { CloseAudio(); }

ClassDesc* fxMusic::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxMusic", &fxMusic::Create);
  return &desc;
}

fxBase* fxMusic::Create(ClassDesc* desc) { return CreateEffect<fxMusic>(desc); }

ClassDesc* fxMusic::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Sound";
  desc->color = 0xffda9ffbu;
  desc->AddParam(ParamFilePath, "MP3 File", NOCTURN_FIELD_OFFSET(fxMusic, MP3File))
      ->SetFileFilter(".mp3")
      ->SetFileFolder("audio");
  desc->AddParam(ParamFloat, "StartTime", NOCTURN_FIELD_OFFSET(fxMusic, StartTime));
  desc->AddParam(ParamFloat, "Volume", NOCTURN_FIELD_OFFSET(fxMusic, Volume))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "TempoBpm", NOCTURN_FIELD_OFFSET(fxMusic, TempoBpm))->SetRange(0.0f, 150.0f);
  desc->AddParam(ParamFloat, "TempoShift", NOCTURN_FIELD_OFFSET(fxMusic, TempoShift))->SetRange(-10.0f, 10.0f);
  desc->AddParam(ParamIntSlider, "TempoMesures", NOCTURN_FIELD_OFFSET(fxMusic, TempoMesures))->SetRangeInt(1, 32);
  desc->AddParam(ParamBool, "TempoMarkers", NOCTURN_FIELD_OFFSET(fxMusic, TempoMarkers));
  desc->AddParam(ParamBool, "SystemTime", NOCTURN_FIELD_OFFSET(fxMusic, SystemTime));
  return desc;
}

void fxMusic::OnStartDemo() {
  if (IsOpen()) {
    OnItemLeave();
    CloseAudio();
  }
  mp3Bytes.clear();
  int32_t size = 0;
  char* data = GetDataArchive().ReadFile(MP3File, size);
  if (!data || size <= 0) {
    std::free(data);
    LogPrintf(GetLog(), "[fxMusic] No soundtrack in \"%s\": the show goes on without sound\n", MP3File.c_str());
    return;
  }
  mp3Bytes.assign(data, data + size);
  std::free(data);

  std::string error;
  std::unique_ptr<AudioDecoder> opened = OpenMp3Decoder(mp3Bytes.data(), mp3Bytes.size(), error);
  if (!opened) {
    audioState = kAudioDecoderFailed;
    mp3Bytes.clear();
    LogPrintf(GetLog(), "[fxMusic] Cannot decode the soundtrack \"%s\" (%s): the show goes on without sound\n",
              MP3File.c_str(), error.c_str());
    return;
  }
  const AudioFormat format = opened->Format();
  {
    const std::lock_guard<std::mutex> hold(decoderLock);
    decoder = std::move(opened);
  }
  loopAtEnd.store(SystemTime);
  std::unique_ptr<AudioDevice> output = CreateAudioDevice();
  if (!output || !output->Open(format, &fxMusic::RenderFrames, this)) {
    audioState = kAudioDeviceFailed;
    output.reset();
    {
      const std::lock_guard<std::mutex> hold(decoderLock);
      decoder.reset();
    }
    mp3Bytes.clear();
    LogPrintf(GetLog(), "[fxMusic] No sound output for \"%s\": the show goes on without sound\n", MP3File.c_str());
    return;
  }
  device = std::move(output);
  audioState = 0;
  Playing = Seeking = false;
  device->SetVolume(1.0f);
  // The next update writes its volume whatever the last one of an earlier opening was.
  appliedVolume = -1.0f;
}

void fxMusic::OnEndDemo() { CloseAudio(); }

void fxMusic::CloseAudio() {
  if (!IsOpen()) return;
  audioState = -1;
  // Closing the device joins its thread, so no read is in flight when the decoder goes.
  if (device) device->Close();
  device.reset();
  {
    const std::lock_guard<std::mutex> hold(decoderLock);
    decoder.reset();
  }
  Playing = false;
  mp3Bytes.clear();
  mp3Bytes.shrink_to_fit();
}

void fxMusic::OnItemEnter() {
  if (IsOpen() && !SystemTime) SeekDecoder(StartTime + localTime);
}

void fxMusic::OnSeek(int32_t /*frame*/, float /*time*/, float /*framesPerSecond*/) {
  if (IsOpen() && !SystemTime) Seeking = true;
}

void fxMusic::OnItemLeave() {
  if (!IsOpen() || !Playing) return;
  device->Stop();
  Playing = false;
}

void fxMusic::OnUpdate() {
  if (!IsOpen()) return;
  loopAtEnd.store(SystemTime);
  const float t = localTime;
  if (t == 0.0f && !SystemTime) {
    // The item's first frame (also after a seek to it): position only; the device, when running,
    // plays on from there.
    SeekDecoder(StartTime);
  } else if (Seeking || (delta == 0.0f && !SystemTime) || Volume <= 0.0f) {
    if (Playing && device->Stop()) Playing = false;
  } else if (!Playing) {
    if (!SystemTime) SeekDecoder(t + StartTime);
    if (device->Start()) Playing = true;
  }

  Fade = Seeking ? 0.0f : GetFade();
  const float volume = Fade * Volume;
  Seeking = false;
  if (volume != appliedVolume) {
    if (volume >= 0.0f) device->SetVolume(volume);
    appliedVolume = volume;
  }
}

void fxMusic::ApplySequenceVolume(float /*volume*/) {
  if (IsOpen()) Volume = 1.0f;
}

uint64_t fxMusic::DecoderPosition() {
  const std::lock_guard<std::mutex> hold(decoderLock);
  return decoder ? decoder->Position() : 0;
}

uint64_t fxMusic::RenderFrames(void* user, float* out, uint64_t frames) {
  auto* self = static_cast<fxMusic*>(user);
  const std::lock_guard<std::mutex> hold(self->decoderLock);
  if (!self->decoder) return 0;
  const uint64_t delivered = self->decoder->Read(out, frames);
  // Free-running: at the end the soundtrack starts over; this buffer stays silent.
  const bool ended = delivered == 0 && frames > 0 && self->decoder->Position() >= self->decoder->Length();
  if (ended && self->loopAtEnd.load()) self->decoder->Seek(0);
  return delivered;
}

void fxMusic::SeekDecoder(float seconds) {
  const std::lock_guard<std::mutex> hold(decoderLock);
  if (!decoder) return;
  const float position = seconds * static_cast<float>(decoder->Format().sampleRate);
  const uint64_t length = decoder->Length();
  // Before the start (or not a number) plays from frame 0; past the end is the end: silence.
  uint64_t frame = 0;
  if (position >= static_cast<float>(length))
    frame = length;
  else if (position > 0.0f)
    frame = static_cast<uint64_t>(position);
  decoder->Seek(frame);
}
