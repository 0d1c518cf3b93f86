// Helpers shared by the start-up and launcher tests.
#pragma once

#include "application/Application.h"

// Puts the start-up globals that the engine's switches write back to their values at load.
inline void ResetSwitchGlobals() {
  ShowFpsOverlay = ShowResolutionOverlay = false;
  VSyncEnabled = true;
  FullscreenEnabled = false;
  RenderSizePresetIndex = -1;
  WindowWidth = WindowHeight = -1;
}
