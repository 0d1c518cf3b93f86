// The MP3 decoder on fixtures made by sox and lame: format and exact length, reading to the end,
// seeks that land where reading from the start would be, clamping past the end, and the inputs
// that are no MP3 at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/AudioDecoder.h"
#include "support/ArchiveFixture.h"
#include "support/Mp3Fixture.h"

namespace {

// Returns the whole file; an unreadable file gives an empty vector.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  const std::string text = content.str();
  return std::vector<uint8_t>(text.begin(), text.end());
}

// One fixture per row: sample rate, channel count and length in seconds, passed to MakeMp3Fixture.
struct Fixture {
  int rate;
  int channels;
  double seconds;
};

class Mp3DecoderTest : public ::testing::TestWithParam<Fixture> {
 protected:
  // Each parameter row encodes its own file into a fresh scratch directory before the test body
  // runs.
  void SetUp() override {
    const Fixture& f = GetParam();
    const std::string path = scratch.path() + "/fixture.mp3";
    ASSERT_TRUE(MakeMp3Fixture(path, f.seconds, f.rate, f.channels));
    bytes = ReadBytes(path);
    ASSERT_FALSE(bytes.empty());
  }
  // Returns the decoder or null; a failure is recorded with its error text, and callers still
  // ASSERT on the result.
  std::unique_ptr<AudioDecoder> Open() {
    std::string error;
    auto decoder = OpenMp3Decoder(bytes.data(), bytes.size(), error);
    EXPECT_NE(decoder, nullptr) << error;
    return decoder;
  }

  ScratchDir scratch;
  std::vector<uint8_t> bytes;
};

TEST_P(Mp3DecoderTest, FormatAndLengthAreTheStreamsOwnAndReadingEndsThere) {
  const Fixture& f = GetParam();
  auto decoder = Open();
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(decoder->Format().sampleRate, f.rate);
  EXPECT_EQ(decoder->Format().channels, f.channels);
  // The encoder's gapless tag gives back the exact sample count of the source.
  const auto expected = static_cast<uint64_t>(std::llround(f.seconds * f.rate));
  EXPECT_EQ(decoder->Length(), expected);
  EXPECT_EQ(decoder->Position(), 0u);

  // Read counts frames, and frames are interleaved, so the buffer holds 4096 frames of every
  // channel.
  std::vector<float> buffer(4096 * static_cast<size_t>(f.channels));
  uint64_t total = 0;
  float peak = 0.0f;
  for (uint64_t n; (n = decoder->Read(buffer.data(), 4096)) > 0;) {
    total += n;
    for (size_t i = 0; i < n * static_cast<size_t>(f.channels); ++i) peak = std::max(peak, std::fabs(buffer[i]));
  }
  EXPECT_EQ(total, decoder->Length());
  EXPECT_EQ(decoder->Position(), decoder->Length());
  EXPECT_GT(peak, 0.3f) << "float samples at the source's level (0.5)";
  EXPECT_LT(peak, 0.7f);
  EXPECT_EQ(decoder->Read(buffer.data(), 16), 0u) << "the ended stream delivers nothing more";
}

TEST_P(Mp3DecoderTest, SeekThenReadEqualsReadingFromTheStart) {
  const Fixture& f = GetParam();
  auto reference = Open();
  ASSERT_NE(reference, nullptr);
  const uint64_t length = reference->Length();
  const size_t channels = static_cast<size_t>(f.channels);
  std::vector<float> whole(length * channels);
  ASSERT_EQ(reference->Read(whole.data(), length), length);

  auto decoder = Open();
  ASSERT_NE(decoder, nullptr);
  constexpr uint64_t kWindow = 2048;
  constexpr uint64_t kTolerated = 64;  // the first frames after a seek may differ slightly
  // The seeks change direction: near the end, back to the start, then mid-stream and early
  // offsets. length - kWindow leaves exactly one full window to read.
  for (const uint64_t frame : {length - kWindow, uint64_t{0}, length / 2 + 17, uint64_t{1153}, length / 3}) {
    ASSERT_TRUE(decoder->Seek(frame));
    EXPECT_EQ(decoder->Position(), frame);
    std::vector<float> window(kWindow * channels);
    ASSERT_EQ(decoder->Read(window.data(), kWindow), kWindow) << "at frame " << frame;
    float worst = 0.0f;
    // The comparison skips the first kTolerated frames of each window.
    for (size_t i = kTolerated * channels; i < window.size(); ++i)
      worst = std::max(worst, std::fabs(window[i] - whole[frame * channels + i]));
    EXPECT_LT(worst, 1e-4f) << "at frame " << frame;
  }

  // Past the end clamps to the end: nothing left to read.
  ASSERT_TRUE(decoder->Seek(length + 100000));
  EXPECT_EQ(decoder->Position(), length);
  std::vector<float> buffer(16 * channels);
  EXPECT_EQ(decoder->Read(buffer.data(), 16), 0u);
}

// Names each instance after rate and channels, e.g. 48000Hz_1ch.
std::string FixtureName(const ::testing::TestParamInfo<Fixture>& info) {
  return std::to_string(info.param.rate) + "Hz_" + std::to_string(info.param.channels) + "ch";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Mp3DecoderTest,
                         ::testing::Values(Fixture{44100, 2, 3.0}, Fixture{48000, 1, 2.5}, Fixture{22050, 2, 1.2}),
                         FixtureName);

TEST(Mp3DecoderInput, BytesWithoutAStreamAreRefusedWithAReason) {
  ScratchDir scratch;
  const std::string path = scratch.path() + "/short.mp3";
  ASSERT_TRUE(MakeMp3Fixture(path, 1.0, 44100, 2));
  const std::vector<uint8_t> mp3 = ReadBytes(path);
  ASSERT_GT(mp3.size(), 600u);

  const std::string text = "This is a text file, not a soundtrack.\n";
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // Each input must give null and a non-empty error: nothing, plain text, 64 KiB of zeros, and the
  // first three bytes of a real MP3.
  const std::vector<Case> cases = {
      {"empty", {}},
      {"text", std::vector<uint8_t>(text.begin(), text.end())},
      {"zeros", std::vector<uint8_t>(65536, 0)},
      {"a cut header", std::vector<uint8_t>(mp3.begin(), mp3.begin() + 3)},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(OpenMp3Decoder(c.bytes.data(), c.bytes.size(), error), nullptr) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

}  // namespace
