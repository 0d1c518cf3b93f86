// Render-target buffer effect: owns a named render buffer (size, colour format, sampling and its
// display layers from the parameters) and binds it while its item is active, so that the items
// after it draw into the buffer. Other items read the picture by naming the effect. Also the base
// of effects that reuse its buffer, parameters and slots.
#pragma once

#include <string>

#include "display/DisplayKinds.h"
#include "effects/fxBase.h"
#include "gpu/RenderBuffer.h"

class fxBufferDisplay : public fxBase {
 public:
  explicit fxBufferDisplay(ClassDesc* desc);
  ~fxBufferDisplay() override;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and the buffer parameters; run once by the class registry.
  static ClassDesc* InitClassDesc();

  // Creates the render buffer from the settings, named after the instance.
  void OnStartDemo() override;
  void OnEndDemo() override;
  // Binds the buffer at the LOD scale (times the fade with LodModuloFade).
  void OnUpdate() override;
  // The buffer other effects reach this effect's picture through; subclasses may answer another.
  virtual RenderBuffer* GetRenderBuffer();

  RenderBuffer buffer;
  RenderBufferSettings settings;
  VectorDisplaySetup vectorSetup;
  FluidDisplaySetup fluidSetup;
};
