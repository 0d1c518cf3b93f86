// The journey camera: a keyed camera that keeps above the landscape and can look at a target.
// Its parameters, the ground heights recorded with the position keys, the per-frame height and
// look-at corrections and the pose published to "Var_Cam".
#include "production/fxCameraNocturn.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include "display/QuatMath.h"
#include "effects/fxShader.h"
#include "model/AttribDriver.h"
#include "model/KeyFrameDriver.h"
#include "model/Sequence.h"
#include "model/Variable.h"

namespace {

// 180 divided by pi as a float; PublishPose uses it to turn its three atan2 angles from radians
// into degrees.
constexpr float kRadiansToDegrees = 57.29578f;
// ShortestArc treats dot products within this of 1 or -1 as parallel or opposite, where the
// general formula would divide by nearly zero.
constexpr float kEpsilon = 1.1920929e-7f;  // 2^-23

// The button handler gets the owner as a plain fxBase; on any other effect type the cast fails and
// the press does nothing.
void PressKeyHeights(fxBase* owner) {
  if (auto* camera = dynamic_cast<fxCameraNocturn*>(owner)) camera->KeyHeights();
}

// glm::quat takes w first, while the camera keeps its quaternion as a vec4 in x, y, z, w order;
// these two helpers convert between the orders.
glm::quat ToQuat(const glm::vec4& xyzw) { return glm::quat(xyzw.w, xyzw.x, xyzw.y, xyzw.z); }
glm::vec4 FromQuat(const glm::quat& q) { return glm::vec4(q.x, q.y, q.z, q.w); }

// The unit quaternion of (x, y, z, w), the identity when its length is not greater than 0.
glm::quat Normalised(const glm::vec4& xyzw) {
  const float length = glm::length(xyzw);
  return length > 0.0f ? ToQuat(xyzw / length) : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}

// The shortest-arc rotation from unit vector a to unit vector b.
glm::quat ShortestArc(const glm::vec3& a, const glm::vec3& b) {
  const float c = glm::dot(a, b);
  if (c >= 1.0f - kEpsilon) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  // For opposite vectors any perpendicular axis will do. The cross product with Z fails when a
  // lies along Z, so X is used then: a = (0, 0, 1) gives axis (0, -1, 0), a half turn about -Y.
  if (c < -1.0f + kEpsilon) {
    glm::vec3 axis = glm::cross(glm::vec3(0.0f, 0.0f, 1.0f), a);
    if (glm::dot(axis, axis) < kEpsilon) axis = glm::cross(glm::vec3(1.0f, 0.0f, 0.0f), a);
    return glm::angleAxis(glm::pi<float>(), glm::normalize(axis));
  }
  // s is 2cos(θ/2) and |a×b| is sin θ, so w = cos(θ/2) and v = sin(θ/2)·axis. For a = X and b = Y:
  // c = 0, s = √2, w ≈ 0.707, v = (0, 0, 0.707), a quarter turn about Z.
  const float s = std::sqrt(2.0f * (1.0f + c));
  const glm::vec3 v = glm::cross(a, b) / s;
  return glm::quat(s * 0.5f, v.x, v.y, v.z);
}

}  // namespace

// The "Key Heights" button calls PressKeyHeights with this effect as its owner.
fxCameraNocturn::fxCameraNocturn(ClassDesc* desc) : fxCamera(desc), KeyHeightsButton(&PressKeyHeights) {}

ClassDesc* fxCameraNocturn::GetClassDesc() {
  static ClassDesc desc(fxCamera::GetClassDesc(), "fxCameraNocturn", &fxCameraNocturn::Create);
  return &desc;
}

fxBase* fxCameraNocturn::Create(ClassDesc* desc) { return CreateEffect<fxCameraNocturn>(desc); }

ClassDesc* fxCameraNocturn::InitClassDesc() {
  using T = fxCameraNocturn;
  ClassDesc* desc = GetClassDesc();
  // Category and colour are reset on every call; only the parameter list is guarded by the early
  // return below.
  desc->category.clear();
  desc->color = 0xff1e3bfeu;
  // A second production start-up in one process must not declare every property twice.
  if (!desc->params.empty()) return desc;
  desc->AddParam(ParamButton, "Key Heights", NOCTURN_FIELD_OFFSET(T, KeyHeightsButton));
  desc->AddParam(ParamFloat, "CamHeight", NOCTURN_FIELD_OFFSET(T, CamHeight));
  desc->AddParam(ParamString, "HeightConstraint/LandscapeFarFxShader", NOCTURN_FIELD_OFFSET(T, FarShaderName));
  desc->AddParam(ParamString, "HeightConstraint/LandscapeNearFxShader", NOCTURN_FIELD_OFFSET(T, NearShaderName));
  desc->AddParam(ParamFloat, "HeightConstraint/Weight", NOCTURN_FIELD_OFFSET(T, HeightWeight))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "LookAtConstraint/Distance", NOCTURN_FIELD_OFFSET(T, LookAtDistance));
  desc->AddParam(ParamFloat, "LookAtConstraint/Weight", NOCTURN_FIELD_OFFSET(T, LookAtWeight))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamString, "VarElevation/FxShader0", NOCTURN_FIELD_OFFSET(T, ElevationShaderName));
  return desc;
}

// The x value comes from the key itself; y and z are evaluated at that key's time. The loop stops
// at the first index GetPositionXKey rejects.
void fxCameraNocturn::KeyHeights() {
  float x = 0.0f, t = 0.0f;
  for (int32_t i = 0; GetPositionXKey(i, x, &t); ++i) {
    const float z = GetValueAtTime("CamPosition.z", t);
    const float y = GetValueAtTime("CamPosition.y", t);
    const float g = Sampler.GetHeight(glm::vec3(x, y, z));
    const int32_t j = AddKey("CamHeight", t);
    SetCamHeightKey(j, g);
  }
}

void fxCameraNocturn::OnStartDemo() {
  fxCamera::OnStartDemo();
  if (ownerSequence) {
    // A far shader name wins over a near one; with neither set, the sampler stays unbound.
    if (!FarShaderName.empty())
      Sampler.Bind(ownerSequence, FarShaderName.c_str(), LandscapePlanet);
    else if (!NearShaderName.empty())
      Sampler.Bind(ownerSequence, NearShaderName.c_str(), LandscapeGround);
  }
  ElevationShader = nullptr;
  if (ownerSequence && !ElevationShaderName.empty())
    ElevationShader = dynamic_cast<fxShader*>(ownerSequence->FindFxWithAttribute(ElevationShaderName.c_str(), "fxShader"));

  // A keyframe track for "CamHeight" is created only when none exists. It interpolates linearly
  // and is filled at once from the existing position keys.
  ParamDesc* heightParam = descriptor ? descriptor->FindParam("CamHeight") : nullptr;
  if (heightParam && !FindDriver(heightParam)) {
    if (NoneDriver* driver = CreateAttribDriver(this, DriverKeyframe, heightParam)) {
      AddDriver(driver);
      if (auto* track = dynamic_cast<KeyFrameDriver*>(driver)) track->_eInterpolation = InterpLinear;
      KeyHeights();
    }
  }
  // The probe is fixed at start, so fVAR_ELEVATION follows the ground under the path's first
  // position, not the camera.
  const float z = GetValueAtTime("CamPosition.z", 0.0f);
  const float y = GetValueAtTime("CamPosition.y", 0.0f);
  const float x = GetValueAtTime("CamPosition.x", 0.0f);
  ElevationProbe = glm::vec3(x, y, z);
}

void fxCameraNocturn::ApplyConstraints(float t) {
  // The small offset makes a key exactly at t count as the one before. Past the last key, or with
  // a single key, ta does not exceed tb and no correction (height or look-at) is made.
  const auto [tb, hb] = GetKeyBefore("CamHeight", t + 0.0001f);
  const auto [ta, ha] = GetKeyAfter("CamHeight", t);
  if (!(ta > tb)) return;
  const float f = (t - tb) / (ta - tb);
  const glm::vec3 Pb(GetKeyBefore("CamPosition.x", t + 0.0001f).second, GetKeyBefore("CamPosition.y", t + 0.0001f).second,
                     GetKeyBefore("CamPosition.z", t + 0.0001f).second);
  const glm::vec3 Pa(GetKeyAfter("CamPosition.x", t).second, GetKeyAfter("CamPosition.y", t).second,
                     GetKeyAfter("CamPosition.z", t).second);
  const float y = GetValueAtTime("CamPosition.y", t);
  const float gb = Sampler.GetHeight(Pb);
  const float ga = Sampler.GetHeight(Pa);
  // The keyed y moves by the weighted gap between the ground now and the ground recorded, both
  // interpolated by f. For example, hb = 10, ha = 20, gb = 12, ga = 20, f = 0.5 and weight 1 give
  // 16 − 15, so y rises by 1.
  const float yNew = y + HeightWeight * ((gb + (ga - gb) * f) - (hb + (ha - hb) * f));

  if (LookAtWeight > 0.0f && LookAtDistance > 0.0f) {
    CamQuaternion = glm::vec4(GetValueAtTime("CamQuaternion.x", t), GetValueAtTime("CamQuaternion.y", t),
                              GetValueAtTime("CamQuaternion.z", t), GetValueAtTime("CamQuaternion.w", t));
    const glm::quat qn = Normalised(CamQuaternion);
    // Slerping from the identity applies only LookAtWeight of the keyed rotation; the turn below
    // then aims that partial view at the point LookAtDistance ahead of the uncorrected eye.
    const glm::quat s = Normalised(QuatSlerp(glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), FromQuat(qn), LookAtWeight));
    // The point kept is along the direction the camera looks: -Z, or +Z when the view is flipped.
    const glm::vec3 forward = glm::mat3_cast(s)[2] * (Flipz ? 1.0f : -1.0f);
    const glm::vec3 toward = CamPosition + LookAtDistance * forward - glm::vec3(CamPosition.x, yNew, CamPosition.z);
    // The corrected eye on the kept point (to rounding) gives no direction: the orientation stays
    // as keyed rather than turning towards noise or NaN.
    const float length = glm::length(toward);
    if (std::isfinite(length) && length > 1e-5f * std::max(LookAtDistance, 1.0f))
      CamQuaternion = FromQuat(ShortestArc(forward, toward / length) * s);
  }
  CamPosition.y = yNew;
}

void fxCameraNocturn::OnUpdate() {
  if (ElevationShader) ElevationShader->program.SetVariableFloat("fVAR_ELEVATION", Sampler.GetHeight(ElevationProbe));
  // The look-at correction lives inside ApplyConstraints, so with HeightWeight at 0 it is skipped
  // as well.
  if (HeightWeight > 0.0f) ApplyConstraints(localTime);
  fxCamera::OnUpdate();
  PublishPose();
}

void fxCameraNocturn::PublishPose() {
  VariableItem* variable = FindVariable("Var_Cam", nullptr);
  // A locked variable, or one without float storage, is left untouched.
  if (!variable || !variable->floatValues || (variable->flags & kVariableFlagLocked) != 0) return;
  const glm::mat3 m = glm::mat3_cast(Normalised(CamQuaternion));
  // The values are the position, the rotation matrix column by column, then three angles in
  // degrees taken from the matrix entries.
  const float values[15] = {
      CamPosition.x,
      CamPosition.y,
      CamPosition.z,
      m[0][0],
      m[0][1],
      m[0][2],
      m[1][0],
      m[1][1],
      m[1][2],
      m[2][0],
      m[2][1],
      m[2][2],
      std::atan2(m[2][1], m[2][2]) * kRadiansToDegrees,
      std::atan2(-m[2][0], std::sqrt(m[2][1] * m[2][1] + m[2][2] * m[2][2])) * kRadiansToDegrees,
      std::atan2(m[1][0], m[0][0]) * kRadiansToDegrees,
  };
  const uint64_t available = variable->valueSize / sizeof(float);
  for (uint64_t i = 0; i < 15 && i < available; ++i) variable->floatValues[i] = values[i];
}

// ---- key operations ----

int32_t fxCameraNocturn::KeyPosition(float time) {
  // The returned index is that of the "CamHeight" key; the base call's own result is discarded.
  fxCamera::KeyPosition(time);
  const float ground = Sampler.GetHeight(CamPosition);
  CamHeight = ground;
  const int32_t index = AddKey("CamHeight", time);
  // A key at a given time freezes the curve there first (the field too): the ground goes in after.
  SetCamHeightKey(index, ground);
  CamHeight = ground;
  return index;
}

void fxCameraNocturn::DeleteKeys(float time) {
  fxCamera::DeleteKeys(time);
  // "CamHeight" keys are deleted and moved together with the position keys, so each recorded
  // ground stays at its position key's time.
  DeleteKey("CamHeight", time);
}

void fxCameraNocturn::MoveKeys(float delta, bool dragBefore, bool dragAfter) {
  fxCamera::MoveKeys(delta, dragBefore, dragAfter);
  MoveKey("CamHeight", delta, dragBefore, dragAfter);
}
