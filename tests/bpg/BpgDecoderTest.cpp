// The BPG reader against the reference files and their reference decodes, and on broken input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "BpgTestSupport.h"

namespace {

// One pixel to check: the frame index counted from 0 in the order DecodeAllFrames returns frames,
// then the column and row from the top-left.
struct Position {
  int frame, x, y;
};

// One reference file: its base name, which gives both the .bpg file and the PNG reference names,
// the tolerance for whole-picture and spot checks, and the spot positions, which are allowed
// tolerance plus kSlack.
struct RefCase {
  const char* name;
  int tolerance;  // largest difference of a nearest-chroma conversion at the positions
  std::vector<Position> positions;
};

// Positions inside flat or smooth areas, where any chroma upsampling is close to the reference,
// with the largest difference a nearest-chroma conversion has there.
const std::vector<RefCase> kRefCases = {
    {"p01_420_q20_64x48", 0, {{0, 16, 12}, {0, 48, 12}, {0, 16, 36}, {0, 48, 36}, {0, 0, 0}, {0, 63, 47}}},
    {"p02_444_hash_64x48",
     0,
     {{0, 4, 24}, {0, 12, 24}, {0, 20, 24}, {0, 28, 24}, {0, 36, 24}, {0, 44, 24}, {0, 52, 24}, {0, 60, 24}}},
    {"p03_422_64x48", 0, {{0, 8, 12}, {0, 24, 12}, {0, 40, 12}, {0, 56, 12}, {0, 2, 36}, {0, 32, 36}, {0, 62, 36}}},
    {"p04_gray_33x17", 0, {{0, 5, 8}, {0, 16, 8}, {0, 27, 8}, {0, 32, 16}}},
    {"p05_rgb_64x48",
     0,
     {{0, 4, 24}, {0, 12, 24}, {0, 20, 24}, {0, 28, 24}, {0, 36, 24}, {0, 44, 24}, {0, 52, 24}, {0, 60, 24}}},
    {"p06_ycgco_420_64x48", 0, {{0, 16, 12}, {0, 48, 12}, {0, 16, 36}, {0, 48, 36}, {0, 0, 0}, {0, 63, 47}}},
    {"p07_limited_420_64x48", 0, {{0, 16, 12}, {0, 48, 12}, {0, 16, 36}, {0, 48, 36}, {0, 0, 0}, {0, 63, 47}}},
    {"p08_bt709_444_64x48",
     0,
     {{0, 4, 24}, {0, 12, 24}, {0, 20, 24}, {0, 28, 24}, {0, 36, 24}, {0, 44, 24}, {0, 52, 24}, {0, 60, 24}}},
    {"p09_10bit_420_64x48", 3, {{0, 0, 0}, {0, 32, 24}, {0, 63, 47}, {0, 10, 40}, {0, 50, 5}}},
    {"p10_defaults_64x48",
     0,
     {{0, 8, 12}, {0, 24, 12}, {0, 40, 12}, {0, 56, 12}, {0, 2, 36}, {0, 32, 36}, {0, 62, 36}}},
    {"p11_alpha_420_64x48", 0, {{0, 16, 24}, {0, 48, 12}, {0, 48, 36}, {0, 8, 4}}},
    {"p12_premul_444_64x48", 0, {{0, 16, 12}, {0, 48, 12}, {0, 16, 36}, {0, 48, 36}}},
    {"p13_lossless_33x17", 0, {{0, 0, 0}, {0, 5, 2}, {0, 10, 10}, {0, 16, 3}, {0, 16, 16}, {0, 27, 10}, {0, 32, 16}}},
    {"p14_anim5_64x48",
     0,
     {{0, 32, 24},
      {0, 0, 0},
      {1, 32, 24},
      {1, 0, 0},
      {2, 32, 24},
      {2, 0, 0},
      {3, 32, 24},
      {3, 0, 0},
      {4, 32, 24},
      {4, 0, 0}}},
    {"p15_anim_alpha_48x32",
     2,
     {{0, 8, 16},
      {0, 2, 2},
      {0, 24, 16},
      {1, 24, 16},
      {1, 2, 2},
      {1, 40, 16},
      {2, 40, 16},
      {2, 2, 2},
      {2, 8, 16},
      {3, 24, 16},
      {3, 2, 2},
      {3, 40, 16}}},
    {"p16_anim_odd_33x17",
     41,
     {{0, 6, 8},
      {0, 31, 15},
      {0, 1, 15},
      {1, 12, 8},
      {1, 31, 15},
      {1, 1, 15},
      {2, 18, 8},
      {2, 31, 15},
      {2, 1, 15},
      {3, 24, 8},
      {3, 31, 15},
      {3, 1, 15}}},
    {"p17_texture_201x133", 10, {{0, 60, 40}, {0, 0, 0}, {0, 100, 66}, {0, 200, 132}, {0, 150, 20}}},
    {"p18_anim_scroll_80x48",
     7,
     {{0, 60, 40},
      {0, 10, 10},
      {0, 75, 5},
      {1, 57, 39},
      {1, 10, 10},
      {1, 75, 5},
      {2, 54, 38},
      {2, 10, 10},
      {2, 75, 5},
      {3, 51, 37},
      {3, 10, 10},
      {3, 75, 5}}},
    {"p19_icc_420_64x48", 0, {{0, 16, 12}, {0, 48, 12}, {0, 16, 36}, {0, 48, 36}}},
};

// A few units over the stated tolerance: our chroma is interpolated, not taken from the nearest
// sample, so flat areas near an edge move by a unit or two.
constexpr int kSlack = 2;

// Largest absolute difference over the four RGBA bytes of two pixels; for example, (10,20,30,255)
// against (12,17,30,255) gives 3. Each pointer needs four readable bytes, which RgbaImage::At
// provides.
int MaxChannelDifference(const uint8_t* a, const uint8_t* b) {
  int d = 0;
  for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(a[c]) - int(b[c])));
  return d;
}

// For each reference file the test decodes and fetches every frame, then compares it with its PNG.
// Gray and 4:4:4 pictures must match everywhere within the tolerance, subsampled ones within a
// worst and a mean bound, and every listed position within tolerance plus kSlack.
TEST(BpgDecoder, EveryReferenceFileDecodesToItsReference) {
  for (const RefCase& c : kRefCases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = ReadBytes(RefPath(std::string(c.name) + ".bpg"));
    ASSERT_FALSE(bytes.empty());
    bpg::Decoder decoder;
    // Decode returns 0 on success; on failure the assertion prints LastError's text.
    ASSERT_EQ(decoder.Decode(bytes.data(), bytes.size()), 0) << decoder.LastError();
    const std::vector<RgbaImage> frames = DecodeAllFrames(decoder);
    // DecodeAllFrames returns an empty vector when a frame delivers a wrong row count, so this
    // also catches a frame that fails partway through.
    ASSERT_EQ(static_cast<int>(frames.size()), decoder.FrameCount());
    // For an animation, frame f of p14 is compared with "p14_anim5_64x48.frame<f>.png"; a still is
    // compared with "<name>.png".
    const bool animated = decoder.Info().hasAnimation;
    const bpg::PixelFormat format = decoder.Info().format;
    // Without chroma subsampling the whole picture matches; otherwise the flat positions do.
    const bool whole = format == bpg::PixelFormat::Gray || format == bpg::PixelFormat::YCbCr444;
    for (size_t f = 0; f < frames.size(); ++f) {
      const RgbaImage ref =
          LoadPng(RefPath(std::string(c.name) + (animated ? ".frame" + std::to_string(f) : std::string()) + ".png"));
      // An unreadable PNG is an empty image; this check stops the case before sizes of zero are
      // compared.
      ASSERT_FALSE(ref.Empty());
      ASSERT_EQ(frames[f].width, ref.width);
      ASSERT_EQ(frames[f].height, ref.height);
      // ASSERT stops at the first pixel out of range, and its x,y go into the message.
      if (whole) {
        for (int y = 0; y < ref.height; ++y)
          for (int x = 0; x < ref.width; ++x)
            ASSERT_LE(MaxChannelDifference(frames[f].At(x, y), ref.At(x, y)), c.tolerance) << x << "," << y;
      }
      // Here the bounds of 45 and 2.5 hold for every subsampled file whatever its own tolerance
      // is; the per-file tolerance applies only to the listed positions below.
      if (!whole) {
        // Linear chroma that follows the siting stays near the reference's multi-tap filter over
        // the whole picture (nearest chroma misses it by up to 114 next to colour edges).
        int worst = 0;
        // The sum covers every channel of every pixel, so dividing by width*height*4 gives the
        // mean; a 64x48 frame has 12288 samples, so a mean of 2.5 allows a sum of 30720.
        double sum = 0.0;
        for (int y = 0; y < ref.height; ++y)
          for (int x = 0; x < ref.width; ++x) {
            worst = std::max(worst, MaxChannelDifference(frames[f].At(x, y), ref.At(x, y)));
            for (int ch = 0; ch < 4; ++ch) sum += std::abs(int(frames[f].At(x, y)[ch]) - int(ref.At(x, y)[ch]));
          }
        EXPECT_LE(worst, 45) << "frame " << f;
        EXPECT_LE(sum / (ref.width * ref.height * 4), 2.5) << "mean per channel, frame " << f;
      }
      // Positions are filtered to the current frame, so a position naming a frame the file lacks
      // is never checked.
      for (const Position& p : c.positions) {
        if (p.frame != static_cast<int>(f)) continue;
        EXPECT_LE(MaxChannelDifference(frames[f].At(p.x, p.y), ref.At(p.x, p.y)), c.tolerance + kSlack)
            << "frame " << f << " at " << p.x << "," << p.y;
      }
    }
  }
}

// Expected header fields and durations for one reference file; `durations` holds
// FrameDurationUnits per frame, and its size is the expected FrameCount.
struct InfoCase {
  const char* name;
  uint32_t width, height;
  bpg::PixelFormat format;
  bpg::ColorSpace space;
  int bitDepth;
  bool alpha, premultiplied, limited, animated;
  int loopCount;
  int periodNum, periodDen;  // first frame's duration as FrameDuration reports it
  std::vector<int> durations;
};

// Every field of Info, the first frame's duration and each frame's units are compared with the
// table. Stills expect a loop count of 0, a duration of 0/1 and a single frame of 1 unit.
TEST(BpgDecoder, HeaderInfoAndFrameDurations) {
  using F = bpg::PixelFormat;
  using S = bpg::ColorSpace;
  const std::vector<InfoCase> cases = {
      {"p01_420_q20_64x48", 64, 48, F::YCbCr420, S::YCbCr601, 8, false, false, false, false, 0, 0, 1, {1}},
      {"p03_422_64x48", 64, 48, F::YCbCr422, S::YCbCr601, 8, false, false, false, false, 0, 0, 1, {1}},
      {"p04_gray_33x17", 33, 17, F::Gray, S::YCbCr601, 8, false, false, false, false, 0, 0, 1, {1}},
      {"p05_rgb_64x48", 64, 48, F::YCbCr444, S::Rgb, 8, false, false, false, false, 0, 0, 1, {1}},
      {"p06_ycgco_420_64x48", 64, 48, F::YCbCr420, S::YCgCo, 8, false, false, false, false, 0, 0, 1, {1}},
      {"p07_limited_420_64x48", 64, 48, F::YCbCr420, S::YCbCr601, 8, false, false, true, false, 0, 0, 1, {1}},
      {"p08_bt709_444_64x48", 64, 48, F::YCbCr444, S::YCbCr709, 8, false, false, false, false, 0, 0, 1, {1}},
      {"p09_10bit_420_64x48", 64, 48, F::YCbCr420, S::YCbCr601, 10, false, false, false, false, 0, 0, 1, {1}},
      {"p11_alpha_420_64x48", 64, 48, F::YCbCr420, S::YCbCr601, 8, true, false, false, false, 0, 0, 1, {1}},
      {"p12_premul_444_64x48", 64, 48, F::YCbCr444, S::YCbCr601, 8, true, true, false, false, 0, 0, 1, {1}},
      {"p14_anim5_64x48",
       64,
       48,
       F::YCbCr420,
       S::YCbCr601,
       8,
       false,
       false,
       false,
       true,
       3,
       10,
       100,
       {10, 20, 50, 5, 100}},
      {"p15_anim_alpha_48x32", 48, 32, F::YCbCr420, S::YCbCr601, 8, true, false, false, true, 0, 1, 10, {1, 1, 1, 1}},
      {"p16_anim_odd_33x17", 33, 17, F::YCbCr420, S::YCbCr601, 8, false, false, false, true, 1, 1, 25, {1, 2, 3, 4}},
      {"p17_texture_201x133", 201, 133, F::YCbCr420, S::YCbCr601, 8, false, false, false, false, 0, 0, 1, {1}},
      {"p19_icc_420_64x48", 64, 48, F::YCbCr420, S::YCbCr601, 8, false, false, false, false, 0, 0, 1, {1}},
  };
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = ReadBytes(RefPath(std::string(c.name) + ".bpg"));
    bpg::Decoder decoder;
    ASSERT_EQ(decoder.Decode(bytes.data(), bytes.size()), 0) << decoder.LastError();
    // HasPicture must turn true after a successful Decode; the later failure tests check that it
    // stays false otherwise.
    ASSERT_TRUE(decoder.HasPicture());
    const bpg::ImageInfo& info = decoder.Info();
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.colorSpace, c.space);
    EXPECT_EQ(info.bitDepth, c.bitDepth);
    EXPECT_EQ(info.hasAlpha, c.alpha);
    EXPECT_EQ(info.premultipliedAlpha, c.premultiplied);
    // No reference file has a W plane, so the flag is checked as false for each case.
    EXPECT_FALSE(info.hasWPlane);
    EXPECT_EQ(info.limitedRange, c.limited);
    EXPECT_EQ(info.hasAnimation, c.animated);
    EXPECT_EQ(info.loopCount, c.loopCount);
    // Both values start at -1, so a FrameDuration that leaves them untouched fails the comparison.
    int32_t num = -1, den = -1;
    decoder.FrameDuration(num, den);
    EXPECT_EQ(num, c.periodNum);
    EXPECT_EQ(den, c.periodDen);
    ASSERT_EQ(decoder.FrameCount(), static_cast<int>(c.durations.size()));
    for (size_t i = 0; i < c.durations.size(); ++i) EXPECT_EQ(decoder.FrameDurationUnits(int(i)), c.durations[i]);
  }
}

// Solid frames of p14: red, green, blue, yellow, magenta.
uint32_t CentreColour(const bpg::Decoder& decoder) {
  const bpg::ImageInfo& info = decoder.Info();
  // The byte offset of the centre pixel in the current frame's RGBA rows; for 64x48 it is (24*64 +
  // 32)*4 = 6272.
  const uint8_t* p = decoder.Pixels().data() + (size_t(info.height / 2) * info.width + info.width / 2) * 4;
  // Each channel above 128 sets one bit (red 4, green 2, blue 1), so yellow gives 4|2 = 6 and
  // magenta 4|1 = 5, as in the expected list below.
  return (p[0] > 128 ? 4u : 0u) | (p[1] > 128 ? 2u : 0u) | (p[2] > 128 ? 1u : 0u);
}

TEST(BpgDecoder, FramesComeInOrderEndAndRestartFromTheFirst) {
  const std::vector<uint8_t> bytes = ReadBytes(RefPath("p14_anim5_64x48.bpg"));
  // The centre colours of p14's five frames in decode order, coded as CentreColour codes them.
  const std::vector<uint32_t> expected = {4, 2, 1, 6, 5};
  bpg::Decoder decoder;
  // Without a decoded picture StartFrame must fail rather than start a frame.
  EXPECT_LT(decoder.StartFrame(), 0) << "no picture before a decode";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // Round 1 decodes the same bytes again, round 2 restarts without them.
    ASSERT_EQ(round == 2 ? decoder.Restart() : decoder.Decode(bytes.data(), bytes.size()), 0);
    for (uint32_t colour : expected) {
      ASSERT_EQ(decoder.StartFrame(), 0);
      EXPECT_EQ(CentreColour(decoder), colour);
    }
    // After the fifth frame StartFrame keeps failing; the decoder does not wrap around to frame 0
    // by itself, even though the file's loop count is 3.
    EXPECT_LT(decoder.StartFrame(), 0) << "after the last frame";
    EXPECT_LT(decoder.StartFrame(), 0);
  }
  // A restart in the middle of the animation starts from frame 0 as well.
  ASSERT_EQ(decoder.Decode(bytes.data(), bytes.size()), 0);
  ASSERT_EQ(decoder.StartFrame(), 0);
  ASSERT_EQ(decoder.StartFrame(), 0);
  // Restart comes after two of the five frames, and the next StartFrame must give red, frame 0.
  ASSERT_EQ(decoder.Restart(), 0);
  ASSERT_EQ(decoder.StartFrame(), 0);
  EXPECT_EQ(CentreColour(decoder), 4u);
  // CurrentFrame is the 0-based index of the frame last started.
  EXPECT_EQ(decoder.CurrentFrame(), 0);
}

TEST(BpgDecoder, StillPictureOutputsOnceAndHasNoDuration) {
  const std::vector<uint8_t> bytes = ReadBytes(RefPath("p01_420_q20_64x48.bpg"));
  bpg::Decoder decoder;
  ASSERT_EQ(decoder.Decode(bytes.data(), bytes.size()), 0);
  // One row of the 64-pixel-wide picture, four bytes per pixel.
  uint8_t row[64 * 4];
  EXPECT_LT(decoder.GetLine(row), 0) << "no rows before the frame is started";
  ASSERT_EQ(decoder.StartFrame(), 0);
  // Exactly 48 rows succeed, as many as the picture's height; the 49th must fail.
  for (int y = 0; y < 48; ++y) ASSERT_EQ(decoder.GetLine(row), 0);
  EXPECT_LT(decoder.GetLine(row), 0);
  // A still has one frame, so a second StartFrame fails.
  EXPECT_LT(decoder.StartFrame(), 0);
  int32_t num = -1, den = -1;
  decoder.FrameDuration(num, den);
  EXPECT_EQ(num, 0);
  EXPECT_EQ(den, 1);
  // Close drops the picture, so neither HasPicture nor Restart can find anything afterwards.
  decoder.Close();
  EXPECT_FALSE(decoder.HasPicture());
  EXPECT_LT(decoder.Restart(), 0) << "nothing to restart after Close";
}

// Returns a copy of bytes in which `remove` bytes at `at` are replaced by `insert`; for example,
// Splice(still, 6, 1, {0x80, 0x40}) makes the file one byte longer and shifts every later byte by
// one. at + remove must not pass the end.
std::vector<uint8_t> Splice(std::vector<uint8_t> bytes, size_t at, size_t remove, std::vector<uint8_t> insert) {
  bytes.erase(bytes.begin() + at, bytes.begin() + at + remove);
  bytes.insert(bytes.begin() + at, insert.begin(), insert.end());
  return bytes;
}

// Each case must fail Decode with a non-empty LastError and leave no picture, no frame to start
// and no row to fetch.
TEST(BpgDecoder, BrokenHeaderFieldsFailCleanly) {
  // p01: magic, 0x20 (4:2:0, 8 bits), 0x00 (flags), width 0x40, height 0x30, data length 0x00,
  // then the colour HEVC header's length. p14 adds the extension flag, its length 5 and tag 5 of 3 bytes
  // (loop count, period numerator, denominator at bytes 12 to 14).
  const std::vector<uint8_t> still = ReadBytes(RefPath("p01_420_q20_64x48.bpg"));
  const std::vector<uint8_t> anim = ReadBytes(RefPath("p14_anim5_64x48.bpg"));
  // These checks pin the header layout the splice offsets assume; if the reference files change,
  // they fail before any case is built.
  ASSERT_EQ(still[6], 0x40);
  ASSERT_EQ(still[7], 0x30);
  ASSERT_EQ(still[8], 0x00);
  // Byte 5 of p14 carries both the extension flag and the animation flag 0x01, the bit the
  // "animation flag without control" case sets on the still.
  ASSERT_EQ(anim[5] & 0x09, 0x09);
  ASSERT_EQ(anim[9], 5);
  ASSERT_EQ(anim[10], 5);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"magic", Splice(still, 0, 1, {0x51})},
      {"pixel format 6", Splice(still, 4, 1, {0xc0})},
      {"pixel format 7", Splice(still, 4, 1, {0xe0})},
      {"bit depth 15", Splice(still, 4, 1, {0x27})},
      {"colour space 5", Splice(still, 5, 1, {0x50})},
      {"colour space 15", Splice(still, 5, 1, {0xf0})},
      {"width 0", Splice(still, 6, 1, {0x00})},
      {"height 0", Splice(still, 7, 1, {0x00})},
      {"width not in its shortest form", Splice(still, 6, 1, {0x80, 0x40})},
      {"width above 32 bits", Splice(still, 6, 1, {0x9f, 0xff, 0xff, 0xff, 0x7f})},
      {"width 100000", Splice(still, 6, 1, {0x86, 0x8d, 0x20})},
      {"area too large", Splice(still, 6, 2, {0x81, 0x80, 0x00, 0x81, 0x80, 0x00})},
      {"data length past the end", Splice(still, 8, 1, {0x8f, 0x00})},
      {"HEVC header length past the end", Splice(still, 9, 1, {0x8f, 0x00})},
      {"HEVC header length 0", Splice(still, 9, 1, {0x00})},
      {"no picture data", std::vector<uint8_t>(still.begin(), still.begin() + 10 + still[9])},
      {"animation flag without control", Splice(still, 5, 1, {0x01})},
      {"extension length past the end", Splice(anim, 9, 1, {0x8f, 0x00})},
      {"extension tag length past the end", Splice(anim, 11, 1, {0x7f})},
      {"frame period numerator 0", Splice(anim, 13, 1, {0x00})},
      {"frame period denominator 0", Splice(anim, 14, 1, {0x00})},
      {"alpha flag without alpha data", Splice(still, 4, 1, {0x30})},
  };
  // Every truncation of the header part of each file.
  for (size_t n = 1; n < 12; ++n)
    cases.push_back({"truncated", std::vector<uint8_t>(still.begin(), still.begin() + n)});
  // Prefixes of 1 to 11 bytes of the still and 1 to 19 bytes of the animation cut inside the
  // header fields the cases above alter.
  for (size_t n = 1; n < 20; ++n) cases.push_back({"truncated", std::vector<uint8_t>(anim.begin(), anim.begin() + n)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The size is traced as well because all truncation cases share one name.
    SCOPED_TRACE(c.bytes.size());
    bpg::Decoder decoder;
    EXPECT_LT(decoder.Decode(c.bytes.data(), c.bytes.size()), 0);
    EXPECT_FALSE(decoder.HasPicture());
    EXPECT_FALSE(decoder.LastError().empty());
    EXPECT_LT(decoder.StartFrame(), 0);
    uint8_t row[4 * 64];
    EXPECT_LT(decoder.GetLine(row), 0);
  }
}

// Damaged picture data may still give a (damaged) picture, but never more rows than the picture
// has, and never a crash; the sanitizers watch the decoder's memory.
TEST(BpgDecoder, TruncatedAndCorruptedPictureDataNeverOverrun) {
  // A fixed seed gives the same damaged inputs in every run.
  std::mt19937 random(1234);
  for (const char* name :
       {"p11_alpha_420_64x48", "p15_anim_alpha_48x32", "p09_10bit_420_64x48", "p16_anim_odd_33x17"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes = ReadBytes(RefPath(std::string(name) + ".bpg"));
    std::vector<std::vector<uint8_t>> inputs;
    // Prefixes start at 12 bytes and grow by 7; a 100-byte file would give 12, 19 and so on up to
    // 96, which is 13 prefixes.
    for (size_t n = 12; n < bytes.size(); n += 7) inputs.emplace_back(bytes.begin(), bytes.begin() + n);
    for (int i = 0; i < 60; ++i) {
      std::vector<uint8_t> damaged = bytes;
      // Each damaged copy has 1 to 4 single-bit flips anywhere in the file, including the header,
      // with 60 copies per file.
      const int flips = 1 + int(random() % 4);
      for (int k = 0; k < flips; ++k) damaged[random() % damaged.size()] ^= uint8_t(1u << (random() % 8));
      inputs.push_back(std::move(damaged));
    }
    for (const std::vector<uint8_t>& input : inputs) {
      bpg::Decoder decoder;
      // A failed decode must leave no picture; otherwise every frame is fetched, and the
      // sanitizers check the memory used.
      if (decoder.Decode(input.data(), input.size()) < 0) {
        EXPECT_FALSE(decoder.HasPicture());
        continue;
      }
      const std::vector<RgbaImage> frames = DecodeAllFrames(decoder);
      // Damage may end frames early, because DecodeAllFrames then returns nothing, but there can
      // never be more frames than FrameCount reports.
      EXPECT_LE(static_cast<int>(frames.size()), decoder.FrameCount());
      EXPECT_LE(decoder.Info().width, bpg::kMaxPictureSide);
    }
  }
}

}  // namespace
