// The keyframe attribute driver: values on whole frames of the item-local timeline, joined by one
// of eight curves. Keys arrive from timeline files ("_aKeys") and from the effects and editors that
// create and move keys at run time; every editing operation leaves them sorted by frame.
#pragma once

#include "model/AttribDriver.h"

#include <cstdint>
#include <vector>

enum KeyInterpolation : int32_t {
  InterpNone = 0,
  InterpLinear = 1,
  InterpSpline = 2,
  InterpSmoothstep = 3,
  InterpBounce = 4,
  InterpEasyIn = 5,
  InterpEasyOut = 6,
  InterpEasyInOut = 7,
};

// The editor's names of the eight modes; empty text for other codes.
const char* GetInterpolationName(int32_t mode);

class KeyFrameDriver : public NoneDriver {
 public:
  KeyFrameDriver(fxBase* owner, ParamDesc* target);

  // Keys come back from a file in file order; they are sorted here so that evaluation can rely on it.
  void Load(const Json::Value& object) override;
  bool Evaluate(float seconds, float* value) override;
  bool HasKeys() const override { return !keys.empty(); }
  bool HasKeyAtFrame(int32_t frame) const override;
  bool HasKeyInRange(float t0, float t1) const override;
  void DrawEditor() override;

  // Index of the first key at `frame` (a negative frame is the owner's current frame); -1 when none.
  int32_t FindKey(int32_t frame) const;
  // Index of the first key strictly later than `seconds`; -1 when none.
  int32_t FindNextKey(float seconds) const;
  // Records the property's current value at `frame` (negative: the current frame); returns the
  // key's index. An existing key at that frame takes the value.
  int32_t SetKey(int32_t frame);
  void DeleteKeyAt(int32_t index);
  // Moves the key at `index` to `frame` with `value`, replacing another key on that frame.
  // Returns the moved key's index in the sorted list, or -1 when `index` names no key.
  int32_t MoveKey(int32_t index, int32_t frame, float value);
  void SortKeys();

  int32_t _eInterpolation = InterpSpline;
  float _fParams[2] = {0.0f, 0.0f};  // [0] ease power or bounce amplitude, [1] bounce attenuation
  std::vector<KeyFrameKey> keys;

 private:
  int32_t CurrentFrame() const;
  float ReadPropertyValue() const;
  uint32_t NewKeyId() const;
};
