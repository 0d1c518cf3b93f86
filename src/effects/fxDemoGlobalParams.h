// Show-wide values that other effects' shaders read without knowing where they come from: the
// monochrome tint of the VHS pass. DemoGlobalParams::Current always points at the values in force,
// the timeline's fxDemoGlobalParams item between its start and end of demo, else a default instance.
#pragma once

#include <glm/vec4.hpp>

#include "effects/fxBase.h"

class fxDemoGlobalParams : public fxBase {
 public:
  using fxBase::fxBase;
  // Hands the values back to the default instance.
  ~fxDemoGlobalParams() override;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and the property; declares only into an empty descriptor, since both the
  // registry and the default instance's construction call it.
  static ClassDesc* InitClassDesc();

  void OnStartDemo() override;
  void OnEndDemo() override;

  glm::vec4 MonochromeColor = glm::vec4(1.0f, 1.0f, 1.0f, 1.0f);
};

struct DemoGlobalParams {
  // Never null: readers take it each time they need a value.
  static fxDemoGlobalParams* Current;
  // The instance in force when no timeline item is; lives from program start to exit.
  static fxDemoGlobalParams* Default();
  // At exit: the default instance is in force again, with its start values and no links left.
  static void ReleaseDefault();
};
