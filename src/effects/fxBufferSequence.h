// Nested timeline drawn into a render buffer of its own: while the item is active its nested items
// draw into that buffer, which later items read by naming the effect; the buffer that was current
// before is bound again afterwards. Buffer parameters are those of the render-target buffer effect.
#pragma once

#include "display/DisplayKinds.h"
#include "effects/fxSequence.h"
#include "gpu/RenderBuffer.h"

class fxBufferSequence : public fxSequence {
 public:
  explicit fxBufferSequence(ClassDesc* desc);
  ~fxBufferSequence() override;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and the buffer properties; run once by the class registry.
  static ClassDesc* InitClassDesc();

  void OnStartDemo() override;
  void OnEndDemo() override;
  void OnUpdate() override;

  // How other effects reach a buffer effect's render buffer.
  virtual RenderBuffer* GetRenderBuffer() { return &buffer; }

  RenderBuffer buffer;
  RenderBufferSettings settings;
  VectorDisplaySetup vectorSetup;
  FluidDisplaySetup fluidSetup;
};
