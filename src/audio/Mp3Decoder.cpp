// The MP3 decoder over libmpg123: reads the caller's bytes through replaced I/O callbacks, indexes
// every frame at open (exact length, sample-accurate seeks) and pins the output to 32-bit float at
// the stream's own rate and channel count. Gapless decoding drops the encoder's delay and padding
// (from the LAME tag), so frame 0 is the first sample of the source.
#include <mpg123.h>

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "audio/AudioDecoder.h"

namespace {

// The read position over the caller's bytes, handed to libmpg123 as its I/O handle.
struct MemoryStream {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  size_t position = 0;
};

mpg123_ssize_t ReadMemory(void* handle, void* out, size_t count) {
  auto* stream = static_cast<MemoryStream*>(handle);
  const size_t n = std::min(count, stream->size - stream->position);
  if (n > 0) std::memcpy(out, stream->bytes + stream->position, n);
  stream->position += n;
  return static_cast<mpg123_ssize_t>(n);
}

off_t SeekMemory(void* handle, off_t offset, int whence) {
  auto* stream = static_cast<MemoryStream*>(handle);
  off_t base = 0;
  if (whence == SEEK_CUR)
    base = static_cast<off_t>(stream->position);
  else if (whence == SEEK_END)
    base = static_cast<off_t>(stream->size);
  else if (whence != SEEK_SET)
    return -1;
  const off_t target = base + offset;
  if (target < 0 || target > static_cast<off_t>(stream->size)) return -1;
  stream->position = static_cast<size_t>(target);
  return target;
}

class Mp3Decoder : public AudioDecoder {
 public:
  ~Mp3Decoder() override {
    if (handle_) {
      mpg123_close(handle_);
      mpg123_delete(handle_);
    }
  }

  bool Open(const uint8_t* bytes, size_t size, std::string& error) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });
    stream_ = {bytes, size, 0};
    int code = MPG123_OK;
    handle_ = mpg123_new(nullptr, &code);
    if (!handle_) return Fail(error, mpg123_plain_strerror(code));
    mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    // Enough frames decoded ahead of a seek target to refill the bit reservoir.
    mpg123_param(handle_, MPG123_PREFRAMES, 16, 0.0);
    // Float output at every rate and channel count the stream may have, set before the first
    // frame is parsed: a format set later only applies at the stream's next format change.
    mpg123_format_none(handle_);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
      mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_replace_reader_handle(handle_, &ReadMemory, &SeekMemory, nullptr) != MPG123_OK ||
        mpg123_open_handle(handle_, &stream_) != MPG123_OK)
      return Fail(error, mpg123_strerror(handle_));
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK)
      return Fail(error, mpg123_strerror(handle_));
    if (rate <= 0 || channels <= 0 || encoding != MPG123_ENC_FLOAT_32) return Fail(error, "no float output");
    if (mpg123_scan(handle_) != MPG123_OK) return Fail(error, mpg123_strerror(handle_));
    const off_t length = mpg123_length(handle_);
    if (length <= 0) return Fail(error, "no audio frames");
    format_.sampleRate = static_cast<int32_t>(rate);
    format_.channels = channels;
    length_ = static_cast<uint64_t>(length);
    // The scan left the stream at its end.
    if (mpg123_seek(handle_, 0, SEEK_SET) < 0) return Fail(error, mpg123_strerror(handle_));
    return true;
  }

  AudioFormat Format() const override { return format_; }
  uint64_t Length() const override { return length_; }

  uint64_t Read(float* out, uint64_t frames) override {
    const size_t frameBytes = sizeof(float) * static_cast<size_t>(format_.channels);
    auto* target = reinterpret_cast<unsigned char*>(out);
    const size_t wanted = static_cast<size_t>(frames) * frameBytes;
    size_t filled = 0;
    while (filled < wanted) {
      size_t done = 0;
      const int code = mpg123_read(handle_, target + filled, wanted - filled, &done);
      filled += done;
      if (code == MPG123_NEW_FORMAT) continue;  // the pinned float format taking effect
      if (code != MPG123_OK) break;             // MPG123_DONE at the end, or an error
      if (done == 0) break;
    }
    // A partial frame cannot happen with a fixed frame size; drop one if the library ever gave it.
    return static_cast<uint64_t>(filled / frameBytes);
  }

  bool Seek(uint64_t frame) override {
    const off_t target = static_cast<off_t>(std::min(frame, length_));
    return mpg123_seek(handle_, target, SEEK_SET) >= 0;
  }

  uint64_t Position() const override {
    const off_t position = mpg123_tell(handle_);
    return position < 0 ? 0 : static_cast<uint64_t>(position);
  }

 private:
  static bool Fail(std::string& error, const char* text) {
    error = text ? text : "unknown error";
    return false;
  }

  MemoryStream stream_;
  mpg123_handle* handle_ = nullptr;
  AudioFormat format_;
  uint64_t length_ = 0;
};

}  // namespace

std::unique_ptr<AudioDecoder> OpenMp3Decoder(const uint8_t* bytes, size_t size, std::string& error) {
  error.clear();
  if (!bytes || size == 0) {
    error = "no bytes";
    return nullptr;
  }
  auto decoder = std::make_unique<Mp3Decoder>();
  if (!decoder->Open(bytes, size, error)) return nullptr;
  return decoder;
}
