// The settings of a particle system as effect properties, declared once: the particle emitter
// effect takes its properties from this table (some under its own keys) and the vector objects
// declare the whole table twice, once per emitter block.
#pragma once

#include <cstdint>
#include <string>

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
// A maximum count beyond what a particle system holds (it keeps its capacity instead): one line for
// the owner and the property key, once.
void NoteParticleCapacity(const fxBase& owner, const ParticleSystem& system, const std::string& key);
