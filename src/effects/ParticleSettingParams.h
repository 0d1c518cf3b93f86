// The settings of a particle system as effect properties, declared once: the particle emitter
// effect takes its properties from this table (some under its own keys) and the vector objects
// declare the whole table twice, once per emitter block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ClassDesc;
class ParamDesc;
class fxBase;
struct ParticleSystem;

inline constexpr int32_t kParticleSettingCount = 31;

// The emission shapes by name, in the order of their numbers.
extern const char* const kParticleShapeNames[9];

struct ParticleSettingParam {
  const char* key = nullptr;
  int32_t type = 0;     // ParamType
  uint64_t offset = 0;  // of the field inside ParticleSystem
  float min = 0.0f;     // a range when min < max
  float max = 0.0f;
  bool ordered = false;  // the editor keeps the components in non-decreasing order
};

// The 31 settings in the order of the vector objects' emitter blocks.
extern const ParticleSettingParam kParticleSettingParams[kParticleSettingCount];

// Declares the whole table for the ParticleSystem at systemOffset in the effect; the keys take the
// descriptor's name prefix.
void AddParticleSettingParams(ClassDesc* desc, uint64_t systemOffset);
// Declares the setting named setting under key (its own key when null); null when the table has no
// such setting.
ParamDesc* AddParticleSettingParam(ClassDesc* desc, uint64_t systemOffset, const char* setting,
                                   const char* key = nullptr);
// The settings of a particle system as its owner uses them: made before the system is cleared,
// restarted, updated, copied or drawn, it holds the few numbers of the record that would cost
// without bound or make a particle's state not finite, with one line per owner and key, and puts
// the stored values back when it goes. A number that is not finite takes the setting's default;
// "CountMax" is held to 0..10000 (its whole count is reserved); speeds, accelerations, positions,
// sizes, colours and the rebound plane's factors are held only far beyond any sane value (bounds
// in the .cpp). The declared ranges are the editor's slider hints and hold nothing: every other
// finite value plays as given, a "Segment Length" of 0 or below drawing dots. An angle of "Rot" is
// turned into -180..180 silently (the same direction).
class ParticleSettingsHeld {
 public:
  ParticleSettingsHeld(fxBase& owner, uint64_t systemOffset);
  ~ParticleSettingsHeld();
  ParticleSettingsHeld(const ParticleSettingsHeld&) = delete;
  ParticleSettingsHeld& operator=(const ParticleSettingsHeld&) = delete;

 private:
  struct Stored {
    uint64_t offset;
    uint32_t bits;  // the 4 bytes of the int or float as stored
  };
  fxBase& owner;
  std::vector<Stored> stored;
};
