// The ".seq" timeline file: a fixture read from an encrypted test archive with its properties and
// drivers written, and a table of malformed files that load what they can, log what they drop,
// never crash and still play to an end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingFx.h"
#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "effects/FxClassRegistry.h"
#include "gpu/RenderBuffer.h"
#include "model/SafeJson.h"
#include "model/Sequence.h"
#include "support/ArchiveFixture.h"
#include "support/GlTestWindow.h"

namespace {

// Each test gets a fresh Sequence and a RenderBuffer of kWidth square made current. Loading a file
// rewrites the global FramesPerSecond: the fixture file's 125 and 24 leave it at 50. So SetUp and
// TearDown both put it back to 60, keeping one test's rate out of the next.
class SequenceFileTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    // Makes the "fxRecording" class that the files name creatable; its Calls() list is read back
    // by the second-load test.
    RecordingFx::Register();
    FramesPerSecond = 60.0f;
    target.width = target.height = kWidth;
    // A raw pointer to the member target, so TearDown clears it before the fixture, and the target
    // with it, is destroyed.
    RenderBuffer::Current = &target;
    // Log searches in the tests must see only lines written by that test.
    ClearLog();
  }
  void TearDown() override {
    // The sequence is cleared while the target is still the current render buffer.
    sequence.Clear();
    RenderBuffer::Current = nullptr;
    FramesPerSecond = 60.0f;
  }
  // The parse result is ignored on purpose: text that is not JSON, or is cut short, still reaches
  // LoadJson with whatever root the parser built. With both flags true, the frame rate is applied
  // and the effects reach FxStateDemoStarted, unlike the false, false load in the last test.
  void LoadText(const std::string& text) {
    Json::Value root;
    JsonParse(text, root);
    sequence.LoadJson(root, true, true);
  }
  // Plays from the start; false when the sequence is still playing after the frames that its end
  // frame needs (plus slack).
  bool PlaysToItsEnd() {
    sequence.Start();
    const float seconds = static_cast<float>(sequence.endFrame + 1) / FramesPerSecond;
    // Worked example: endFrame 599 at 60 fps gives 600 / 60 = 10 s, so 100 steps of 0.1 s plus 3
    // spare. An empty sequence with endFrame 0 gives 1/60 s, which truncates to 0, so it gets just
    // the 3 spare updates.
    const int frames = static_cast<int>(seconds / 0.1f) + 3;
    for (int i = 0; i < frames && sequence.playing; ++i) sequence.Update(0.1f);
    return !sequence.playing;
  }
  // One count per track in track order; an empty vector means no track was built.
  std::vector<size_t> ItemsPerTrack() const {
    std::vector<size_t> counts;
    for (const auto& track : sequence.tracks) counts.push_back(track->items.size());
    return counts;
  }

  RenderBuffer target;
  Sequence sequence{1};
};

TEST_F(SequenceFileTest, FixtureFromTheArchiveLoadsWithItsProperties) {
  ScratchDir scratch;
  // The file sits under pack/Data, so inside the archive entered as "Data" it is found as
  // "seq/fixture.seq". The Quiet item lies on a disabled track and has no frames.
  scratch.Write("pack/Data/seq/fixture.seq", R"({
    "FramerateBPM": 125, "FramerateSubdiv": 24,
    "Tracks": [
      {"Name": "Main", "Color": 42, "Items": [
        {"FrameStart": 10, "FrameEnd": 109, "FX": {"Class": "fxRecording", "Properties": {
          "Name": "First", "Count": 11, "Label": "hello", "Path": ".\\img\\a.png", "FadeIn": 5,
          "Viewport/RectIn.x": 0.25,
          "_apAttribDrivers": [{"_attribName": "Value", "_eType": 1,
                                "_aKeys": [{"f": 0, "v": 0.0, "id": 1}, {"f": 50, "v": 1.0, "id": 2}]}]}}},
        {"FrameStart": 200, "FrameEnd": 249, "FX": {"Class": "fxBase", "Properties": {"Name": "Second"}}}]},
      {"Enabled": false, "Items": [
        {"FX": {"Class": "fxRecording", "Properties": {"Name": "Quiet"}}}]}]})");
  // The archive is encrypted with the same password constant the archive scope reads with, so
  // LoadSequence can open it.
  ASSERT_TRUE(PackEncryptedArchive(scratch.path() + "/pack", scratch.path() + "/fixture.sts", kDataArchivePassword));

  DataArchiveScope archiveScope;
  archiveScope.Enter("Data", "./fixture.sts", scratch.path());

  // While the scope is entered, sequence paths resolve inside the archive.
  EXPECT_FALSE(sequence.LoadSequence("seq/missing.seq", true, true));
  EXPECT_EQ(sequence.path, "seq") << "a missing file leaves the sequence as it was";
  ASSERT_TRUE(sequence.LoadSequence("seq/fixture.seq", true, true));

  // Leaving before the checks shows that the loaded sequence does not depend on the archive
  // staying open.
  archiveScope.Leave();

  EXPECT_EQ(sequence.path, "seq/fixture.seq");
  EXPECT_FLOAT_EQ(FramesPerSecond, 50.0f);
  ASSERT_EQ(sequence.tracks.size(), 2u);
  EXPECT_EQ(sequence.tracks[0]->Name.value_or(""), "Main");
  EXPECT_EQ(sequence.tracks[0]->Color, 42);
  EXPECT_FALSE(sequence.tracks[1]->Name.has_value());
  // The Quiet item counts toward the end even though its track is disabled, and its 600 outranks
  // Second's 249.
  EXPECT_EQ(sequence.endFrame, 600) << "the item without FrameEnd ends at 600";
  EXPECT_EQ(sequence.loopEnd, 600);

  auto* first = static_cast<RecordingFx*>(sequence.FindFx("First"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->state, FxStateDemoStarted);
  EXPECT_EQ(first->Count, 11);
  EXPECT_EQ(first->Label, "hello");
  // The leading dot is dropped and backslashes become forward slashes.
  EXPECT_EQ(first->Path, "/img/a.png");
  EXPECT_EQ(first->FadeIn, 5);
  // The "Viewport/RectIn.x" key lands in the ViewportRectIn member.
  EXPECT_FLOAT_EQ(first->ViewportRectIn.x, 0.25f);
  ASSERT_EQ(first->drivers.size(), 1u);
  EXPECT_EQ(first->ownerSequence, &sequence);
  // The effect keeps the address of its item inside the track's items vector.
  EXPECT_EQ(first->item, &sequence.tracks[0]->items[0]);
  EXPECT_EQ(sequence.tracks[0]->items[0].FrameStart, 10);
  EXPECT_TRUE(sequence.tracks[0]->items[0].enabled);
  // The track's "Enabled": false shows up as its item's enabled flag.
  EXPECT_FALSE(sequence.tracks[1]->items[0].enabled);
  EXPECT_EQ(sequence.FindFx("Second")->state, FxStateDemoStarted);

  // The keyframe driver runs on the file's frame rate: frame 25 of 50 is half way, at 0.5 s.
  sequence.Start();
  // The item starts at frame 10, which is 0.2 s at 50 fps. The extra 0.5 s puts its local time at
  // the driver's half way point.
  sequence.Update(10.0f / 50.0f + 0.5f);
  EXPECT_NEAR(first->localTime, 0.5f, 1e-4f);
  // Loose bounds: only the half way value is checked, not the shape of the driver's curve.
  EXPECT_GT(first->Value, 0.3f);
  EXPECT_LT(first->Value, 0.7f);
}

// A file that is not one whole JSON object is no timeline: refused with its cause, and the
// sequence keeps what it held.
TEST_F(SequenceFileTest, FilesThatAreNoTimelineAreRefused) {
  const struct {
    const char* name;
    std::string text;
    const char* cause;
  } cases[] = {
      {"seq/text.seq", "nothing", "it is not valid JSON"},
      {"seq/cut.seq", R"({"Tracks": [{"Items": [)", "it is not valid JSON"},
      {"seq/array.seq", R"([{"Tracks": []}])", "it is not a JSON object"},
      {"seq/string.seq", R"("Tracks")", "it is not a JSON object"},
      {"seq/deep.seq", std::string(100000, '[') + std::string(100000, ']'), "it is not valid JSON"},
  };
  ScratchDir scratch;
  // A good timeline (one track, one item ending at 99) is loaded first, so each refused file can
  // be shown to leave it untouched.
  scratch.Write("pack/Data/seq/good.seq", R"({"Tracks": [{"Items": [{"FrameEnd": 99, "FX": {"Class": "fxBase"}}]}]})");
  for (const auto& c : cases) scratch.Write(std::string("pack/Data/") + c.name, c.text);
  ASSERT_TRUE(PackEncryptedArchive(scratch.path() + "/pack", scratch.path() + "/fixture.sts", kDataArchivePassword));
  DataArchiveScope archiveScope;
  archiveScope.Enter("Data", "./fixture.sts", scratch.path());
  ASSERT_TRUE(sequence.LoadSequence("seq/good.seq", true, true));

  for (const auto& c : cases) {
    ClearLog();
    EXPECT_FALSE(sequence.LoadSequence(c.name, true, true)) << c.name;
    // The whole line is matched, cause and trailing newline included, so a different cause or
    // format fails the case.
    EXPECT_NE(CopyLogText(GetLog()).find(std::string("[Sequence] Can't load the timeline ") + c.name + ": " + c.cause +
                                         "\n"),
              std::string::npos)
        << c.name << "\n"
        << CopyLogText(GetLog());
    EXPECT_EQ(sequence.path, "seq/good.seq") << c.name;
    EXPECT_EQ(ItemsPerTrack(), std::vector<size_t>{1}) << c.name;
    EXPECT_EQ(sequence.endFrame, 99) << c.name;
  }
  archiveScope.Leave();
}

// The reader of a parsed root builds what it can from any value.
TEST_F(SequenceFileTest, MalformedFilesLoadWhatTheyCan) {
  // One second at 60 fps: frames 0 to 59 of an fxRecording item.
  const std::string item = R"({"FrameStart": 0, "FrameEnd": 59, "FX": {"Class": "fxRecording"}})";
  struct Case {
    const char* what;
    std::string text;
    std::vector<size_t> itemsPerTrack;
    int32_t endFrame;
    float framesPerSecond;
    const char* logged;  // a line the load must have logged, or null
  };
  // "Tracks as an object" gives {0, 2} because the object's members are read in key order, "a"
  // before "b". An empty "Tracks" object falls back to "Items", but a "Tracks" value of the wrong
  // kind does not. A track with no frames, or a load that stopped early, ends at 600. An item
  // running from 30 to 10 sets the end to 10.
  const Case cases[] = {
      {"empty object", "{}", {}, 0, 60.0f, nullptr},
      {"not JSON at all", "nothing", {}, 0, 60.0f, nullptr},
      // What the reader built before the error loads: here one track with a null entry.
      {"cut short at once", "{\"Tracks\": [", {0}, 600, 60.0f, "a track is not a JSON object"},
      {"cut short in a later track",
       R"({"FramerateBPM": 125, "FramerateSubdiv": 24, "Tracks": [{"Items": [)" + item + R"(]}, {"Items": [)",
       {1, 0},
       59,
       50.0f,
       "has no \"FX\" object, dropped"},
      {"a JSON array", "[1, 2]", {}, 0, 60.0f, nullptr},
      {"frame rate 0",
       R"({"FramerateBPM": 0, "Tracks": [{"Items": [)" + item + "]}]}",
       {1},
       59,
       60.0f,
       "is not positive, using 60 frames per second"},
      {"negative subdivision",
       R"({"FramerateSubdiv": -30, "Tracks": [{"Items": [)" + item + "]}]}",
       {1},
       59,
       60.0f,
       "is not positive"},
      {"125 x 24", R"({"FramerateBPM": 125, "FramerateSubdiv": 24})", {}, 0, 50.0f, nullptr},
      {"rate of the wrong kind",
       R"({"FramerateBPM": "fast", "FramerateSubdiv": [30]})",
       {},
       0,
       60.0f,
       "\"FramerateBPM\" is not an integer"},
      {"tracks of the wrong kind", R"({"Tracks": 5})", {}, 0, 60.0f, "\"Tracks\" is not a list"},
      {"tracks of the wrong kind still hide the older form",
       R"({"Tracks": "x", "Items": [{"Class": "fxBase"}]})",
       {},
       0,
       60.0f,
       "\"Tracks\" is not a list"},
      {"empty tracks give way to the older form",
       R"({"Tracks": {}, "Items": [{"Class": "fxBase", "Properties": {"FrameEnd": 80}}]})",
       {1},
       80,
       60.0f,
       nullptr},
      {"a track that is not an object", R"({"Tracks": [3]})", {0}, 600, 60.0f, "a track is not a JSON object"},
      {"one empty track", R"({"Tracks": [{}]})", {0}, 600, 60.0f, nullptr},
      {"tracks as an object",
       R"({"Tracks": {"b": {"Items": [)" + item + R"(, )" + item + R"(]}, "a": {}}})",
       {0, 2},
       59,
       60.0f,
       nullptr},
      {"unknown class",
       R"({"Tracks": [{"Items": [)" + item +
           R"(, {"FX": {"Class": "fxNoSuchThing"}}, {"FrameStart": 60, "FrameEnd": 99, "FX": {"Class": "fxBase"}}]}]})",
       {2},
       99,
       60.0f,
       "unknown effect class \"fxNoSuchThing\""},
      {"item without FX",
       R"({"Tracks": [{"Items": [{"FrameEnd": 10}, {"FX": [1]}, )" + item + "]}]}",
       {1},
       59,
       60.0f,
       "has no \"FX\" object, dropped"},
      {"frames of the wrong kind",
       R"({"Tracks": [{"Items": [{"FrameStart": "x", "FrameEnd": 1e12, "FX": {"Class": "fxBase"}}]}]})",
       {1},
       600,
       60.0f,
       "\"FrameEnd\" is not an integer"},
      {"negative frames",
       R"({"Tracks": [{"Items": [{"FrameStart": -100, "FrameEnd": -50, "FX": {"Class": "fxBase"}},
           {"FrameStart": 30, "FrameEnd": 10, "FX": {"Class": "fxBase"}}]}]})",
       {2},
       10,
       60.0f,
       "before it starts at frame 30; it never plays"},
      {"both rates negative",
       R"({"FramerateBPM": -120, "FramerateSubdiv": -30, "Tracks": [{"Items": [)" + item + "]}]}",
       {1},
       59,
       60.0f,
       "is not positive, using 60 frames per second"},
      {"an item wholly before frame 0",
       R"({"Tracks": [{"Items": [{"FrameStart": -100, "FrameEnd": -50, "FX": {"Class": "fxBase"}}, )" + item + "]}]}",
       {2},
       59,
       60.0f,
       "at frames -100 to -50 lies wholly before frame 0; it never plays"},
      {"a driver of an unknown type",
       R"({"Tracks": [{"Items": [{"FrameEnd": 59, "FX": {"Class": "fxRecording", "Properties":
           {"_apAttribDrivers": [{"_attribName": "Value", "_eType": 42}]}}}]}]})",
       {1},
       59,
       60.0f,
       "driver of unknown type 42 for \"Value\" skipped"},
      {"enabled of the wrong kind",
       R"({"Tracks": [{"Enabled": "yes", "Items": [)" + item + "]}]}",
       {1},
       59,
       60.0f,
       "\"Enabled\" is not a bool"},
      {"older file form",
       R"({"Items": [{"Class": "fxBase", "Properties": {"FrameStart": 5, "FrameEnd": 80}},
           {"Class": "fxGone"}, 7, {"Class": "fxRecording"}]})",
       {1, 1},
       600,
       60.0f,
       "unknown effect class \"fxGone\", entry dropped"},
      {"tracks win over the older form",
       R"({"Tracks": [{"Items": [)" + item + R"(]}], "Items": [{"Class": "fxBase"}]})",
       {1},
       59,
       60.0f,
       nullptr},
      {"drivers of the wrong kind",
       R"({"Tracks": [{"Items": [{"FX": {"Class": "fxRecording", "Properties":
           {"_apAttribDrivers": [{"_attribName": 5, "_eType": "one"},
                                 {"_attribName": "Value", "_eType": 99}, 4]}}}]}]})",
       {1},
       600,
       60.0f,
       "driver for unknown property"},
  };
  for (const Case& c : cases) {
    ClearLog();
    // Some cases set 50 fps, and each case's expectation assumes it started from 60.
    FramesPerSecond = 60.0f;
    LoadText(c.text);
    EXPECT_EQ(ItemsPerTrack(), c.itemsPerTrack) << c.what;
    EXPECT_EQ(sequence.endFrame, c.endFrame) << c.what;
    EXPECT_FLOAT_EQ(FramesPerSecond, c.framesPerSecond) << c.what;
    if (c.logged) {
      EXPECT_NE(CopyLogText(GetLog()).find(c.logged), std::string::npos) << c.what;
    }
    // Every case, even one that loaded nothing, must stop playing within the frames that
    // PlaysToItsEnd allows.
    EXPECT_TRUE(PlaysToItsEnd()) << c.what;
    sequence.Clear();
    // Reset by hand so each case starts with loopEnd 0, whatever Clear leaves in it.
    sequence.loopEnd = 0;
  }
}

TEST_F(SequenceFileTest, SecondLoadReplacesEffectsAndKeepsTheLoopEnd) {
  LoadText(
      R"({"Tracks": [{"Items": [{"FrameEnd": 300, "FX": {"Class": "fxRecording", "Properties": {"Name": "Old"}}}]}]})");
  // 300 is the first file's FrameEnd.
  EXPECT_EQ(sequence.loopEnd, 300);
  // Emptied so the expected list below holds only the calls made by the second load.
  RecordingFx::Calls().clear();
  LoadText(
      R"({"Tracks": [{"Items": [{"FrameEnd": 100, "FX": {"Class": "fxRecording", "Properties": {"Name": "New"}}}]}]})");
  EXPECT_EQ(sequence.FindFx("Old"), nullptr);
  EXPECT_NE(sequence.FindFx("New"), nullptr);
  EXPECT_EQ(sequence.endFrame, 100);
  // The loop end stays at the first file's 300, even though the new end frame is 100.
  EXPECT_EQ(sequence.loopEnd, 300);
  // The old effect is ended before the new one is started.
  const std::vector<std::string> expected = {"Old OnEndDemo", "New OnStartDemo"};
  EXPECT_EQ(RecordingFx::Calls(), expected);
}

// Frames at the int limits: lengths, fades, coverage and the loop's seek are worked out in 64 bits.
TEST_F(SequenceFileTest, FramesAtTheIntLimitsPlayAndLoop) {
  LoadText(R"({"Tracks": [{"Items": [
      {"FrameStart": -2147483648, "FrameEnd": 2147483647, "FX": {"Class": "fxRecording",
       "Properties": {"Name": "Wide", "FadeIn": 2147483647, "FadeOut": 2147483647}}},
      {"FrameStart": 2147483647, "FrameEnd": 2147483647, "FX": {"Class": "fxRecording",
       "Properties": {"Name": "Last", "FadeOut": -2147483648}}}]}]})");
  // The item at INT32_MAX sets the end frame; nothing overflows while reading it.
  EXPECT_EQ(sequence.endFrame, INT32_MAX);
  sequence.loop = true;
  sequence.loopStart = 0;
  // A loop of frames 0 to 3 (4/60 s) makes the ten 0.1 s updates seek back on most steps.
  sequence.loopEnd = 3;
  sequence.Start();
  for (int i = 0; i < 10; ++i) sequence.Update(0.1f);  // loops back several times
  EXPECT_TRUE(sequence.playing);
  // After looping, the time stays within the loop's four frames plus one update step.
  EXPECT_LT(sequence.time, 4.0f / 60.0f + 0.1f);
  auto* wide = dynamic_cast<fxBase*>(sequence.FindFx("Wide"));
  ASSERT_NE(wide, nullptr);
  // Wide spans every frame, so it is active at whatever frame the loop reached.
  EXPECT_EQ(wide->state, FxStateItemActive);
  const float fade = wide->GetFade();
  // Even a FadeIn of INT32_MAX over the full int range keeps the fade between 0 and 1.
  EXPECT_TRUE(fade >= 0.0f && fade <= 1.0f) << fade;
  auto* last = dynamic_cast<fxBase*>(sequence.FindFx("Last"));
  ASSERT_NE(last, nullptr);
  // Last starts at INT32_MAX, a frame the short loop never reaches.
  EXPECT_NE(last->state, FxStateItemActive);
  const float lastFade = last->GetFade();
  EXPECT_TRUE(lastFade >= 0.0f && lastFade <= 1.0f) << lastFade;
}

TEST_F(SequenceFileTest, LoadWithoutEffectsLeavesThemCreated) {
  Json::Value root;
  ASSERT_TRUE(JsonParse(R"({"FramerateBPM": 100, "Tracks": [{"Items": [{"FX": {"Class": "fxBase"}}]}]})", root));
  // A time of 3 s is set before the load to show that this load does not reset it.
  sequence.time = 3.0f;
  // With both flags false, the file's 100 BPM is not applied and the effect stays in
  // FxStateCreated.
  sequence.LoadJson(root, false, false);
  EXPECT_FLOAT_EQ(FramesPerSecond, 60.0f);
  EXPECT_FLOAT_EQ(sequence.time, 3.0f);
  EXPECT_EQ(sequence.FindFxWithAttribute(nullptr, "fxBase")->state, FxStateCreated);
}

}  // namespace
