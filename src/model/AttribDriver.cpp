// Driver base: type tables, the factory and the conversion of a driven value to a field.
#include "model/AttribDriver.h"

#include "core/LogConsole.h"
#include "model/ExpressionDriver.h"
#include "model/KeyFrameDriver.h"
#include "model/SeedDriver.h"
#include "model/Sequence.h"
#include "model/VariableDriver.h"
#include "model/WaveDrivers.h"

#include <array>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

// Both tables are indexed by DriverType code and must keep DriverTypeCount entries in enum order.
const char* const kTypeNames[DriverTypeCount] = {"None",       "Keyframe", "Sinus",    "Triangle",      "Noise",
                                                 "Expression", "Bass",     "Variable", "Seed Keyframe", "Seed Range"};
// Code points of the editors' icon font (the triangle wave's is a glyph the editor font draws itself).
const char32_t kTypeIcons[DriverTypeCount] = {0xE836, 0xF112, 0xF15D, 0xF15F, 0xF159,
                                              0xE24A, 0xF145, 0xE0D9, 0xF188, 0xF188};

// Three-byte UTF-8 of a code point of the Basic Multilingual Plane's private-use area.
std::array<char, 4> Utf8Of(char32_t c) {
  // Lead byte 1110 plus the top 4 bits, then two continuation bytes of 6 bits each; this holds for
  // code points 0x0800 to 0xFFFF, the range of every table entry. For example 0xE836 gives EE A0
  // B6.
  return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
          static_cast<char>(0x80 | (c & 0x3F)), '\0'};
}

DriverTimeSource& TimeSource() {
  // Stays null until SetDriverTimeSource is called, so GetDriverOwnerTime returns 0 until then.
  static DriverTimeSource source = nullptr;
  return source;
}

}  // namespace

const char* GetDriverTypeName(uint8_t type) { return type < DriverTypeCount ? kTypeNames[type] : ""; }

const char* GetDriverTypeIcon(uint8_t type) {
  // Built once, on the first call. The static array keeps the returned pointers valid for the rest
  // of the process.
  static const auto icons = [] {
    std::array<std::array<char, 4>, DriverTypeCount> out{};
    for (size_t i = 0; i < DriverTypeCount; ++i) out[i] = Utf8Of(kTypeIcons[i]);
    return out;
  }();
  return type < DriverTypeCount ? icons[type].data() : "";
}

std::string GetDriverTypeLabel(uint8_t type) {
  return std::string(GetDriverTypeIcon(type)) + " " + GetDriverTypeName(type);
}

// A missing description, a negative type, or a type at or past ParamSeparator other than ParamEnum
// refuses every driver, None included. Code 6 passes the Keyframe-to-Variable range here even
// though CreateAttribDriver makes nothing for it.
bool IsDriverTypeAllowed(uint8_t type, const ParamDesc* desc) {
  if (!desc) return false;
  const int32_t p = desc->type;
  if (p < 0 || (p >= ParamSeparator && p != ParamEnum)) return false;
  if (type == DriverNone) return true;
  const bool isString = p == ParamString || p == ParamFilePath;
  if (type >= DriverKeyframe && type <= DriverVariable) return !isString;
  if (type == DriverSeedKeyframe) return p == ParamIntSlider || p == ParamInt || p == ParamFloat || p == ParamEnum;
  if (type == DriverSeedRange) return p == ParamBool;
  return false;
}

void SetDriverTimeSource(DriverTimeSource source) { TimeSource() = source; }

namespace {
DriverFrameCountSource& FrameCountSource() {
  static DriverFrameCountSource source = nullptr;
  return source;
}
}  // namespace

void SetDriverFrameCountSource(DriverFrameCountSource source) { FrameCountSource() = source; }

int32_t GetDriverOwnerFrameCount(const fxBase* owner) {
  const DriverFrameCountSource source = FrameCountSource();
  // A null owner or an unset source gives 0.
  return (source && owner) ? source(owner) : 0;
}

float GetDriverOwnerTime(const fxBase* owner) {
  const DriverTimeSource source = TimeSource();
  return (source && owner) ? source(owner) : 0.0f;
}

NoneDriver::NoneDriver(fxBase* owner, ParamDesc* target)
    : rvpersist(target ? target->name : std::string()),
      target(target),
      owner(owner),
      _attribName(target ? target->name : std::string()) {
  // "_eType" is bound to the 32-bit mirror, not to the 8-bit field, and Load and Save copy between
  // the two.
  AddInt("_eType", &eTypeJson);
  AddString("_attribName", &_attribName);
  AddFloat("_fMin", &_fMin, 0);
  AddFloat("_fMax", &_fMax, 0);
  AddFloat("_fPeriod", &_fPeriod, 0);
  AddFloat("_fPhase", &_fPhase, 0);
}

void NoneDriver::Load(const Json::Value& object) {
  // Copies the current type into the mirror before loading and takes back the low byte afterwards:
  // a stored 263 becomes 7.
  eTypeJson = _eType;
  rvpersist::Load(object);
  _eType = static_cast<uint8_t>(eTypeJson & 0xFF);
}

void NoneDriver::Save(Json::Value& object) {
  // Refreshes the mirror so the JSON gets the current type, including one set directly on _eType.
  eTypeJson = _eType;
  rvpersist::Save(object);
}

bool NoneDriver::EvaluateText(float /*seconds*/, const char** /*text*/) { return false; }
// The base yields no value, so ApplyAt leaves the field untouched and ValueAt reads 0.
bool NoneDriver::Evaluate(float /*seconds*/, float* /*value*/) { return false; }
bool NoneDriver::HasKeyAtFrame(int32_t /*frame*/) const { return false; }
bool NoneDriver::HasKeyInRange(float /*t0*/, float /*t1*/) const { return false; }

void NoneDriver::ApplyToProperty() { ApplyAt(GetDriverOwnerTime(owner)); }

void NoneDriver::ApplyAt(float seconds) {
  // With no owner or no target nothing is written.
  if (!owner || !target) return;
  void* object = owner;
  float v = 0.0f;
  switch (target->type) {
    case ParamFloat:
      if (Evaluate(seconds, &v)) WriteParamScalar<float>(object, *target, v);
      break;
    case ParamIntSlider:
    case ParamInt:
    case ParamEnum: {
      if (!Evaluate(seconds, &v) || !std::isfinite(v)) break;
      // Converting a float beyond the int range is undefined; saturate instead.
      const float r = std::round(v);
      int32_t i = 0;
      if (r >= 2147483648.0f)
        i = std::numeric_limits<int32_t>::max();
      else if (r < -2147483648.0f)
        i = std::numeric_limits<int32_t>::min();
      else
        i = static_cast<int32_t>(r);
      WriteParamScalar<int32_t>(object, *target, ClampParamInt(*target, i));
      break;
    }
    case ParamBool:
      // 0.6 and -0.7 write true and 0.5 writes false; NaN leaves the field as it is.
      if (Evaluate(seconds, &v) && !std::isnan(v)) WriteParamBool(object, *target, std::fabs(v) > 0.5f);
      break;
    case ParamString:
    case ParamFilePath: {
      const char* text = nullptr;
      // A null text leaves the string field as it is.
      if (EvaluateText(seconds, &text) && text) *ParamStringField(object, *target) = text;
      break;
    }
    default:
      break;
  }
}

float NoneDriver::ValueAt(float seconds) {
  float v = 0.0f;
  return Evaluate(seconds, &v) ? v : 0.0f;
}

float DriverFramesPerSecond() {
  return (FramesPerSecond > 0.0f && std::isfinite(FramesPerSecond)) ? FramesPerSecond : 60.0f;
}

// Frame 90 at 30 frames per second is read at 3 seconds; with no valid rate it counts as 60, so
// the same frame is read at 1.5 seconds.
float NoneDriver::ValueAtFrame(int32_t frame) { return ValueAt(static_cast<float>(frame) / DriverFramesPerSecond()); }

namespace {

// None and Bass reach the default and give null; CreateAttribDriver filters them out before this
// call.
NoneDriver* MakeDriver(fxBase* owner, uint8_t type, ParamDesc* target) {
  switch (type) {
    case DriverKeyframe:
      return new KeyFrameDriver(owner, target);
    case DriverSinus:
      return new SinusDriver(owner, target);
    case DriverTriangle:
      return new TriangleDriver(owner, target);
    case DriverNoise:
      return new NoiseDriver(owner, target);
    case DriverExpression:
      return new ExpressionDriver(owner, target);
    case DriverVariable:
      return new VariableDriver(owner, target);
    case DriverSeedKeyframe:
      return new SeedDriverKeyframe(owner, target);
    case DriverSeedRange:
      return new SeedDriverRange(owner, target);
    default:
      return nullptr;
  }
}

}  // namespace

NoneDriver* CreateAttribDriver(fxBase* owner, uint8_t type, ParamDesc* target) {
  // Codes at or above DriverTypeCount are refused here, which keeps the per-code array below in
  // range.
  if (type == DriverNone || type == DriverBass || type >= DriverTypeCount) return nullptr;
  if (!target) {
    LogPrintf(GetLog(), "[Driver] A %s driver needs a property to drive; none created\n", GetDriverTypeName(type));
    return nullptr;
  }
  NoneDriver* driver = MakeDriver(owner, type, target);
  if (!driver) {
    static std::once_flag logged[DriverTypeCount];
    std::call_once(logged[type], [type] {
      LogPrintf(GetLog(), "[Driver] %s drivers are not available in this build; the property stays undriven\n",
                GetDriverTypeName(type));
    });
    return nullptr;
  }
  // Both codes are set, so the new driver starts with no type change pending from its type
  // chooser.
  driver->_eType = type;
  driver->requestedType = type;
  return driver;
}
