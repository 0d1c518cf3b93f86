// Renders the vector layer of the current render buffer once per frame with its own parameter block
// (decay trails, thickness, colour and glow, fog, light, shadow, import and export). Owns the
// frame-history ring the trails come from, so a trail belongs to the item and starts afresh when the
// item is entered. Other effects read and write the block as a public field.
#pragma once

#include <string>

#include "display/VectorDisplay.h"
#include "effects/fxBase.h"

class fxVectorDisplay : public fxBase {
 public:
  using fxBase::fxBase;
  // Releases the ring's GL objects while the context is alive.
  ~fxVectorDisplay() override;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and parameters; run once by the class registry.
  static ClassDesc* InitClassDesc();

  // Makes the ring and lends it to the block.
  void OnStartDemo() override;
  void OnEndDemo() override;
  // Restarts the trails: the layer's history generation moves on and its arrays are emptied.
  void OnItemEnter() override;
  // Renders the layer with the block (and keeps the buffer from rendering it a second time).
  void OnUpdate() override;
  void OnSeek(int32_t frame, float time, float framesPerSecond) override;

  // The vector layer of the current render buffer, made when missing; null when there is none.
  static VectorDisplay* CurrentLayer();

  VectorDisplayParams params;
  VectorHistory history;
  bool ClearOnStart = false;
  bool DebugColor = false;
  bool DebugGlow = false;
  bool DebugAlpha = false;
  bool DebugDepth = false;
};
