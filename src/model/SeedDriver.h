// Seed drivers: a property tied to one float element of a seed, re-read at every evaluation so
// that stepping the seeds changes it at once. SeedDriverKeyframe (type 8, "Seed Keyframe") maps the
// element onto a range and adds its keys as an offset; SeedDriverRange (type 9, "Seed Range")
// switches a bool property on while the element lies in a range. Created by the driver factory.
#pragma once

#include <cstdint>
#include <string>

#include "model/AttribDriver.h"
#include "model/KeyFrameDriver.h"

class SeedItem;

// Whether float element `index` of the seed's variable part can be read.
bool IsSeedElementReadable(const SeedItem* seed, int32_t index);
// That element when valid and readable, else 0.
float ReadSeedElement(const SeedItem* seed, bool valid, int32_t index);

class SeedDriverKeyframe : public KeyFrameDriver {
 public:
  SeedDriverKeyframe(fxBase* owner, ParamDesc* target);

  // (_fRemap[1] - _fRemap[0]) * element + _fRemap[0] + the keys' value (0 without keys).
  bool Evaluate(float seconds, float* value) override;
  // Finds the seed once by the name cut before any ".", "[" or "]"; _iIndex is kept as loaded.
  void Lookup();
  void DrawEditor() override;

  SeedItem* seed = nullptr;
  std::string _sSeedName;
  int32_t _iIndex = 0;
  float _fRemap[2] = {0.0f, 1.0f};  // outputs for element values 0 and 1
  bool lookedUp = false;
  bool valid = false;
};

class SeedDriverRange : public NoneDriver {
 public:
  SeedDriverRange(fxBase* owner, ParamDesc* target);

  // 1 while the element lies in [_fRemap[0], _fRemap[1]) (a top of exactly 1 includes 1), else 0.
  bool Evaluate(float seconds, float* value) override;
  // Finds the seed by the whole name once; the name's component replaces _iIndex.
  void Lookup();
  void DrawEditor() override;
  // Whether s lies in the range, as the evaluation decides it.
  bool IsInRange(float s) const;

  SeedItem* seed = nullptr;
  std::string _sSeedName;
  int32_t _iIndex = 0;
  float _fRemap[2] = {0.0f, 1.0f};  // lower and upper bound
  bool lookedUp = false;
  bool valid = false;
};
