// Particle emitter: one particle simulation drawn into the vector layer of the current render
// buffer as dots or short trails. Its parameters are the simulation's settings; it can be placed by
// keyed position and direction, restarted by keys of Restart, or made to emit along the strokes of
// another effect's shape graph. Two editor buttons key the emitter to the current camera.
#pragma once

#include <string>

#include "display/ParticleSystem.h"
#include "effects/fxBase.h"

class fxParticleEmitter : public fxBase {
 public:
  explicit fxParticleEmitter(ClassDesc* desc);
  ~fxParticleEmitter() override;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  static ClassDesc* InitClassDesc();

  void OnStartDemo() override;
  void OnItemEnter() override;
  void OnUpdate() override;
  void RenamePropertyKey(std::string& key) override;
  void KeyEmitter();
  void DelEmitter();

  ParticleSystem system;
  float lastRestart = 0.0f;
  bool Restart = false;
  ParamButtonFn KeyEmitterButton;
  ParamButtonFn DelEmitterButton;
};
