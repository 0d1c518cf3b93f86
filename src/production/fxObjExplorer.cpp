// The explorer rover: the chassis fitted from a catalogue hull, the wheel pairs along its sides and
// the equipment attached on top; per frame the wheels on the ground, their spin, the chassis' tilt
// onto the plane through its wheels, and the trace of the right-hand wheels.
#include "production/fxObjExplorer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>

#include "display/VectorShape.h"
#include "effects/ValuesInRange.h"
#include "gpu/RenderBuffer.h"
#include "model/Seed.h"
#include "model/Sequence.h"
#include "model/Variable.h"

namespace {

constexpr float kPi = 3.14159265f;

float Sign(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

// The twelve edges of a box of half size half around centre.
void DrawBox(const glm::vec3& colour, float width, const glm::vec3& centre, const glm::vec3& half) {
  const glm::mat4 frame = glm::translate(glm::mat4(1.0f), centre);
  for (int32_t a = 0; a < 8; ++a) {
    for (int32_t bit = 1; bit < 8; bit <<= 1) {
      if (a & bit) continue;
      const int32_t b = a | bit;
      auto corner = [&](int32_t k) {
        return glm::vec3(k & 1 ? half.x : -half.x, k & 2 ? half.y : -half.y, k & 4 ? half.z : -half.z);
      };
      DrawFrameLine(frame, colour, width, 1.0f, corner(a), corner(b));
    }
  }
}

// The wheel pairs: from 2 up to one more per 2.5 radii of chassis length beyond one radius. A radius
// of 0 or less has no such measure: two pairs. The count follows the length in radii, which the
// declared ranges do not bound (the radius may be any value above 0), and a radius tiny against the
// chassis would ask for millions of wheels. The most is what a chassis 500 radii long asks (the
// longest chassis, 500, on wheels of radius 1), so no rover up to that ratio changes; `wanted` says
// what was asked.
constexpr int32_t kMaxWheelPairs = 201;
int32_t DrawPairCount(uint32_t& seed, float length, float radius, int32_t& wanted) {
  wanted = 2;
  if (!(radius > 0.0f)) return 2;
  const float steps = std::clamp((length - radius) / (-2.5f * radius), -1e6f, 1e6f);
  wanted = 2 - static_cast<int32_t>(std::trunc(steps));
  return RandomIntRange(&seed, 2, std::min(wanted, kMaxWheelPairs));
}

}  // namespace

ClassDesc* fxObjExplorer::GetClassDesc() {
  static ClassDesc desc(fxObjBase::GetClassDesc(), "fxObjExplorer", &fxObjExplorer::Create);
  return &desc;
}

fxBase* fxObjExplorer::Create(ClassDesc* desc) { return CreateEffect<fxObjExplorer>(desc); }

ClassDesc* fxObjExplorer::InitClassDesc() {
  using T = fxObjExplorer;
  ClassDesc* desc = GetClassDesc();
  desc->category.clear();
  desc->color = 0xff1c3b5au;
  if (!desc->params.empty()) return desc;
  desc->AddParam(ParamFloat, "ChassisWidth", NOCTURN_FIELD_OFFSET(T, ChassisWidth))->SetRange(0.0f, 500.0f);
  desc->AddParam(ParamFloat, "ChassisMaxHeight", NOCTURN_FIELD_OFFSET(T, ChassisMaxHeight))->SetRange(0.0f, 500.0f);
  desc->AddParam(ParamFloat, "ChassisMaxLength", NOCTURN_FIELD_OFFSET(T, ChassisMaxLength))->SetRange(0.0f, 500.0f);
  desc->AddParam(ParamFloat, "ChassisElevationRatio", NOCTURN_FIELD_OFFSET(T, ChassisElevationRatio))
      ->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "WheelRadius", NOCTURN_FIELD_OFFSET(T, WheelRadius))->SetRange(0.0f, 500.0f);
  desc->AddParam(ParamFloat, "WheelWidth", NOCTURN_FIELD_OFFSET(T, WheelWidth))->SetRange(0.0f, 500.0f);
  desc->AddParam(ParamFloat, "WheelOffset", NOCTURN_FIELD_OFFSET(T, WheelOffset))->SetRange(-0.5f, 0.5f);
  desc->AddParam(ParamIntSlider, "WheelLod", NOCTURN_FIELD_OFFSET(T, WheelLod))->SetRangeInt(0, 100);
  desc->AddParam(ParamBool, "WheelDebug", NOCTURN_FIELD_OFFSET(T, WheelDebug));
  desc->AddParam(ParamIntSlider, "WheelTraceIdd", NOCTURN_FIELD_OFFSET(T, WheelTraceIdd))->SetRangeInt(-1, 1);
  desc->AddParam(ParamFloat, "WheelTraceLength", NOCTURN_FIELD_OFFSET(T, WheelTraceLength));
  desc->AddParam(ParamBool, "WheelTraceDebug", NOCTURN_FIELD_OFFSET(T, WheelTraceDebug));
  desc->AddParam(ParamString, "LandscapeFar/FxShader", NOCTURN_FIELD_OFFSET(T, FarShaderName));
  desc->AddParam(ParamString, "LandscapeNear/FxShader", NOCTURN_FIELD_OFFSET(T, NearShaderName));
  desc->AddParam(ParamString, "LandscapeNear/FxVectorDisplay", NOCTURN_FIELD_OFFSET(T, NearDisplayName));
  return desc;
}

fxObjExplorer::fxObjExplorer(ClassDesc* desc) : fxObjBase(desc) {}

void fxObjExplorer::OnItemEnter() {
  fxObjBase::OnItemEnter();
  trace.reset = true;
}

void fxObjExplorer::Link() {
  if (!ownerSequence) return;
  if (!FarShaderName.empty()) {
    sampler.Bind(ownerSequence, FarShaderName.c_str(), LandscapePlanet);
  } else if (!NearShaderName.empty()) {
    sampler.Bind(ownerSequence, NearShaderName.c_str(), LandscapeGroundDetail);
    if (!NearDisplayName.empty()) sun.Link(ownerSequence, NearShaderName.c_str(), NearDisplayName.c_str());
  }
  VariableItem* found = FindVariable("Var_ExplorerTraces", nullptr);
  traces = found && found->type == kVariableFloat ? found : nullptr;
}

bool fxObjExplorer::Build(uint32_t& seed, glm::vec3& centre) {
  wheels.clear();
  const glm::mat4 identity(1.0f);
  const float radius = WheelRadius;
  const float width = WheelWidth;
  const float r1 = SeedDrawFloat(seed);
  const float r2 = SeedDrawFloat(seed);
  // The builder holds a level of detail to 0..100 (the declared range); said here, once.
  const int32_t lod = IntInDeclaredRange(*this, "WheelLod", WheelLod);
  ObjPart* wheel = BuildWheel(radius, (0.25f + 0.5f * r2) * radius, width, (0.1f + 1.4f * r1) * width, lod);
  ObjPart* hull = PickCatalogPart(seed, kPartHull);
  if (!hull) {
    centre = glm::vec3(0.0f);
    return false;
  }

  const float turnZ = SeedDrawCoin(seed) ? kPi : 0.0f;
  const float turnY = SeedDrawCoin(seed) ? kPi : 0.0f;
  const float turnX = SeedDrawCoin(seed) ? kPi : 0.0f;
  const glm::mat4 q = glm::rotate(identity, turnX, glm::vec3(1, 0, 0)) * glm::rotate(identity, turnY, glm::vec3(0, 1, 0)) *
                      glm::rotate(identity, turnZ, glm::vec3(0, 0, 1));
  const ObjBounds b = GetPartBounds(hull, q);
  const glm::vec3 e = b.GetExtent();
  const glm::vec3 scale(std::max(1.0f, ChassisWidth) / std::max(1.0f, e.x),
                        std::max(1.0f, ChassisMaxLength) / std::max(1.0f, e.y),
                        std::max(1.0f, std::min(e.z, ChassisMaxHeight)) / std::max(1.0f, e.z));
  const glm::mat4 m = glm::translate(identity, -b.GetCenter()) * glm::scale(identity, scale) * q;
  const ObjBounds b2 = GetPartBounds(hull, m);
  const glm::vec3 c2 = b2.GetCenter();
  const glm::mat4 m3 =
      glm::translate(identity, glm::vec3(-c2.x, -c2.y, -b2.min.z + ChassisElevationRatio * radius)) * m;
  const ObjBounds b3 = GetPartBounds(hull, m3);

  chassis = ExplorerChassis();
  chassis.instance = static_cast<int32_t>(instances.size());
  chassis.base = chassis.world = m3;
  AddAttachedInstance(0, nullptr, -1, hull, -1, m3);
  for (size_t k = 0; k < hull->connectors.size(); ++k) {
    const glm::vec3 d((m3 * hull->connectors[k].matrix)[2]);
    const float l = glm::length(d);
    if (l > 0.0f && d.z / l >= 0.5f) AddOpenConnector(0, hull, static_cast<int32_t>(k));
  }

  const float length = b3.GetExtent().y;
  int32_t wantedPairs = 2;
  const int32_t pairs = DrawPairCount(seed, length, radius, wantedPairs);
  if (wantedPairs > kMaxWheelPairs) NoteEffectValue(*this, "wheel pairs", wantedPairs, kMaxWheelPairs);
  const float x = 0.5f * width + 0.5f * ChassisWidth;
  for (int32_t i = 0; i < pairs; ++i) {
    const float y = (length - radius) * static_cast<float>(i) / static_cast<float>(pairs - 1) + 0.5f * radius + b3.min.y;
    const glm::mat4 right = glm::translate(identity, glm::vec3(x, y, radius));
    const glm::mat4 left = glm::translate(identity, glm::vec3(-x, y, radius)) * glm::rotate(identity, kPi, glm::vec3(0, 0, 1));
    for (const glm::mat4* placement : {&right, &left}) {
      ExplorerWheel record;
      record.instance = static_cast<int32_t>(instances.size());
      record.record = static_cast<int32_t>(wheels.size());
      record.base = record.world = *placement;
      wheels.push_back(record);
      AddAttachedInstance(1, hull, -1, wheel, -1, *placement);
    }
  }

  const int32_t iterations = IntInDeclaredRange(*this, "Iterations", Iterations);
  for (int32_t i = 2; i < iterations; ++i) {
    AttachRequest request;
    request.Mirror = true;
    request.KeepScale = false;
    request.MinScale = 0.25f;
    request.Limit.min = glm::vec3(-ChassisWidth, 2.0f * b3.min.y, radius);
    request.Limit.max = glm::vec3(ChassisWidth, 2.0f * b3.max.y, 1e9f);
    if (AttachRandomPart(i, seed, request) == 0) break;
    ObjPart* part = request.part;
    if (!part || (part->flags & kPartLeaf)) continue;
    const bool none = openConnectors.empty();
    for (size_t k = 0; k < part->connectors.size(); ++k) {
      if (static_cast<int32_t>(k) == request.partConnector && !none) continue;
      const glm::vec3 d((request.placement * part->connectors[k].matrix)[2]);
      const float l = glm::length(d);
      if (l > 0.0f && d.z / l >= -0.1f) AddOpenConnector(i, part, static_cast<int32_t>(k));
    }
  }

  const ObjBounds all = GetBounds();
  centre = all.IsEmpty() ? glm::vec3(0.0f) : glm::vec3(all.GetCenter().x, all.GetCenter().y, all.min.z);
  return true;
}

void fxObjExplorer::UpdateInstance(glm::mat4& world) {
  CurrentVectorDisplay();
  LandscapeSampler::ReadSunUniforms(sun);
  const glm::mat4 identity(1.0f);
  const glm::vec3 origin(world[3]);
  if (WheelDebug) DrawFrameLine(identity, glm::vec3(1.0f), Thickness, 1.0f, origin, origin - glm::vec3(0, 500, 0));
  if (chassis.instance < 0 || chassis.instance >= static_cast<int32_t>(instances.size())) return;

  const glm::mat4 inverseWorld = glm::inverse(world);
  const float g = normalisingScale;
  const float radius = WheelRadius;
  chassis.world = world * chassis.base;
  const float drop = Sign(world[2].y) * radius * g;
  const glm::vec3 forward(world[1]);
  const float forwardLength = glm::length(forward);
  const float count = static_cast<float>(std::max<size_t>(wheels.size(), 1));
  float lift = 0.0f;
  for (ExplorerWheel& wheel : wheels) {
    const glm::vec3 p0(wheel.world[3]);
    wheel.world = world * wheel.base;
    const glm::vec3 unsnapped(wheel.world[3]);
    const float h = sampler.GetHeight(unsnapped) + drop;
    wheel.lift = h - wheel.world[3].y;
    wheel.world[3].y = h;
    // Rolled distance over the rim; a wheel without a radius does not spin.
    const float rim = g * radius;
    if (rim > 0.0f && forwardLength > 0.0f)
      wheel.angle -= glm::dot(forward, glm::vec3(wheel.world[3]) - p0) * Sign(wheel.base[0].x) / forwardLength / rim;
    if (wheel.instance >= 0 && wheel.instance < static_cast<int32_t>(instances.size()))
      instances[static_cast<size_t>(wheel.instance)]->placement =
          inverseWorld * wheel.world * glm::rotate(identity, wheel.angle, glm::vec3(1, 0, 0));
    lift += wheel.lift / count;
    if (WheelDebug) {
      DrawBox(glm::vec3(1, 0, 0), Thickness, unsnapped, glm::vec3(drop));
      DrawBox(glm::vec3(1, 1, 0), Thickness, glm::vec3(wheel.world[3]), glm::vec3(drop));
    }
  }
  chassis.lift += lift;
  if (WheelDebug) {
    const glm::vec3 at(chassis.world[3].x, chassis.lift, chassis.world[3].z);
    DrawBox(glm::vec3(0, 1, 1), Thickness, at, glm::vec3(ChassisWidth, ChassisMaxHeight, ChassisMaxLength) * 0.5f);
    DrawBox(glm::vec3(0, 1, 1), Thickness, at, glm::vec3(1.0f));
  }

  // The body rides on its wheels: it rises with their average lift over the ground (0 on level
  // ground under W), and turns about that lifted centre onto the plane its wheels stand on. Without
  // a ground (unbound sampler) every wheel's lift is its own radius: the body stays where W puts it.
  const glm::vec3 c(chassis.world[3]);
  const glm::vec3 lifted = sampler.Mode != LandscapeUnbound ? c + glm::vec3(0.0f, lift, 0.0f) : c;
  chassis.world = GroundTilt(world, lift) * chassis.world;
  chassis.world[3] = glm::vec4(lifted, 1.0f);
  ObjInstance& body = *instances[static_cast<size_t>(chassis.instance)];
  body.placement = inverseWorld * chassis.world;

  const glm::mat4 a = glm::inverse(RemoveMatrixScale(chassis.base));
  const glm::mat4 bm = RemoveMatrixScale(body.placement);
  for (ObjInstance* instance : instances)
    if (instance->iteration > 1) instance->placement = bm * a * instance->basePlacement;

  UpdateTrace();
}

glm::mat4 fxObjExplorer::GroundTilt(const glm::mat4& world, float lift) const {
  const glm::mat4 identity(1.0f);
  if (wheels.size() < 2) return identity;
  // The rover's own forward, up and across in the world.
  glm::vec3 forward(world[1]), up(world[2]);
  if (!(glm::dot(forward, forward) > 1e-20f) || !(glm::dot(up, up) > 1e-20f)) return identity;
  forward = glm::normalize(forward);
  glm::vec3 across = glm::cross(forward, up);
  if (!(glm::dot(across, across) > 1e-20f)) return identity;
  across = glm::normalize(across);
  up = glm::cross(across, forward);

  // Each wheel's rise beyond the average lift against where W puts it along and across, measured
  // from the wheels' middle: the plane through the wheels as a least-squares fit of those rises
  // (along rises `pitch` per unit, across `roll`). The shortest turn per wheel, blended, tilted the
  // body less than the ground (about 7 degrees of 11 with two pairs, down to 4 with five).
  const float count = static_cast<float>(wheels.size());
  glm::vec3 middle(0.0f);
  for (const ExplorerWheel& wheel : wheels) middle += glm::vec3((world * wheel.base)[3]) / count;
  float uu = 0.0f, uv = 0.0f, vv = 0.0f, ue = 0.0f, ve = 0.0f;
  for (const ExplorerWheel& wheel : wheels) {
    const glm::vec3 d = glm::vec3((world * wheel.base)[3]) - middle;
    const float u = glm::dot(d, forward), v = glm::dot(d, across), e = wheel.lift - lift;
    uu += u * u;
    uv += u * v;
    vv += v * v;
    ue += u * e;
    ve += v * e;
  }
  // Wheels in one line along (or across) the rover fix no slope the other way: that one stays level.
  float pitch = 0.0f, roll = 0.0f;
  const float det = uu * vv - uv * uv;
  const float tiny = 1e-6f * (uu + vv) * (uu + vv);
  if (det > tiny) {
    pitch = (ue * vv - ve * uv) / det;
    roll = (ve * uu - ue * uv) / det;
  } else if (uu >= vv && uu > 0.0f) {
    pitch = ue / uu;
  } else if (vv > 0.0f) {
    roll = ve / vv;
  }
  if (!std::isfinite(pitch) || !std::isfinite(roll)) return identity;

  // The rises are along the world's y: the plane's own forward and across, and its normal.
  const glm::vec3 rise(0.0f, 1.0f, 0.0f);
  const glm::vec3 slopeForward = forward + pitch * rise, slopeAcross = across + roll * rise;
  glm::vec3 normal = glm::cross(slopeAcross, slopeForward);
  if (!(glm::dot(normal, normal) > 1e-20f)) return identity;
  normal = glm::normalize(normal);
  if (glm::dot(normal, up) < 0.0f) normal = -normal;
  const glm::vec3 newForward = glm::normalize(slopeForward - glm::dot(slopeForward, normal) * normal);
  const glm::vec3 newAcross = glm::cross(newForward, normal);
  const glm::mat3 from(across, forward, up), to(newAcross, newForward, normal);
  return glm::mat4(to * glm::transpose(from));
}

void fxObjExplorer::UpdateTrace() {
  if (!traces || wheels.empty()) return;
  // "Var_ExplorerTraces" holds two records; below 0 writes none.
  const int32_t record = IntInRange(*this, "WheelTraceIdd", WheelTraceIdd, -1, 1);
  if (record < 0) return;
  const float g = normalisingScale;
  float ymin = std::numeric_limits<float>::max(), ymax = -ymin;
  float xmin = std::numeric_limits<float>::max(), xmax = -xmin;
  for (const ExplorerWheel& wheel : wheels) {
    const float y = wheel.base[3].y;
    ymin = std::min(ymin, y);
    ymax = std::max(ymax, y);
    const float x = wheel.base[3].x;
    if (x > 0.0f) {
      xmin = std::min(xmin, x - WheelWidth);
      xmax = std::max(xmax, x + WheelWidth);
    }
  }
  if (xmin > xmax) xmin = xmax = 0.0f;
  // The chassis' length axis as a direction: its column also carries the chassis' fitting scale and
  // g, which the axles' build positions already hold; taken as it stands it would move the trace's
  // ends off the outer axles by that product (ahead of the rover once Size makes it above 1).
  glm::vec3 axis(chassis.world[1]);
  const float axisLength = glm::length(axis);
  axis = axisLength > 0.0f ? axis / axisLength : glm::vec3(0.0f);
  const glm::vec3 p(chassis.world[3]);
  const glm::vec3 back = p + axis * (ymin * g);
  const glm::vec3 front = p + axis * (ymax * g);
  const glm::vec2 back2(back.x, back.z), front2(front.x, front.z);

  if (trace.reset) {
    trace.reset = false;
    const glm::vec2 d = front2 - back2;
    const float l = glm::length(d);
    // Wheels all at one y give no heading: the previous one stays (+z at first).
    if (l > 1e-12f && std::isfinite(l)) trace.direction = d / l;
    trace.origin = back2;
    trace.Leni = std::min(WheelTraceLength, 0.0f);
    trace.Lenf = std::max(WheelTraceLength, 0.0f) + l;
    trace.middle = (xmin + xmax) * 0.5f * g;
    trace.halfWidth = std::fabs(xmin - xmax) * 0.5f * g;
  }
  const float pb = glm::dot(back2 - trace.origin, trace.direction);
  const float pf = glm::dot(front2 - trace.origin, trace.direction);
  trace.Leni = std::min(trace.Leni, std::min(pb, pf));
  trace.Lenf = std::max(trace.Lenf, std::max(pb, pf));

  const float values[8] = {trace.origin.x, trace.origin.y, trace.direction.x, trace.direction.y,
                           trace.Leni,     trace.Lenf,     trace.middle,      trace.halfWidth};
  // SetFloat leaves a locked (seeded) variable alone and writes only the components it has.
  for (int32_t k = 0; k < 8; ++k) traces->SetFloat(8 * record + k, values[k]);

  if (WheelTraceDebug) {
    const glm::vec3 pen(0.0f, 1.0f, 1.0f);
    auto ground = [&](float along) {
      const glm::vec2 at = trace.origin + trace.direction * along;
      glm::vec3 point(at.x, p.y, at.y);
      point.y = sampler.GetHeight(point) + WheelRadius * g;
      return point;
    };
    const glm::vec3 start = ground(trace.Leni), end = ground(trace.Lenf);
    DrawBox(pen, Thickness, start, glm::vec3(0.1f));
    DrawBox(pen, Thickness, end, glm::vec3(0.1f));
    DrawFrameLine(glm::mat4(1.0f), pen, Thickness, 1.0f, start, end);
  }
}
