// BPG picture and animation reader over libde265: parses the file header, rebuilds the parameter
// sets the format leaves out, decodes colour (and alpha on a second decoder) frame by frame and
// hands out 8-bit RGBA rows. Used by the video atlas effect, one decoder per video.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bpg {

enum class PixelFormat : uint8_t {
  Gray = 0,
  YCbCr420 = 1,
  YCbCr422 = 2,
  YCbCr444 = 3,
  YCbCr420Mpeg2 = 4,
  YCbCr422Mpeg2 = 5
};
enum class ColorSpace : uint8_t { YCbCr601 = 0, Rgb = 1, YCgCo = 2, YCbCr709 = 3, YCbCr2020 = 4 };

struct ImageInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  PixelFormat format = PixelFormat::Gray;
  bool hasAlpha = false;
  ColorSpace colorSpace = ColorSpace::YCbCr601;
  uint8_t bitDepth = 8;
  bool premultipliedAlpha = false;
  bool hasWPlane = false;  // CMYK: the alpha plane carries W, folded into the colour on output
  bool limitedRange = false;
  bool hasAnimation = false;
  uint16_t loopCount = 0;  // read but not acted on: the caller decides how often to loop
};

// Largest picture the reader accepts: a corrupted size must not become a huge allocation.
constexpr uint32_t kMaxPictureSide = 16384;
constexpr uint64_t kMaxPicturePixels = 8192ull * 8192ull;

class Decoder {
 public:
  Decoder();
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Parses the whole file and decodes its first frame. The bytes must stay valid and unchanged
  // until the next Decode or Close (later frames are read from them). Calling it again with the
  // same bytes restarts an animation from frame 0. Negative on failure (LastError says why);
  // the decoder then holds no picture.
  int Decode(const uint8_t* data, size_t size);
  // Decode again with the bytes of the last successful Decode.
  int Restart();
  bool HasPicture() const { return hasPicture_; }
  const ImageInfo& Info() const { return info_; }
  // Period of the first frame in seconds as num/den (its duration multiplier included);
  // a still picture answers 0/1.
  void FrameDuration(int32_t& num, int32_t& den) const;
  int32_t FrameCount() const { return static_cast<int32_t>(frames_.size()); }
  // Duration of frame i in frame periods (1 without a duration SEI); 0 outside the animation.
  int32_t FrameDurationUnits(int32_t i) const;
  // First call after Decode outputs frame 0; each later call decodes and outputs the next frame
  // and fails after the last one. Resets the row cursor.
  int StartFrame();
  // Index of the frame being output, -1 before the first StartFrame.
  int32_t CurrentFrame() const { return current_; }
  // Copies the next row (width x 4 bytes, top to bottom) of the current frame; fails after the last.
  int GetLine(uint8_t* dst);
  // The current frame as RGBA rows, top to bottom (empty before StartFrame).
  const std::vector<uint8_t>& Pixels() const { return rgba_; }
  void Close();
  const std::string& LastError() const { return error_; }

 private:
  struct NalRef {
    uint32_t offset = 0;
    uint32_t size = 0;
  };
  struct Frame {
    std::vector<NalRef> color;
    std::vector<NalRef> alpha;
    int32_t durationUnits = 1;
  };
  struct Contexts;

  int Fail(const std::string& why);
  bool DecodeFrame(int32_t index);
  bool PushNals(void* context, const std::vector<NalRef>& nals, bool rewriteLayer);

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  ImageInfo info_;
  int32_t periodNum_ = 0;
  int32_t periodDen_ = 1;
  std::vector<uint8_t> colorParams_;  // VPS and SPS NAL units, without start codes, length-prefixed
  std::vector<uint8_t> alphaParams_;
  std::vector<Frame> frames_;
  std::unique_ptr<Contexts> contexts_;
  std::vector<uint8_t> rgba_;
  std::vector<uint8_t> scratch_;
  bool hasPicture_ = false;
  int32_t decoded_ = -1;  // last frame decoded into rgba_
  int32_t current_ = -1;  // frame being output
  uint32_t line_ = 0;
  std::string error_;
};

}  // namespace bpg
