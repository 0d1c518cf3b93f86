// The soundtrack effect on a fake sound output: where the decoder is positioned when the item is
// entered and when the device (re)starts, what stops it (pause, seek, Volume 0, leaving), the
// volume it writes (fade times Volume, only on change), the free-running mode, the clamped start
// frame, the timeline volume rule, and the files that leave it closed. One case plays through
// libsoundio's dummy back end in real time.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "FakeAudioDevice.h"
#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "effects/FxClassRegistry.h"
#include "effects/fxMusic.h"
#include "effects/fxMusicReference.h"
#include "gpu/RenderBuffer.h"
#include "model/SafeJson.h"
#include "model/Sequence.h"
#include "support/ArchiveFixture.h"
#include "support/GlTestWindow.h"
#include "support/Mp3Fixture.h"

namespace {

// The fake device and the MP3 fixture both run at this rate, so a time t seconds into the track is
// frame t × 44100.
constexpr int kRate = 44100;
// The fixture track is 16 s long, which is 705600 frames at kRate.
constexpr double kTrackSeconds = 16.0;

// Factory given to SetAudioDeviceFactory only by the real-time case, in place of the fake device
// that SetUp installs.
std::unique_ptr<AudioDevice> CreateDummyAudioDevice() { return CreateSystemAudioDevice(true); }

class MusicTest : public GlTest {
 protected:
  // Runs once for the suite. It writes an empty file and a plain text file as unplayable
  // soundtracks, then builds a real 16 s stereo track and packs the whole folder into the
  // encrypted music.sts.
  static void SetUpTestSuite() {
    GlTest::SetUpTestSuite();
    FxClassRegistry::Get();
    scratch = new ScratchDir;
    scratch->Write("pack/Data/music/empty.mp3", "");
    scratch->Write("pack/Data/music/junk.mp3", "This is a text, not a soundtrack.\n");
    // The fixture needs both the MP3 encoder and the packing step to succeed. The result is kept
    // rather than asserted here, so each test's SetUp reports the failure with its message.
    trackMade = MakeMp3Fixture(scratch->path() + "/pack/Data/music/track.mp3", kTrackSeconds, kRate, 2) &&
                PackEncryptedArchive(scratch->path() + "/pack", scratch->path() + "/music.sts", kDataArchivePassword);
  }
  static void TearDownTestSuite() {
    delete scratch;
    scratch = nullptr;
    GlTest::TearDownTestSuite();
  }
  void SetUp() override {
    GlTest::SetUp();
    // Every test needs the packed track, so a failed fixture stops the test before anything is
    // loaded.
    ASSERT_TRUE(trackMade) << "sox and lame make the fixture";
    // The fake device record is shared state. Resetting it makes opens, starts, stops and the
    // written volumes count from zero in each test.
    FakeAudio() = FakeAudioRecord{};
    SetAudioDeviceFactory(&CreateFakeAudioDevice);
    FramesPerSecond = 60.0f;
    target.width = target.height = kWidth;
    RenderBuffer::Current = &target;
    // Mounts music.sts from the scratch folder as "Data", so "music/track.mp3" in a timeline
    // resolves inside the packed archive.
    archive.Enter("Data", "./music.sts", scratch->path());
    // The failure cases search the log text, so it must hold only this test's lines.
    ClearLog();
  }
  void TearDown() override {
    // The sequence is cleared first, so its effects are torn down while the archive is still
    // entered and the audio factory is still set.
    sequence.Clear();
    archive.Leave();
    SetAudioDeviceFactory(nullptr);
    RenderBuffer::Current = nullptr;
  }
  // One track with one fxMusic item over frames [start, end] and the given extra properties.
  fxMusic* Load(const std::string& properties, int start = 0, int end = 1199,
                const std::string& className = "fxMusic") {
    // The extra properties go after the default "MP3 File" entry, with a comma only when there are
    // any. The item spans frames start..end, which at 60 frames per second is 0 to 20 s by
    // default.
    const std::string text = R"({"Tracks": [{"Items": [{"FrameStart": )" + std::to_string(start) + R"(, "FrameEnd": )" +
                             std::to_string(end) + R"(, "FX": {"Class": ")" + className +
                             R"(", "Properties": {"Name": "Music", "MP3 File": "music/track.mp3")" +
                             (properties.empty() ? "" : ", " + properties) + "}}}]}]}";
    Json::Value root;
    EXPECT_TRUE(JsonParse(text, root)) << text;
    sequence.LoadJson(root, true, true);
    // The cast is unchecked; the item is found by the fixed name "Music".
    return static_cast<fxMusic*>(sequence.FindFx("Music"));
  }
  // Truncates toward zero after a float multiply. For example, 13.0 gives 573300 and 2.75 gives
  // 121275.
  static uint64_t FrameAt(float seconds) { return static_cast<uint64_t>(seconds * static_cast<float>(kRate)); }

  static ScratchDir* scratch;
  static bool trackMade;
  DataArchiveScope archive;
  RenderBuffer target;
  Sequence sequence{1};
};

ScratchDir* MusicTest::scratch = nullptr;
bool MusicTest::trackMade = false;

TEST_F(MusicTest, EnteringPositionsAtStartTimeAndPlayStartsAtTheLocalTime) {
  fxMusic* music = Load(R"("StartTime": 12.5)");
  ASSERT_NE(music, nullptr);
  ASSERT_TRUE(music->IsOpen());
  // The soundtrack is opened while loading, before the timeline starts, and a volume of 1 is
  // written once.
  EXPECT_EQ(FakeAudio().opens, 1);
  EXPECT_EQ(FakeAudio().format.sampleRate, kRate) << "the device runs at the decoder's rate";
  EXPECT_EQ(FakeAudio().format.channels, 2);
  EXPECT_EQ(FakeAudio().volumes, std::vector<float>{1.0f});

  sequence.Start();
  sequence.Update(0.0f);  // enters the item at local time 0 on a still timeline
  // Entering positions the decoder at StartTime: 12.5 × 44100 = 551250.
  EXPECT_EQ(music->DecoderPosition(), 551250u);
  // On a still timeline the device is not started yet.
  EXPECT_FALSE(music->Playing);
  EXPECT_EQ(FakeAudio().starts, 0);

  // The first moving step starts the device at local time 0.5 + StartTime 12.5 = 13.0 s.
  sequence.Update(0.5f);
  EXPECT_TRUE(music->Playing);
  EXPECT_EQ(FakeAudio().starts, 1);
  EXPECT_EQ(music->DecoderPosition(), FrameAt(13.0f));
  // Pump stands in for the device thread. It reads 441 frames (a hundredth of a second) and
  // advances the decoder by that much.
  EXPECT_EQ(FakeAudio().Pump(441), 441u) << "the device thread reads from there";
  EXPECT_EQ(music->DecoderPosition(), FrameAt(13.0f) + 441);

  // A running device is never resynchronised: the decoder keeps its own clock.
  sequence.Update(0.25f);
  EXPECT_EQ(FakeAudio().starts, 1);
  EXPECT_EQ(music->DecoderPosition(), FrameAt(13.0f) + 441);
}

TEST_F(MusicTest, PauseSeekAndVolumeZeroStopAndTheNextMovingFrameRestartsInStep) {
  fxMusic* music = Load(R"("StartTime": 2.0)");
  ASSERT_TRUE(music && music->IsOpen());
  sequence.Start();
  sequence.Update(0.0f);
  sequence.Update(0.5f);
  ASSERT_TRUE(music->Playing);

  // Pause: a zero time step stops the device; resuming restarts at t + StartTime.
  sequence.Update(0.0f);
  EXPECT_FALSE(music->Playing);
  EXPECT_EQ(FakeAudio().stops, 1);
  EXPECT_EQ(FakeAudio().Pump(64), 0u);
  sequence.Update(0.25f);
  EXPECT_TRUE(music->Playing);
  EXPECT_EQ(FakeAudio().starts, 2);
  // Local time is 0.5 s before the pause plus 0.25 s after it, giving 0.75 s. Adding StartTime 2.0
  // gives 2.75 s, or 121275 frames.
  EXPECT_EQ(music->DecoderPosition(), FrameAt(0.75f + 2.0f));

  // A timeline seek: that frame plays at volume 0 with the device stopped, the next one restarts
  // at the new place at full volume.
  FakeAudio().volumes.clear();
  // Simulates a seek. Frame 300 at 60 frames per second agrees with the 5.0 s written to the
  // timeline.
  sequence.time = 5.0f;
  music->pendingSeekFrame = 300;
  sequence.Update(0.0f);
  EXPECT_FALSE(music->Playing);
  EXPECT_EQ(FakeAudio().stops, 2);
  EXPECT_EQ(FakeAudio().volumes, std::vector<float>{0.0f});
  sequence.Update(0.5f);
  EXPECT_TRUE(music->Playing);
  EXPECT_EQ(music->DecoderPosition(), FrameAt(music->localTime + 2.0f));
  // 5.0 s from the seek plus the 0.5 s step.
  EXPECT_NEAR(music->localTime, 5.5f, 1e-5f);
  // One write of 0 for the seek frame, then 1 for Volume 1 × Fade 1 when playback restarts.
  EXPECT_EQ(FakeAudio().volumes, (std::vector<float>{0.0f, 1.0f}));

  // Volume 0 stops even on a moving timeline; raising it restarts at the matching position.
  music->Volume = 0.0f;
  sequence.Update(0.1f);
  EXPECT_FALSE(music->Playing);
  EXPECT_EQ(FakeAudio().stops, 3);
  music->Volume = 0.5f;
  sequence.Update(0.1f);
  EXPECT_TRUE(music->Playing);
  EXPECT_EQ(music->DecoderPosition(), FrameAt(music->localTime + 2.0f));
  // The written volume is Fade 1 times the new Volume 0.5.
  EXPECT_EQ(FakeAudio().volumes.back(), 0.5f);

  // Leaving the item stops the device.
  sequence.time = 30.0f;
  sequence.Update(0.0f);
  EXPECT_FALSE(music->Playing);
  EXPECT_EQ(FakeAudio().stops, 4);
}

TEST_F(MusicTest, FadeInRisesOverTheFirstSecondAndAVolumeIsWrittenOnlyWhenItChanges) {
  // FadeIn is counted in frames: 60 frames at 60 per second gives a one-second rise.
  fxMusic* music = Load(R"("FadeIn": 60, "Volume": 0.8)");
  ASSERT_TRUE(music && music->IsOpen());
  // Volume 0.8 from the file is overwritten on load. The test puts 0.8 back so the fade's end
  // value can be checked.
  EXPECT_EQ(music->Volume, 1.0f) << "the timeline's volume rule sets an open soundtrack to full Volume";
  music->Volume = 0.8f;
  FakeAudio().volumes.clear();
  sequence.Start();
  sequence.Update(0.0f);
  // 60 steps cover the fade and 30 more run at full level.
  for (int frame = 0; frame < 90; ++frame) sequence.Update(1.0f / 60.0f);

  const std::vector<float>& written = FakeAudio().volumes;
  ASSERT_GE(written.size(), 60u);
  EXPECT_EQ(written.front(), 0.0f) << "local time 0 of a fade-in is silent";
  for (size_t i = 1; i < written.size(); ++i) EXPECT_GT(written[i], written[i - 1]) << "write " << i;
  // Write 30 is half a second in: fade 0.5 × Volume 0.8 = 0.4.
  EXPECT_NEAR(written[30], 0.4f, 0.02f) << "half way through the fade";
  EXPECT_FLOAT_EQ(written.back(), 0.8f);
  // About 61 rising writes are expected. Nothing more is written once the level stops changing.
  EXPECT_LE(written.size(), 62u) << "the 30 frames at full volume wrote nothing more";
  EXPECT_FLOAT_EQ(music->Fade, 1.0f);
}

TEST_F(MusicTest, SystemTimeRunsThroughPausesAndStartsOverAtTheEnd) {
  fxMusic* music = Load(R"("SystemTime": true, "StartTime": 3.0)");
  ASSERT_TRUE(music && music->IsOpen());
  sequence.Start();
  sequence.Update(0.0f);
  EXPECT_TRUE(music->Playing) << "free-running music starts at once, even on a still timeline";
  // Free-running mode starts at frame 0 and ignores StartTime.
  EXPECT_EQ(music->DecoderPosition(), 0u) << "and never seeks to the timeline";
  sequence.Update(0.0f);
  sequence.Update(0.0f);
  EXPECT_TRUE(music->Playing);
  EXPECT_EQ(FakeAudio().stops, 0);

  const auto length = static_cast<uint64_t>(kTrackSeconds * kRate);
  uint64_t played = 0;
  while (uint64_t n = FakeAudio().Pump(8192)) played += n;
  EXPECT_EQ(played, length);
  EXPECT_EQ(music->DecoderPosition(), 0u) << "the empty read at the end rewound to the first frame";
  // After the rewind the same running device keeps reading; no second start is made.
  EXPECT_EQ(FakeAudio().Pump(100), 100u);
  EXPECT_EQ(FakeAudio().starts, 1);
}

TEST_F(MusicTest, StartFramesOutsideTheFileClampToItsEnds) {
  const auto length = static_cast<uint64_t>(kTrackSeconds * kRate);
  struct Case {
    const char* properties;
    uint64_t entered;
  };
  for (const Case& c :
       {Case{R"("StartTime": -3.0)", 0}, Case{R"("StartTime": 100.0)", length}, Case{R"("StartTime": 1e30)", length}}) {
    fxMusic* music = Load(c.properties);
    ASSERT_TRUE(music && music->IsOpen()) << c.properties;
    sequence.Start();
    sequence.Update(0.0f);
    EXPECT_EQ(music->DecoderPosition(), c.entered) << c.properties;
    sequence.Update(0.5f);
    EXPECT_TRUE(music->Playing) << c.properties;
    // Before the start, half a second in is still frame 0; past the end there is nothing to read.
    EXPECT_EQ(music->DecoderPosition(), c.entered) << c.properties;
    // At the end of the file a read yields no frames; from frame 0 it yields the 16 asked for.
    EXPECT_EQ(FakeAudio().Pump(16), c.entered == length ? 0u : 16u) << c.properties;
    // Each case loads into an empty sequence.
    sequence.Clear();
  }
}

TEST_F(MusicTest, UnplayableSoundtracksCloseWithALogLineAndTheShowGoesOn) {
  struct Case {
    const char* file;
    bool deviceFails;
    const char* logged;
  };
  const Case cases[] = {
      {"music/missing.mp3", false, "[fxMusic] No soundtrack in \"music/missing.mp3\""},
      {"music/empty.mp3", false, "[fxMusic] No soundtrack in \"music/empty.mp3\""},
      {"music/junk.mp3", false, "[fxMusic] Cannot decode the soundtrack \"music/junk.mp3\""},
      {"music/track.mp3", true, "[fxMusic] No sound output for \"music/track.mp3\""},
  };
  for (const Case& c : cases) {
    ClearLog();
    // Only the last case makes the fake device refuse to open, so the decoder works but there is
    // no output.
    FakeAudio().failOpen = c.deviceFails;
    // A second "MP3 File" key follows the default one written by Load, naming this case's file.
    fxMusic* music = Load(std::string(R"("Volume": 0.3, "MP3 File": ")") + c.file + "\"");
    ASSERT_NE(music, nullptr) << c.file;
    EXPECT_FALSE(music->IsOpen()) << c.file;
    EXPECT_NE(CopyLogText(GetLog()).find(c.logged), std::string::npos) << CopyLogText(GetLog());
    // Unlike the open case, where Volume is forced to 1, a closed soundtrack keeps its 0.3.
    EXPECT_EQ(music->Volume, 0.3f) << "the volume rule leaves a closed soundtrack alone";
    sequence.Start();
    for (int i = 0; i < 5; ++i) sequence.Update(0.1f);
    EXPECT_FALSE(music->Playing) << c.file;
    EXPECT_EQ(FakeAudio().starts, 0) << c.file;
    // A closed soundtrack never starts the device and never writes a volume.
    EXPECT_TRUE(FakeAudio().volumes.empty()) << c.file;
    sequence.Clear();
  }
}

TEST_F(MusicTest, MusicReferenceKeepsItsTimelineAndPlaysNothing) {
  // Set before loading: the reference takes the application's timeline path as its SequenceFile.
  ApplicationTimelinePath = "seq/_Show_.seq";
  fxMusic* reference = Load("", 0, 1199, "fxMusicReference");
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(static_cast<fxMusicReference*>(reference)->SequenceFile, "seq/_Show_.seq");
  EXPECT_FALSE(reference->IsOpen());
  sequence.Start();
  sequence.Update(0.0f);
  sequence.Update(0.5f);
  // The reference opens no sound output at all.
  EXPECT_EQ(FakeAudio().opens, 0);
  EXPECT_FALSE(reference->Playing);
  // Cleared so that later loads do not pick up this path.
  ApplicationTimelinePath.clear();

  // This item has no frame range; an explicit "Sequence File" property is kept as given.
  const std::string text = R"({"Tracks": [{"Items": [{"FX": {"Class": "fxMusicReference", "Properties": {
      "Name": "Ref", "Sequence File": "seq/other.seq"}}}]}]})";
  Json::Value root;
  ASSERT_TRUE(JsonParse(text, root));
  sequence.Clear();
  sequence.LoadJson(root, true, true);
  auto* loaded = static_cast<fxMusicReference*>(sequence.FindFx("Ref"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->SequenceFile, "seq/other.seq");
}

// Real time on the dummy back end: the device thread consumes frames while the item plays, and
// nothing more once the play head has left the item.
TEST_F(MusicTest, DummyBackEndPlaysWhileTheItemRunsAndStopsWhenItIsLeft) {
  // Replaces the fake device with the real-time dummy back end for this case only.
  SetAudioDeviceFactory(&CreateDummyAudioDevice);
  // The music item covers frames 0..119 (two seconds). The fxBase item runs to frame 599, so the
  // timeline keeps playing after the music item ends.
  const std::string text = R"({"Tracks": [
      {"Items": [{"FrameStart": 0, "FrameEnd": 119, "FX": {"Class": "fxMusic", "Properties": {
          "Name": "Music", "MP3 File": "music/track.mp3", "StartTime": 1.0}}}]},
      {"Items": [{"FrameStart": 0, "FrameEnd": 599, "FX": {"Class": "fxBase"}}]}]})";
  Json::Value root;
  ASSERT_TRUE(JsonParse(text, root));
  sequence.LoadJson(root, true, true);
  auto* music = static_cast<fxMusic*>(sequence.FindFx("Music"));
  ASSERT_TRUE(music && music->IsOpen()) << CopyLogText(GetLog());
  sequence.Start();
  sequence.Update(0.0f);
  sequence.Update(0.1f);
  ASSERT_TRUE(music->Playing);
  // StartTime 1.0 plus the 0.1 s step gives 1.1 s, or 48510 frames.
  const uint64_t started = FrameAt(1.1f);

  // Consumption is seen within a generous while (the stream runs in real time).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Keeps the timeline moving in small steps until the device thread has read past the start, or
  // until 20 s have passed.
  while (music->DecoderPosition() <= started && std::chrono::steady_clock::now() < deadline) {
    sequence.Update(0.01f);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(music->DecoderPosition(), started);

  sequence.time = 5.0f;  // past the item's last frame, inside the other
  sequence.Update(0.0f);
  EXPECT_FALSE(music->Playing);
  // Only the item stopped; the timeline itself plays on through the second item.
  EXPECT_TRUE(sequence.playing);
  const uint64_t stopped = music->DecoderPosition();
  // Gives the device thread time to read if it were still running.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(music->DecoderPosition(), stopped) << "no read after the device stopped";
}

}  // namespace
