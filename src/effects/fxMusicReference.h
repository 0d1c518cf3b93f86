// The soundtrack parameters of another timeline: keeps the music properties and that timeline's
// path for the editor; opens no audio and plays nothing.
// Registered under "fxMusicReference".
#pragma once

#include <string>

#include "effects/fxMusic.h"

class fxMusicReference : public fxMusic {
 public:
  using fxMusic::fxMusic;

  static ClassDesc* GetClassDesc();
  // The new reference stands for the timeline the application plays.
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and "Sequence File"; declared once however often it runs.
  static ClassDesc* InitClassDesc();

  void OnStartDemo() override {}
  void OnItemEnter() override {}
  void OnUpdate() override {}

  std::string SequenceFile;
};
