// Travelling-wave deformation of another effect's vectors of this frame.
#include "effects/fxVectorDeformWave.h"

#include <algorithm>
#include <cmath>

#include "core/LogConsole.h"
#include "display/VectorShape.h"
#include "gpu/RenderBuffer.h"
#include "model/Sequence.h"

// One descriptor per process: a function-local static built on the first call and chained to the
// fxBase descriptor, so every later call returns the same address.
ClassDesc* fxVectorDeformWave::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxVectorDeformWave", &fxVectorDeformWave::Create);
  return &desc;
}

fxBase* fxVectorDeformWave::Create(ClassDesc* desc) { return CreateEffect<fxVectorDeformWave>(desc); }

ClassDesc* fxVectorDeformWave::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Vector";
  desc->color = 0xff5ceaf4u;
// Each parameter is registered by its byte offset inside fxVectorDeformWave, so the registry reads
// and writes the value directly in any instance.
#define WAVE_FIELD(member) NOCTURN_FIELD_OFFSET(fxVectorDeformWave, member)
  desc->AddParam(ParamString, "Source", WAVE_FIELD(Source));
  desc->AddParam(ParamBool, "ZoneAttached", WAVE_FIELD(ZoneAttached));
  desc->AddParam(ParamVec3, "ZonePos", WAVE_FIELD(ZonePos));
  desc->AddParam(ParamVec3, "ZoneSize", WAVE_FIELD(ZoneSize))->SetRange(0.001f, 5.0f);
  desc->AddParam(ParamVec3, "WaveDir", WAVE_FIELD(WaveDir))->SetRange(-1.0f, 1.0f);
  desc->AddParam(ParamFloat, "WavePeriod1", WAVE_FIELD(WavePeriod1))->SetRange(0.0f, 10.0f);
  desc->AddParam(ParamFloat, "WavePeriod2", WAVE_FIELD(WavePeriod2))->SetRange(0.0f, 10.0f);
  desc->AddParam(ParamVec2, "WaveMinMax", WAVE_FIELD(WaveMinMax))->SetRange(-1.0f, 1.0f);
  desc->AddParam(ParamFloat, "WavePhase", WAVE_FIELD(WavePhase))->SetRange(-5.0f, 5.0f);
  desc->AddParam(ParamBool, "Debug", WAVE_FIELD(Debug));
#undef WAVE_FIELD
  return desc;
}

void fxVectorDeformWave::OnStartDemo() {
  // The Source effect is looked up by name once per demo start; when it or its shape node is not
  // found, sourceNode stays null and OnUpdate does nothing until the next start.
  if (Source.empty() || !ownerSequence) return;
  auto* source = dynamic_cast<fxBase*>(ownerSequence->FindFx(Source));
  sourceNode = source ? source->GetTransformAtTime(-1.0f) : nullptr;
  if (!sourceNode) LogPrintf(GetLog(), "[fxVectorDeformWave] VectorScene not found for fx \"%s\"", Source.c_str());
}

// Amplitude is a sine over the squared zone distance s, mapped onto WaveMinMax and damped by (1 -
// s). With WaveMinMax (-0.1, 0.1), mid is 0 and half is 0.1. With WavePeriod2 1, ph 0 and s 0.5, a
// = sin(0.5)·0.1·0.5 ≈ 0.024 times fade.
glm::vec3 fxVectorDeformWave::Displace(const glm::vec3& p) const {
  const float mid = (WaveMinMax.x + WaveMinMax.y) * 0.5f;
  const float half = std::fabs(WaveMinMax.y - WaveMinMax.x) * 0.5f;
  // The phase moves with the time cached by OnUpdate; with WavePeriod1 at 0 the ripple stands
  // still and only WavePhase shifts it.
  const float ph = time * WavePeriod1 + WavePhase;
  glm::vec3 q;
  if (ZoneAttached) {
    const glm::vec3 r = p - zoneCentre;
    // The offset from the centre is projected onto the zone's three normalised axes and divided by
    // ZoneSize per axis, so the ellipsoid becomes the unit sphere.
    q = glm::vec3(glm::dot(r, zoneRotation[0]), glm::dot(r, zoneRotation[1]), glm::dot(r, zoneRotation[2])) / ZoneSize;
  } else {
    q = (p - ZonePos) / ZoneSize;
  }
  const float s = glm::dot(q, q);
  // Vertices on or outside the border are left alone; the (1 - s) factor already reaches 0 at s =
  // 1, so the bend meets the untouched area without a step.
  if (s >= 1.0f) return p;
  const float a = (std::sin(s * WavePeriod2 + ph) * half + mid) * (1.0f - s) * fade;
  return p + a * direction;
}

void fxVectorDeformWave::Deform(VectorDisplay& d, const VectorShape& node) {
  // Only what the node drew in this frame: counts from an earlier frame point at vertices another
  // effect owns now (or past the arrays, which were emptied by the render).
  if (node.rangeFrame != FrameCounter) return;
  // The recorded ranges are clamped to the layer's current counts. For example, rangeAfter 120
  // with 100 dots gives 100, and a negative start gives 0.
  const int32_t counts[4] = {d.dots.count, d.lines.count, d.triangles.count, d.texturedTriangles.count};
  int32_t from[4], to[4];
  for (int k = 0; k < 4; ++k) {
    from[k] = std::clamp(node.rangeBefore[k], 0, counts[k]);
    to[k] = std::clamp(node.rangeAfter[k], 0, counts[k]);
  }
  for (int32_t i = from[0]; i < to[0]; ++i) d.dots.data[i].position = Displace(d.dots.data[i].position);
  for (int32_t i = from[1]; i < to[1]; ++i) d.lines.data[i].position = Displace(d.lines.data[i].position);
  // Every vertex of each triangle is moved. Triangles hold their own vertex copies, so a corner
  // shared by two triangles is displaced once per copy, to the same place.
  for (int32_t i = from[2]; i < to[2]; ++i) {
    for (auto& v : d.triangles.data[i].v) v.position = Displace(v.position);
  }
  for (int32_t i = from[3]; i < to[3]; ++i) {
    for (auto& v : d.texturedTriangles.data[i].v) v.position = Displace(v.position);
  }
}

void fxVectorDeformWave::OnUpdate() {
  if (!sourceNode) return;
  // A zero or negative zone axis would divide by zero in Displace, so the frame is skipped.
  if (ZoneSize.x <= 0.0f || ZoneSize.y <= 0.0f || ZoneSize.z <= 0.0f) return;
  const float len = glm::length(WaveDir);
  // A near-zero WaveDir has no direction to push along; otherwise it is normalised, so the
  // amplitude alone sets the distance.
  if (len <= 0.0001f) return;
  direction = WaveDir / len;
  // Fade and time are cached because Displace is const and runs once per vertex.
  fade = GetFade();
  time = localTime;
  if (ZoneAttached) {
    const rvTransform* t = sourceNode->EffectiveTransform();
    // A node without an effective transform is treated as placed at the origin with no rotation.
    const glm::mat4 m = t ? t->matrix : glm::mat4(1.0f);
    for (int c = 0; c < 3; ++c) {
      // Scale is stripped from each basis column, so the zone keeps its own ZoneSize whatever the
      // source's scale. A zero-length column gives a zero axis.
      const float l = glm::length(m[c]);
      zoneRotation[c] = l > 0.0f ? glm::vec3(m[c] / l) : glm::vec3(0.0f);
    }
    // ZonePos is read in the source's rotated frame and then moved by the matrix's translation
    // column.
    zoneCentre = zoneRotation * ZonePos + glm::vec3(m[3]);
    // The wave direction turns with the source, so the push stays fixed relative to the shape.
    direction = zoneRotation * direction;
  }
  VectorDisplay* d = CurrentVectorDisplay();
  // Deformation only happens while a vector layer is current.
  if (d) Deform(*d, *sourceNode);
}
