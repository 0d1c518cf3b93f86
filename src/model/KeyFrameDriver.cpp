// Keyframe driver: evaluation of the eight curves and the key-editing operations.
#include "model/KeyFrameDriver.h"

#include "platform/Platform.h"

#include <algorithm>
#include <cmath>

namespace {

// Indexed by mode code. GetInterpolationName accepts only codes 0..7.
const char* const kModeNames[] = {"None", "Linear", "Spline", "Smoothstep", "Bounce", "EasyIn", "EasyOut", "EasyInOut"};

constexpr float kPi = 3.1415927f;

// The curve is 1 - sqrt(1 - h^e); with h = 0.5 and e = 2 it gives about 0.134. The max keeps
// rounding from giving sqrt a negative number.
float EaseIn(float h, float e) { return 1.0f - std::sqrt(std::max(0.0f, 1.0f - std::pow(h, e))); }
// The mirror of EaseIn: with h = 0.5 and e = 2 it gives about 0.866.
float EaseOut(float h, float e) { return std::sqrt(std::max(0.0f, 1.0f - std::pow(1.0f - h, e))); }

// Frames apart as a 64-bit number: two extreme frames must not overflow.
int64_t FrameGap(const KeyFrameKey& from, const KeyFrameKey& to) {
  // Frames INT32_MIN and INT32_MAX are about 4.29e9 apart, which fits in 64 bits but not in 32.
  return static_cast<int64_t>(to.frame) - static_cast<int64_t>(from.frame);
}

}  // namespace

// Any other code gives an empty name.
const char* GetInterpolationName(int32_t mode) { return mode >= 0 && mode < 8 ? kModeNames[mode] : ""; }

KeyFrameDriver::KeyFrameDriver(fxBase* owner, ParamDesc* target) : NoneDriver(owner, target) {
  AddInt("_eInterpolation", &_eInterpolation);
  // The key list is saved and loaded with the other fields.
  AddField("_aKeys", PersistKeyList, &keys, 0);
  AddFloat("_fParams", _fParams, 2);
}

void KeyFrameDriver::Load(const Json::Value& object) {
  NoneDriver::Load(object);
  // The search in Evaluate needs sorted keys, so every load sorts them.
  SortKeys();
}

bool KeyFrameDriver::Evaluate(float seconds, float* value) {
  const size_t n = keys.size();
  // With no keys the result is false and *value is left untouched.
  if (n == 0) return false;
  const float fps = DriverFramesPerSecond();
  auto time = [fps](const KeyFrameKey& k) { return static_cast<float>(k.frame) / fps; };
  // A single key, or a time at or before the first key, holds the first key's value.
  if (n == 1 || seconds <= time(keys.front())) {
    *value = keys.front().value;
    return true;
  }
  // A NaN time fails the first comparison, so it is caught here and gets the last key's value.
  if (seconds >= time(keys.back()) || std::isnan(seconds)) {
    *value = keys.back().value;
    return true;
  }
  // Keys are sorted (every edit and every load sorts them), so the segment is found by bisection.
  const auto later = std::upper_bound(keys.begin() + 1, keys.end() - 1, seconds,
                                      [&time](float t, const KeyFrameKey& k) { return t < time(k); });
  // The search skips both end keys, because seconds lies strictly between them. That makes i the
  // index of the first key later than seconds, between 1 and n-1.
  const size_t i = static_cast<size_t>(later - keys.begin());
  const KeyFrameKey& a = keys[i - 1];
  const KeyFrameKey& b = keys[i];
  const int64_t gap = FrameGap(a, b);
  // Keys less than two frames apart step straight to the earlier value. This also avoids dividing
  // by a gap of 0.
  if (_eInterpolation == InterpNone || gap < 2) {
    *value = a.value;
    return true;
  }
  // h is the fraction of the segment elapsed. At 10 fps, keys at frames 10 and 20 with seconds 1.5
  // give h = 0.5.
  const float h = (seconds - time(a)) / (static_cast<float>(gap) / fps);
  // The Power slider's 0..1 becomes an exponent of 2..12.
  const float e = _fParams[0] * 10.0f + 2.0f;
  auto lerp = [&a, &b](float x) { return a.value + x * (b.value - a.value); };
  switch (_eInterpolation) {
    case InterpLinear:
      *value = lerp(h);
      break;
    case InterpSmoothstep:
      *value = lerp((3.0f - 2.0f * h) * h * h);
      break;
    case InterpEasyIn:
      *value = lerp(EaseIn(h, e));
      break;
    case InterpEasyOut:
      *value = lerp(EaseOut(h, e));
      break;
    case InterpEasyInOut:
      *value = lerp((i % 2 == 1) ? EaseIn(h, e) : EaseOut(h, e));
      break;
    case InterpBounce:
      *value =
          lerp(h) + _fParams[0] * 10.0f * std::pow(1.0f - _fParams[1], static_cast<float>(i - 1)) * std::sin(h * kPi);
      break;
    case InterpSpline: {
      const size_t ia = i - 1;
      const size_t ib = i;
      float p[4];
      p[1] = a.value;
      p[2] = b.value;
      // At the first key the outer point repeats it. A neighbour under two frames away is replaced
      // by a half-step reflection of the segment, so the curve does not take the step's jump.
      if (ia == 0)
        p[0] = keys[0].value;
      else if (FrameGap(keys[ia - 1], a) < 2)
        p[0] = a.value + 0.5f * (a.value - b.value);
      else
        p[0] = keys[ia - 1].value;
      if (ib == n - 1)
        p[3] = keys[n - 1].value;
      else if (FrameGap(b, keys[ib + 1]) < 2)
        p[3] = b.value + 0.5f * (b.value - a.value);
      else
        p[3] = keys[ib + 1].value;
      // The Catmull-Rom basis, halved below: at h = 0 the sum is p[1] and at h = 1 it is p[2].
      static const float kBasis[4][4] = {{-1, 2, -1, 0}, {3, -5, 0, 2}, {-3, 4, 1, 0}, {1, -1, 0, 0}};
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) {
        const float* c = kBasis[k];
        const float basis = ((c[0] * h + c[1]) * h + c[2]) * h + c[3];
        sum += (0.5f * basis) * p[k];
      }
      *value = sum;
      break;
    }
    default:
      // An unknown mode gives false.
      return false;
  }
  return true;
}

bool KeyFrameDriver::HasKeyAtFrame(int32_t frame) const { return FindKey(frame) != -1; }

bool KeyFrameDriver::HasKeyInRange(float t0, float t1) const {
  const float fps = DriverFramesPerSecond();
  for (const KeyFrameKey& k : keys) {
    const float t = static_cast<float>(k.frame) / fps;
    // Only the first key at or after t0 is tested against t1, which relies on the keys being
    // sorted.
    if (t >= t0) return t <= t1;
  }
  return false;
}

int32_t KeyFrameDriver::CurrentFrame() const {
  const float f = std::round(DriverFramesPerSecond() * GetDriverOwnerTime(owner));
  // The negated test also catches NaN, so a NaN or out-of-range frame becomes 0.
  if (!(f > -2147483648.0f && f < 2147483647.0f)) return 0;
  return static_cast<int32_t>(f);
}

int32_t KeyFrameDriver::FindKey(int32_t frame) const {
  // A negative frame means the frame at the owner's current time.
  if (frame < 0) frame = CurrentFrame();
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i].frame == frame) return static_cast<int32_t>(i);
  return -1;
}

int32_t KeyFrameDriver::FindNextKey(float seconds) const {
  const float fps = DriverFramesPerSecond();
  for (size_t i = 0; i < keys.size(); ++i)
    if (static_cast<float>(keys[i].frame) / fps > seconds) return static_cast<int32_t>(i);
  return -1;
}

float KeyFrameDriver::ReadPropertyValue() const {
  if (!owner || !target) return 0.0f;
  // The property is read at its offset inside the owner object.
  const void* object = owner;
  switch (target->type) {
    case ParamFloat:
      return ReadParamScalar<float>(object, *target);
    case ParamIntSlider:
    case ParamInt:
    case ParamEnum:
      // Int, int slider and enum properties are read as 32-bit ints and returned as floats.
      return static_cast<float>(ReadParamScalar<int32_t>(object, *target));
    case ParamBool:
      return ReadParamBool(object, *target) ? 1.0f : 0.0f;
    default:
      return 0.0f;
  }
}

uint32_t KeyFrameDriver::NewKeyId() const {
  // The low bits of the steady clock, as the editors always stamped keys; bumped past any id in use
  // so that a key can be told from its neighbours while it moves.
  uint32_t id = static_cast<uint32_t>(platform::SteadyNanoseconds());
  while (std::any_of(keys.begin(), keys.end(), [id](const KeyFrameKey& k) { return k.id == id; })) ++id;
  return id;
}

int32_t KeyFrameDriver::SetKey(int32_t frame) {
  // The value is read before the frame is chosen. An existing key at that frame only has its value
  // overwritten.
  const float value = ReadPropertyValue();
  if (frame < 0) frame = CurrentFrame();
  const int32_t existing = FindKey(frame);
  if (existing >= 0) {
    keys[static_cast<size_t>(existing)].value = value;
    return existing;
  }
  keys.push_back(KeyFrameKey{frame, value, NewKeyId()});
  SortKeys();
  // push_back and the sort move the new key, so its index is found again.
  return FindKey(frame);
}

void KeyFrameDriver::DeleteKeyAt(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= keys.size()) return;
  // Indices out of range are ignored.
  keys.erase(keys.begin() + index);
}

int32_t KeyFrameDriver::MoveKey(int32_t index, int32_t frame, float value) {
  if (index < 0 || static_cast<size_t>(index) >= keys.size()) return -1;
  if (frame < 0) frame = CurrentFrame();
  // The moved key is followed by its position rather than by its id alone: loaded keys may share
  // an id (0 is allowed), and the id of the key at `index` is what the caller means.
  size_t self = static_cast<size_t>(index);
  for (size_t i = 0; i < keys.size(); ++i) {
    // Only the first other key on the target frame is removed. Because `self` is an index, it
    // drops by one when that key lay before it.
    if (i != self && keys[i].frame == frame) {
      keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(i));
      if (i < self) --self;
      break;
    }
  }
  keys[self].frame = frame;
  keys[self].value = value;
  // Re-inserted after the other keys of its frame, so the returned index is where it now lies.
  const KeyFrameKey moved = keys[self];
  keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(self));
  SortKeys();
  // The upper bound places the key after any keys on the same frame: with frames {5, 10, 20},
  // moving a key to 10 puts it at index 2.
  const auto at = keys.insert(std::upper_bound(keys.begin(), keys.end(), moved.frame,
                                               [](int32_t f, const KeyFrameKey& k) { return f < k.frame; }),
                              moved);
  return static_cast<int32_t>(at - keys.begin());
}

void KeyFrameDriver::SortKeys() {
  // A stable sort keeps keys on the same frame in their existing order.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const KeyFrameKey& l, const KeyFrameKey& r) { return l.frame < r.frame; });
}
