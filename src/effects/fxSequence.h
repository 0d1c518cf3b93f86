// Nested timeline: plays a whole ".seq" file as one item of another timeline. The file is loaded at
// start of demo (its effects started, its beat rate ignored), played from its start (plus FrameSeek)
// each time the item is entered, advanced by the item's own time step times TimeScale, stopped when
// the item is left and cleared at end of demo.
#pragma once

#include <string>

#include "effects/fxBase.h"
#include "model/Sequence.h"

class fxSequence : public fxBase {
 public:
  explicit fxSequence(ClassDesc* desc);
  ~fxSequence() override;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and the properties; run once by the class registry.
  static ClassDesc* InitClassDesc();

  void OnStartDemo() override;
  void OnEndDemo() override;
  void OnItemEnter() override;
  void OnItemLeave() override;
  void OnUpdate() override;

  // The item's FrameEnd becomes its FrameStart plus the nested timeline's end frame.
  static void SyncDuration(fxBase* owner);
  // True when the file is already being played by this effect's sequence or one enclosing it,
  // so loading it again would nest without end.
  bool IsOnLoadingChain(const std::string& file) const;

  std::string SequenceFile = "seq/";
  float TimeScale = 1.0f;
  int32_t FrameSeek = 0;
  Sequence nested{0};
  ParamButtonFn SyncDurationButton = &fxSequence::SyncDuration;

 protected:
  // The nested timeline's step of this frame; leaves fxBase::Current as it found it.
  void AdvanceNested();
};
