// The test writer's files read back with the reader: stills, animations, alpha, odd sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "BpgTestSupport.h"
#include "bpgwriter/BpgWriter.h"

namespace {

// Returns a w x h RGBA buffer, rows top first, in which every pixel is (r,g,b,a); alpha defaults
// to opaque.
std::vector<uint8_t> Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = a;
  return px;
}

// `colours` and `durations` are indexed together, so `durations` needs one entry per colour.
struct RoundTrip {
  const char* what;
  int width, height;
  bpg::WriterOptions options;
  std::vector<std::array<uint8_t, 4>> colours;  // one solid frame each
  std::vector<int> durations;
};

// Each case is written by WriteBpg and read back: the header fields, the first frame's duration,
// the frame count and each frame's units must match, and every pixel must lie within 6 of its
// solid colour.
TEST(BpgWriter, FilesReadBackWithTheirColoursSizesAndDurations) {
  // Default options give a 4:2:0 still without alpha; only the fields set below differ.
  bpg::WriterOptions still, still444, anim, animAlpha;
  still444.chroma444 = true;
  anim.animation = true;
  anim.loopCount = 2;
  anim.periodNum = 1;
  anim.periodDen = 30;
  // animAlpha copies anim's loop count and period, then adds alpha.
  animAlpha = anim;
  animAlpha.alpha = true;
  const std::vector<RoundTrip> cases = {
      {"still 4:2:0", 64, 48, still, {{{200, 40, 40, 255}}}, {1}},
      {"still 4:4:4 odd size", 33, 17, still444, {{{40, 200, 90, 255}}}, {1}},
      {"animation",
       40,
       24,
       anim,
       {{{255, 0, 0, 255}}, {{0, 255, 0, 255}}, {{0, 0, 255, 255}}, {{255, 255, 0, 255}}},
       {1, 3, 1, 7}},
      {"animation with alpha",
       35,
       21,
       animAlpha,
       {{{255, 0, 0, 255}}, {{0, 255, 0, 128}}, {{0, 0, 255, 0}}},
       {2, 1, 1}},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<bpg::WriterFrame> frames;
    for (size_t i = 0; i < c.colours.size(); ++i) {
      const auto& k = c.colours[i];
      frames.push_back({Solid(c.width, c.height, k[0], k[1], k[2], k[3]), c.durations[i]});
    }
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(bpg::WriteBpg(frames, c.width, c.height, c.options, bytes, error)) << error;
    bpg::Decoder decoder;
    ASSERT_EQ(decoder.Decode(bytes.data(), bytes.size()), 0) << decoder.LastError();
    const bpg::ImageInfo& info = decoder.Info();
    EXPECT_EQ(info.width, uint32_t(c.width));
    EXPECT_EQ(info.height, uint32_t(c.height));
    EXPECT_EQ(info.format, c.options.chroma444 ? bpg::PixelFormat::YCbCr444 : bpg::PixelFormat::YCbCr420);
    EXPECT_EQ(info.hasAlpha, c.options.alpha);
    EXPECT_EQ(info.hasAnimation, c.options.animation);
    if (c.options.animation) {
      EXPECT_EQ(info.loopCount, c.options.loopCount);
      int32_t num = 0, den = 0;
      decoder.FrameDuration(num, den);
      // The reported numerator is the period numerator times the first frame's units: 1*1 = 1 over
      // 30 for "animation", and 1*2 = 2 over 30 for "animation with alpha".
      EXPECT_EQ(num, c.options.periodNum * c.durations[0]);
      EXPECT_EQ(den, c.options.periodDen);
    }
    ASSERT_EQ(decoder.FrameCount(), static_cast<int>(c.colours.size()));
    const std::vector<RgbaImage> decoded = DecodeAllFrames(decoder);
    ASSERT_EQ(decoded.size(), c.colours.size());
    for (size_t f = 0; f < decoded.size(); ++f) {
      EXPECT_EQ(decoder.FrameDurationUnits(int(f)), c.durations[f]);
      const auto& k = c.colours[f];
      // Every pixel, the padded edge included, near the solid source colour (lossy coding).
      int worst = 0;
      for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
          const uint8_t* p = decoded[f].At(x, y);
          for (int ch = 0; ch < 4; ++ch) {
            // The colour of a fully transparent frame is skipped, but its alpha is still compared,
            // so frame 2 of the alpha case must decode to an alpha near 0.
            if (ch < 3 && k[3] == 0) continue;  // no colour behind full transparency
            worst = std::max(worst, std::abs(int(p[ch]) - int(k[ch])));
          }
        }
      }
      EXPECT_LE(worst, 6) << "frame " << f;
    }
  }
}

// Every call must return false. The same error string is reused throughout, so only the last
// refusal's text is checked to be non-empty.
TEST(BpgWriter, RefusesWhatItCannotWrite) {
  std::vector<uint8_t> bytes;
  std::string error;
  bpg::WriterOptions still, anim;
  anim.animation = true;
  const std::vector<bpg::WriterFrame> one = {{Solid(16, 16, 1, 2, 3), 1}};
  const std::vector<bpg::WriterFrame> two = {{Solid(16, 16, 1, 2, 3), 1}, {Solid(16, 16, 1, 2, 3), 1}};
  EXPECT_FALSE(bpg::WriteBpg({}, 16, 16, still, bytes, error));
  EXPECT_FALSE(bpg::WriteBpg(two, 16, 16, still, bytes, error)) << "two frames need an animation";
  // The frames are 16 pixels wide, but 17 is asked for.
  EXPECT_FALSE(bpg::WriteBpg(one, 17, 16, still, bytes, error)) << "wrong frame size";
  EXPECT_FALSE(bpg::WriteBpg({{Solid(16, 16, 1, 2, 3), 0}}, 16, 16, anim, bytes, error)) << "zero duration";
  anim.periodDen = 0;
  EXPECT_FALSE(bpg::WriteBpg(two, 16, 16, anim, bytes, error)) << "zero period";
  EXPECT_FALSE(error.empty());
}

}  // namespace
