// The explorer rover: a catalogue chassis on pairs of generated wheels with equipment grown on top;
// each frame its wheels drop onto the landscape, spin by the distance rolled, the chassis tilts to
// follow them, and the right-hand wheels' ground track goes to "Var_ExplorerTraces".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "production/LandscapeSampler.h"
#include "production/fxObjBase.h"

struct ExplorerChassis {
  int32_t instance = 0;
  float lift = 0.0f;  // accumulated over the frames
  glm::mat4 base = glm::mat4(1.0f);
  glm::mat4 world = glm::mat4(1.0f);
};

struct ExplorerWheel {
  int32_t instance = 0;
  int32_t record = 0;
  glm::mat4 base = glm::mat4(1.0f);  // build space
  glm::mat4 world = glm::mat4(1.0f);
  float lift = 0.0f;   // of the last frame
  float angle = 0.0f;  // spin, radians
};

// The ground track one rover writes: a line through origin along direction, from Leni to Lenf.
struct ExplorerTrace {
  bool reset = true;
  glm::vec2 origin = glm::vec2(0.0f);     // x, z
  glm::vec2 direction = glm::vec2(0.0f, 1.0f);  // x, z; +z until a first direction is known
  float Leni = 0.0f;
  float Lenf = 0.0f;
  float middle = 0.0f;  // lateral middle of the right-hand wheels
  float halfWidth = 0.0f;
};

class fxObjExplorer : public fxObjBase {
 public:
  explicit fxObjExplorer(ClassDesc* desc);

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and properties; declared once however often it runs.
  static ClassDesc* InitClassDesc();

  // The trace restarts where the rover now stands.
  void OnItemEnter() override;
  // The landscape (far: mode 1, near: mode 2 with its display's sun) and "Var_ExplorerTraces".
  void Link() override;
  // Wheels onto the ground, spin, chassis tilt, equipment, trace.
  void UpdateInstance(glm::mat4& world) override;
  // Two floats (wheel), the chassis, three coins (its turn), the pair count, then the equipment.
  bool Build(uint32_t& seed, glm::vec3& centre) override;

  // The turn that lays the rover's build plane under W onto the plane through its wheels, fitted to
  // each wheel's lift beyond the average `lift`; identity on level ground or without wheels.
  glm::mat4 GroundTilt(const glm::mat4& world, float lift) const;

  // The trace's part of UpdateInstance: the track of the right-hand wheels under the chassis.
  void UpdateTrace();

  // ---- fields, in order ----
  float ChassisWidth = 100.0f;
  float ChassisMaxHeight = 200.0f;
  float ChassisMaxLength = 100.0f;
  float ChassisElevationRatio = 0.5f;
  float WheelRadius = 20.0f;
  float WheelWidth = 5.0f;
  float WheelOffset = 0.0f;  // stored; nothing reads it
  int32_t WheelLod = 20;
  bool WheelDebug = false;
  int32_t WheelTraceIdd = -1;
  float WheelTraceLength = 0.0f;
  bool WheelTraceDebug = false;
  std::string FarShaderName;
  std::string NearShaderName;
  std::string NearDisplayName;
  ExplorerChassis chassis;
  std::vector<ExplorerWheel> wheels;
  LandscapeSampler sampler;
  SunLink sun;
  VariableItem* traces = nullptr;  // "Var_ExplorerTraces" when it is a float variable
  ExplorerTrace trace;
};
