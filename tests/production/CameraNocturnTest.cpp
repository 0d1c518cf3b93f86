// The journey camera over a stub ground: its sampler reads a synthetic patch copy (near-ground
// mode) or is left unbound, so that the ground can be raised between frames. Keyed poses come
// from timeline JSON as the loader reads them; updates run the drivers at a local time and then
// the camera's own update, as the timeline does.
#include "production/fxCameraNocturn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "effects/FxClassRegistry.h"
#include "gpu/RenderBuffer.h"
#include "model/AttribDriver.h"
#include "model/KeyFrameDriver.h"
#include "model/SafeJson.h"
#include "model/Sequence.h"
#include "model/Variable.h"

namespace {

constexpr const char* kVarCamComponents =
    "PosX|PosY|PosZ|RightX|RightY|RightZ|UpX|UpY|UpZ|AtX|AtY|AtZ|RotDegX|RotDegY|RotDegZ";

std::string Keys(const char* name, const std::vector<std::pair<int, float>>& points, int interpolation = 1) {
  std::string text = std::string(R"({"_attribName": ")") + name + R"(", "_eType": 1, "_eInterpolation": )" +
                     std::to_string(interpolation) + R"(, "_aKeys": [)";
  for (size_t i = 0; i < points.size(); ++i) {
    if (i) text += ", ";
    text += R"({"f": )" + std::to_string(points[i].first) + R"(, "v": )" + std::to_string(points[i].second) +
            R"(, "id": )" + std::to_string(i + 1) + "}";
  }
  return text + "]}";
}

class CameraNocturnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FramesPerSecond = 60.0f;
    if (!FxClassRegistry::Get().Find("fxCameraNocturn")) FxClassRegistry::Get().Register(fxCameraNocturn::InitClassDesc());
    VariableManager::DeleteAllForTests();
    varCam = CreateVariableFloat("Var_Cam", kVarCamComponents);
    patch.assign(4 * 4 * 4, 40);
    savedFrame = FrameCounter;
  }
  void TearDown() override {
    if (camera) camera->SetState(FxStateCreated);
    camera.reset();
    FrameCounter = savedFrame;
    VariableManager::DeleteAllForTests();
  }

  // A camera with position keys at frames 60, 120, 180 (x and z moving, y 50, 62, 58), an optional
  // "CamHeight" track and a keyed quaternion; its sampler on the stub ground; started.
  void Start(const std::string& properties, const std::string& extraDrivers = "", float qx = 0.0f, float qw = 1.0f) {
    std::string drivers = Keys("CamPosition.x", {{60, 0.0f}, {120, 40.0f}, {180, 80.0f}}) + ", " +
                          Keys("CamPosition.y", {{60, 50.0f}, {120, 62.0f}, {180, 58.0f}}) + ", " +
                          Keys("CamPosition.z", {{60, 10.0f}, {120, -20.0f}, {180, -50.0f}}) + ", " +
                          Keys("CamQuaternion.x", {{0, qx}}) + ", " + Keys("CamQuaternion.w", {{0, qw}});
    if (!extraDrivers.empty()) drivers += ", " + extraDrivers;
    std::string text = R"({"Class": "fxCameraNocturn", "Properties": {"Name": "Cam", )" + properties +
                       R"("_apAttribDrivers": [)" + drivers + "]}}";
    Json::Value object;
    ASSERT_TRUE(JsonParse(text, object)) << text;
    camera.reset(dynamic_cast<fxCameraNocturn*>(FxClassRegistry::Get().CreateFx(object, nullptr)));
    ASSERT_TRUE(camera);
    // The stub ground: near-ground mode over a 4 x 4 patch copy, unit space scaled up.
    camera->Sampler.Mode = LandscapeGround;
    camera->Sampler.UnitScale = glm::vec3(2.0f, 30.0f, 2.0f);
    camera->Sampler.Patch = TexelImage{patch.data(), 4, 4};
    camera->SetState(FxStateDemoStarted);
  }
  // The keyed pose at time t, then the camera's update there.
  void UpdateAt(float t) {
    ++FrameCounter;
    camera->localTime = t;
    for (const auto& driver : camera->drivers) driver->ApplyToProperty();
    keyedPosition = camera->CamPosition;
    keyedQuaternion = camera->CamQuaternion;
    camera->OnUpdate();
  }
  // Raises every corner height of the stub ground.
  void RaiseGround(uint8_t value) { std::fill(patch.begin(), patch.end(), value); }
  float Ground(const glm::vec3& p) { return camera->Sampler.GetHeight(p); }
  KeyFrameDriver* Track(const char* name) {
    ParamDesc* desc = camera->descriptor->FindParam(name);
    NoneDriver* driver = desc ? camera->FindDriver(desc) : nullptr;
    return dynamic_cast<KeyFrameDriver*>(driver);
  }

  std::unique_ptr<fxCameraNocturn> camera;
  VariableFloat* varCam = nullptr;
  std::vector<uint8_t> patch;
  glm::vec3 keyedPosition{0.0f};
  glm::vec4 keyedQuaternion{0.0f};
  int32_t savedFrame = 0;
};

constexpr const char* kBothOn = R"("HeightConstraint/Weight": 1.0, "LookAtConstraint/Weight": 1.0, )";

TEST_F(CameraNocturnTest, StartKeysTheGroundUnderEveryPositionKeyLinearly) {
  Start(kBothOn);
  KeyFrameDriver* heights = Track("CamHeight");
  ASSERT_NE(heights, nullptr);
  EXPECT_EQ(heights->_eInterpolation, InterpLinear);
  ASSERT_EQ(heights->keys.size(), 3u);
  const glm::vec3 keyed[3] = {{0.0f, 50.0f, 10.0f}, {40.0f, 62.0f, -20.0f}, {80.0f, 58.0f, -50.0f}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(heights->keys[static_cast<size_t>(i)].frame, 60 * (i + 1));
    EXPECT_FLOAT_EQ(heights->keys[static_cast<size_t>(i)].value, Ground(keyed[i]));
  }
  // The elevation probe is the path at item time 0 (before the first key: the first key's values).
  EXPECT_EQ(camera->ElevationProbe, keyed[0]);
  // A timeline that brings its own "CamHeight" keys keeps them.
  camera->SetState(FxStateCreated);
  Start(kBothOn, Keys("CamHeight", {{60, 7.0f}}));
  ASSERT_EQ(Track("CamHeight")->keys.size(), 1u);
  EXPECT_EQ(Track("CamHeight")->keys[0].value, 7.0f);
}

TEST_F(CameraNocturnTest, UnchangedGroundCorrectsNothingAndWeightZeroLeavesThePose) {
  Start(kBothOn);
  for (float t : {1.0f, 1.4f, 2.0f, 2.7f}) {
    UpdateAt(t);
    EXPECT_NEAR(camera->CamPosition.y, keyedPosition.y, 1e-4f) << t;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(camera->CamQuaternion[i], keyedQuaternion[i], 1e-6f) << t;
  }
  // Another ground, but both constraints off with the height weight.
  camera->SetState(FxStateCreated);
  Start(R"("HeightConstraint/Weight": 0.0, "LookAtConstraint/Weight": 1.0, )", "", -0.3f, 0.95f);
  RaiseGround(200);
  for (float t : {1.0f, 1.4f, 2.7f}) {
    UpdateAt(t);
    EXPECT_EQ(camera->CamPosition, keyedPosition);
    EXPECT_EQ(camera->CamQuaternion, keyedQuaternion);
  }
}

TEST_F(CameraNocturnTest, ChangedGroundMovesTheCameraOnlyBetweenHeightKeys) {
  Start(R"("HeightConstraint/Weight": 1.0, )");
  const glm::vec3 before = {0.0f, 50.0f, 10.0f}, after = {40.0f, 62.0f, -20.0f};
  const float oldBefore = Ground(before), oldAfter = Ground(after);
  RaiseGround(90);
  ++FrameCounter;
  const float riseBefore = Ground(before) - oldBefore, riseAfter = Ground(after) - oldAfter;
  ASSERT_GT(riseBefore, 1.0f);
  // Between the first two keys, a quarter of the way: the rise interpolated linearly.
  UpdateAt(1.25f);
  EXPECT_NEAR(camera->CamPosition.y - keyedPosition.y, riseBefore + (riseAfter - riseBefore) * 0.25f, 1e-3f);
  // Before the first key and after the last (t at or past the keys): none.
  for (float t : {0.5f, 3.5f}) {
    UpdateAt(t);
    EXPECT_EQ(camera->CamPosition.y, keyedPosition.y) << t;
  }
  // Half the weight, half the correction.
  camera->HeightWeight = 0.5f;
  UpdateAt(1.25f);
  EXPECT_NEAR(camera->CamPosition.y - keyedPosition.y, 0.5f * (riseBefore + (riseAfter - riseBefore) * 0.25f), 1e-3f);
}

TEST_F(CameraNocturnTest, LookAtWeightOneKeepsTheKeyedTargetInView) {
  // Pitched 30 degrees down, looking along -Z of its orientation.
  const float half = glm::radians(-30.0f) * 0.5f;
  Start(std::string(kBothOn) + R"("LookAtConstraint/Distance": 120.0, )", "", std::sin(half), std::cos(half));
  RaiseGround(120);
  for (float t : {1.3f, 2.2f}) {
    UpdateAt(t);
    ASSERT_GT(std::fabs(camera->CamPosition.y - keyedPosition.y), 1.0f);
    const glm::quat keyed = glm::normalize(glm::quat(keyedQuaternion.w, keyedQuaternion.x, keyedQuaternion.y, keyedQuaternion.z));
    const glm::vec3 target = keyedPosition - 120.0f * (glm::mat3_cast(keyed)[2]);
    const glm::quat now = glm::normalize(glm::quat(camera->CamQuaternion.w, camera->CamQuaternion.x,
                                                   camera->CamQuaternion.y, camera->CamQuaternion.z));
    const glm::vec3 forward = -glm::mat3_cast(now)[2];
    const glm::vec3 toward = glm::normalize(target - camera->CamPosition);
    EXPECT_GT(glm::dot(forward, toward), 0.99999f) << t;
    // The view matrix of the camera's own update looks there too.
    const glm::vec4 inView = camera->View * glm::vec4(target, 1.0f);
    EXPECT_NEAR(inView.x / inView.z, 0.0f, 1e-3f);
    EXPECT_NEAR(inView.y / inView.z, 0.0f, 1e-3f);
    EXPECT_LT(inView.z, 0.0f);
  }
}

TEST_F(CameraNocturnTest, AnEyeMovedOntoTheKeptPointKeepsTheKeyedOrientation) {
  // Looking straight down from y 50..62; the sampler unbound, so the "ground" is each key's own y,
  // and "CamHeight" keys 40 above it: the correction is -40, onto the point kept 40 below.
  const float half = glm::radians(-90.0f) * 0.5f;
  Start(std::string(kBothOn) + R"("LookAtConstraint/Distance": 40.0, )",
        Keys("CamHeight", {{60, 90.0f}, {120, 102.0f}, {180, 98.0f}}), std::sin(half), std::cos(half));
  camera->Sampler.Mode = LandscapeUnbound;
  UpdateAt(1.5f);
  EXPECT_NEAR(camera->CamPosition.y, keyedPosition.y - 40.0f, 1e-3f);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(std::isfinite(camera->CamQuaternion[i]));
    EXPECT_NEAR(camera->CamQuaternion[i], keyedQuaternion[i] / glm::length(keyedQuaternion), 1e-6f);
  }
}

TEST_F(CameraNocturnTest, VarCamGetsThePoseWhereItCanTakeIt) {
  Start("");
  UpdateAt(2.0f);
  // Identity orientation: unit axes, angles 0.
  const float expected[15] = {40.0f, 62.0f, -20.0f, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  for (int i = 0; i < 15; ++i) EXPECT_NEAR(varCam->values[static_cast<size_t>(i)], expected[i], 1e-6f) << i;

  // A quarter turn about y: the At axis along +x, RotDegY -90.
  camera->SetState(FxStateCreated);
  Start("", "", 0.0f, 1.0f);
  camera->drivers.clear();
  camera->CamQuaternion = glm::vec4(0.0f, std::sin(glm::radians(45.0f)), 0.0f, std::cos(glm::radians(45.0f)));
  camera->OnUpdate();
  EXPECT_NEAR(varCam->values[9], 1.0f, 1e-5f);
  EXPECT_NEAR(varCam->values[13], -90.0f, 1e-3f);

  // Locked: nothing written.
  varCam->flags |= kVariableFlagLocked;
  camera->CamPosition = glm::vec3(-1.0f);
  camera->OnUpdate();
  EXPECT_NE(varCam->values[0], -1.0f);

  // A smaller "Var_Cam": only its own components.
  VariableManager::DeleteAllForTests();
  VariableFloat* small = CreateVariableFloat("Var_Cam", "PosX|PosY|PosZ|RightX");
  ASSERT_EQ(small->values.size(), 4u);
  camera->OnUpdate();
  EXPECT_EQ(small->values[0], -1.0f);
  EXPECT_NEAR(small->values[3], 0.0f, 1e-5f);
  // None at all: nothing happens.
  VariableManager::DeleteAllForTests();
  camera->OnUpdate();
}

TEST_F(CameraNocturnTest, KeyOperationsCarryTheHeightTrack) {
  Start("");
  // "Key Position" at 2.5 s (frame 150): the three position tracks and "CamHeight" there, with
  // the ground under the keyed position.
  camera->CamPosition = glm::vec3(12.0f, 70.0f, -33.0f);
  camera->localTime = 2.5f;
  const int32_t index = camera->KeyPosition(-1.0f);
  KeyFrameDriver* heights = Track("CamHeight");
  ASSERT_NE(heights, nullptr);
  const int32_t key = heights->FindKey(150);
  ASSERT_GE(key, 0);
  EXPECT_EQ(index, key);
  EXPECT_FLOAT_EQ(heights->keys[static_cast<size_t>(key)].value, Ground({12.0f, 70.0f, -33.0f}));
  EXPECT_GE(Track("CamPosition.z")->FindKey(150), 0);
  // At a given time: the curve's position there, and its ground (not the curve's height).
  const int32_t atTime = camera->KeyPosition(1.5f);
  const int32_t key90 = heights->FindKey(90);
  ASSERT_GE(key90, 0);
  EXPECT_EQ(atTime, key90);
  EXPECT_FLOAT_EQ(heights->keys[static_cast<size_t>(key90)].value, Ground({20.0f, 56.0f, -5.0f}));
  // Moving and deleting keys move and delete the height key with the pose keys.
  camera->localTime = 2.5f;
  camera->MoveKeys(10.0f / 60.0f, false, false);
  EXPECT_GE(heights->FindKey(160), 0);
  EXPECT_LT(heights->FindKey(150), 0);
  EXPECT_GE(Track("CamPosition.x")->FindKey(160), 0);
  camera->DeleteKeys(160.0f / 60.0f);
  EXPECT_LT(heights->FindKey(160), 0);
  EXPECT_LT(Track("CamPosition.x")->FindKey(160), 0);
}

}  // namespace
