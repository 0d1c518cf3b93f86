// The effect lifecycle as the timeline drives it: the exact order of the effects' calls across
// load, start, enter, leave, stop and clear with overlapping items on several tracks; local time
// and driver passes only when time moved, on a seek or when parameters changed; ReInit.
// GL is real (the update reads and sets the viewport), in the hidden test window.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingFx.h"
#include "effects/FxClassRegistry.h"
#include "gpu/RenderBuffer.h"
#include "model/SafeJson.h"
#include "model/Sequence.h"
#include "support/GlTestWindow.h"

namespace {

// Each test gets a fresh recording of effect calls, 60 frames per second and a current render
// buffer of kWidth square, all on a real GL context.
class FxLifecycleTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    RecordingFx::Register();
    RecordingFx::Calls().clear();
    // Global rate for converting frames to seconds: frame 30 is 0.5 s and frame 60 is 1.0 s.
    FramesPerSecond = 60.0f;
    // Global flag; clearing it keeps a value left by an earlier test from forcing extra driver
    // passes.
    ParamsChanged = false;
    target.width = target.height = kWidth;
    // The update reads the current render buffer. TearDown resets it to null because target dies
    // with the fixture.
    RenderBuffer::Current = &target;
  }
  void TearDown() override {
    // Clearing here gives every loaded effect its closing calls while the fixture's members still
    // exist.
    sequence.Clear();
    RenderBuffer::Current = nullptr;
    ParamsChanged = false;
  }
  void Load(const std::string& text) {
    Json::Value root;
    ASSERT_TRUE(JsonParse(text, root)) << text;
    sequence.LoadJson(root, true, true);
  }
  // Looks an effect up by its Name property. The cast is valid only because every item in these
  // tests uses class fxRecording.
  RecordingFx* Fx(const std::string& name) { return static_cast<RecordingFx*>(sequence.FindFx(name)); }

  RenderBuffer target;
  Sequence sequence{1};
};

// Builds one timeline item around an fxRecording effect. The effect's Name is what prefixes each
// recorded call.
std::string Item(int start, int end, const std::string& name) {
  return "{\"FrameStart\": " + std::to_string(start) + ", \"FrameEnd\": " + std::to_string(end) +
         ", \"FX\": {\"Class\": \"fxRecording\", \"Properties\": {\"Name\": \"" + name + "\"}}}";
}

// At 60 fps A spans 0 to 1 s, B 0.5 to 1.5 s and C 0 to 2 s. The steps put the play head at 0.25 s
// (A and C enter), 0.75 s (B enters, frame 45) and 1.25 s (A leaves, frame 75). Entry always comes
// just before that effect's first OnUpdate.
TEST_F(FxLifecycleTest, CallsFollowThePlayHeadInTrackThenItemOrder) {
  // Track 0 holds two overlapping items, track 1 one long item.
  Load("{\"Tracks\": [{\"Items\": [" + Item(0, 59, "A") + ", " + Item(30, 89, "B") + "]}, {\"Items\": [" +
       Item(0, 119, "C") + "]}]}");
  // Loading alone already starts each effect for the demo, in track order and then item order.
  std::vector<std::string> expected = {"A OnStartDemo", "B OnStartDemo", "C OnStartDemo"};
  EXPECT_EQ(RecordingFx::Calls(), expected);

  auto step = [&](float dt, std::vector<std::string> calls) {
    RecordingFx::Calls().clear();
    sequence.Update(dt);
    EXPECT_EQ(RecordingFx::Calls(), calls) << "at time " << sequence.time;
  };
  RecordingFx::Calls().clear();
  sequence.Start();
  expected = {"A OnSequenceStart", "B OnSequenceStart", "C OnSequenceStart"};
  EXPECT_EQ(RecordingFx::Calls(), expected);

  step(0.25f, {"A OnItemEnter", "A OnUpdate", "C OnItemEnter", "C OnUpdate"});
  step(0.5f, {"A OnUpdate", "B OnItemEnter", "B OnUpdate", "C OnUpdate"});
  // A leaving at frame 75 gets OnItemLeave and no OnUpdate.
  step(0.5f, {"A OnItemLeave", "B OnUpdate", "C OnUpdate"});

  RecordingFx::Calls().clear();
  sequence.Stop();
  // Stop gives the still-active items OnItemLeave before OnSequenceStop. A left earlier, so it
  // only gets the stop.
  expected = {"A OnSequenceStop", "B OnItemLeave", "B OnSequenceStop", "C OnItemLeave", "C OnSequenceStop"};
  EXPECT_EQ(RecordingFx::Calls(), expected);

  RecordingFx::Calls().clear();
  sequence.Clear();
  expected = {"A OnEndDemo", "B OnEndDemo", "C OnEndDemo"};
  EXPECT_EQ(RecordingFx::Calls(), expected);
}

// Clear takes each effect through leave, stop and end before moving on to the next effect, instead
// of running one phase across all effects.
TEST_F(FxLifecycleTest, ClearTakesActiveEffectsAllTheWayDown) {
  Load("{\"Tracks\": [{\"Items\": [" + Item(0, 59, "A") + "]}, {\"Items\": [" + Item(0, 59, "B") + "]}]}");
  sequence.Start();
  sequence.Update(0.1f);
  RecordingFx::Calls().clear();
  sequence.Clear();
  const std::vector<std::string> expected = {"A OnItemLeave", "A OnSequenceStop", "A OnEndDemo",
                                             "B OnItemLeave", "B OnSequenceStop", "B OnEndDemo"};
  EXPECT_EQ(RecordingFx::Calls(), expected);
}

// 0.9 + 0.095 = 0.995 s, which is frame 59.7 and still inside the last frame, so A draws once.
// Only then is it stopped and playback ends.
TEST_F(FxLifecycleTest, EndOfTimelineStopsEveryEffectAfterDrawingTheLastFrame) {
  Load("{\"Tracks\": [{\"Items\": [" + Item(0, 59, "A") + "]}]}");
  EXPECT_EQ(sequence.endFrame, 59);
  sequence.Start();
  sequence.Update(0.9f);
  RecordingFx::Calls().clear();
  sequence.Update(0.095f);  // 0.995 s: still inside frame 59, and past 59 / 60 s
  const std::vector<std::string> expected = {"A OnUpdate", "A OnItemLeave", "A OnSequenceStop"};
  EXPECT_EQ(RecordingFx::Calls(), expected);
  EXPECT_FALSE(sequence.playing);
}

// Drives "Value" with a recording driver; returns the effect.
RecordingFx* AttachDriver(RecordingFx* fx, RecordingDriver*& driver) {
  // The effect keeps the driver in its list; the test keeps the raw pointer to read the local
  // times the driver was applied at.
  driver = new RecordingDriver(fx, fx->descriptor->FindParam("Value"));
  fx->AddDriver(driver);
  return fx;
}

// A starts at frame 60 (1.0 s). Jumping to 0.9 s and stepping 0.5 s lands at 1.4 s, a local time
// of 0.4 s, so the entry pass at 0 is followed by one at 0.4.
TEST_F(FxLifecycleTest, DriversRunOnEntryAndWhenTimeMovesOrParamsChange) {
  Load("{\"Tracks\": [{\"Items\": [" + Item(60, 119, "A") + "]}, {\"Items\": [" + Item(0, 600, "Long") + "]}]}");
  RecordingDriver* driver = nullptr;
  RecordingFx* fx = AttachDriver(Fx("A"), driver);
  sequence.Start();

  // Entering late: one pass at 0 on entry, one at the caught-up local time.
  sequence.time = 0.9f;
  sequence.Update(0.5f);
  ASSERT_EQ(driver->times.size(), 2u);
  EXPECT_FLOAT_EQ(driver->times[0], 0.0f);
  EXPECT_NEAR(driver->times[1], 0.4f, 1e-5f);
  EXPECT_NEAR(fx->Value, 0.4f, 1e-5f) << "the driven value is written into the property";

  sequence.Update(0.0f);  // time did not move
  EXPECT_EQ(driver->times.size(), 2u);
  ParamsChanged = true;  // a seed changed: one pass even without movement
  sequence.Update(0.0f);
  EXPECT_EQ(driver->times.size(), 3u);
  ParamsChanged = false;
  // Moving 0.1 s gives local time 0.5, and the effect records delta 0.1 with previousTime 0.4.
  sequence.Update(0.1f);
  ASSERT_EQ(driver->times.size(), 4u);
  EXPECT_NEAR(driver->times[3], 0.5f, 1e-5f);
  EXPECT_NEAR(fx->delta, 0.1f, 1e-5f);
  EXPECT_NEAR(fx->previousTime, 0.4f, 1e-5f);
}

// The item runs frames 100 to 159 inclusive, 60 frames or 1.0 s at 60 fps. Local time is clamped
// to that range: +5 s stops at 1.0 and −9 s stops at 0.
TEST_F(FxLifecycleTest, LocalTimeStaysInsideTheItem) {
  Load("{\"Tracks\": [{\"Items\": [" + Item(100, 159, "A") + "]}]}");
  RecordingFx* fx = Fx("A");
  sequence.Start();
  sequence.time = 100.0f / 60.0f;
  sequence.Update(0.0f);
  EXPECT_FLOAT_EQ(fx->localTime, 0.0f);
  fx->pendingDelta = 5.0f;  // a step far past the item's end
  fx->ExternalUpdate();
  EXPECT_FLOAT_EQ(fx->localTime, 1.0f);
  fx->pendingDelta = -9.0f;
  fx->ExternalUpdate();
  EXPECT_FLOAT_EQ(fx->localTime, 0.0f);
}

// Frame 30 at 60 fps is local time 0.5 s. The seek replaces the pending step, sends OnSeek before
// OnUpdate, runs the drivers once and resets pendingSeekFrame to −1.
TEST_F(FxLifecycleTest, SeekFrameSetsLocalTimeAndAppliesDrivers) {
  Load("{\"Tracks\": [{\"Items\": [" + Item(0, 119, "A") + "]}]}");
  RecordingDriver* driver = nullptr;
  RecordingFx* fx = AttachDriver(Fx("A"), driver);
  sequence.Start();
  sequence.Update(0.0f);
  const size_t passes = driver->times.size();
  RecordingFx::Calls().clear();
  fx->pendingDelta = 0.7f;  // ignored: the seek wins
  fx->pendingSeekFrame = 30;
  fx->ExternalUpdate();
  EXPECT_FLOAT_EQ(fx->localTime, 0.5f);
  EXPECT_EQ(driver->times.size(), passes + 1);
  EXPECT_EQ(fx->pendingSeekFrame, -1);
  const std::vector<std::string> expected = {"A OnSeek 30", "A OnUpdate"};
  EXPECT_EQ(RecordingFx::Calls(), expected);
  // Seeking to where the effect already is still applies the drivers.
  fx->pendingSeekFrame = 30;
  fx->ExternalUpdate();
  EXPECT_EQ(driver->times.size(), passes + 2);
}

// A disabled effect still moves its local time (0.2 + 0.2 = 0.4) and runs its drivers. It never
// gets OnUpdate and leaves the viewport alone, even with RectIn.x set.
TEST_F(FxLifecycleTest, DisabledEffectAdvancesButNeverDraws) {
  Load(
      "{\"Tracks\": [{\"Items\": [{\"FrameStart\": 0, \"FrameEnd\": 119, \"FX\": {\"Class\": \"fxRecording\", "
      "\"Properties\": {\"Name\": \"A\", \"Enabled\": false, \"Viewport/RectIn.x\": 0.5}}}]}]}");
  RecordingDriver* driver = nullptr;
  RecordingFx* fx = AttachDriver(Fx("A"), driver);
  sequence.Start();
  // A viewport the effect never asks for, so any change made by the update would show in the
  // read-back below.
  glViewport(3, 4, 20, 30);
  sequence.Update(0.2f);
  sequence.Update(0.2f);
  EXPECT_NEAR(fx->localTime, 0.4f, 1e-5f);
  EXPECT_FALSE(driver->times.empty());
  for (const std::string& call : RecordingFx::Calls()) EXPECT_EQ(call.find("OnUpdate"), std::string::npos);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[0], 3);
  EXPECT_EQ(viewport[2], 20);
}

// Loading drivers into a running effect only sets reInitRequest. The next update tears the effect
// fully down, rebuilds it to the state it had, draws, and clears the request.
TEST_F(FxLifecycleTest, ReInitRebuildsTheEffectAtItsState) {
  Load("{\"Tracks\": [{\"Items\": [" + Item(0, 119, "A") + "]}]}");
  RecordingFx* fx = Fx("A");
  sequence.Start();
  sequence.Update(0.1f);
  // New drivers while the effect runs ask for a rebuild at the next update.
  Json::Value block;
  ASSERT_TRUE(JsonParse("{\"_apAttribDrivers\": []}", block));
  fx->LoadAttribDrivers(block);
  EXPECT_TRUE(fx->reInitRequest);
  RecordingFx::Calls().clear();
  sequence.Update(0.1f);
  const std::vector<std::string> expected = {"A OnItemLeave",     "A OnSequenceStop", "A OnEndDemo", "A OnStartDemo",
                                             "A OnSequenceStart", "A OnItemEnter",    "A OnUpdate"};
  EXPECT_EQ(RecordingFx::Calls(), expected);
  EXPECT_FALSE(fx->reInitRequest);
}

// fxBase::Current is the drawing effect only during its OnUpdate and is back to null afterwards.
TEST_F(FxLifecycleTest, CurrentPointsAtTheEffectOnlyWhileItDraws) {
  struct Probe : RecordingFx {
    using RecordingFx::RecordingFx;
    void OnUpdate() override { seen = fxBase::Current; }
    fxBase* seen = nullptr;
  };
  // Built straight from the descriptor rather than through the registry or a sequence. Setting the
  // state directly is enough for ExternalUpdate to draw it once.
  Probe probe(RecordingFx::GetClassDesc());
  probe.SetState(FxStateItemActive);
  probe.ExternalUpdate();
  EXPECT_EQ(probe.seen, &probe);
  EXPECT_EQ(fxBase::Current, nullptr);
  // Back to FxStateCreated so the probe is torn down before it is destroyed.
  probe.SetState(FxStateCreated);
}

}  // namespace
