// The road: barriers and a bridge built from unit boxes and catalogue parts in a fixed order of seed
// draws, and the per-frame stream that slides them along z and wraps each by its own position.
#include "production/fxObjRoad.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "display/VectorShape.h"
#include "gpu/RenderBuffer.h"
#include "model/Seed.h"

namespace {

// A quarter turn in radians, at single precision.
constexpr float kQuarterTurn = 1.5707964f;

glm::mat4 Translate(float x, float y, float z) { return glm::translate(glm::mat4(1.0f), glm::vec3(x, y, z)); }

glm::mat4 Rotate(float angle, const glm::vec3& axis) { return glm::rotate(glm::mat4(1.0f), angle, axis); }

const glm::vec3 kAxisX(1.0f, 0.0f, 0.0f), kAxisY(0.0f, 1.0f, 0.0f), kAxisZ(0.0f, 0.0f, 1.0f);

// A quarter-turn count 0..3 about Y from the seed.
glm::mat4 SeedQuarterTurn(uint32_t& seed) {
  // The result is k quarter turns about Y, so 0, 90, 180 or 270 degrees; it spends one draw from
  // the seed.
  const int32_t k = RandomIntRange(&seed, 0, 3);
  return Rotate(static_cast<float>(k) * kQuarterTurn, kAxisY);
}

}  // namespace

// A zero, negative, NaN or infinite modulus leaves z as it is. std::fmod keeps the sign of z +
// modulus, so positions below -modulus come out negative and the loop lifts them. For example, z =
// -7 with modulus 5 gives fmod(-2, 5) = -2, then 3; z = 12 gives 2. The result lies in [0,
// modulus].
float WrapRoadPosition(float z, float modulus) {
  if (!(modulus > 0.0f) || !std::isfinite(modulus)) return z;
  z = std::fmod(z + modulus, modulus);
  while (z < 0.0f) z += modulus;
  while (z > modulus) z -= modulus;
  return z;
}

ClassDesc* fxObjRoad::GetClassDesc() {
  // A single descriptor, made on first use and chained to the base object's descriptor.
  static ClassDesc desc(fxObjBase::GetClassDesc(), "fxObjRoad", &fxObjRoad::Create);
  return &desc;
}

fxBase* fxObjRoad::Create(ClassDesc* desc) { return CreateEffect<fxObjRoad>(desc); }

ClassDesc* fxObjRoad::InitClassDesc() {
  using T = fxObjRoad;
  ClassDesc* desc = GetClassDesc();
  desc->category.clear();
  desc->color = 0xff1c3b5au;
  // Category and colour are set on every call, but properties are added only the first time, so
  // they never appear twice.
  if (!desc->params.empty()) return desc;
  desc->AddParam(ParamFloat, "Road Width", NOCTURN_FIELD_OFFSET(T, RoadWidth));
  desc->AddParam(ParamFloat, "Road Length", NOCTURN_FIELD_OFFSET(T, RoadLength));
  desc->AddParam(ParamFloat, "Barrier Radius", NOCTURN_FIELD_OFFSET(T, BarrierRadius))->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamFloat, "Barrier Height", NOCTURN_FIELD_OFFSET(T, BarrierHeight))->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamFloat, "Barrier Length", NOCTURN_FIELD_OFFSET(T, BarrierLength))->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamFloat, "Bridge Radius", NOCTURN_FIELD_OFFSET(T, BridgeRadius))->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamFloat, "Bridge Height", NOCTURN_FIELD_OFFSET(T, BridgeHeight))->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamFloat, "Bridge Orient", NOCTURN_FIELD_OFFSET(T, BridgeOrient))->SetRange(-1.0f, 1.0f);
  desc->AddParam(ParamFloat, "Bridge Modulo", NOCTURN_FIELD_OFFSET(T, BridgeModulo));
  desc->AddParam(ParamSeparator, "_Separator_", 0);
  desc->AddParam(ParamFloat, "SpeedZ", NOCTURN_FIELD_OFFSET(T, SpeedZ));
  desc->AddParam(ParamBool, "Respawn Bridge", NOCTURN_FIELD_OFFSET(T, RespawnBridge));
  desc->AddParam(ParamBool, "SystemTime", NOCTURN_FIELD_OFFSET(T, SystemTime));
  return desc;
}

void fxObjRoad::OnPropertyChanged(ParamDesc* desc) {
  if (!desc) return;
  // rfind at position 0 is a starts-with test: any property named with one of these prefixes
  // rebuilds, and the rest go to the base class.
  for (const char* prefix : {"Road ", "Barrier ", "Bridge "}) {
    if (desc->name.rfind(prefix, 0) == 0) {
      Regenerate();
      return;
    }
  }
  fxObjBase::OnPropertyChanged(desc);
}

// The seed's draws run in a fixed order: the catalogue draw, five barrier floats, the bridge
// position, then a pick and a turn each for feet, legs and deck, then the keystone pick and its
// coin. Moving any draw changes everything after it for the same seed.
bool fxObjRoad::Build(uint32_t& seed, glm::vec3& centre) {
  // The part list owns the box (a generated part), so the next rebuild releases it.
  ObjPart* box = BuildBox("BarrierBox", 1.0f, 1.0f, 1.0f);
  parts.push_back(box);
  // Only as many catalogue parts as the part list holds count.
  const size_t catalogue = std::min(catalogueParts, parts.size());
  // A draw kept for the sequence of the seed: its value chooses nothing.
  if (catalogue > 0) RandomIntRange(&seed, 0, static_cast<int32_t>(catalogue) - 1);

  const float w = RoadWidth, h = BarrierHeight, r = BarrierRadius, l = BarrierLength;
  const float r0 = SeedDrawFloat(seed);
  // The min keeps a draw of exactly 1 at three quarter turns. For example, 0.6 gives 2.4, which
  // becomes 2, a half turn.
  const glm::mat4 p0 = Rotate(static_cast<float>(std::min(static_cast<int32_t>(4.0f * r0), 3)) * kQuarterTurn, kAxisY);
  const glm::mat4 p1 = Rotate(SeedDrawFloat(seed) * kQuarterTurn, kAxisZ);
  const glm::mat4 p2 = Rotate(SeedDrawFloat(seed) * kQuarterTurn, kAxisZ);
  // Upper rails sit between -h and -h/2, lower rails between -h/2 and 0. With h = 1 and draws of
  // 0.5, they sit at -0.75 and -0.25.
  const glm::vec3 upper(0.0f, SeedDrawFloat(seed) * h * 0.5f - h, 0.0f);
  const glm::vec3 lower(0.0f, SeedDrawFloat(seed) * h * 0.5f - h * 0.5f, 0.0f);

  const glm::vec3 post(r, h, r), rail(r, r, l), stand(0.0f, -h * 0.5f, 0.0f);
  float z = RoadLength;
  // Posts step from Road Length down by l. With length 10 and l = 2, posts stand at 10, 8, 6, 4
  // and 2, and rails are centred at 9, 7, and so on. The step cap ends the loop when l is 0 or
  // tiny.
  for (int32_t step = 0; z > 0.0f && step < kRoadMaxBarrierSteps; ++step) {
    AddFittedInstance(kRoadBarrier, box, p0, post, stand, Translate(w, 0.0f, z));
    AddFittedInstance(kRoadBarrier, box, p0, post, stand, Translate(-w, 0.0f, z));
    const float middle = z - l * 0.5f;
    AddFittedInstance(kRoadBarrier, box, p1, rail, upper, Translate(w, 0.0f, middle));
    AddFittedInstance(kRoadBarrier, box, p1, rail, upper, Translate(-w, 0.0f, middle));
    AddFittedInstance(kRoadBarrier, box, p2, rail, lower, Translate(w, 0.0f, middle));
    AddFittedInstance(kRoadBarrier, box, p2, rail, lower, Translate(-w, 0.0f, middle));
    z -= l;
  }

  const float m = BridgeRadius, bh = BridgeHeight, o = BridgeOrient;
  // The bridge's z is one minus a draw, scaled by Bridge Modulo.
  const float zb = (1.0f - SeedDrawFloat(seed)) * BridgeModulo;
  const glm::vec3 none(0.0f);

  ObjPart* feet = PickCatalogPart(seed, kPartHull);
  glm::mat4 turn = SeedQuarterTurn(seed);
  AddFittedInstance(kRoadBridge, feet, turn, glm::vec3(2.0f * m, m, 4.0f * m), none, Translate(w + m, 0.0f, zb));
  AddFittedInstance(kRoadBridge, feet, turn, glm::vec3(2.0f * m, m, 4.0f * m), none, Translate(-w - m, 0.0f, zb));

  ObjPart* leg = PickCatalogPart(seed, 0);
  turn = SeedQuarterTurn(seed);
  const glm::vec3 legSize(m, bh + m, m), rise(0.0f, -bh * 0.5f, 0.0f);
  // The legs stand at ±(w + m) and lean by o radians in mirrored directions.
  AddFittedInstance(kRoadBridge, leg, turn, legSize, rise, Translate(w + m, 0.0f, zb) * Rotate(-o, kAxisZ));
  AddFittedInstance(kRoadBridge, leg, turn, legSize, rise, Translate(-w - m, 0.0f, zb) * Rotate(o, kAxisZ));

  ObjPart* deck = PickCatalogPart(seed, kPartHull);
  turn = SeedQuarterTurn(seed);
  // The deck height is the leaning leg's vertical reach. Each half spans the leg's horizontal
  // reach plus m plus w; with o = 0, bh = 1, m = 0.1 and w = 1, top is 1 and span is 1.1. Turned a
  // quarter about Z each way, the halves lie along x from the centre.
  const float top = std::cos(o) * bh;
  const float span = std::sin(o) * bh + m + w;
  const glm::vec3 deckSize(m, span, m), fromCentre(0.0f, -span * 0.5f, 0.0f);
  AddFittedInstance(kRoadBridge, deck, turn, deckSize, fromCentre, Translate(0.0f, top, zb) * Rotate(-kQuarterTurn, kAxisZ));
  AddFittedInstance(kRoadBridge, deck, turn, deckSize, fromCentre, Translate(0.0f, top, zb) * Rotate(kQuarterTurn, kAxisZ));

  ObjPart* keystone = PickCatalogPart(seed, 0);
  const glm::mat4 roll = Rotate(SeedDrawCoin(seed) ? kQuarterTurn : -kQuarterTurn, kAxisX);
  AddFittedInstance(kRoadBridge, keystone, roll, glm::vec3(2.0f * m), none, Translate(0.0f, top, zb));

  centre = glm::vec3(0.0f);
  return true;
}

void fxObjRoad::UpdateInstance(glm::mat4& /*world*/) {
  // The layer is made now if missing, so that the frame's drawing finds it.
  CurrentVectorDisplay();
  // The world matrix is ignored. Each instance wraps by its own z, so parts of one barrier step
  // can wrap on different frames.
  const float dt = SystemTime ? FrameDelta : delta;
  for (ObjInstance* instance : instances) {
    float z = instance->placement[3].z + dt * SpeedZ;
    // Every iteration other than kRoadBarrier counts as bridge. Without Respawn Bridge, the bridge
    // parts drift on unwrapped.
    const bool bridge = instance->iteration != kRoadBarrier;
    if (!bridge || RespawnBridge) z = WrapRoadPosition(z, bridge ? BridgeModulo : RoadLength);
    instance->placement[3].z = z;
  }
}
