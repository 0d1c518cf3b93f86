// Periodic drivers. All arithmetic is single precision; parameters that the editors never produce
// (zero periods, a sine count outside 1..4, zero weights, negative octaves) still give finite values.
#include "model/WaveDrivers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr float kTwoPi = 6.2831855f;

// The permutation of the reference implementation of improved gradient noise.
const uint8_t kPerm[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// More octaves than this change nothing a float can hold: x * 2^k has long become an integer (or
// the amplitude has vanished); the cap also bounds a corrupt octave count.
constexpr int32_t kMaxOctaves = 64;

float Grad(uint8_t h, float y) {
  const float g = static_cast<float>(1 + (h & 7)) * y;
  return (h & 8) ? -g : g;
}

float Pow4(float v) {
  const float s = v * v;
  return s * s;
}

// t / period + phase, kept finite: a zero period (or one so small that the quotient overflows)
// freezes the wave at its phase.
float PeriodPosition(float t, float period, float phase) {
  const float p = std::isfinite(phase) ? phase : 0.0f;
  if (period == 0.0f || !std::isfinite(period) || !std::isfinite(t)) return p;
  const float u = t / period + p;
  return std::isfinite(u) ? u : p;
}

}  // namespace

float FractalNoise1D(float x, int32_t octaves, float gain) {
  float sum = 0.0f;
  float amplitude = 1.0f;
  const int32_t last = std::clamp(octaves, 0, kMaxOctaves);
  for (int32_t k = 0; k <= last; ++k) {
    // From 2^24 on every float is an integer, where each octave is 0; this also keeps floor(x)
    // within the int range.
    if (!std::isfinite(x) || std::fabs(x) >= 16777216.0f) break;
    const int32_t i = static_cast<int32_t>(std::floor(x));
    const float f = x - static_cast<float>(i);
    const uint8_t h0 = kPerm[static_cast<uint32_t>(i) & 255u];
    const uint8_t h1 = kPerm[static_cast<uint32_t>(i + 1) & 255u];
    const float left = Grad(h0, f) * Pow4(1.0f - f * f);
    const float right = Grad(h1, f - 1.0f) * Pow4(1.0f - (f - 1.0f) * (f - 1.0f));
    sum += ((right + left) * 0.45f) * amplitude;
    amplitude *= gain;
    x = x + x;
  }
  return sum;
}

SinusDriver::SinusDriver(fxBase* owner, ParamDesc* target) : NoneDriver(owner, target) {
  AddInt("_Count", &_Count);
  AddFloat("_Period", _Period, 4);
  AddFloat("_Phase", _Phase, 4);
  AddFloat("_AmplitudeFactor", _AmplitudeFactor, 4);
}

bool SinusDriver::Evaluate(float seconds, float* value) {
  const float mid = (_fMin + _fMax) * 0.5f;
  const float half = (_fMax - _fMin) * 0.5f;
  float sum = 0.0f;
  float weight = 0.0f;
  const int32_t count = std::clamp(_Count, 0, 4);
  for (int32_t k = 0; k < count; ++k) {
    const float s = std::sin(PeriodPosition(seconds, _Period[k], _Phase[k]) * kTwoPi);
    sum += s * _AmplitudeFactor[k];
    weight += _AmplitudeFactor[k];
  }
  // Without weight there is no signal: the middle of the range.
  const float v = weight != 0.0f ? (sum * half) / weight + mid : mid;
  *value = std::isfinite(v) ? v : mid;
  return true;
}

void SinusDriver::RandomizeSines() {
  // RAND_MAX differs between C libraries; scale by its range so that the results keep their bounds.
  const float range = static_cast<float>(RAND_MAX) + 1.0f;
  for (int k = 0; k < 4; ++k) {
    _Period[k] = static_cast<float>(std::rand()) * 8.0f / range + 1.0f;
    _Phase[k] = static_cast<float>(std::rand()) / range;
    _AmplitudeFactor[k] = static_cast<float>(std::rand()) * 0.9f / range + 0.1f;
  }
}

TriangleDriver::TriangleDriver(fxBase* owner, ParamDesc* target) : NoneDriver(owner, target) {
  AddFloat("_fSymmetry", &_fSymmetry, 0);
}

bool TriangleDriver::Evaluate(float seconds, float* value) {
  const float mid = (_fMin + _fMax) * 0.5f;
  const float half = (_fMax - _fMin) * 0.5f;
  const float u = PeriodPosition(seconds, _fPeriod, _fPhase);
  const float f = u - std::floor(u);
  // A symmetry of exactly 0 or 1 is a saw tooth; outside [0, 1] it is pulled back in.
  const float s = std::isnan(_fSymmetry) ? 0.5f : std::clamp(_fSymmetry, 0.0f, 1.0f);
  const float w = s > f ? f * 2.0f / s - 1.0f : 1.0f - (f - s) * 2.0f / (1.0f - s);
  *value = w * half + mid;
  return true;
}

NoiseDriver::NoiseDriver(fxBase* owner, ParamDesc* target) : NoneDriver(owner, target) {
  AddInt("_nOctaves", &_nOctaves);
  AddFloat("_fPersistence", &_fPersistence, 0);
  AddInt("_nFreezePerPeriod", &_nFreezePerPeriod);
  AddFloat("_fFreezeRatio", &_fFreezeRatio, 0);
  AddInt("_iFreezeEasing", &_iFreezeEasing);
}

bool NoiseDriver::Evaluate(float seconds, float* value) {
  const float mid = (_fMin + _fMax) * 0.5f;
  const float half = (_fMax - _fMin) * 0.5f;
  float d = PeriodPosition(seconds, _fPeriod, _fPhase);
  float g = 0.0f;
  float e = 0.0f;
  if (_fFreezeRatio > 0.0f && _nFreezePerPeriod > 0) {
    const float n = static_cast<float>(_nFreezePerPeriod);
    const float x = n * d;
    const float r = std::floor(x);
    g = x - r;
    d = r / n;
    e = 1.0f / n + d;
    const float c = 1.0f - _fFreezeRatio;
    switch (_iFreezeEasing) {
      case 0:
        g = g < c ? 0.0f : 1.0f;
        break;
      case 1:
        g = c > g ? g / c : 1.0f;
        break;
      case 2: {
        // A ratio of 1 leaves no moving part: the step is at the next value at once.
        const float q = c > 0.0f ? std::clamp(g / c, 0.0f, 1.0f) : 1.0f;
        g = (3.0f - 2.0f * q) * q * q;
        break;
      }
      case 3: {
        const float u = g - 1.0f;
        g = 1.0f + 2.70158f * u * u * u + 1.70158f * u * u;
        break;
      }
      default:
        break;
    }
  }
  const float a = FractalNoise1D(d, _nOctaves, _fPersistence);
  const float b = g > 0.0f ? FractalNoise1D(e, _nOctaves, _fPersistence) : 0.0f;
  const float v = ((b - a) * g + a) * half + mid;
  *value = std::isfinite(v) ? v : mid;
  return true;
}
