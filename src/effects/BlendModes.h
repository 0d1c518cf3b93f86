// The seven blend modes that the shader-file effect ("BlendMode"), the skybox and later effects
// ("ColorBlend") share: one enumeration with one mapping to GL blend state.
#pragma once

#include <cstdint>

enum BlendMode : int32_t {
  BLEND_COPY = 0,
  BLEND_ALPHA_COPY = 1,
  BLEND_ADD = 2,
  BLEND_MAX = 3,
  BLEND_ALPHA_ADD = 4,
  BLEND_SUB = 5,
  BLEND_ALPHA_SUB = 6,
};
constexpr int32_t kBlendModeCount = 7;
// "Copy", "Alpha*Copy", "Add", "Max", "Alpha*Add", "Sub", "Alpha*Sub": the editor's items.
extern const char* const BlendModeNames[kBlendModeCount];

// GL state of one mode: colour equation and factors; alpha always blends with MAX.
struct BlendState {
  bool enabled;
  uint32_t equation;
  uint32_t source;
  uint32_t destination;
};
// A value outside the table (from a file) is clamped to its nearest mode.
int32_t ClampBlendMode(int32_t mode);
const BlendState& GetBlendState(int32_t mode);
// Sets blending on or off, the colour mask all on, the equations and the factors of the mode.
void ApplyBlendMode(int32_t mode);
