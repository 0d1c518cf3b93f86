// Marks a region of the current render buffer in its stencil: the pixels of the current viewport
// whose colour (and optionally depth) lie within ranges get the value 2, so that later items with
// their stencil flag set draw only there.
#pragma once

#include <glm/vec4.hpp>

#include <string>

#include "effects/fxBase.h"

class fxBufferStencil : public fxBase {
 public:
  using fxBase::fxBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and parameters; run once by the class registry.
  static ClassDesc* InitClassDesc();

  void OnUpdate() override;

  bool DebugIn = false;
  bool DebugOut = false;
  bool Clear = false;
  bool KeepWriting = false;
  bool WriteRangeEnabled = false;
  glm::vec4 Colori = glm::vec4(1.0f);  // lower bound per channel
  glm::vec4 Colorf = glm::vec4(0.0f);  // upper bound per channel (a lower bound above it: not tested)
  float Depthi = 1.0f;
  float Depthf = 0.0f;  // the depth is tested only when Depthi <= Depthf
};
