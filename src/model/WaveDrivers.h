// The periodic attribute drivers: a weighted sum of up to four sines, an asymmetric triangle wave
// and one-dimensional fractal noise with an optional frozen, stepwise mode. Each maps its raw
// signal in [-1, 1] onto [_fMin, _fMax]. Created by the driver factory.
#pragma once

#include "model/AttribDriver.h"

#include <cstdint>

// Sum of `octaves` + 1 gradient-noise octaves, the amplitude multiplied by `gain` and x doubled
// per octave. 0 wherever x * 2^k is an integer for every octave k.
float FractalNoise1D(float x, int32_t octaves, float gain);

class SinusDriver : public NoneDriver {
 public:
  SinusDriver(fxBase* owner, ParamDesc* target);
  bool Evaluate(float seconds, float* value) override;
  void DrawEditor() override;
  // The editor's "Random Values": periods 1..9, phases 0..1, weights 0.1..1 from the C library's
  // generator, four draws per sine in the order period, phase, weight.
  void RandomizeSines();

  int32_t _Count = 1;
  float _Period[4] = {2.0f, 2.0f, 2.0f, 2.0f};
  float _AmplitudeFactor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float _Phase[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class TriangleDriver : public NoneDriver {
 public:
  TriangleDriver(fxBase* owner, ParamDesc* target);
  bool Evaluate(float seconds, float* value) override;
  void DrawEditor() override;

  float _fSymmetry = 0.5f;
};

class NoiseDriver : public NoneDriver {
 public:
  NoiseDriver(fxBase* owner, ParamDesc* target);
  bool Evaluate(float seconds, float* value) override;
  void DrawEditor() override;

  int32_t _nOctaves = 4;
  float _fPersistence = 0.5f;
  int32_t _nFreezePerPeriod = 10;
  float _fFreezeRatio = 0.0f;
  int32_t _iFreezeEasing = 0;  // 0 None, 1 Linear, 2 Smoothstep, 3 EaseOutBack
};
