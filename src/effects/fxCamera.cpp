// The camera effect: pose to matrices with lock, gamepad, attach, distance, look-at and offsets;
// publishing into the current render buffer; the keyframe operations on its own pose tracks.
#include "effects/fxCamera.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "effects/ValuesInRange.h"
#include "gpu/RenderBuffer.h"
#include "model/AttribDriver.h"
#include "model/KeyFrameDriver.h"
#include "model/Sequence.h"
#include "platform/Gamepad.h"

namespace {
// The item order follows the CameraControlMode values 0 to 3, so the enum property stores the
// index straight into ControlMode.
const char* const kControlModeItems[] = {"None", "FreePad (When Selected)", "FreePad (Always)", "Locked"};
// These are the component tracks written when keying position, and the next array holds those
// written when keying rotation. kPoseTracks joins both lists, and deleting or moving keys always
// treats position and rotation together.
const char* const kPositionTracks[] = {"CamPosition.x", "CamPosition.y", "CamPosition.z"};
const char* const kRotationTracks[] = {"CamQuaternion.x", "CamQuaternion.y", "CamQuaternion.z", "CamQuaternion.w"};
const char* const kPoseTracks[] = {"CamPosition.x",   "CamPosition.y",   "CamPosition.z",  "CamQuaternion.x",
                                   "CamQuaternion.y", "CamQuaternion.z", "CamQuaternion.w"};
// A stick axis whose magnitude is at most 0.05 reads as zero, so a resting stick that does not
// centre exactly causes no drift.
constexpr float kDeadZone = 0.05f;
constexpr float kNearPlane = 0.1f;

// This is the button callback for "Key Position". The dynamic_cast makes it do nothing for an
// owner that is not a camera, and -1 keys at the play head.
void PressKeyPosition(fxBase* owner) {
  if (auto* camera = dynamic_cast<fxCamera*>(owner)) camera->KeyPosition(-1.0f);
}
void PressKeyRotation(fxBase* owner) {
  if (auto* camera = dynamic_cast<fxCamera*>(owner)) camera->KeyRotation(-1.0f);
}

// glm::quat takes its arguments as (w, x, y, z), while CamQuaternion stores x, y, z, w. These two
// helpers convert between the orders.
glm::quat ToQuat(const glm::vec4& xyzw) { return glm::quat(xyzw.w, xyzw.x, xyzw.y, xyzw.z); }
glm::vec4 FromQuat(const glm::quat& q) { return glm::vec4(q.x, q.y, q.z, q.w); }

// Converts seconds to the nearest whole frame, so at 30 frames per second 0.51 s becomes 15.3 and
// then 15. The negated range test also sends NaN and out-of-range values to 0, because converting
// them to int32_t would be undefined.
int32_t RoundFrame(float seconds) {
  const float f = std::round(seconds * FramesPerSecond);
  if (!(f > -2147483648.0f && f < 2147483647.0f)) return 0;
  return static_cast<int32_t>(f);
}

// Reads a numeric property of any scalar type as a float, with a bool giving 1 or 0. Any other
// property type reads as 0.
float ReadAsFloat(const fxBase& fx, const ParamDesc& desc) {
  switch (desc.type) {
    case ParamFloat:
      return ReadParamScalar<float>(&fx, desc);
    case ParamInt:
    case ParamIntSlider:
    case ParamEnum:
      return static_cast<float>(ReadParamScalar<int32_t>(&fx, desc));
    case ParamBool:
      return ReadParamBool(&fx, desc) ? 1.0f : 0.0f;
    default:
      return 0.0f;
  }
}

// Loaded keys may share an id (files may store 0 for all); moves follow keys by id, so each key
// gets one of its own first.
void MakeKeyIdsUnique(KeyFrameDriver& track) {
  // The fresh ids count up from the largest id present, so they cannot collide with a later key's
  // id. For ids 0, 0, 3, next starts at 3, the second 0 becomes 4, and the result is 0, 4, 3.
  std::unordered_set<uint32_t> seen;
  uint32_t next = 0;
  for (const KeyFrameKey& key : track.keys) next = std::max(next, key.id);
  for (KeyFrameKey& key : track.keys) {
    if (!seen.insert(key.id).second) {
      key.id = ++next;
      seen.insert(key.id);
    }
  }
}

// A linear search that gives -1 once the key with that id has been removed.
int32_t IndexOfId(const KeyFrameDriver& track, uint32_t id) {
  for (size_t i = 0; i < track.keys.size(); ++i)
    if (track.keys[i].id == id) return static_cast<int32_t>(i);
  return -1;
}
}  // namespace

// The two key buttons are bound to the callbacks above. Pressing either one keys the pose at the
// play head.
fxCamera::fxCamera(ClassDesc* desc)
    : fxBase(desc), KeyPositionButton(&PressKeyPosition), KeyRotationButton(&PressKeyRotation) {}

// A function-local static, so one descriptor exists, built on first call and chained to fxBase's
// descriptor.
ClassDesc* fxCamera::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxCamera", &fxCamera::Create);
  return &desc;
}

fxBase* fxCamera::Create(ClassDesc* desc) { return CreateEffect<fxCamera>(desc); }

ClassDesc* fxCamera::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Camera";
  desc->color = 0xff1e3bfeu;
// Each property is registered with the byte offset of its member, so the property system reads and
// writes the field in place.
#define CAMERA_FIELD(member) NOCTURN_FIELD_OFFSET(fxCamera, member)
  desc->AddParam(ParamButton, "Key Position", CAMERA_FIELD(KeyPositionButton));
  desc->AddParam(ParamButton, "Key Rotation", CAMERA_FIELD(KeyRotationButton));
  desc->AddParam(ParamVec3, "CamPosition", CAMERA_FIELD(CamPosition));
  desc->AddParam(ParamVec4, "CamQuaternion", CAMERA_FIELD(CamQuaternion));
  desc->AddParam(ParamFloat, "CamFov", CAMERA_FIELD(CamFov))->SetRange(1.0f, 90.0f);
  desc->AddParam(ParamFloat, "CamFar", CAMERA_FIELD(CamFar))->SetRange(10.0f, 1000.0f);
  desc->AddParam(ParamBool, "Flipz", CAMERA_FIELD(Flipz));
  desc->AddParam(ParamVec2, "VanishingPt", CAMERA_FIELD(VanishingPt))->SetRange(-1.0f, 1.0f);
  // Separators only split the property list visually and have no field, hence offset 0.
  desc->AddParam(ParamSeparator, "_Separator_", 0);
  desc->AddParam(ParamEnum, "ControlMode", CAMERA_FIELD(ControlMode))->SetEnumItems(kControlModeItems, 4);
  desc->AddParam(ParamFloat, "SpeedPos", CAMERA_FIELD(SpeedPos))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "SpeedRot", CAMERA_FIELD(SpeedRot))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "SpeedTime", CAMERA_FIELD(SpeedTime))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamSeparator, "_Separator_", 0);
  desc->AddParam(ParamString, "Attach/FxSource", CAMERA_FIELD(AttachFxSource));
  desc->AddParam(ParamVec3, "Attach/OffsetLocal", CAMERA_FIELD(AttachOffsetLocal));
  desc->AddParam(ParamVec3, "Attach/OffsetWorld", CAMERA_FIELD(AttachOffsetWorld));
  desc->AddParam(ParamString, "Distance/FxTarget", CAMERA_FIELD(DistanceFxTarget));
  desc->AddParam(ParamFloat, "Distance/Factor", CAMERA_FIELD(DistanceFactor))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamString, "LookAt/FxTarget", CAMERA_FIELD(LookAtFxTarget));
  desc->AddParam(ParamVec3, "LookAt/OffsetLocal", CAMERA_FIELD(LookAtOffsetLocal));
  desc->AddParam(ParamVec3, "LookAt/OffsetWorld", CAMERA_FIELD(LookAtOffsetWorld));
  desc->AddParam(ParamFloat, "Offset/Modulo", CAMERA_FIELD(OffsetModulo));
  desc->AddParam(ParamVec3, "Offset/WorldPos", CAMERA_FIELD(OffsetWorldPos));
  desc->AddParam(ParamVec3, "Offset/WorldRot", CAMERA_FIELD(OffsetWorldRot));
  desc->AddParam(ParamVec3, "Offset/LocalPos", CAMERA_FIELD(OffsetLocalPos));
  desc->AddParam(ParamVec3, "Offset/LocalRot", CAMERA_FIELD(OffsetLocalRot));
#undef CAMERA_FIELD
  return desc;
}

// Setting LastPadTime to -1 makes the first gamepad step after entry use a zero time step. Targets
// are looked up by name only here and the update uses the stored pointers. An empty name, an
// unknown effect or a non-fxBase effect leaves that target null, which skips its step in OnUpdate.
void fxCamera::OnItemEnter() {
  LastPadTime = -1.0;
  // Publishing Transform as this effect's transform lets other effects attach to, follow or look
  // at the camera.
  transform = &Transform;
  lookAtTarget = attachTarget = distanceTarget = nullptr;
  if (!ownerSequence) return;
  auto resolve = [this](const std::string& name) -> rvTransform* {
    if (name.empty()) return nullptr;
    auto* fx = dynamic_cast<fxBase*>(ownerSequence->FindFx(name));
    return fx ? fx->transform : nullptr;
  };
  lookAtTarget = resolve(LookAtFxTarget);
  attachTarget = resolve(AttachFxSource);
  distanceTarget = resolve(DistanceFxTarget);
}

bool fxCamera::PadControlActive() const {
  if (!ownerSequence) return false;
  if (ControlMode == CameraControlPadAlways) return true;
  if (ControlMode != CameraControlPadWhenSelected) return false;
  for (const uint64_t entry : ownerSequence->selection) {
    // A selection entry packs the track index in its low 32 bits and the item index in its high 32
    // bits. For example, 0x0000000200000005 means track 5, item 2. Entries out of range are
    // skipped.
    const uint64_t track = entry & 0xffffffffu, index = entry >> 32;
    if (track >= ownerSequence->tracks.size()) continue;
    const auto& items = ownerSequence->tracks[track]->items;
    if (index >= items.size()) continue;
    if (items[index].effect == this) return true;
  }
  return false;
}

void fxCamera::ApplyPad(const platform::GamepadState& pad, float dt, glm::quat& q, glm::vec3& R, glm::vec3& U,
                        glm::vec3& Z) {
  using namespace platform;
  // The 0..1 speed properties map to position 0.1..10.1 units/s, rotation 0.1..2.1 rad/s and time
  // 0.01..0.81 s/s.
  const float sp = SpeedPos * 10.0f + 0.1f;
  const float sr = SpeedRot * 2.0f + 0.1f;
  const float st = (SpeedTime * 8.0f + 0.1f) * 0.1f;
  const bool paused = !ownerSequence->playing;
  const bool* b = pad.buttons;
  const float* a = pad.axes;

  const bool dragBefore = b[PadX] && paused;
  const bool dragAfter = b[PadB] && paused;
  // The triggers scrub time. While paused, A moves the key at the play head along with the time,
  // and X or B also drag the keys before or after it.
  StepTime((a[PadRightTrigger] - a[PadLeftTrigger]) * st * dt, dragBefore,
           (b[PadA] && paused) || dragBefore || dragAfter, dragAfter);

  // The latch turns Start into a press edge, so holding it toggles playback only once. Stopping
  // returns at once, so nothing else on this pad applies in that update.
  if (b[PadStart] && !StartLatch) {
    StartLatch = true;
    if (ownerSequence->playing) {
      ownerSequence->Stop();
      return;
    }
    // Resumes where the play head stands (Sequence::Start would rewind it).
    ownerSequence->playing = true;
    ownerSequence->ForEachItem([](SequenceTrack&, SequenceItem& item) {
      if (item.effect) item.effect->SetState(FxStateSequenceStarted);
    });
  } else {
    // The latch follows the button while it is held. During playback only the time scrubbing above
    // applies, and keys and movement are ignored.
    StartLatch = b[PadStart];
    if (ownerSequence->playing) return;
  }

  // While paused, the bumpers jump between keys, the right thumb click keys the whole pose at the
  // play head, and the left thumb click deletes the pose keys there.
  JumpToKey(b[PadLeftBumper], b[PadRightBumper]);
  if (b[PadRightThumb]) {
    KeyPosition(-1.0f);
    KeyRotation(-1.0f);
  } else if (b[PadLeftThumb]) {
    DeleteKeys(-1.0f);
  }

  // The d-pad moves along the up axis at half the position speed and rolls around the camera's Z
  // axis.
  float up = 0.0f, roll = 0.0f;
  if (b[PadDpadUp]) up += 0.5f * sp * dt;
  if (b[PadDpadDown]) up -= 0.5f * sp * dt;
  if (b[PadDpadRight]) roll += sr * dt;
  if (b[PadDpadLeft]) roll -= sr * dt;
  auto stick = [a](int axis) { return std::fabs(a[axis]) > kDeadZone ? a[axis] : 0.0f; };
  const float moveR = -stick(PadLeftX) * sp * dt;
  const float moveZ = -stick(PadLeftY) * sp * dt;
  const float yaw = -stick(PadRightX) * sr * dt;
  const float pitch = stick(PadRightY) * sr * dt;

  // Y levels the camera: R loses its vertical part, U becomes world up and Z lies horizontal,
  // perpendicular to R. q is then rebuilt from these axes.
  if (b[PadY]) {
    const glm::vec3 oldR = R;
    R = glm::vec3(oldR.x, 0.0f, oldR.z);
    U = glm::vec3(0.0f, 1.0f, 0.0f);
    Z = glm::vec3(-oldR.z, 0.0f, oldR.x);
    q = glm::quat_cast(glm::mat3(R, U, Z));
  }
  // The translation uses the axes of this update, before this step's rotations. Yaw turns around
  // world Y by multiplying on the left, and pitch and roll turn around the camera's own axes by
  // multiplying on the right.
  CamPosition += moveR * R + up * U + moveZ * Z;
  if (yaw != 0.0f) q = glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f)) * q;
  if (pitch != 0.0f) q = q * glm::angleAxis(pitch, glm::vec3(1.0f, 0.0f, 0.0f));
  if (roll != 0.0f) q = q * glm::angleAxis(roll, glm::vec3(0.0f, 0.0f, 1.0f));
}

void fxCamera::OnUpdate() {
  if (ownerSequence && ControlMode == CameraControlLocked) {
    // In Locked mode the pose is reset to the one published by the previous update, so any change
    // made since then, by drivers or edits, is undone.
    CamQuaternion = PreviousQuaternion;
    CamPosition = PreviousPosition;
  }

  // A length that is not positive (or not a number) gives the identity.
  const float length = glm::length(CamQuaternion);
  glm::quat q = length > 0.0f ? ToQuat(CamQuaternion / length) : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  // The columns of the rotation matrix are the camera's right, up and Z axes in world space.
  const glm::mat3 axes = glm::mat3_cast(q);
  glm::vec3 R = axes[0], U = axes[1], Z = axes[2];
  glm::vec3 eye = CamPosition;

  if (PadControlActive()) {
    const double now = FrameTotalTime;
    const float dt = LastPadTime >= 0.0 ? static_cast<float>(now - LastPadTime) : 0.0f;
    LastPadTime = now;
    // Every connected pad applies in turn, so several pads add their motions together.
    for (int slot = 0; slot < platform::kGamepadSlotCount; ++slot) {
      platform::GamepadState pad;
      if (platform::ReadGamepad(slot, pad)) ApplyPad(pad, dt, q, R, U, Z);
    }
    // eye, R, U and Z were taken before the pad step and are not rebuilt here, so the pad's
    // changes to pose reach the view on the next update.
    CamQuaternion = FromQuat(q);
  }

  if (attachTarget) {
    // The target is updated first so that its matrix is current for this frame.
    attachTarget->Update();
    const glm::mat4 W = attachTarget->matrix * glm::translate(glm::mat4(1.0f), eye) * glm::mat4_cast(q);
    eye = glm::vec3(W[3]) + AttachOffsetWorld;
    R = glm::vec3(W[0]);
    U = glm::vec3(W[1]);
    Z = glm::vec3(W[2]);
  }
  if (distanceTarget) {
    distanceTarget->Update();
    const glm::vec3 T(distanceTarget->matrix[3]);
    // DistanceFactor scales the eye's distance to the target's origin. With the target at the
    // origin and the eye at (0,0,-100), a factor of 0.5 gives (0,0,-50). A factor of 1 leaves the
    // eye where it is, and 0 puts it on the target.
    eye = T + (eye - T) * DistanceFactor;
  }
  if (lookAtTarget) {
    lookAtTarget->Update();
    // The look-at point is LookAtOffsetLocal carried through the target's matrix, then shifted by
    // LookAtOffsetWorld.
    const glm::vec3 L = glm::vec3(lookAtTarget->matrix * glm::vec4(LookAtOffsetLocal, 1.0f)) + LookAtOffsetWorld;
    const glm::vec3 toward = L - eye;
    // A point at the eye gives no direction: the axes stay as they are.
    if (glm::dot(toward, toward) > 0.0f) {
      const glm::vec3 f = glm::normalize(toward);
      // The current up axis serves as the hint for the new right axis, and up is then rebuilt
      // perpendicular to the viewing direction.
      R = glm::cross(U, f);
      U = glm::cross(f, R);
      Z = f;
    }
  }

  const RenderBuffer* rb = RenderBuffer::Current;
  // The aspect ratio comes from the current buffer's size, with each side at least 1. Without a
  // buffer the ratio is 1:1.
  const float w = rb ? static_cast<float>(std::max(1, rb->width)) : 1.0f;
  const float h = rb ? static_cast<float>(std::max(1, rb->height)) : 1.0f;
  // A field of view outside (0, 180) degrees has no frustum (glm asserts on it); it is held inside,
  // and the buffer gets the angle used.
  usedFov = std::clamp(std::isfinite(CamFov) ? CamFov : 60.0f, 0.01f, 179.0f);
  // For example, a CamFov of 200 is used as 179, and the clamp is reported through
  // NoteEffectValue.
  if (usedFov != CamFov) NoteEffectValue(*this, "CamFov", CamFov, usedFov);
  Projection = glm::perspectiveFov(usedFov * glm::pi<float>() / 180.0f, w, h, kNearPlane, CamFar);
  // Writing the x and y of the projection's third column shifts the image centre off axis. x is
  // negated, so both components of VanishingPt move the centre the same way on screen.
  Projection[2][0] = -VanishingPt.x;
  Projection[2][1] = VanishingPt.y;

  // OffsetModulo scales every offset. The local part runs along the axes left after attaching and
  // looking at a target.
  eye += OffsetModulo * (OffsetWorldPos + OffsetLocalPos.x * R + OffsetLocalPos.y * U + OffsetLocalPos.z * Z);
  // Without Flipz the camera looks along its -Z axis.
  const float s = Flipz ? 1.0f : -1.0f;
  View = glm::lookAt(eye, eye + s * Z, U);

  // OffsetModulo scales the rotation offsets too, while the factor also converts degrees to
  // radians. Local rotations multiply View on the right and world rotations on the left, each in
  // x, y, z order.
  const float toRadians = OffsetModulo * glm::pi<float>() / 180.0f;
  const glm::mat4 I(1.0f);
  if (OffsetLocalRot.x != 0.0f) View = View * glm::rotate(I, OffsetLocalRot.x * toRadians, R);
  if (OffsetLocalRot.y != 0.0f) View = View * glm::rotate(I, OffsetLocalRot.y * toRadians, U);
  if (OffsetLocalRot.z != 0.0f) View = View * glm::rotate(I, OffsetLocalRot.z * toRadians, Z);
  if (OffsetWorldRot.x != 0.0f) View = glm::rotate(I, OffsetWorldRot.x * toRadians, glm::vec3(1.0f, 0.0f, 0.0f)) * View;
  if (OffsetWorldRot.y != 0.0f) View = glm::rotate(I, OffsetWorldRot.y * toRadians, glm::vec3(0.0f, 1.0f, 0.0f)) * View;
  if (OffsetWorldRot.z != 0.0f) View = glm::rotate(I, OffsetWorldRot.z * toRadians, glm::vec3(0.0f, 0.0f, 1.0f)) * View;

  ApplyToRenderBuffer();
  // These are stored after publishing, so Locked mode on the next update restores exactly this
  // update's pose.
  PreviousQuaternion = CamQuaternion;
  PreviousPosition = CamPosition;
}

void fxCamera::ApplyToRenderBuffer() {
  RenderBuffer* rb = RenderBuffer::Current;
  // With no current buffer only the world matrix is kept up to date.
  if (!rb) {
    Transform.SetMatrix(glm::inverse(View), false);
    return;
  }
  rb->projection = Projection;
  rb->view = View;
  rb->viewProjection = Projection * View;
  rb->inverseProjection = glm::inverse(rb->projection);
  rb->inverseView = glm::inverse(rb->view);
  rb->inverseViewProjection = glm::inverse(rb->viewProjection);
  // Camera angles are extracted from the matrices only outside orbit mode.
  if (!rb->orbitMode) RenderBuffer::ExtractCameraAngles(*rb);
  rb->fieldOfView = usedFov * glm::pi<float>() / 180.0f;
  Transform.SetMatrix(rb->inverseView, false);
}

// ---- key operations ----

KeyFrameDriver* fxCamera::FindKeyTrack(const char* name, ParamDesc** property) {
  // The property is reported even when it has no keyframe driver. Callers can then tell a missing
  // property apart from an unkeyed one.
  ParamDesc* desc = descriptor ? descriptor->FindParam(name) : nullptr;
  if (property) *property = desc;
  if (!desc) return nullptr;
  NoneDriver* driver = FindDriver(desc);
  if (!driver || driver->_eType != DriverKeyframe) return nullptr;
  return dynamic_cast<KeyFrameDriver*>(driver);
}

int32_t fxCamera::AddKey(const char* name, float time) {
  ParamDesc* desc = descriptor ? descriptor->FindParam(name) : nullptr;
  if (!desc) return -1;
  NoneDriver* driver = FindDriver(desc);
  if (!driver) {
    driver = CreateAttribDriver(this, DriverKeyframe, desc);
    if (!driver) return -1;
    AddDriver(driver);
  }
  auto* track = driver->_eType == DriverKeyframe ? dynamic_cast<KeyFrameDriver*>(driver) : nullptr;
  if (!track) return -1;
  // For a time >= 0, localTime moves there briefly and the driver writes its curve value into the
  // property, which SetKey then records. localTime is restored afterward, but the property keeps
  // the value written for that time.
  const float saved = localTime;
  if (time >= 0.0f) {
    localTime = time;
    track->ApplyToProperty();  // the new key freezes the curve's value there
  }
  const int32_t index = track->SetKey(-1);
  localTime = saved;
  return index;
}

int32_t fxCamera::KeyPosition(float time) {
  int32_t result = -1;
  // Each track is keyed, but only the last track's index (z) is returned.
  for (const char* name : kPositionTracks) result = AddKey(name, time);
  return result;
}

int32_t fxCamera::KeyRotation(float time) {
  int32_t result = -1;
  for (const char* name : kRotationTracks) result = AddKey(name, time);
  return result;
}

void fxCamera::DeleteKey(const char* name, float time) {
  KeyFrameDriver* track = FindKeyTrack(name, nullptr);
  if (!track) return;
  // The key is matched by its rounded frame. When no key sits on that frame nothing is deleted.
  const int32_t frame = RoundFrame(time < 0.0f ? localTime : time);
  const int32_t index = track->FindKey(frame);
  if (index >= 0) track->DeleteKeyAt(index);
}

void fxCamera::DeleteKeys(float time) {
  for (const char* name : kPoseTracks) DeleteKey(name, time);
}

void fxCamera::MoveKey(const char* name, float delta, bool dragBefore, bool dragAfter) {
  // The shift is rounded to whole frames, and a key must sit at the play head's frame for anything
  // to move.
  if (delta == 0.0f) return;
  const int32_t d = RoundFrame(delta);
  KeyFrameDriver* track = FindKeyTrack(name, nullptr);
  if (!track) return;
  const int32_t i = track->FindKey(RoundFrame(localTime));
  if (i < 0) return;
  // The keys to move are named by id before any moves: a moved key that lands on a key that is
  // not dragged removes it, which shifts the indices of the keys still to move.
  MakeKeyIdsUnique(*track);
  const auto& keys = track->keys;
  const int32_t count = static_cast<int32_t>(keys.size());
  std::vector<uint32_t> order;
  // Moving left starts with the leftmost dragged key and moving right starts with the rightmost.
  // Each key then moves into room its dragged neighbour has already left. For keys at 10, 20 and
  // 30 with the play head at 20, +10 frames and dragAfter, 30 goes to 40 before 20 goes to 30.
  if (delta < 0.0f) {
    if (dragBefore)
      for (int32_t j = 0; j < i; ++j) order.push_back(keys[static_cast<size_t>(j)].id);
    order.push_back(keys[static_cast<size_t>(i)].id);
    if (dragAfter)
      for (int32_t j = i + 1; j < count; ++j) order.push_back(keys[static_cast<size_t>(j)].id);
  } else {
    if (dragAfter)
      for (int32_t j = count - 1; j > i; --j) order.push_back(keys[static_cast<size_t>(j)].id);
    order.push_back(keys[static_cast<size_t>(i)].id);
    if (dragBefore)
      for (int32_t j = i - 1; j >= 0; --j) order.push_back(keys[static_cast<size_t>(j)].id);
  }
  for (const uint32_t id : order) {
    const int32_t j = IndexOfId(*track, id);
    if (j < 0) continue;  // removed by a key that landed on it
    // A copy is taken because MoveKey changes the key vector it would otherwise be read from.
    const KeyFrameKey key = track->keys[static_cast<size_t>(j)];
    track->MoveKey(j, key.frame + d, key.value);
  }
}

void fxCamera::MoveKeys(float delta, bool dragBefore, bool dragAfter) {
  for (const char* name : kPoseTracks) MoveKey(name, delta, dragBefore, dragAfter);
}

void fxCamera::StepTime(float step, bool dragBefore, bool moveKeys, bool dragAfter) {
  const float fps = FramesPerSecond;
  // Steps smaller than a frame accumulate until they round to one. At 30 fps, two steps of 0.01 s
  // make 0.6 frames, which rounds to 1 frame (1/30 s). That leaves a remainder of about -0.0133 s,
  // which carries into later steps.
  StepRemainder += step;
  const int32_t frames = RoundFrame(StepRemainder);
  if (frames == 0) return;
  const float f = static_cast<float>(frames) / fps;
  StepRemainder -= f;
  if (moveKeys) MoveKeys(f, dragBefore, dragAfter);
  // The sequence time is held within 0 and the last frame.
  if (ownerSequence)
    ownerSequence->time = std::clamp(ownerSequence->time + f, 0.0f, static_cast<float>(ownerSequence->endFrame) / fps);
}

void fxCamera::JumpToKey(bool previous, bool next) {
  // After a jump, no further jump happens until both bumpers are released. Pressing both or
  // neither does nothing.
  if (JumpLatch) {
    JumpLatch = previous || next;
    return;
  }
  if (previous == next) return;
  JumpLatch = true;
  const float fps = FramesPerSecond;
  // c is the signed offset to the nearest key over all keyframe tracks, and 0 means none found
  // yet. The 0.00001 s tolerance skips a key lying at the play head. The offset is measured from
  // the item-local time and added to the sequence time.
  float c = 0.0f;
  for (const auto& driver : drivers) {
    if (driver->_eType != DriverKeyframe) continue;
    const auto* track = dynamic_cast<const KeyFrameDriver*>(driver.get());
    if (!track) continue;
    if (next) {
      const int32_t i = track->FindNextKey(localTime + 0.00001f);
      if (i >= 0) {
        const float tk = static_cast<float>(track->keys[static_cast<size_t>(i)].frame) / fps;
        const float g = tk - localTime;
        if (tk > localTime && (c == 0.0f || g <= c)) c = g;
      }
    }
    if (previous) {
      for (auto it = track->keys.rbegin(); it != track->keys.rend(); ++it) {
        const float tk = static_cast<float>(it->frame) / fps;
        if (tk < localTime - 0.00001f) {
          const float g = tk - localTime;
          if (c == 0.0f || g >= c) c = g;
          break;
        }
      }
    }
  }
  if (ownerSequence)
    ownerSequence->time = std::clamp(ownerSequence->time + c, 0.0f, static_cast<float>(ownerSequence->endFrame) / fps);
}

void fxCamera::SetCamHeightKey(int32_t index, float value) {
  KeyFrameDriver* track = FindKeyTrack("CamHeight", nullptr);
  // The key's value is written only when a "CamHeight" keyframe track exists and the index is in
  // range. Otherwise nothing happens.
  if (!track || index < 0 || static_cast<size_t>(index) >= track->keys.size()) return;
  track->keys[static_cast<size_t>(index)].value = value;
}

bool fxCamera::GetPositionXKey(int32_t index, float& value, float* time) {
  KeyFrameDriver* track = FindKeyTrack("CamPosition.x", nullptr);
  if (!track || index < 0 || static_cast<size_t>(index) >= track->keys.size()) return false;
  const KeyFrameKey& key = track->keys[static_cast<size_t>(index)];
  value = key.value;
  // The key's frame is returned in seconds, and only when a time pointer is given.
  if (time) *time = static_cast<float>(key.frame) / FramesPerSecond;
  return true;
}

float fxCamera::GetValueAtTime(const char* name, float time) {
  ParamDesc* desc = descriptor ? descriptor->FindParam(name) : nullptr;
  if (!desc) return 0.0f;
  const float saved = localTime;
  localTime = time;
  // The driver writes its value at that time into the property, which keeps it after localTime is
  // restored.
  if (NoneDriver* driver = FindDriver(desc)) driver->ApplyToProperty();
  const float value = ReadAsFloat(*this, *desc);
  localTime = saved;
  return value;
}

std::pair<float, float> fxCamera::GetKeyBefore(const char* name, float time) {
  ParamDesc* desc = nullptr;
  KeyFrameDriver* track = FindKeyTrack(name, &desc);
  if (!desc) return {0.0f, 0.0f};
  if (!track || track->keys.empty()) return {localTime, ReadAsFloat(*this, *desc)};
  const float fps = FramesPerSecond;
  const float t = time < 0.0f ? localTime : time;
  // This returns the last key in vector order lying strictly before t, or the first key when none
  // does. With keys at 1, 2 and 3 s, t = 2.5 gives the 2 s key, and t = 0.5 gives the 1 s key.
  const KeyFrameKey* found = &track->keys.front();
  for (const KeyFrameKey& key : track->keys)
    if (static_cast<float>(key.frame) / fps < t) found = &key;
  return {static_cast<float>(found->frame) / fps, found->value};
}

std::pair<float, float> fxCamera::GetKeyAfter(const char* name, float time) {
  ParamDesc* desc = nullptr;
  KeyFrameDriver* track = FindKeyTrack(name, &desc);
  if (!desc) return {0.0f, 0.0f};
  if (!track || track->keys.empty()) return {localTime, ReadAsFloat(*this, *desc)};
  const float fps = FramesPerSecond;
  const float t = time < 0.0f ? localTime : time;
  // This returns the first key lying strictly after t, or the last key when none does.
  const KeyFrameKey* found = &track->keys.back();
  for (const KeyFrameKey& key : track->keys) {
    if (static_cast<float>(key.frame) / fps > t) {
      found = &key;
      break;
    }
  }
  return {static_cast<float>(found->frame) / fps, found->value};
}
