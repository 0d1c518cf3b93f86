// The decoder side of the audio layer: PCM frames (interleaved 32-bit float) from a compressed
// stream held in memory. Used by the soundtrack effect; not thread-safe (its owner serialises
// every read and seek).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct AudioFormat {
  int32_t channels = 0;
  int32_t sampleRate = 0;  // frames per second
};

class AudioDecoder {
 public:
  virtual ~AudioDecoder() = default;

  virtual AudioFormat Format() const = 0;
  // Total frames of the stream, exact (the whole stream was indexed at open).
  virtual uint64_t Length() const = 0;
  // Decodes up to `frames` frames into out (frames x channels floats); returns how many were
  // delivered, fewer only at the end of the stream (0 once it has ended) or on a decoding error.
  virtual uint64_t Read(float* out, uint64_t frames) = 0;
  // Positions the next Read at this frame (sample-accurate); frames past the end clamp to it.
  virtual bool Seek(uint64_t frame) = 0;
  // The frame the next Read starts at.
  virtual uint64_t Position() const = 0;
};

// An MP3 decoder over bytes that the caller keeps alive and unchanged while the decoder lives.
// Null when the bytes hold no decodable MP3 stream; error then says why.
std::unique_ptr<AudioDecoder> OpenMp3Decoder(const uint8_t* bytes, size_t size, std::string& error);
