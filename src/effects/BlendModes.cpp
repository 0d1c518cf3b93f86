// The shared blend table.
#include "effects/BlendModes.h"

#include <epoxy/gl.h>

#include <algorithm>

const char* const BlendModeNames[kBlendModeCount] = {"Copy",      "Alpha*Copy", "Add",      "Max",
                                                     "Alpha*Add", "Sub",        "Alpha*Sub"};

namespace {
// Rows follow the BlendMode enum order: blending on, colour equation, source factor, destination
// factor. The Sub rows use reverse subtract, so the result is destination minus source.
const BlendState kBlendStates[kBlendModeCount] = {
    {false, GL_FUNC_ADD, GL_ONE, GL_ZERO},
    {true, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {true, GL_FUNC_ADD, GL_ONE, GL_ONE},
    {true, GL_MAX, GL_ONE, GL_ONE},
    {true, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE},
    {true, GL_FUNC_REVERSE_SUBTRACT, GL_ONE, GL_ONE},
    {true, GL_FUNC_REVERSE_SUBTRACT, GL_SRC_ALPHA, GL_ONE},
};
}  // namespace

// A mode from a file outside 0..6 takes the nearest row: 9 becomes 6 (Alpha*Sub) and -2 becomes 0
// (Copy).
int32_t ClampBlendMode(int32_t mode) { return std::clamp(mode, 0, kBlendModeCount - 1); }

const BlendState& GetBlendState(int32_t mode) { return kBlendStates[ClampBlendMode(mode)]; }

void ApplyBlendMode(int32_t mode) {
  const BlendState& state = GetBlendState(mode);
  if (state.enabled)
    glEnable(GL_BLEND);
  else
    glDisable(GL_BLEND);
  // An earlier pass may have left some channels masked off, which would hide part of the blended
  // result.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // Alpha blends with MAX in every mode, so it keeps the larger of source and destination alpha.
  glBlendEquationSeparate(state.equation, GL_MAX);
  glBlendFunc(state.source, state.destination);
}
