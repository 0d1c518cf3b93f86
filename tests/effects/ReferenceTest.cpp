// Effect and camera references across a main timeline and a scene file (both in an encrypted
// test archive): the clone made when the scene plays by itself and none when it plays nested; the
// camera found up the nesting chain, the search that stops at a non-camera, and the publishing of
// the camera's last matrices into whatever buffer is current.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "RecordingFx.h"
#include "core/DataArchive.h"
#include "effects/FxClassRegistry.h"
#include "effects/fxCamera.h"
#include "effects/fxCameraReference.h"
#include "effects/fxReference.h"
#include "effects/fxSequence.h"
#include "gpu/RenderBuffer.h"
#include "model/Sequence.h"
#include "support/ArchiveFixture.h"
#include "support/GlTestWindow.h"

namespace {

// One timeline item as JSON: Item(0, 100, X) gives {"FrameStart": 0, "FrameEnd": 100, "FX": X}.
std::string Item(int start, int end, const std::string& fx) {
  return "{\"FrameStart\": " + std::to_string(start) + ", \"FrameEnd\": " + std::to_string(end) + ", \"FX\": " + fx +
         "}";
}
std::string Track(const std::string& items) { return "{\"Items\": [" + items + "]}"; }

const char kPlayer[] = R"({"Class": "fxSequence", "Properties": {"Name": "Player", "Sequence File": "seq/scene.seq"}})";
const char kLatePlayer[] =
    R"({"Class": "fxSequence", "Properties": {"Name": "Late", "Sequence File": "Data/seq/scene.seq"}})";
// A recording effect named "Shared". When keyed, Count gets a driver with keys (frame 0, value 0)
// and (frame 60, value 60), so at 60 frames per second a local time of 0.5 s is expected to give
// Count 30.
std::string Shared(float value, bool keyed) {
  std::string fx = R"({"Class": "fxRecording", "Properties": {"Name": "Shared", "Value": )" + std::to_string(value);
  if (keyed)
    fx += R"(, "_apAttribDrivers": [{"_attribName": "Count", "_eType": 1, "_eInterpolation": 1,
             "_aKeys": [{"f": 0, "v": 0, "id": 1}, {"f": 60, "v": 60, "id": 2}]}])";
  return fx + "}}";
}

class ReferenceTest : public GlTest {
 protected:
  // FramesPerSecond is 60 so the item frames convert to seconds. The target is made current for
  // effects that read the current buffer. The two timelines are written as files, packed into an
  // encrypted archive and entered under "Data" from the scratch directory.
  void SetUp() override {
    GlTest::SetUp();
    RecordingFx::Register();
    RecordingFx::Calls().clear();
    FramesPerSecond = 60.0f;
    target.width = target.height = kWidth;
    RenderBuffer::Current = &target;
    // Against the player's item (100..300), Shared's items at 0..100 and 1000..1100 do not overlap
    // it; only 250..400 does, and it is 150 frames long.
    const std::map<std::string, std::string> files = {
        // The first Shared only touches the player's item; the third overlaps only the later player.
        {"seq/main.seq",
         "{\"Tracks\": [" + Track(Item(100, 300, kPlayer) + ", " + Item(1000, 1100, kLatePlayer)) + ", " +
             Track(Item(0, 100, Shared(0.1f, false)) + ", " + Item(250, 400, Shared(0.9f, true)) + ", " +
                   Item(1000, 1100, Shared(0.5f, false))) +
             ", " + Track(Item(0, 1100, R"({"Class": "fxCamera", "Properties": {"Name": "MainCam"}})")) + "]}"},
        {"seq/scene.seq",
         "{\"Tracks\": [" + Track(Item(0, 199, R"({"Class": "fxReference", "Properties": {"Name": "Ref",
                   "Sequence File": "seq/main.seq", "Fx Name": "Shared"}})")) +
             ", " +
             Track(Item(0, 199, R"({"Class": "fxCameraReference", "Properties": {"Name": "CamRef",
                   "FxCamera": "MainCam"}})") +
                   ", " + Item(0, 199, R"({"Class": "fxCameraReference", "Properties": {"Name": "Stopped",
                   "FxCamera": "Ref"}})")) +
             "]}"},
    };
    for (const auto& [path, content] : files) scratch.Write("pack/Data/" + path, content);
    ASSERT_TRUE(PackEncryptedArchive(scratch.path() + "/pack", scratch.path() + "/fixture.sts", kDataArchivePassword));
    archiveScope.Enter("Data", "./fixture.sts", scratch.path());
  }
  // The loaded effects are cleared first, while the archive and the current buffer are still in
  // place.
  void TearDown() override {
    root.Clear();
    archiveScope.Leave();
    RenderBuffer::Current = nullptr;
  }
  // Exact match of one recorded entry, formatted by Record as "<Name> <call>".
  static bool Called(const std::string& call) {
    const auto& calls = RecordingFx::Calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }

  ScratchDir scratch;
  DataArchiveScope archiveScope;
  RenderBuffer target;
  Sequence root{1};
};

TEST_F(ReferenceTest, SceneByItselfRunsACloneOfTheOverlappingEffect) {
  // Loaded alone, "Ref" clones the first Shared overlapping the player's item: the keyed one at
  // 250..400 with Value 0.9 and length 150. The clone is started but belongs to no track.
  ASSERT_TRUE(root.LoadSequence("seq/scene.seq", true, false));
  auto* ref = dynamic_cast<fxReference*>(root.FindFx("Ref"));
  ASSERT_NE(ref, nullptr);
  auto* clone = dynamic_cast<RecordingFx*>(ref->Clone());
  ASSERT_NE(clone, nullptr);
  EXPECT_FLOAT_EQ(clone->Value, 0.9f) << "the first overlapping item, not the one that only touches";
  ASSERT_EQ(clone->drivers.size(), 1u);
  EXPECT_EQ(clone->item->FrameEnd - clone->item->FrameStart, 150);
  EXPECT_EQ(clone->state, FxStateDemoStarted);
  EXPECT_EQ(root.FindFx("Shared"), nullptr) << "the clone is in no track";
  EXPECT_TRUE(Called("Shared OnStartDemo"));

  // Start, entering the item at time 0, then the 0.5 s update move the clone through its states in
  // step with the reference.
  root.Start();
  EXPECT_EQ(clone->state, FxStateSequenceStarted);
  root.Update(0.0f);
  EXPECT_EQ(clone->state, FxStateItemActive);
  EXPECT_TRUE(Called("Shared OnItemEnter"));
  root.Update(0.5f);
  EXPECT_FLOAT_EQ(clone->localTime, ref->localTime);
  EXPECT_FLOAT_EQ(clone->localTime, 0.5f);
  EXPECT_EQ(clone->Count, 30) << "its own drivers run at its time";
  EXPECT_TRUE(Called("Shared OnUpdate"));
  // Calls are cleared after Stop, so the OnEndDemo check below sees only what Clear produced.
  root.Stop();
  EXPECT_EQ(clone->state, FxStateDemoStarted);
  RecordingFx::Calls().clear();
  root.Clear();
  EXPECT_TRUE(Called("Shared OnEndDemo"));
}

TEST_F(ReferenceTest, SceneNestedInTheMainTimelineMakesNoClone) {
  ASSERT_TRUE(root.LoadSequence("seq/main.seq", true, false));
  auto* player = dynamic_cast<fxSequence*>(root.FindFx("Player"));
  ASSERT_NE(player, nullptr);
  auto* ref = dynamic_cast<fxReference*>(player->nested.FindFx("Ref"));
  ASSERT_NE(ref, nullptr);
  // Nested in the main timeline, "Shared" already runs there, so no clone is made.
  EXPECT_EQ(ref->Clone(), nullptr);
}

TEST_F(ReferenceTest, CameraReferenceClimbsTheChainAndStopsAtTheFirstName) {
  ASSERT_TRUE(root.LoadSequence("seq/main.seq", true, false));
  auto* camera = dynamic_cast<fxCamera*>(root.FindFx("MainCam"));
  auto* player = dynamic_cast<fxSequence*>(root.FindFx("Player"));
  ASSERT_NE(camera, nullptr);
  ASSERT_NE(player, nullptr);
  auto* camRef = dynamic_cast<fxCameraReference*>(player->nested.FindFx("CamRef"));
  auto* stopped = dynamic_cast<fxCameraReference*>(player->nested.FindFx("Stopped"));
  ASSERT_NE(camRef, nullptr);
  ASSERT_NE(stopped, nullptr);
  // CamRef finds MainCam one level up. Stopped names "Ref", found in its own timeline but not a
  // camera, so the search ends there with no camera.
  EXPECT_EQ(camRef->Camera, camera) << "found in the enclosing timeline";
  EXPECT_EQ(stopped->Camera, nullptr) << "\"Ref\" names a non-camera in its own timeline";

  // The camera's last matrices go into whatever buffer is current when the reference updates.
  camera->CamPosition = glm::vec3(1, 2, 3);
  camera->OnUpdate();
  const glm::mat4 view = camera->View;
  RenderBuffer other;
  other.width = 32;
  other.height = 16;
  RenderBuffer::Current = &other;
  // Moving the camera without updating it shows that the reference publishes the matrices computed
  // at the last camera update.
  camera->CamPosition = glm::vec3(50, 0, 0);  // not yet updated this frame
  camRef->OnUpdate();
  EXPECT_EQ(other.view, view);
  EXPECT_EQ(other.projection, camera->Projection);
  EXPECT_EQ(other.viewProjection, camera->Projection * view);
  EXPECT_EQ(camera->Transform.matrix, other.inverseView);
  stopped->OnUpdate();  // nothing to publish, nothing happens
  RenderBuffer::Current = &target;

  // Scene by itself: no enclosing timeline, so no camera.
  root.Clear();
  ASSERT_TRUE(root.LoadSequence("seq/scene.seq", true, false));
  camRef = dynamic_cast<fxCameraReference*>(root.FindFx("CamRef"));
  ASSERT_NE(camRef, nullptr);
  // Without an enclosing timeline there is nowhere above to find MainCam.
  EXPECT_EQ(camRef->Camera, nullptr);
}

}  // namespace
