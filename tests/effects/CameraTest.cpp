// The camera effect on a processor-side render buffer: matrices for known poses, the vanishing
// point, lock, attach, distance, look-at, offsets, the gamepad through an injected state, and the
// pose key operations with their edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "effects/FxClassRegistry.h"
#include "effects/fxCamera.h"
#include "gpu/RenderBuffer.h"
#include "model/KeyFrameDriver.h"
#include "model/Sequence.h"
#include "platform/Gamepad.h"

namespace {

// Component-wise with an absolute tolerance, since the matrix products carry rounding that exact
// equality would reject.
void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FxClassRegistry::Get();
    // The frame rate and total time are globals; resetting them makes frame n mean n / 60 seconds
    // in every test and gives the pad a known clock.
    FramesPerSecond = 60.0f;
    FrameTotalTime = 0.0;
    // A 200 by 100 target gives aspect 2, which the projection check reproduces through
    // perspectiveFov with the same width and height.
    buffer.width = 200;
    buffer.height = 100;
    RenderBuffer::Current = &buffer;
    camera = static_cast<fxCamera*>(fxCamera::GetClassDesc()->factory(fxCamera::GetClassDesc()));
    sequence.AddFx(camera);  // the sequence owns it; a 600-frame item
    camera->Name = "Cam";
  }
  void TearDown() override {
    // The gamepad override is dropped first because the pad tests install a lambda capturing the
    // fixture; leaving it set would let later reads call into a destroyed object.
    platform::SetGamepadOverride(nullptr);
    sequence.Clear();
    RenderBuffer::Current = nullptr;
    FrameTotalTime = 0.0;
  }
  // An effect of the sequence whose transform others may follow.
  rvTransform& AddTarget(const char* name, const glm::mat4& matrix) {
    // Each transform is owned by the fixture through unique_ptr, so the address given to
    // fx->transform stays valid when the vector grows with later targets.
    targets.push_back(std::make_unique<rvTransform>());
    targets.back()->matrix = matrix;
    // A plain fxBase carrying only a name and a transform, enough for the camera to find it by
    // name when it resolves attach, distance and look-at targets.
    fxBase* fx = fxBase::GetClassDesc()->factory(fxBase::GetClassDesc());
    fx->Name = name;
    fx->transform = targets.back().get();
    sequence.AddFx(fx);
    return *targets.back();
  }
  // ToView maps a world point with w = 1 into view space; Eye reads the translation column of the
  // published inverse view, the eye's world position.
  glm::vec3 ToView(const glm::vec3& world) const { return glm::vec3(camera->View * glm::vec4(world, 1.0f)); }
  glm::vec3 Eye() const { return glm::vec3(buffer.inverseView[3]); }
  KeyFrameDriver* Track(const char* name) {
    // Null when the parameter has no driver or its driver is not a keyframe track; Frames then
    // returns an empty list.
    return dynamic_cast<KeyFrameDriver*>(camera->FindDriver(camera->descriptor->FindParam(name)));
  }
  std::vector<int32_t> Frames(const char* name) {
    std::vector<int32_t> frames;
    if (KeyFrameDriver* track = Track(name))
      for (const KeyFrameKey& key : track->keys) frames.push_back(key.frame);
    return frames;
  }
  // A key on CamPosition.x at a frame with a value, through the camera's own operation.
  void KeyX(int32_t frame, float value) {
    // Frame over 60 matches FramesPerSecond from SetUp, so frame 30 is 0.5 s; the negative time
    // argument keys at this localTime, as the frames read back in the key tests show.
    camera->localTime = static_cast<float>(frame) / 60.0f;
    camera->CamPosition.x = value;
    camera->AddKey("CamPosition.x", -1.0f);
  }

  RenderBuffer buffer;
  Sequence sequence{1};
  fxCamera* camera = nullptr;
  std::vector<std::unique_ptr<rvTransform>> targets;
};

TEST_F(CameraTest, KnownPosesGiveTheirViewAndArePublished) {
  const float s = std::sqrt(0.5f);
  const struct {
    glm::vec3 position;
    glm::vec4 quaternion;
    bool flipz;
    glm::vec3 world, view;  // a world point and where the view puts it
  } cases[] = {
      {{0, 0, -100}, {0, 0, 0, 1}, false, {0, 0, -110}, {0, 0, -10}},
      {{0, 0, -100}, {0, 0, 0, 1}, false, {3, 2, -110}, {3, 2, -10}},
      {{0, 0, -100}, {0, 0, 0, 1}, true, {1, 0, -90}, {-1, 0, -10}},
      {{0, 0, 0}, {0, s, 0, s}, false, {-10, 0, 0}, {0, 0, -10}},          // turned 90 degrees about Y
      {{0, 0, 0}, {0, 2 * s, 0, 2 * s}, false, {-10, 0, 0}, {0, 0, -10}},  // normalised before use
      {{5, 0, 0}, {0, 0, 0, 0}, false, {5, 0, -10}, {0, 0, -10}},          // length 0: the identity
  };
  for (const auto& c : cases) {
    camera->CamPosition = c.position;
    camera->CamQuaternion = c.quaternion;
    camera->Flipz = c.flipz;
    camera->OnUpdate();
    ExpectNear(ToView(c.world), c.view);
    ExpectNear(Eye(), c.position);
  }
  // The expected projection: 60 degrees of vertical field, the buffer's size, near 0.1 and far
  // 1000, compared element by element.
  const glm::mat4 projection = glm::perspectiveFov(glm::radians(60.0f), 200.0f, 100.0f, 0.1f, 1000.0f);
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) EXPECT_NEAR(buffer.projection[col][row], projection[col][row], 1e-5f);
  EXPECT_EQ(buffer.view, camera->View);
  EXPECT_EQ(buffer.viewProjection, camera->Projection * camera->View);
  EXPECT_NEAR(buffer.fieldOfView, glm::radians(60.0f), 1e-6f);
  // The camera's own Transform holds the inverse view, the matrix effects attached to the camera
  // follow.
  EXPECT_EQ(camera->Transform.matrix, buffer.inverseView) << "the world matrix others attach to";
}

TEST_F(CameraTest, VanishingPointInvertsXButNotY) {
  camera->VanishingPt = glm::vec2(0.5f, 0.25f);
  camera->OnUpdate();
  // The vanishing point sits in the third projection column with x negated and y as given.
  EXPECT_FLOAT_EQ(camera->Projection[2][0], -0.5f);
  EXPECT_FLOAT_EQ(camera->Projection[2][1], 0.25f);
  // A point straight ahead moves off the centre by (x, -y) in normalized device coordinates.
  const glm::vec4 clip = camera->Projection * glm::vec4(0.0f, 0.0f, -10.0f, 1.0f);
  EXPECT_NEAR(clip.x / clip.w, 0.5f, 1e-6f);
  EXPECT_NEAR(clip.y / clip.w, -0.25f, 1e-6f);
}

TEST_F(CameraTest, LockedHoldsThePreviousPoseAgainstDrivers) {
  // Keys move CamPosition.x from 0 to 60 over one second.
  KeyX(0, 0.0f);
  KeyX(60, 60.0f);
  camera->localTime = 0.0f;
  camera->ApplyDrivers();
  camera->OnUpdate();
  ExpectNear(Eye(), glm::vec3(0, 0, -100));
  camera->ControlMode = CameraControlLocked;
  camera->localTime = 0.5f;
  camera->ApplyDrivers();
  EXPECT_NEAR(camera->CamPosition.x, 30.0f, 1e-3f) << "the driver wrote";
  // Locked mode restores the pose held before this update, overwriting the driven x back to the
  // earlier (0,0,-100).
  camera->OnUpdate();
  ExpectNear(Eye(), glm::vec3(0, 0, -100));
  EXPECT_EQ(camera->CamPosition, glm::vec3(0, 0, -100));
  camera->ControlMode = CameraControlNone;
  // Back in CameraControlNone, re-applied drivers take effect again: the eye moves to x = 30.
  camera->ApplyDrivers();
  camera->OnUpdate();
  ExpectNear(Eye(), glm::vec3(30, 0, -100));
}

TEST_F(CameraTest, AttachDistanceAndLookAtPlaceTheEye) {
  AddTarget("Ship", glm::translate(glm::mat4(1.0f), glm::vec3(10, 0, 0)));
  AddTarget("Planet", glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -200)));
  AddTarget("Beacon", glm::translate(glm::mat4(1.0f), glm::vec3(50, 0, 0)));
  camera->CamPosition = glm::vec3(0, 0, -100);

  camera->AttachFxSource = "Ship";
  camera->AttachOffsetWorld = glm::vec3(0, 1, 0);
  // OnItemEnter resolves the target names, so it is called again after each name change before
  // OnUpdate.
  camera->OnItemEnter();
  camera->OnUpdate();
  // The eye is CamPosition plus the Ship's translation (10,0,0) plus the world offset (0,1,0).
  ExpectNear(Eye(), glm::vec3(10, 1, -100));

  const struct {
    float factor;
    glm::vec3 eye;
  } distances[] = {{1.0f, {10, 1, -100}}, {0.0f, {0, 0, -200}}, {0.5f, {5, 0.5f, -150}}};
  camera->DistanceFxTarget = "Planet";
  camera->OnItemEnter();
  for (const auto& d : distances) {
    camera->DistanceFactor = d.factor;
    camera->OnUpdate();
    ExpectNear(Eye(), d.eye);
  }

  // Look-at turns Z toward the target; with Flipz clear the camera faces away from it.
  camera->AttachFxSource.clear();
  camera->DistanceFxTarget.clear();
  camera->LookAtFxTarget = "Beacon";
  camera->CamPosition = glm::vec3(0, 0, 0);
  camera->OnItemEnter();
  camera->OnUpdate();
  // From the origin toward the Beacon at (50,0,0): without Flipz the opposite point (-10,0,0) is
  // straight ahead, so the camera faces away from the target.
  ExpectNear(ToView(glm::vec3(-10, 0, 0)), glm::vec3(0, 0, -10));
  camera->Flipz = true;
  camera->OnUpdate();
  ExpectNear(ToView(glm::vec3(50, 0, 0)), glm::vec3(0, 0, -50));

  // A look-at point on the eye keeps the axes instead of turning into NaN.
  camera->Flipz = false;
  // The offset moves the look-at point onto the eye at the origin; the view keeps its axes, so
  // (0,0,-10) stays put and every element stays finite.
  camera->LookAtOffsetWorld = glm::vec3(-50, 0, 0);
  camera->OnUpdate();
  ExpectNear(ToView(glm::vec3(0, 0, -10)), glm::vec3(0, 0, -10));
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) EXPECT_TRUE(std::isfinite(buffer.view[col][row]));

  // Unknown names leave the features off.
  camera->LookAtFxTarget = "Nobody";
  camera->OnItemEnter();
  // An unknown name leaves lookAtTarget null and transform on the camera's own Transform.
  EXPECT_EQ(camera->lookAtTarget, nullptr);
  EXPECT_EQ(camera->transform, &camera->Transform);
}

TEST_F(CameraTest, OffsetsScaleWithModulo) {
  camera->CamPosition = glm::vec3(0, 0, 0);
  camera->OffsetWorldPos = glm::vec3(1, 2, 3);
  camera->OffsetLocalPos = glm::vec3(1, 0, 0);
  camera->OffsetWorldRot = glm::vec3(0, 0, 30);
  camera->OffsetModulo = 0.0f;
  camera->OnUpdate();
  // With OffsetModulo 0 the offsets have no effect: the eye stays at the origin and the 30-degree
  // roll leaves the view unchanged.
  ExpectNear(Eye(), glm::vec3(0, 0, 0));
  ExpectNear(ToView(glm::vec3(0, 0, -10)), glm::vec3(0, 0, -10));
  camera->OffsetModulo = 2.0f;
  camera->OffsetWorldRot = glm::vec3(0);
  camera->OnUpdate();
  // Modulo 2 scales both position offsets: 2 * (1,2,3) + 2 * (1,0,0) = (4,4,6).
  ExpectNear(Eye(), glm::vec3(4, 4, 6));
  camera->OffsetLocalRot = glm::vec3(0, 45, 0);  // 90 degrees about the eye's up through the origin
  camera->OffsetWorldPos = glm::vec3(0);
  camera->OffsetLocalPos = glm::vec3(0);
  camera->OnUpdate();
  // 45 degrees scaled by 2 is a quarter turn about up, which brings (10,0,0) in front at distance
  // 10.
  ExpectNear(ToView(glm::vec3(10, 0, 0)), glm::vec3(0, 0, -10));
}

// ---- gamepad ----

struct PadScript {
  platform::GamepadState state;
  // Counts every call of the override, including calls for slots it refuses.
  int reads = 0;
};

class CameraPadTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    platform::SetGamepadOverride([this](int slot, platform::GamepadState& out) {
      ++pad.reads;
      // Only slot 0 reports a pad; other slots return false as if nothing were connected.
      if (slot != 0) return false;
      out = pad.state;
      return true;
    });
    camera->ControlMode = CameraControlPadAlways;
    camera->CamPosition = glm::vec3(0);
    camera->SpeedPos = 0.0f;  // 0.1 units per second
    // OnItemEnter after the mode and position are set, so the next update is the first pad step,
    // which the step test shows has no elapsed time.
    camera->OnItemEnter();
  }
  void Frame(double time) {
    // The pad step measures its time from FrameTotalTime, so each frame sets that global before
    // updating.
    FrameTotalTime = time;
    camera->OnUpdate();
  }
  PadScript pad;
};

TEST_F(CameraPadTest, OnlyThePadModesReadTheGamepad) {
  const struct {
    int32_t mode;
    bool selected;
    int reads;
  } cases[] = {{CameraControlNone, false, 0},
               {CameraControlLocked, false, 0},
               {CameraControlPadWhenSelected, false, 0},
               {CameraControlPadWhenSelected, true, 16},
               {CameraControlPadAlways, false, 16}};
  for (const auto& c : cases) {
    pad.reads = 0;
    camera->ControlMode = c.mode;
    // Track 0, item 0 holds the camera; an entry past the tracks is skipped.
    sequence.selection = {uint64_t{7}};
    if (c.selected) sequence.selection.push_back(0);
    camera->OnUpdate();
    EXPECT_EQ(pad.reads, c.reads) << "mode " << c.mode;
  }
}

TEST_F(CameraPadTest, FirstStepHasNoTimeAndTheDeadZoneIsInclusive) {
  const struct {
    float stick;  // LEFT_Y, pushed up is negative
    float moved;  // along +Z after one second
  } cases[] = {{-1.0f, 0.1f}, {-0.05f, 0.0f}, {0.05f, 0.0f}, {-0.5f, 0.05f}};
  for (const auto& c : cases) {
    camera->CamPosition = glm::vec3(0);
    camera->OnItemEnter();
    pad.state.axes[platform::PadLeftY] = c.stick;
    // Frame at 10 s is the first step, with dt 0; Frame at 11 s then applies one second of stick.
    Frame(10.0);
    EXPECT_EQ(camera->CamPosition, glm::vec3(0)) << "dt is 0 on the first step";
    Frame(11.0);
    EXPECT_NEAR(camera->CamPosition.z, c.moved, 1e-5f) << "stick " << c.stick;
  }
}

TEST_F(CameraPadTest, StartPausesIgnoringTheRestAndResumesWithoutRewinding) {
  sequence.Start();
  sequence.time = 2.0f;
  Frame(1.0);
  pad.state.buttons[platform::PadStart] = true;
  pad.state.buttons[platform::PadDpadUp] = true;
  // Start toggles play on the press; in that frame the d-pad is not applied, so the position is
  // still zero.
  Frame(2.0);
  EXPECT_FALSE(sequence.playing);
  EXPECT_EQ(camera->CamPosition, glm::vec3(0)) << "the other controls wait for the next frame";
  // A held Start does not toggle again, and while paused the held d-pad raises y.
  Frame(3.0);  // still held: no second toggle; paused, so moving works
  EXPECT_FALSE(sequence.playing);
  EXPECT_GT(camera->CamPosition.y, 0.0f);
  pad.state.buttons[platform::PadStart] = false;
  pad.state.buttons[platform::PadDpadUp] = false;
  Frame(4.0);
  pad.state.buttons[platform::PadStart] = true;
  Frame(5.0);
  EXPECT_TRUE(sequence.playing);
  // Pausing and resuming leaves the sequence time at 2.0 instead of rewinding it.
  EXPECT_FLOAT_EQ(sequence.time, 2.0f);
}

TEST_F(CameraPadTest, LevellingKeepsTheHeading) {
  // Heading 90 degrees about Y, then pitched and rolled.
  const glm::quat heading = glm::angleAxis(glm::half_pi<float>(), glm::vec3(0, 1, 0));
  const glm::quat q = heading * glm::angleAxis(0.3f, glm::vec3(1, 0, 0)) * glm::angleAxis(0.2f, glm::vec3(0, 0, 1));
  camera->CamQuaternion = glm::vec4(q.x, q.y, q.z, q.w);
  pad.state.buttons[platform::PadY] = true;
  // Two frames with Y held; the first has dt 0.
  Frame(1.0);
  Frame(2.0);
  const glm::vec4& c = camera->CamQuaternion;
  const glm::quat levelled = glm::normalize(glm::quat(c.w, c.x, c.y, c.z));
  // q and -q are the same rotation, so the check takes the absolute dot product with the pure
  // 90-degree heading.
  EXPECT_NEAR(std::fabs(glm::dot(levelled, heading)), 1.0f, 1e-3f);
}

// ---- key operations ----

TEST_F(CameraTest, AddKeyRewritesAtTheSameFrameAndFreezesTheCurve) {
  KeyX(30, 5.0f);
  KeyFrameDriver* track = Track("CamPosition.x");
  ASSERT_NE(track, nullptr);
  const uint32_t id = track->keys[0].id;
  KeyX(30, 7.0f);
  // A second key at frame 30 rewrites the value of the first and keeps its id instead of adding a
  // key.
  ASSERT_EQ(track->keys.size(), 1u);
  EXPECT_EQ(track->keys[0].id, id);
  EXPECT_EQ(track->keys[0].value, 7.0f);

  // On a linear curve from 0 (frame 0) to 60 (frame 60), a key at 0.25 s freezes 15 there.
  track->keys = {{0, 0.0f, 1}, {60, 60.0f, 2}};
  // Ids 1 and 2 on a linear curve; the explicit 0.25 s is frame 15, where the curve reads 15, so
  // the -1 in CamPosition.x is not what gets keyed.
  track->_eInterpolation = InterpLinear;
  camera->localTime = 0.9f;
  camera->CamPosition.x = -1.0f;
  EXPECT_EQ(camera->AddKey("CamPosition.x", 0.25f), 1);
  EXPECT_EQ(Frames("CamPosition.x"), (std::vector<int32_t>{0, 15, 60}));
  EXPECT_NEAR(track->keys[1].value, 15.0f, 1e-4f);
  EXPECT_FLOAT_EQ(camera->localTime, 0.9f) << "the local time comes back";
  // An unknown track and a track driven by another driver type both return -1.
  EXPECT_EQ(camera->AddKey("NoSuchTrack", -1.0f), -1);
  camera->SetDriverType(camera->descriptor->FindParam("CamPosition.y"), DriverSinus);
  EXPECT_EQ(camera->AddKey("CamPosition.y", -1.0f), -1) << "another driver type is left alone";

  // KeyPosition and KeyRotation key the seven pose tracks.
  camera->localTime = 1.0f;
  // localTime 1.0 is frame 60; the three names checked stand for the seven pose tracks.
  camera->KeyPosition(-1.0f);
  camera->KeyRotation(-1.0f);
  for (const char* name : {"CamPosition.z", "CamQuaternion.x", "CamQuaternion.w"})
    EXPECT_EQ(Frames(name), (std::vector<int32_t>{60})) << name;
}

TEST_F(CameraTest, DeleteAndMoveKeys) {
  KeyX(10, 1.0f);
  KeyX(20, 2.0f);
  // 15/60 s is frame 15, where no key exists, so nothing is removed; DeleteKeys with -1 uses
  // localTime, frame 20.
  camera->DeleteKey("CamPosition.x", 15.0f / 60.0f);
  EXPECT_EQ(Frames("CamPosition.x"), (std::vector<int32_t>{10, 20})) << "no key at that frame";
  camera->localTime = 20.0f / 60.0f;
  camera->DeleteKeys(-1.0f);
  EXPECT_EQ(Frames("CamPosition.x"), (std::vector<int32_t>{10}));

  const struct {
    std::vector<int32_t> frames;
    int32_t playHead;
    int32_t d;
    bool dragBefore, dragAfter;
    std::vector<int32_t> expected;
  } moves[] = {
      {{10, 13, 16}, 13, -3, false, false, {10, 16}},         // lands on the key before: removes it
      {{10, 13, 16}, 13, -3, false, true, {10, 13}},          // the dragged key after still moves
      {{10, 13, 16}, 13, 3, true, false, {13, 16}},           // the mirror case
      {{4, 10, 13, 16}, 13, -3, true, true, {1, 7, 10, 13}},  // everything travels
      {{10, 13, 16}, 13, 3, false, false, {10, 16}},          // lands on the key after
      {{10, 13}, 12, -3, true, true, {10, 13}},               // no key at the play head
  };
  // Each case rebuilds the track; with {4,10,13,16}, play head 13, delta -3 and both drags, every
  // key shifts to {1,7,10,13}, while a key landing on an undragged neighbour replaces it.
  for (const auto& m : moves) {
    KeyFrameDriver* track = Track("CamPosition.x");
    track->keys.clear();
    // Values equal frames, so a key that moved is recognisable by value differing from frame, and
    // must differ by exactly the delta.
    for (int32_t f : m.frames) track->keys.push_back({f, static_cast<float>(f), 0});  // shared ids, as loaded
    camera->localTime = static_cast<float>(m.playHead) / 60.0f;
    camera->MoveKey("CamPosition.x", static_cast<float>(m.d) / 60.0f, m.dragBefore, m.dragAfter);
    EXPECT_EQ(Frames("CamPosition.x"), m.expected)
        << "delta " << m.d << " before " << m.dragBefore << " after " << m.dragAfter;
    for (const KeyFrameKey& key : track->keys) {
      const bool moved = std::find(m.frames.begin(), m.frames.end(), key.frame) == m.frames.end() ||
                         key.value != static_cast<float>(key.frame);
      if (moved) {
        EXPECT_EQ(static_cast<int32_t>(key.value) + m.d, key.frame) << "a key keeps its value";
      }
    }
  }
}

TEST_F(CameraTest, StepTimeMovesWholeFramesWithinTheTimeline) {
  sequence.time = 1.0f;
  const float quarter = 0.25f / 60.0f;
  // The fraction carries between calls: two quarters (0.5) already give one frame, six (1.5) give
  // two.
  const int expectedFrames[] = {0, 1, 1, 1, 1, 2, 2, 2, 2};  // after 1, 2, ... 9 calls
  for (int call = 0; call < 9; ++call) {
    camera->StepTime(quarter, false, false, false);
    EXPECT_NEAR(sequence.time, 1.0f + expectedFrames[call] / 60.0f, 1e-5f) << "call " << call + 1;
  }
  // The time is clamped to the item: 0 below, and 10 s, the 600-frame item at 60 frames per
  // second, above.
  camera->StepTime(-100.0f, false, false, false);
  EXPECT_FLOAT_EQ(sequence.time, 0.0f);
  camera->StepTime(100.0f, false, false, false);
  EXPECT_FLOAT_EQ(sequence.time, 10.0f);

  // With moveKeys the keys at the play head travel with it.
  camera->StepRemainder = 0.0f;
  // The remainder is cleared first so the fraction left by the earlier calls does not shift this
  // two-frame step.
  KeyX(30, 1.0f);
  camera->localTime = 0.5f;
  // Play head at 0.5 s, frame 30, with moveKeys set: the key there moves two frames, to 32.
  camera->StepTime(2.0f / 60.0f, false, true, false);
  EXPECT_EQ(Frames("CamPosition.x"), (std::vector<int32_t>{32}));
}

TEST_F(CameraTest, JumpToKeyFindsTheNearestKeyOfAnyTrackOncePerPress) {
  // Keys on CamPosition.x at frames 30 and 90 and one on CamFov at 70, with the play head at frame
  // 50.
  KeyX(30, 1.0f);
  KeyX(90, 2.0f);
  camera->localTime = 50.0f / 60.0f;
  camera->AddKey("CamFov", 70.0f / 60.0f);  // any keyframe track counts
  const struct {
    bool previous, next;
    float startTime, time;
  } cases[] = {
      {false, true, 5.0f, 5.0f + 20.0f / 60.0f},  // to frame 70 (CamFov)
      {false, true, 5.0f, 5.0f},                  // still held: latched
      {false, false, 5.0f, 5.0f},                 // released
      {true, false, 5.0f, 5.0f - 20.0f / 60.0f},  // back to frame 30
      {false, false, 5.0f, 5.0f},
      {true, true, 5.0f, 5.0f},  // both held: nothing
      {false, false, 0.1f, 0.1f},
      {true, false, 0.1f, 0.0f},  // never below 0
  };
  for (const auto& c : cases) {
    // The jump moves the sequence time by the frame distance from localTime (frame 50): +20 to
    // frame 70, -20 to frame 30, and is applied once per press until both buttons are released.
    sequence.time = c.startTime;
    camera->JumpToKey(c.previous, c.next);
    EXPECT_NEAR(sequence.time, c.time, 1e-5f) << c.previous << c.next;
  }
}

TEST_F(CameraTest, KeyQueries) {
  // Keys at 0.5 s (value 1) and 1.5 s (value 3); the queries return (time, value) pairs.
  KeyX(30, 1.0f);
  KeyX(90, 3.0f);
  const struct {
    float time;
    std::pair<float, float> before, after;
  } cases[] = {
      {0.0f, {0.5f, 1.0f}, {0.5f, 1.0f}},  // before the first: the first both ways
      {1.0f, {0.5f, 1.0f}, {1.5f, 3.0f}},
      {2.0f, {1.5f, 3.0f}, {1.5f, 3.0f}},  // after the last: the last both ways
  };
  for (const auto& c : cases) {
    EXPECT_EQ(camera->GetKeyBefore("CamPosition.x", c.time), c.before) << c.time;
    EXPECT_EQ(camera->GetKeyAfter("CamPosition.x", c.time), c.after) << c.time;
  }
  camera->localTime = 0.25f;
  camera->CamPosition.y = 4.0f;
  // A track with no keys answers with the current localTime and parameter value; a missing track
  // answers (0, 0).
  EXPECT_EQ(camera->GetKeyBefore("CamPosition.y", 1.0f), std::make_pair(0.25f, 4.0f)) << "no keys";
  EXPECT_EQ(camera->GetKeyAfter("Missing", 1.0f), std::make_pair(0.0f, 0.0f));

  // The loose tolerance accepts any curve between the two keys; at 1.5 s the key's own value must
  // come back.
  EXPECT_NEAR(camera->GetValueAtTime("CamPosition.x", 1.0f), 2.0f, 0.5f);
  EXPECT_FLOAT_EQ(camera->GetValueAtTime("CamPosition.x", 1.5f), 3.0f);
  // Sampling at other times leaves localTime where it was.
  EXPECT_FLOAT_EQ(camera->localTime, 0.25f);

  float value = 0.0f, time = 0.0f;
  // Index 1 is the second key, (1.5 s, 3); indices 2 and -1 are out of range and return false, the
  // last case also with a null time pointer.
  ASSERT_TRUE(camera->GetPositionXKey(1, value, &time));
  EXPECT_EQ(std::make_pair(time, value), std::make_pair(1.5f, 3.0f));
  EXPECT_FALSE(camera->GetPositionXKey(2, value, &time));
  EXPECT_FALSE(camera->GetPositionXKey(-1, value, nullptr));
}

}  // namespace
