// Class descriptor, parameters and per-frame step of fxFluidDisplay.
#include "effects/fxFluidDisplay.h"

#include <cmath>
#include <functional>

#include "display/FluidDisplay.h"
#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"

namespace {

// A small integer hash to a float in 0..1.
float Hash01(uint32_t x) {
  // Mixes the bits with alternating shifts and multiplies, keeps the low 24 bits and divides by
  // 2^24, so the result lies from 0 up to just below 1 and the same input always gives the same
  // value.
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return static_cast<float>(x & 0xffffffu) / static_cast<float>(0x1000000);
}

// Piecewise-linear hue wheel: h=0 gives r=2→1, g=0, b=−2→0, pure red; h=1/3 gives r=0, g=2→1, b=0,
// pure green; the clamp cuts each ramp to 0..1.
glm::vec3 Hue(float h) {
  const float r = std::fabs(h * 6.0f - 3.0f) - 1.0f;
  const float g = 2.0f - std::fabs(h * 6.0f - 2.0f);
  const float b = 2.0f - std::fabs(h * 6.0f - 4.0f);
  return glm::clamp(glm::vec3(r, g, b), 0.0f, 1.0f);
}

}  // namespace

ClassDesc* fxFluidDisplay::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxFluidDisplay", &fxFluidDisplay::Create);
  return &desc;
}

fxBase* fxFluidDisplay::Create(ClassDesc* desc) { return CreateEffect<fxFluidDisplay>(desc); }

ClassDesc* fxFluidDisplay::InitClassDesc() {
  using T = fxFluidDisplay;
  ClassDesc* desc = GetClassDesc();
  desc->category = "Fluid";
  desc->color = 0xff90a0d6u;
  auto separator = [desc] { desc->AddParam(ParamSeparator, "_Separator_", 0); };
  desc->AddParam(ParamBool, "SystemTime", NOCTURN_FIELD_OFFSET(T, params.systemTime));
  desc->AddParam(ParamFloat, "Density diffusion", NOCTURN_FIELD_OFFSET(T, params.densityDiffusion))
      ->SetRange(0.0f, 10.0f);
  desc->AddParam(ParamFloat, "Velocity diffusion", NOCTURN_FIELD_OFFSET(T, params.velocityDiffusion))
      ->SetRange(0.0f, 10.0f);
  desc->AddParam(ParamFloat, "Pressure", NOCTURN_FIELD_OFFSET(T, params.pressure))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamInt, "Pressure iterations", NOCTURN_FIELD_OFFSET(T, params.pressureIterations))
      ->SetRangeInt(0, 100);
  desc->AddParam(ParamFloat, "Vorticity", NOCTURN_FIELD_OFFSET(T, params.vorticity))->SetRange(0.0f, 100.0f);
  desc->AddParam(ParamBool, "Shading", NOCTURN_FIELD_OFFSET(T, params.shading));
  desc->AddParam(ParamBool, "Clear color (at start)", NOCTURN_FIELD_OFFSET(T, params.clearColorAtStart));
  desc->AddParam(ParamBool, "Clear speed (at start)", NOCTURN_FIELD_OFFSET(T, params.clearSpeedAtStart));
  desc->AddParam(ParamFloat, "Bloom/Intensity", NOCTURN_FIELD_OFFSET(T, params.bloomIntensity))->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamFloat, "Bloom/Threshold", NOCTURN_FIELD_OFFSET(T, params.bloomThreshold))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Sunrays/Weight", NOCTURN_FIELD_OFFSET(T, params.sunraysWeight))->SetRange(0.0f, 2.0f);
  separator();
  desc->AddParam(ParamBool, "DebugSplat/Enabled", NOCTURN_FIELD_OFFSET(T, DebugSplatEnabled));
  desc->AddParam(ParamColor, "DebugSplat/Color", NOCTURN_FIELD_OFFSET(T, DebugSplatColor));
  desc->AddParam(ParamFloat, "DebugSplat/ColorUpdate", NOCTURN_FIELD_OFFSET(T, DebugSplatColorUpdate))
      ->SetRange(0.0f, 10.0f);
  desc->AddParam(ParamFloat, "DebugSplat/Radius", NOCTURN_FIELD_OFFSET(T, DebugSplatRadius))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "DebugSplat/Force", NOCTURN_FIELD_OFFSET(T, DebugSplatForce));
  separator();
  desc->AddParam(ParamBool, "Debug Final", NOCTURN_FIELD_OFFSET(T, DebugFinal));
  desc->AddParam(ParamBool, "Debug Color", NOCTURN_FIELD_OFFSET(T, DebugColor));
  desc->AddParam(ParamBool, "Debug Speed", NOCTURN_FIELD_OFFSET(T, DebugSpeed));
  return desc;
}

// Arms the clear for the next update and forgets the last point, so the first splat after entering
// pushes no velocity from wherever the item last left off.
void fxFluidDisplay::OnItemEnter() {
  enterFlag = true;
  hasLastPoint = false;
}

glm::vec2 fxFluidDisplay::SplatPoint(float time, uint32_t seed) {
  // Two incommensurate sines per axis: smooth, never repeating quickly, always inside 0.1..0.9.
  glm::vec2 p(0.5f, 0.5f);
  // Per axis the weights 0.6 and 0.4 bound the sum of sines to magnitude 1, which is why 0.5 +
  // 0.4·sum cannot leave 0.1..0.9.
  for (int32_t axis = 0; axis < 2; ++axis) {
    float sum = 0.0f;
    for (int32_t k = 0; k < 2; ++k) {
      // Four distinct keys per seed (axis·2+k is 0..3), each hashed at an odd and an even input,
      // so frequency (0.3..0.8) and phase (0..2π) are drawn independently.
      const uint32_t key = seed * 8u + static_cast<uint32_t>(axis * 2 + k);
      const float frequency = 0.3f + 0.5f * Hash01(key * 2u + 1u);
      const float phase = 6.2831853f * Hash01(key * 2u + 2u);
      sum += (k == 0 ? 0.6f : 0.4f) * std::sin(frequency * time + phase);
    }
    p[axis] = 0.5f + 0.4f * sum;
  }
  return p;
}

glm::vec3 fxFluidDisplay::SplatColor(glm::vec3 base, float updatesPerSecond, float time, uint32_t seed) {
  // The negated comparison also sends a NaN rate to the plain base colour.
  if (!(updatesPerSecond > 0.0f)) return base;
  // Goes through int64 so a negative time wraps modulo 2^32 rather than converting a negative
  // float straight to unsigned; rate 2 at time 1.3 gives floor(2.6)=2, a new cycle every 0.5 s.
  const auto cycle = static_cast<uint32_t>(static_cast<int64_t>(std::floor(time * updatesPerSecond)));
  return base * Hue(Hash01(seed * 977u + cycle));
}

void fxFluidDisplay::AddSplat(FluidDisplay& layer) {
  // The item's Name seeds both path and hue, so items with the same name follow the same path;
  // only 32 bits of the hash are kept.
  const uint32_t seed = static_cast<uint32_t>(std::hash<std::string>{}(Name));
  const float time = localTime;
  const glm::vec2 point = SplatPoint(time, seed);
  const glm::vec2 motion = hasLastPoint ? point - lastPoint : glm::vec2(0.0f);
  lastPoint = point;
  hasLastPoint = true;
  // The dye rate is per second so the smoke's brightness does not follow the frame rate.
  const float step = FrameStep > 0.0f ? FrameStep : 0.0f;
  // Example: FrameStep 1/60 adds 1.5/60 = 0.025 of the colour per frame, 1.5 per second; a radius
  // of 0.25 reaches Splat as 0.025.
  const glm::vec3 color = SplatColor(DebugSplatColor, DebugSplatColorUpdate, time, seed) * step * 1.5f;
  layer.Splat(point, color, motion * DebugSplatForce, DebugSplatRadius * 0.1f);
}

void fxFluidDisplay::OnUpdate() {
  RenderBuffer* current = RenderBuffer::Current;
  // Returns before any GL call when there is no current buffer or no live context.
  if (!current || !IsGlContextAlive()) return;
  auto* layer = dynamic_cast<FluidDisplay*>(current->GetDisplay(kDisplayFluid, true));
  if (!layer) return;
  // enterFlag is cleared only once a layer exists, so a due clear waits through frames that have
  // no fluid layer.
  if (enterFlag) {
    if (params.clearColorAtStart) layer->ClearColor();
    if (params.clearSpeedAtStart) layer->ClearVelocity();
    enterFlag = false;
  }
  current->pendingMask &= ~(1u << kDisplayFluid);
  // A frame with no positive time step adds no dye and does not move lastPoint.
  if (DebugSplatEnabled && FrameStep > 0.0f) AddSplat(*layer);
  layer->Render(&params, false);
}
