// Attribute drivers: the common base `NoneDriver`, the driver type codes with their names, which
// types a property accepts, the factory, and the writing of a driven value into a property field.
// Drivers are owned by their effect; the effect base applies them each frame its time moves.
#pragma once

#include "model/ParamDesc.h"
#include "model/Persist.h"

#include <cstdint>
#include <string>

class fxBase;

// Driver type codes (stored in 8 bits; the numbers are part of the timeline format).
enum DriverType : uint8_t {
  DriverNone = 0,
  DriverKeyframe = 1,
  DriverSinus = 2,
  DriverTriangle = 3,
  DriverNoise = 4,
  DriverExpression = 5,
  DriverBass = 6,  // named, but no driver class exists for it
  DriverVariable = 7,
  DriverSeedKeyframe = 8,
  DriverSeedRange = 9,
  DriverTypeCount = 10,
};

// "None", "Keyframe" ... for codes 0 to 9; empty text for other codes.
const char* GetDriverTypeName(uint8_t type);
// The icon character (UTF-8) of the editor's icon font; empty text for other codes.
const char* GetDriverTypeIcon(uint8_t type);
// Icon, one space, name.
std::string GetDriverTypeLabel(uint8_t type);
// Whether a driver type may drive a property: strings and file paths take "None" only,
// composites and other non-values take nothing, seed ranges only bools, seed keyframes no bools.
bool IsDriverTypeAllowed(uint8_t type, const ParamDesc* desc);

// The effect base reports an owner's item-local time through this seam (it lives above the
// drivers). Without one, owners are at time 0.
using DriverTimeSource = float (*)(const fxBase* owner);
void SetDriverTimeSource(DriverTimeSource source);
float GetDriverOwnerTime(const fxBase* owner);
// The same for the frame count of the owner's timeline item (FrameEnd - FrameStart); 0 without one.
using DriverFrameCountSource = int32_t (*)(const fxBase* owner);
void SetDriverFrameCountSource(DriverFrameCountSource source);
int32_t GetDriverOwnerFrameCount(const fxBase* owner);

// The timeline's frame rate for turning key frames into seconds; a rate that is not a positive
// number (never set by a valid timeline) counts as 60 so that no frame lands at infinity.
float DriverFramesPerSecond();

class NoneDriver : public rvpersist {
 public:
  // `owner` is the object whose bytes hold the target field: its address is the start of the
  // object that the target's offset counts from (the effect layout rule guarantees that).
  NoneDriver(fxBase* owner, ParamDesc* target);
  ~NoneDriver() override = default;

  void Load(const Json::Value& object) override;
  void Save(Json::Value& object) override;

  virtual bool EvaluateText(float seconds, const char** text);
  // True when a value was written to *value.
  virtual bool Evaluate(float seconds, float* value);
  // Whether the driver alone determines the property (only keyframe kinds can answer false).
  virtual bool HasKeys() const { return true; }
  virtual bool HasKeyAtFrame(int32_t frame) const;
  virtual bool HasKeyInRange(float t0, float t1) const;
  // The kind's part of the driver's editor window (Dear ImGui); the base has none.
  virtual void DrawEditor() {}

  // Evaluates at the owner's local time and writes the target field.
  void ApplyToProperty();
  // The same at a given time. Ints and enums take the value rounded half away from zero and
  // saturated to 32 bits; a non-finite value leaves int, enum and bool fields as they are.
  void ApplyAt(float seconds);
  float ValueAt(float seconds);
  float ValueAtFrame(int32_t frame);
  // The type chooser of the editor window: a pick only sets requestedType.
  void DrawTypeCombo();

  uint8_t requestedType = DriverNone;
  uint8_t _eType = DriverNone;
  ParamDesc* target = nullptr;
  fxBase* owner = nullptr;
  bool editorOpen = false;
  std::string _attribName;
  float _fMin = 0.0f;
  float _fMax = 1.0f;
  float _fPeriod = 2.0f;
  float _fPhase = 0.0f;

 private:
  // "_eType" is a JSON integer; the 8-bit field takes its low byte after every load.
  int32_t eTypeJson = 0;
};

// Creates the driver of `type` for a property, with `_eType` and the requested type set; null for
// None, Bass, codes above 9 and kinds not available in this build (logged once per code).
NoneDriver* CreateAttribDriver(fxBase* owner, uint8_t type, ParamDesc* target);
