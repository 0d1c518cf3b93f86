// Ends or redirects the drawing into a buffer effect's render buffer: binds a named buffer effect's
// buffer (or the main one), or goes back to the buffer that was current before a named one was bound.
#pragma once

#include <string>

#include "effects/fxBase.h"

class fxBufferDisplay;

class fxBufferDefault : public fxBase {
 public:
  using fxBase::fxBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and parameters; run once by the class registry.
  static ClassDesc* InitClassDesc();

  // Finds the buffer effect named FxBufferDisplay in the owner sequence.
  void OnStartDemo() override;
  void OnEndDemo() override;
  void OnUpdate() override;
  // The found buffer effect is gone: forget it.
  void OnDependencyLost(Dependency* lost) override;

  enum Modes : int32_t { kBindSpecific = 0, kUnbindToPrevious = 1 };

  std::string FxBufferDisplay;
  fxBufferDisplay* found = nullptr;  // not owned; linked so that its deletion clears it
  bool DebugDepth = false;
  bool DebugAlpha = false;
  bool DebugColor = false;
  int32_t Mode = kBindSpecific;
};
