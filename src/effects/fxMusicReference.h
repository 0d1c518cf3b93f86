// A soundtrack that follows another music effect.
// Registered under "fxMusicReference"; until its own drawing is written it runs the lifecycle and draws nothing.
#pragma once

#include <string>

#include "effects/fxMusic.h"

class fxMusicReference : public fxMusic {
 public:
  using fxMusic::fxMusic;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category and colour; run once by the class registry.
  static ClassDesc* InitClassDesc();
};
