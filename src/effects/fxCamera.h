// The 3D camera of the render buffer it runs in: turns a keyframed pose (position and orientation
// quaternion) into projection and view matrices, publishes them into RenderBuffer::Current and
// its own world matrix into Transform, so that later 3D effects see through it and other effects
// can attach to it. It can attach to, be pulled toward and look at other effects of its sequence,
// be flown with a gamepad, and edits its own pose keys (the virtual key operations below).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "display/Transform.h"
#include "effects/fxBase.h"

class KeyFrameDriver;
namespace platform {
struct GamepadState;
}

enum CameraControlMode : int32_t {
  CameraControlNone = 0,
  CameraControlPadWhenSelected = 1,
  CameraControlPadAlways = 2,
  CameraControlLocked = 3,
};

class fxCamera : public fxBase {
 public:
  explicit fxCamera(ClassDesc* desc);

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and the properties; run once by the class registry.
  static ClassDesc* InitClassDesc();

  void OnItemEnter() override;
  void OnUpdate() override;
  // Projection and View, their product and inverses into the current render buffer; Transform
  // takes that buffer's inverse view.
  void ApplyToRenderBuffer();

  // ---- key operations (subclasses extend the set of tracks) ----
  // A negative time stands for the play head (the item-local time).
  virtual int32_t KeyPosition(float time);
  virtual int32_t KeyRotation(float time);
  virtual void DeleteKeys(float time);
  virtual void MoveKeys(float delta, bool dragBefore, bool dragAfter);
  virtual void JumpToKey(bool previous, bool next);
  virtual void StepTime(float step, bool dragBefore, bool moveKeys, bool dragAfter);

  // The index of the key written, or -1. Creates the keyframe driver when the property has none.
  int32_t AddKey(const char* name, float time);
  void DeleteKey(const char* name, float time);
  void MoveKey(const char* name, float delta, bool dragBefore, bool dragAfter);
  void SetCamHeightKey(int32_t index, float value);
  bool GetPositionXKey(int32_t index, float& value, float* time);
  float GetValueAtTime(const char* name, float time);
  // (time, value) of the neighbouring key; (local time, current value) without keys.
  std::pair<float, float> GetKeyBefore(const char* name, float time);
  std::pair<float, float> GetKeyAfter(const char* name, float time);

  // ---- fields ----
  ParamButtonFn KeyPositionButton;
  ParamButtonFn KeyRotationButton;
  rvTransform Transform;  // world matrix (inverse view) after each update
  glm::mat4 Projection = glm::mat4(1.0f);
  glm::mat4 View = glm::mat4(1.0f);
  glm::vec3 CamPosition = glm::vec3(0.0f, 0.0f, -100.0f);
  glm::vec4 CamQuaternion = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);  // x, y, z, w
  glm::vec3 PreviousPosition = glm::vec3(0.0f, 0.0f, -100.0f);
  glm::vec4 PreviousQuaternion = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
  glm::vec2 VanishingPt = glm::vec2(0.0f);
  glm::vec3 OffsetWorldPos = glm::vec3(0.0f);
  glm::vec3 OffsetWorldRot = glm::vec3(0.0f);  // degrees
  glm::vec3 OffsetLocalPos = glm::vec3(0.0f);
  glm::vec3 OffsetLocalRot = glm::vec3(0.0f);  // degrees
  float OffsetModulo = 1.0f;
  float CamFov = 60.0f;  // vertical, degrees
  float usedFov = 60.0f;  // CamFov as the last update held it (what the buffer gets)
  float CamFar = 1000.0f;
  float SpeedPos = 0.5f;
  float SpeedRot = 0.5f;
  float SpeedTime = 0.5f;
  int32_t ControlMode = CameraControlNone;
  double LastPadTime = -1.0;   // frame time (s) of the previous controller step
  float StepRemainder = 0.0f;  // controller time stepping not yet applied (s)
  bool JumpLatch = false;
  bool StartLatch = false;
  bool Flipz = false;
  glm::vec3 AttachOffsetLocal = glm::vec3(0.0f);  // saved and editable; no step reads it
  glm::vec3 AttachOffsetWorld = glm::vec3(0.0f);
  std::string AttachFxSource;
  rvTransform* attachTarget = nullptr;  // not owned
  float DistanceFactor = 1.0f;
  std::string DistanceFxTarget;
  rvTransform* distanceTarget = nullptr;  // not owned
  glm::vec3 LookAtOffsetLocal = glm::vec3(0.0f);
  glm::vec3 LookAtOffsetWorld = glm::vec3(0.0f);
  std::string LookAtFxTarget;
  rvTransform* lookAtTarget = nullptr;  // not owned

 private:
  bool PadControlActive() const;
  // One gamepad's controls; R, U, Z are the axes of this update (levelling replaces them).
  void ApplyPad(const platform::GamepadState& pad, float dt, glm::quat& q, glm::vec3& R, glm::vec3& U, glm::vec3& Z);
  // The keyframe driver of a property, or null (the property may be null too).
  KeyFrameDriver* FindKeyTrack(const char* name, ParamDesc** property);
};
