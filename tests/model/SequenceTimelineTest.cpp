// Timeline play head: entering and leaving items by frame range, stop and loop at the end,
// lookups by name, clearing, and the item bookkeeping when tracks grow. Uses a recording
// stand-in for effects, so it runs without the effect layer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/Sequence.h"

namespace {

// Shared by every RecordingFx of a test; the fixture declares it before the sequence, so it is
// destroyed after the sequence and can still take the "deleted" lines pushed by effect
// destructors.
struct Recorder {
  std::vector<std::string> calls;
};

// Steps states one at a time like the effect base and records every step and update.
class RecordingFx : public SequenceFx {
 public:
  // An effect starts at FxStateCreated with no owner, and its kind defaults to the base kind, so
  // only effects built with another kind string (such as "fxMusic") differ from the base.
  RecordingFx(Recorder* recorder, const std::string& name, const std::string& kind = "fxBase")
      : recorder_(recorder), kind_(kind) {
    Name = name;
    state = FxStateCreated;
  }
  ~RecordingFx() override { recorder_->calls.push_back(Name + " deleted"); }

  // Moves exactly one state per loop turn and logs each step, so a jump from 0 to the active state
  // logs every state in between; the Clear test reads these lines. Stepping up out of
  // FxStateSequenceStarted zeroes localTime and pendingDelta and counts an entry. With blockEnter
  // set it returns while still at that state, and the next Update counts another entry.
  void SetState(int32_t target) override {
    while (state != target) {
      if (state < target) {
        if (state == FxStateSequenceStarted) {
          localTime = pendingDelta = 0.0f;
          ++entries;
        }
        if (blockEnter && state == FxStateSequenceStarted) return;
        ++state;
        recorder_->calls.push_back(Name + " up " + std::to_string(state));
      } else {
        --state;
        recorder_->calls.push_back(Name + " down " + std::to_string(state));
      }
    }
  }
  // A pending seek frame overrides the step: the delta becomes the jump from localTime to the seek
  // frame's time, for example frame 20 at 60 fps gives 20/60 s. Resetting pendingSeekFrame to -1
  // makes a seek apply on one update only, while lastSeek keeps it for the test to check.
  void ExternalUpdate() override {
    if (pendingSeekFrame >= 0) pendingDelta = static_cast<float>(pendingSeekFrame) / FramesPerSecond - localTime;
    localTime += pendingDelta;
    lastSeek = pendingSeekFrame;
    pendingSeekFrame = -1;
    ++updates;
    recorder_->calls.push_back(Name + " update");
  }
  // Every recorder also answers to the base kind, so a filter on "fxBase" matches all of them.
  bool IsKindOf(std::string_view className) const override { return className == kind_ || className == "fxBase"; }
  // Stays at -1 unless the sequence calls it, which lets the volume test tell untouched effects
  // apart.
  void ApplySequenceVolume(float volume) override { appliedVolume = volume; }

  int32_t updates = 0;
  int32_t entries = 0;
  int32_t lastSeek = -1;
  float appliedVolume = -1.0f;
  bool blockEnter = false;

 private:
  // Not owned; the Recorder lives in the fixture.
  Recorder* recorder_ = nullptr;
  std::string kind_;
};

class TimelineTest : public ::testing::Test {
 protected:
  // At 60 fps, frame f is at f/60 seconds, which gives the times used in the cases below.
  void SetUp() override { FramesPerSecond = 60.0f; }
  // Clear deletes the effects the sequence took over. The frame rate is reset because one test
  // switches it to 50.
  void TearDown() override {
    sequence.Clear();
    FramesPerSecond = 60.0f;
  }
  // Adds tracks up to the given index, then appends an item that takes the new effect. The
  // sequence later deletes it in Clear. The end frame is recomputed, and the loop end is moved to
  // it so a loop covers the whole timeline by default.
  RecordingFx* Add(int32_t track, int32_t start, int32_t end, const std::string& name, bool enabled = true) {
    while (static_cast<int32_t>(sequence.tracks.size()) <= track)
      sequence.tracks.push_back(std::make_unique<SequenceTrack>());
    auto* fx = new RecordingFx(&recorder, name);
    sequence.tracks[static_cast<size_t>(track)]->items.emplace_back(start, end, fx, enabled);
    fx->ownerSequence = &sequence;
    sequence.ComputeDuration();
    sequence.loopEnd = sequence.endFrame;
    return fx;
  }

  Recorder recorder;
  Sequence sequence{1};
};

// Frames 60 to 119 are 1.0 s up to just under 2.0 s. The "Long" item holds the end at frame 600,
// so the sequence keeps playing while the cases are checked.
TEST_F(TimelineTest, ItemIsActiveFromItsFirstFrameUntilAfterItsLastFrame) {
  RecordingFx* fx = Add(0, 60, 119, "A");
  Add(1, 0, 600, "Long");
  sequence.Start();
  struct Case {
    float timeBefore;
    int32_t expectedState;
  };
  // 0.99 s is frame 59, before the start (state 2). 1.999 s is still frame 119, so the item is
  // active (3). 2.0 s is frame 120, the first frame past the end.
  const Case cases[] = {{0.99f, 2}, {1.0f, 3}, {1.5f, 3}, {1.999f, 3}, {2.0f, 2}};
  for (const Case& c : cases) {
    sequence.time = c.timeBefore;
    sequence.Update(0.0f);
    EXPECT_EQ(fx->state, c.expectedState) << "at time " << c.timeBefore;
  }
}

// Time goes from 0.9 to 1.4 s and crosses the item start at 1.0 s in one step. The effect is
// entered and updated in that same Update, and its local time is 1.4 − 1.0 = 0.4 s.
TEST_F(TimelineTest, LateEntryCatchesUpInTheSameFrame) {
  RecordingFx* fx = Add(0, 60, 119, "A");
  Add(1, 0, 600, "Long");
  sequence.Start();
  sequence.time = 0.9f;
  sequence.Update(0.5f);
  EXPECT_EQ(fx->state, FxStateItemActive);
  EXPECT_EQ(fx->entries, 1);
  EXPECT_EQ(fx->updates, 1);
  EXPECT_NEAR(fx->localTime, 0.4f, 1e-5f);
}

// Frame 600 at 60 fps is 10 s. The step to 10.01 s passes the end, but the effect is still updated
// once. The time is held at 10.0 s, and the effect drops back to the demo-level state.
TEST_F(TimelineTest, EndStopsTheSequenceAndTheLastFrameIsStillDrawn) {
  RecordingFx* fx = Add(0, 0, 600, "A");
  EXPECT_EQ(sequence.endFrame, 600);
  sequence.Start();
  sequence.time = 10.0f;
  sequence.Update(0.01f);
  EXPECT_EQ(fx->updates, 1) << "the frame that passes the end is drawn";
  EXPECT_FALSE(sequence.playing);
  EXPECT_FLOAT_EQ(sequence.time, 10.0f);
  EXPECT_EQ(fx->state, FxStateDemoStarted);
  // A stopped sequence does not advance any more.
  sequence.Update(0.5f);
  EXPECT_FLOAT_EQ(sequence.time, 10.0f);
}

// loopStart 120 is 2.0 s, and Start already begins there when looping. At the wrap, "Spanning"
// (from frame 100) is entered 120 − 100 = 20 frames in, so it gets seek frame 20. "Early" (up to
// frame 100) stays outside.
TEST_F(TimelineTest, LoopRestartsAtLoopStartWithSeekFrames) {
  RecordingFx* early = Add(0, 0, 100, "Early");
  RecordingFx* spanning = Add(1, 100, 600, "Spanning");
  sequence.loop = true;
  sequence.loopStart = 120;
  sequence.loopEnd = 600;
  sequence.Start();
  EXPECT_FLOAT_EQ(sequence.time, 2.0f);
  sequence.time = 10.0f;
  sequence.Update(0.01f);
  EXPECT_TRUE(sequence.playing);
  EXPECT_FLOAT_EQ(sequence.time, 2.0f);
  EXPECT_EQ(spanning->state, FxStateItemActive);
  EXPECT_EQ(spanning->pendingSeekFrame, 20);
  EXPECT_EQ(early->state, FxStateSequenceStarted);
  // The next update jumps to the seek frame.
  sequence.Update(0.0f);
  EXPECT_EQ(spanning->lastSeek, 20);
  EXPECT_NEAR(spanning->localTime, 20.0f / 60.0f, 1e-5f);
}

// The first step to 0.5 s (frame 30) enters the disabled item. The next step to 1.1 s (frame 66)
// is past frame 59 and leaves it. Neither step calls its update.
TEST_F(TimelineTest, DisabledItemsAreEnteredButNeverUpdated) {
  RecordingFx* fx = Add(0, 0, 59, "Off", false);
  Add(1, 0, 600, "Long");
  sequence.Start();
  sequence.Update(0.5f);
  EXPECT_EQ(fx->state, FxStateItemActive);
  sequence.Update(0.6f);
  EXPECT_EQ(fx->state, FxStateSequenceStarted);
  EXPECT_EQ(fx->updates, 0);
}

// The blocked effect is left at the sequence-started state and skipped. The next Update tries the
// entry again.
TEST_F(TimelineTest, EffectThatCannotEnterIsSkippedAndRetried) {
  RecordingFx* fx = Add(0, 0, 600, "Stubborn");
  fx->blockEnter = true;
  sequence.Start();
  sequence.Update(0.1f);
  EXPECT_EQ(fx->updates, 0);
  fx->blockEnter = false;
  sequence.Update(0.1f);
  EXPECT_EQ(fx->state, FxStateItemActive);
  EXPECT_EQ(fx->updates, 1);
}

TEST_F(TimelineTest, UpdatesRunInTrackOrderThenItemOrder) {
  Add(0, 0, 600, "T0a");
  Add(0, 0, 600, "T0b");
  Add(1, 0, 600, "T1a");
  sequence.Start();
  sequence.Update(0.1f);
  recorder.calls.clear();
  sequence.Update(0.1f);
  const std::vector<std::string> expected = {"T0a update", "T0b update", "T1a update"};
  EXPECT_EQ(recorder.calls, expected);
}

// Name matching is exact and case-sensitive. Tracks are searched before items, so the first "Twin"
// on track 0 wins. Null name and kind match anything.
TEST_F(TimelineTest, FindFxTakesTheEarliestTrackThenItem) {
  RecordingFx* first = Add(0, 0, 10, "Twin");
  Add(0, 20, 30, "Twin");
  Add(1, 0, 10, "Twin");
  Add(1, 0, 10, "Other");
  EXPECT_EQ(sequence.FindFx("Twin"), first);
  EXPECT_EQ(sequence.FindFx("twin"), nullptr);
  EXPECT_EQ(sequence.FindFxWithAttribute(nullptr, nullptr), first);
  EXPECT_EQ(sequence.FindFxWithAttribute("Other", "fxBase")->Name, "Other");
  EXPECT_EQ(sequence.FindFxWithAttribute("Other", "fxMusic"), nullptr);
}

// Each effect is stepped down to 0 and deleted before the next track is handled. The end frame is
// left as it was.
TEST_F(TimelineTest, ClearTakesEveryEffectToZeroTrackByTrackThenDeletes) {
  Add(0, 0, 600, "A");
  Add(1, 0, 600, "B");
  sequence.Start();
  sequence.Update(0.1f);
  recorder.calls.clear();
  sequence.Clear();
  const std::vector<std::string> expected = {"A down 2", "A down 1", "A down 0", "A deleted",
                                             "B down 2", "B down 1", "B down 0", "B deleted"};
  EXPECT_EQ(recorder.calls, expected);
  EXPECT_TRUE(sequence.tracks.empty());
  EXPECT_EQ(sequence.endFrame, 600) << "the end frame stays";
}

// Forty padding items force the item vector to grow, so items move in memory. The loop below
// checks that each effect's back-pointer follows its item. The front insert fills frames up to 99,
// just before "Later".
TEST_F(TimelineTest, MovedItemsCarryTheirEffectPointer) {
  sequence.AddTrack();
  SequenceTrack& track = *sequence.tracks[0];
  auto* later = new RecordingFx(&recorder, "Later");
  track.items.emplace_back(100, 200, later, true);
  for (int i = 0; i < 40; ++i) track.items.emplace_back(300 + i, 300 + i, new RecordingFx(&recorder, "Pad"), true);
  auto* front = new RecordingFx(&recorder, "Front");
  EXPECT_EQ(track.InsertFx(front, &sequence), 0);
  EXPECT_EQ(track.items[0].FrameEnd, 99) << "ends before the first item";
  EXPECT_EQ(track.items[1].effect, later);
  for (SequenceItem& item : track.items) EXPECT_EQ(item.effect->item, &item);
  auto* noRoom = new RecordingFx(&recorder, "NoRoom");
  // With no room left before the first item, InsertFx returns -1, does not add the effect, and
  // leaves it to the caller.
  EXPECT_EQ(track.InsertFx(noRoom, &sequence), -1);
  EXPECT_EQ(sequence.FindFx("NoRoom"), nullptr);
  delete noRoom;  // an effect that found no room is still the caller's
}

// At 50 fps, ten seconds is 500 frames. That sets the item end, the sequence end and the loop end.
TEST_F(TimelineTest, AddFxGivesTenSecondItemsAndDefaultEnd) {
  FramesPerSecond = 50.0f;
  auto* fx = new RecordingFx(&recorder, "New");
  const auto [track, item] = sequence.AddFx(fx);
  EXPECT_EQ(track, 0);
  EXPECT_EQ(item, 0);
  EXPECT_EQ(sequence.tracks[0]->items[0].FrameEnd, 500);
  EXPECT_EQ(sequence.endFrame, 500);
  EXPECT_EQ(sequence.loopEnd, 500);
  EXPECT_EQ(fx->ownerSequence, &sequence);
}

TEST_F(TimelineTest, SetVolumeReachesOnlyMusicKinds) {
  auto* music = new RecordingFx(&recorder, "Music", "fxMusic");
  sequence.AddFx(music);
  RecordingFx* other = Add(1, 0, 10, "Other");
  sequence.SetVolume(100.0f);
  EXPECT_FLOAT_EQ(music->appliedVolume, 100.0f);
  EXPECT_FLOAT_EQ(other->appliedVolume, -1.0f);
}

TEST(TimelineFrameRate, NonPositiveRatesFallBackToSixty) {
  struct Case {
    int32_t bpm, subdiv;
    float expected;
  };
  // The rate is bpm × subdiv / 60: 120 × 30 gives 60 and 125 × 24 gives 50. A zero or negative
  // factor falls back to 60. In the last case the product 65536² = 2^32 overflows 32 bits, and the
  // expected value shows it is computed wider.
  const Case cases[] = {{120, 30, 60.0f},  {125, 24, 50.0f}, {0, 30, 60.0f},
                        {-120, 30, 60.0f}, {120, 0, 60.0f},  {65536, 65536, 4294967296.0f / 60.0f}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(FrameRateFromBeats(c.bpm, c.subdiv, "test"), c.expected) << c.bpm << " x " << c.subdiv;
  }
}

}  // namespace
