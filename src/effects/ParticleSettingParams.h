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
// The settings of a particle system held to the ranges its owner declares, while the owner uses
// them: made before the system is cleared, restarted, updated, copied or drawn, it brings each
// declared number of the record into its range (a NaN to the setting's default, an infinity to the
// nearer end; an angle of "Rot" is turned into -180..180 instead, the same direction) with one line
// per owner and key, and puts the stored values back when it goes: ranges are the editor's hints,
// so what the timeline stored stays as it was. A number without a range is held only when it is
// not finite (to its default).
class ParticleSettingsInRange {
 public:
  ParticleSettingsInRange(fxBase& owner, uint64_t systemOffset);
  ~ParticleSettingsInRange();
  ParticleSettingsInRange(const ParticleSettingsInRange&) = delete;
  ParticleSettingsInRange& operator=(const ParticleSettingsInRange&) = delete;

 private:
  struct Stored {
    uint64_t offset;
    uint32_t bits;  // the 4 bytes of the int or float as stored
  };
  fxBase& owner;
  std::vector<Stored> stored;
};
