// The glyph atlases' joint budget raised for a test's own atlases, and put back after.
#pragma once

#include <cstdint>

#include "assets/FontStashRenderer.h"

// Atlases made while it lives may hold `bytes` more than the ones alive before it.
class AtlasBudgetScope {
 public:
  explicit AtlasBudgetScope(int64_t bytes) : previous_(SetFontAtlasBudget(FontAtlasBytes() + bytes)) {}
  ~AtlasBudgetScope() { SetFontAtlasBudget(previous_); }

 private:
  int64_t previous_;
};
