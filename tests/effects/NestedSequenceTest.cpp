// Nested timelines read from an encrypted test archive: start with FrameSeek, speed, the stop at
// the nested end, re-entry, "Sync Duration", files that would include themselves, and the buffer
// variant drawing into its own render buffer (read back) and handing the previous buffer back.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "RecordingFx.h"
#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "effects/FxClassRegistry.h"
#include "effects/fxBufferSequence.h"
#include "effects/fxSequence.h"
#include "gpu/RenderBuffer.h"
#include "model/SafeJson.h"
#include "model/Sequence.h"
#include "support/ArchiveFixture.h"
#include "support/GlTestWindow.h"

namespace {

// Clears the current render buffer to its colour; with BindOther it then binds a buffer of its own
// and leaves it bound, as a careless nested item would.
class FillFx : public fxBase {
 public:
  using fxBase::fxBase;
  // The descriptor is a function-local static whose parent is fxBase's descriptor. "fxTestFill" is
  // the class name that the fill.seq timeline uses.
  static ClassDesc* GetClassDesc() {
    static ClassDesc desc(fxBase::GetClassDesc(), "fxTestFill", &FillFx::Create);
    return &desc;
  }
  static fxBase* Create(ClassDesc* desc) { return CreateEffect<FillFx>(desc); }
  // The lambda runs once per process, so calling Register from every SetUp adds the two parameters
  // and registers the class only once.
  static void Register() {
    static const bool registered = [] {
      ClassDesc* desc = GetClassDesc();
      // Parameters are bound by field offset, so "Color.r" and the other keys in a timeline write
      // straight into Color.
      desc->AddParam(ParamColorAlpha, "Color", NOCTURN_FIELD_OFFSET(FillFx, Color));
      desc->AddParam(ParamBool, "BindOther", NOCTURN_FIELD_OFFSET(FillFx, BindOther));
      FxClassRegistry::Get().Register(desc);
      return true;
    }();
    (void)registered;
  }
  // Clears whichever framebuffer is bound at the time. With BindOther set, it then leaves Other
  // bound, which the item around it has to undo.
  void OnUpdate() override {
    glClearColor(Color.r, Color.g, Color.b, Color.a);
    glClear(GL_COLOR_BUFFER_BIT);
    if (BindOther) RenderBuffer::Bind(&Other());
  }
  // One buffer shared by every FillFx. The buffer test creates it and TearDown destroys it.
  static RenderBuffer& Other() {
    static RenderBuffer other;
    return other;
  }

  glm::vec4 Color = glm::vec4(0.0f);
  bool BindOther = false;
};

std::string SeqItem(int start, int end, const std::string& fx) {
  return "{\"FrameStart\": " + std::to_string(start) + ", \"FrameEnd\": " + std::to_string(end) + ", \"FX\": " + fx +
         "}";
}
// Items are joined with commas into a single track. extra is placed before "Tracks" and must end
// in a comma and space, as the scene entry's does.
std::string Timeline(const std::vector<std::string>& items, const std::string& extra = "") {
  std::string list;
  for (const std::string& item : items) list += (list.empty() ? "" : ", ") + item;
  return "{" + extra + "\"Tracks\": [{\"Items\": [" + list + "]}]}";
}
// more is appended after "Sequence File" and must begin with a comma.
std::string Nested(const std::string& cls, const std::string& name, const std::string& file,
                   const std::string& more = "") {
  return "{\"Class\": \"" + cls + "\", \"Properties\": {\"Name\": \"" + name + "\", \"Sequence File\": \"" + file +
         "\"" + more + "}}";
}

class NestedSequenceTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    RecordingFx::Register();
    FillFx::Register();
    FramesPerSecond = 60.0f;
    target.width = target.height = kWidth;
    RenderBuffer::Current = &target;
    ClearLog();
    const std::map<std::string, std::string> files = {
        // Beat rate 60 x 30 / 60 = 30 frames per second, which must not become the rate.
        {"seq/scene.seq", Timeline({SeqItem(0, 600, R"({"Class": "fxRecording", "Properties": {"Name": "Inner"}})")},
                                   "\"FramerateBPM\": 60, \"FramerateSubdiv\": 30, ")},
        {"seq/self.seq", Timeline({SeqItem(0, 59, Nested("fxSequence", "Again", "seq/self.seq"))})},
        {"seq/cycleA.seq", Timeline({SeqItem(0, 59, Nested("fxSequence", "ToB", "seq/cycleB.seq"))})},
        {"seq/cycleB.seq", Timeline({SeqItem(0, 59, Nested("fxSequence", "ToA", ".\\\\seq\\\\cycleA.seq"))})},
        {"seq/array.seq", "[1, 2]"},
        {"seq/cut.seq", Timeline({SeqItem(0, 59, R"({"Class": "fxRecording"})")}).substr(0, 20)},
        {"seq/withBroken.seq",
         Timeline({SeqItem(0, 59, Nested("fxSequence", "Array", "seq/array.seq")),
                   SeqItem(0, 59, Nested("fxSequence", "Cut", "seq/cut.seq")),
                   SeqItem(0, 59, R"({"Class": "fxRecording", "Properties": {"Name": "Beside"}})")})},
        {"seq/fill.seq",
         Timeline({SeqItem(0, 59, R"({"Class": "fxTestFill", "Properties": {"Name": "Fill", "Color.r": 1.0,
                   "Color.g": 0.0, "Color.b": 1.0, "Color.a": 1.0, "BindOther": true}})")})},
    };
    // The files go under pack/Data, so they read back as "seq/..." inside the archive mounted as
    // "Data".
    for (const auto& [path, content] : files) scratch.Write("pack/Data/" + path, content);
    ASSERT_TRUE(PackEncryptedArchive(scratch.path() + "/pack", scratch.path() + "/fixture.sts", kDataArchivePassword));
    archiveScope.Enter("Data", "./fixture.sts", scratch.path());
  }
  // The timeline is cleared before the shared Other buffer is destroyed and before the archive is
  // left.
  void TearDown() override {
    root.Clear();
    FillFx::Other().Destroy();
    archiveScope.Leave();
    RenderBuffer::Current = nullptr;
    FramesPerSecond = 60.0f;
  }
  void LoadRoot(const std::string& text) {
    Json::Value json;
    ASSERT_TRUE(JsonParse(text, json)) << text;
    root.LoadJson(json, true, true);
  }
  // Returns null when the name is missing or is not a sequence player.
  fxSequence* Player(const std::string& name) { return dynamic_cast<fxSequence*>(root.FindFx(name)); }

  ScratchDir scratch;
  DataArchiveScope archiveScope;
  RenderBuffer target;
  Sequence root{1};
};

TEST_F(NestedSequenceTest, NestedTimeFollowsFrameSeekAndTimeScale) {
  const struct {
    int frameSeek;
    float timeScale;
    std::vector<float> steps;  // root steps; the first enters the item
    float nestedTime;
    bool playing;
  } cases[] = {
      {0, 1.0f, {0.0f, 0.5f}, 0.5f, true},         {120, 1.0f, {0.0f}, 2.0f, true},
      {120, 1.0f, {0.0f, 0.5f}, 2.5f, true},       {0, 0.0f, {0.0f, 0.5f, 0.5f}, 0.0f, true},
      {0, 2.0f, {0.0f, 0.5f}, 1.0f, true},         {100000, 1.0f, {0.0f}, 10.0f, true},  // starts at the nested end
      {100000, 1.0f, {0.0f, 0.1f}, 10.0f, false},  // and stops at its first real step
      {0, 1.0f, {0.0f, 6.0f, 6.0f}, 10.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("FrameSeek " + std::to_string(c.frameSeek) + " TimeScale " + std::to_string(c.timeScale));
    LoadRoot(Timeline({SeqItem(0, 6000,
                               Nested("fxSequence", "Scene", "seq/scene.seq",
                                      ", \"FrameSeek\": " + std::to_string(c.frameSeek) +
                                          ", \"TimeScale\": " + std::to_string(c.timeScale)))}));
    EXPECT_FLOAT_EQ(FramesPerSecond, 60.0f) << "the nested beat rate leaves the rate alone";
    fxSequence* player = Player("Scene");
    ASSERT_NE(player, nullptr);
    // The nested end comes from scene.seq's only item, which ends at frame 600.
    ASSERT_EQ(player->nested.endFrame, 600);
    auto* inner = static_cast<RecordingFx*>(player->nested.FindFx("Inner"));
    ASSERT_NE(inner, nullptr);
    // After loading, the nested effects have been started for the show but are not active.
    EXPECT_EQ(inner->state, FxStateDemoStarted);
    root.Start();
    for (float step : c.steps) root.Update(step);
    EXPECT_NEAR(player->nested.time, c.nestedTime, 1e-4f);
    EXPECT_EQ(player->nested.playing, c.playing);
    if (c.playing) {
      EXPECT_EQ(inner->state, FxStateItemActive);
      EXPECT_NEAR(inner->localTime, c.nestedTime, 1e-4f);
    } else {
      EXPECT_EQ(inner->state, FxStateDemoStarted) << "a finished nested timeline rests with its effects stopped";
    }
    // Stopping the root returns the nested effect to its started-but-inactive state.
    root.Stop();
    EXPECT_EQ(inner->state, FxStateDemoStarted);
    root.Clear();
  }
}

TEST_F(NestedSequenceTest, ReEntryRestartsAndSyncDurationUsesTheNestedEnd) {
  // FrameSeek 30 is 0.5 s into the nested timeline.
  LoadRoot(Timeline({SeqItem(100, 200, Nested("fxSequence", "Scene", "seq/scene.seq", ", \"FrameSeek\": 30"))}));
  fxSequence* player = Player("Scene");
  ASSERT_NE(player, nullptr);
  root.Start();
  // Moves the root to frame 100, the item's first frame, entering it at nested time 0.5 s.
  root.Update(100.0f / 60.0f);
  root.Update(1.0f);
  // 0.5 s from FrameSeek plus the 1 s step.
  EXPECT_NEAR(player->nested.time, 1.5f, 1e-4f);
  // Setting the state directly stands in for the play head leaving the item.
  player->SetState(FxStateSequenceStarted);  // the play head leaves
  EXPECT_FALSE(player->nested.playing);
  EXPECT_EQ(player->nested.FindFx("Inner")->state, FxStateDemoStarted);
  player->SetState(FxStateItemActive);  // and enters again
  EXPECT_NEAR(player->nested.time, 0.5f, 1e-4f) << "from the start plus FrameSeek, not where it stopped";
  EXPECT_TRUE(player->nested.playing);

  ClassDesc* desc = player->descriptor;
  ParamDesc* button = desc->FindParam("Sync Duration");
  ASSERT_NE(button, nullptr);
  // The button parameter is read as a function and called on the player. It makes the item as long
  // as the nested timeline: 100 + 600 = 700.
  ReadParamScalar<ParamButtonFn>(player, *button)(player);
  EXPECT_EQ(player->item->FrameStart, 100);
  EXPECT_EQ(player->item->FrameEnd, 700);
}

TEST_F(NestedSequenceTest, FilesAlreadyOnTheLoadingChainAreRefused) {
  const struct {
    const char* rootFile;
    const char* refusedName;  // the player that refuses
  } cases[] = {{"seq/self.seq", "Again"}, {"seq/cycleA.seq", "ToA"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rootFile);
    ClearLog();
    // The loop below walks down the chain through the first item of the first track of each level.
    // For self.seq the root's own item refuses. For cycleA, ToB loads cycleB and ToA is the one
    // that refuses.
    ASSERT_TRUE(root.LoadSequence(c.rootFile, true, false));
    fxSequence* refusing = nullptr;
    for (Sequence* s = &root; s;) {
      fxSequence* player = dynamic_cast<fxSequence*>(s->tracks.at(0)->items.at(0).effect);
      ASSERT_NE(player, nullptr);
      if (player->Name == c.refusedName) {
        refusing = player;
        break;
      }
      s = &player->nested;
    }
    ASSERT_NE(refusing, nullptr);
    // A refused file leaves the player with no tracks at all.
    EXPECT_TRUE(refusing->nested.tracks.empty());
    EXPECT_NE(CopyLogText(GetLog()).find("is already playing around this item"), std::string::npos);
    // Playing a timeline whose player is empty must still run without failing.
    root.Start();
    root.Update(0.0f);
    root.Update(0.5f);
    root.Stop();
    root.Clear();
  }
}

// A nested timeline that cannot load leaves its player empty, says so, and the show goes on.
TEST_F(NestedSequenceTest, NestedTimelineThatCannotLoadLeavesItsPlayerEmpty) {
  ASSERT_TRUE(root.LoadSequence("seq/withBroken.seq", true, false));
  const std::string log = CopyLogText(GetLog());
  EXPECT_NE(log.find("[Sequence] Can't load the timeline seq/array.seq: it is not a JSON object\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("[Sequence] Can't load the timeline seq/cut.seq: it is not valid JSON\n"), std::string::npos)
      << log;
  // Both broken files leave a player in the tree, each with empty nested tracks.
  for (const char* name : {"Array", "Cut"}) {
    ASSERT_NE(Player(name), nullptr) << name;
    EXPECT_TRUE(Player(name)->nested.tracks.empty()) << name;
  }
  auto* beside = dynamic_cast<RecordingFx*>(root.FindFx("Beside"));
  ASSERT_NE(beside, nullptr);
  root.Start();
  root.Update(0.0f);
  root.Update(0.5f);
  // The healthy item beside the broken ones plays normally: 0.5 s after the still entering step.
  EXPECT_NEAR(beside->localTime, 0.5f, 1e-4f);
  root.Stop();
}

TEST_F(NestedSequenceTest, BufferVariantDrawsIntoItsBufferAndRestoresThePreviousOne) {
  // With KeepRatio false the buffer takes the 32 × 16 pixel size as given.
  LoadRoot(Timeline({SeqItem(0, 59,
                             Nested("fxBufferSequence", "Offscreen", "seq/fill.seq",
                                    ", \"SizePixel.x\": 32, \"SizePixel.y\": 16, \"KeepRatio\": false"))}));
  auto* player = dynamic_cast<fxBufferSequence*>(Player("Offscreen"));
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->GetRenderBuffer(), &player->buffer);
  EXPECT_EQ(player->renderBuffer, &player->buffer) << "textures naming the effect read this buffer";
  EXPECT_EQ(player->buffer.width, 32);
  EXPECT_EQ(player->buffer.height, 16);
  EXPECT_EQ(player->buffer.name, "Offscreen");
  // Gives FillFx's BindOther a real buffer to leave bound during the nested update.
  FillFx::Other().Create("Other", 8, 8, kRenderBufferHasFramebuffer, kFbColor | kFbDepth);

  // The window is cleared to black first, so a fill that leaked into it would show as a red
  // channel of 255.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, kWidth, kHeight);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  root.Start();
  root.Update(0.0f);
  root.Update(0.1f);
  // Even though the fill left Other bound, the buffer that was current before the item is current
  // again.
  EXPECT_EQ(RenderBuffer::Current, &target) << "the buffer current before the item is current again";
  EXPECT_EQ(player->buffer.previous, nullptr);

  // The fill went into the item's buffer, not into the window.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, player->buffer.framebuffer->GetFramebufferObject(0));
  const std::vector<uint8_t> inside = ReadPixels(0, 0, 32, 16);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  const std::vector<uint8_t> window = ReadPixels(0, 0, kWidth, kHeight);
  for (size_t i = 0; i < inside.size(); i += 4) {
    // The fill colour (1, 0, 1) reads back as 255, 0, 255 in every pixel of the item's buffer.
    ASSERT_EQ(inside[i], 255);
    ASSERT_EQ(inside[i + 1], 0);
    ASSERT_EQ(inside[i + 2], 255);
  }
  // The window's red channel stayed 0, so nothing was drawn outside the item's buffer.
  for (size_t i = 0; i < window.size(); i += 4) ASSERT_EQ(window[i], 0);
  root.Stop();
  // Clearing the root before TearDown destroys Other ensures no effect still refers to it.
  root.Clear();
}

}  // namespace
