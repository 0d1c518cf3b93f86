// Particle simulation and drawing.
#include "display/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "display/VectorDisplay.h"
#include "display/VectorShape.h"
#include "gpu/RenderBuffer.h"

namespace {
// Degrees to radians; dividing by it, as SetEmitterMatrix does, turns radians back into degrees.
constexpr float kDegrees = 3.14159265358979f / 180.0f;

// On column vectors the yaw turn about z is applied first, then the pitch turn about y; with yaw
// 90 and pitch 0 the x axis maps onto the y axis.
glm::mat4 RotationYZ(float yaw, float pitch) {
  const float cy = std::cos(yaw * kDegrees), sy = std::sin(yaw * kDegrees);
  const float cp = std::cos(pitch * kDegrees), sp = std::sin(pitch * kDegrees);
  glm::mat4 ry(1.0f), rz(1.0f);
  ry[0][0] = cp;
  ry[0][2] = -sp;
  ry[2][0] = sp;
  ry[2][2] = cp;
  rz[0][0] = cy;
  rz[0][1] = sy;
  rz[1][0] = -sy;
  rz[1][1] = cy;
  return ry * rz;
}
}  // namespace

// Assigning a default-built system resets every setting and all state, empties the particles and
// restarts the generator from its default seed.
void ParticleSystem::Init() { *this = ParticleSystem(); }

// Frees the particle storage but keeps the settings; since initialised is false, the next Update
// calls Clear, which reserves again.
void ParticleSystem::Free() {
  particles.clear();
  particles.shrink_to_fit();
  initialised = false;
  sourceName.clear();
}

// u lies in [0, 1), so the result runs from a toward b, either way round; equal bounds give a.
float ParticleSystem::Uniform(float a, float b) {
  std::uniform_real_distribution<float> d(0.0f, 1.0f);
  const float u = d(random), span = b - a;
  // Bounds of opposite signs beyond half the float range have no finite span; weighted, they do.
  return std::isfinite(span) ? a + span * u : a * (1.0f - u) + b * u;
}

// Leaves emittedCount and emitting alone, so emission carries on; only the fades, the clock and
// the fractional birth carry start over.
void ParticleSystem::Clear() {
  particles.clear();
  particles.reserve(static_cast<size_t>(Capacity()));
  initialised = true;
  carry = 0.0f;
  totalTime = 0.0f;
  fadeInOn = fadeOutOn = false;
}

// Only grows: a smaller maximum keeps the larger storage.
void ParticleSystem::ReserveCapacity() {
  const auto capacity = static_cast<size_t>(Capacity());
  if (particles.capacity() < capacity) particles.reserve(capacity);
}

// Setting previousPosition first puts the whole burst at the current position, since EmitOne
// spreads births along the last move. Resetting emittedCount lets a system without respawn give
// birth to its full capacity again.
void ParticleSystem::Restart() {
  previousPosition = position;
  emittedCount = 0;
  initialCount = std::min(initialCount, maxCount);
  const int32_t capacity = Capacity();
  ReserveCapacity();
  for (int32_t i = 0; i < initialCount; ++i) {
    if (static_cast<int32_t>(particles.size()) >= capacity) break;
    EmitOne();
  }
  emitting = true;
}

// A zero dt skips simulation and emission, but the previous position and frame stamp are still
// updated. Fade-in example: fadeIn (1, 3) at totalTime 2 gives 0.5. Fade-out example: fadeOut (4,
// 6) at 5 gives 0.5, and it never rises above the fade-in value.
void ParticleSystem::Update(float step) {
  const float dt = useFrameDelta ? FrameDelta : step;
  if (!initialised) Clear();
  if (dt != 0.0f) {
    totalTime += dt;
    float e = 1.0f;
    if (fadeInOn && totalTime < fadeIn.y) {
      e = fadeIn.x == fadeIn.y ? 0.0f : std::clamp((totalTime - fadeIn.x) / (fadeIn.y - fadeIn.x), 0.0f, 1.0f);
    }
    fadeFactor = e;
    if (fadeOutOn && totalTime >= fadeOut.x) {
      fadeFactor = fadeOut.x == fadeOut.y
                       ? 0.0f
                       : std::min(e, std::clamp(1.0f - (totalTime - fadeOut.x) / (fadeOut.y - fadeOut.x), 0.0f, 1.0f));
    }
    const glm::vec3 n(plane);
    planeOn = n != glm::vec3(0.0f);
    if (planeOn) {
      // Scaled by its largest component first: the square of a normal of 1e-30 or 1e30 is 0 or
      // infinite, and normalising it directly gives no direction.
      const float largest = std::max({std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)});
      plane = glm::vec4(glm::normalize(n / largest), plane.w);
    }
    // The step is capped at 0.1 s; a timeScale of 0 or below simulates and emits nothing, although
    // totalTime still advances.
    const float s = std::min(dt * timeScale, 0.1f);
    if (s > 0.0f) {
      Simulate(s);
      const int32_t capacity = Capacity();
      if (emitting && (respawn || emittedCount < capacity)) {
        // The fraction is carried to the next step. For example, rate 25 with s 0.016 gives 0.4,
        // 0.8, then 1.2: one birth on the third step, leaving 0.2 carried.
        const float m = static_cast<float>(rate) * s + carry;
        const int32_t count = static_cast<int32_t>(m);
        carry = m - static_cast<float>(count);
        if (count > 0) ReserveCapacity();
        // Births stop at the capacity, and without respawn once the capacity was born: a rate of
        // 2^31 a second asks for 2e8 in a step.
        for (int32_t i = 0; i < count; ++i) {
          if (static_cast<int32_t>(particles.size()) >= capacity || (!respawn && emittedCount >= capacity)) break;
          EmitOne();
        }
      }
    }
  }
  // Set only after the births, so the next step spreads its births along the emitter's move over
  // that step.
  previousPosition = position;
  lastUpdateFrame = FrameCounter;
}

// A dead particle is replaced by the last one and i is not advanced, so the moved particle is
// handled in the same pass; particle order is not kept.
void ParticleSystem::Simulate(float s) {
  const glm::vec3 n(plane);
  for (size_t i = 0; i < particles.size();) {
    Particle& p = particles[i];
    p.age += s;
    if (p.age >= p.life) {
      p = particles.back();
      particles.pop_back();
      continue;
    }
    // r is the unit direction from the emitter. Radial pushes along it, and tangential turns in
    // the xy plane along (-r.y, r.x). A particle exactly at the emitter gets neither push.
    glm::vec3 r = p.position - position;
    const float len = glm::length(r);
    if (len > 0.0f) r /= len;
    p.velocity += s * glm::vec3(p.radial * r.x - p.tangential * r.y, p.radial * r.y + p.tangential * r.x,
                                (p.radial + p.tangential) * r.z);
    p.velocity += s * p.gravity * gravityDirection;
    // Raising to the power s makes damping per second independent of step size: friction 0.5
    // halves the velocity over one second, whatever the steps.
    if (friction != 0.0f) p.velocity *= std::pow(1.0f - friction, s);
    // The position before the move becomes the start of the trail segment.
    p.tail = p.position;
    p.position += s * p.velocity;
    // Below the plane, the particle is pushed out along n by depth times (1 + rebound). With depth
    // 0.2 and rebound 0.5 it moves 0.3 and ends 0.1 above. An inward normal speed of -4 then
    // becomes +2.
    if (planeOn && glm::dot(p.position, n) < plane.w) {
      const float k = (plane.w - glm::dot(p.position, n)) * (1.0f + rebound);
      p.position += k * n;
      if (reboundJitter > 0.0f) {
        const glm::vec3 j(Uniform(-reboundJitter, reboundJitter), Uniform(-reboundJitter, reboundJitter),
                          Uniform(-reboundJitter, reboundJitter));
        p.velocity += j - glm::vec3(glm::dot(j, n));
      }
      const float vn = glm::dot(p.velocity, n);
      if (vn < 0.0f) p.velocity += n * (-vn * (1.0f + rebound));
    }
    p.previousColor = p.color;
    // Dead particles were removed above, so t stays below 1.
    const float t = p.life > 0.0f ? p.age / p.life : 1.0f;
    glm::vec4 c;
    // A colour mid-point with alpha above 0 turns on a three-stop gradient; t 0.75 lies halfway
    // from colorMid to colorEnd.
    if (colorMid.a > 0.0f) {
      c = t < 0.5f ? glm::mix(colorStart, colorMid, 2.0f * t) : glm::mix(colorMid, colorEnd, 2.0f * (t - 0.5f));
    } else {
      c = glm::mix(colorStart, colorEnd, t);
    }
    p.color = glm::vec4(glm::vec3(c) * colorScale, c.a * alphaScale);
    // A length of 0 or below draws a dot: its tail is its position, whatever the length.
    if (segmentLength <= 0.0f)
      p.tail = p.position;
    else if (segmentLength < 1.0f)
      p.tail = p.position + (p.tail - p.position) * segmentLength;
    ++i;
  }
}

// Offsets use the emitter rotation's columns as axes. The sphere is the exception: it is
// unrotated, on the surface, at radius size.x. Ring and disk lie in the c1-c2 plane with radius 1,
// ignoring size. Ball and disk use rejection sampling, so they need about 1.9 and 1.3 draws on
// average. Hemisphere folds its c1 component to the positive side. Dot and unknown shapes give
// zero.
glm::vec3 ParticleSystem::ShapeOffset() {
  const glm::mat4 rot = GetEmitterRotation();
  const glm::vec3 c0(rot[0]), c1(rot[1]), c2(rot[2]);
  auto unitSphere = [this] {
    const float z = Uniform(-1.0f, 1.0f);
    const float a = Uniform(0.0f, 6.28318530718f);
    const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return glm::vec3(r * std::cos(a), r * std::sin(a), z);
  };
  switch (shape) {
    case kShapeSphere:
      return unitSphere() * size.x;
    case kShapeBox:
      return Uniform(-size.x, size.x) * c0 + Uniform(-size.y, size.y) * c1 + Uniform(-size.z, size.z) * c2;
    case kShapeRing: {
      const float a = Uniform(0.0f, 6.28318530718f);
      return std::cos(a) * c1 + std::sin(a) * c2;
    }
    case kShapeEllipsoid:
    case kShapeHemisphere:
    case kShapeBall: {
      glm::vec3 s;
      if (shape == kShapeBall) {
        do {
          s = glm::vec3(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
        } while (glm::dot(s, s) > 1.0f);
      } else {
        s = unitSphere();
        if (shape == kShapeHemisphere) s.y = std::fabs(s.y);
      }
      return s.x * size.x * c0 + s.y * size.y * c1 + s.z * size.z * c2;
    }
    case kShapeOffset:
      return size.x * c0 + size.y * c1 + size.z * c2;
    case kShapeDisk: {
      float u, v;
      do {
        u = Uniform(-1, 1);
        v = Uniform(-1, 1);
      } while (u * u + v * v > 1.0f);
      return u * c1 + v * c2;
    }
    default:
      return glm::vec3(0.0f);
  }
}

// A path replaces the interpolated spawn point with a point at a random arc length. Radial
// emission points away from the emitter and gives zero velocity when the spawn point lies on it.
// Otherwise yaw and pitch are each jittered by up to half of spread, so spread 30 gives ±15
// degrees; the default rotation (90, 0) gives velocity along +y.
void ParticleSystem::EmitOne() {
  if (!respawn && emittedCount >= Capacity()) return;
  glm::vec3 spawn = position + (previousPosition - position) * Uniform(0.0f, 1.0f);
  if (emissionPath) {
    const float length = emissionPath->GetLength();
    spawn = emissionPath->PointAt(Uniform(0.0f, 1.0f) * length).position;
  }
  if (shape != kShapeDot) spawn += ShapeOffset();
  Particle p{};
  ++emittedCount;
  p.age = 0.0f;
  p.life = Uniform(life.x, life.y);
  p.position = p.tail = spawn;
  p.color = p.previousColor = glm::vec4(glm::vec3(colorStart) * colorScale, colorStart.a * alphaScale);
  const float k = Uniform(speed.x, speed.y);
  if (radialEmission) {
    const glm::vec3 d = spawn - position;
    const float len = glm::length(d);
    p.velocity = len > 0.0f ? k * d / len : glm::vec3(0.0f);
  } else {
    const float a = (rotation.x + Uniform(-spread, spread) * 0.5f) * kDegrees;
    const float b = (rotation.y + Uniform(-spread, spread) * 0.5f) * kDegrees;
    p.velocity = k * glm::vec3(std::cos(a) * std::cos(b), std::sin(a) * std::cos(b), std::sin(b));
  }
  p.gravity = Uniform(gravity.x, gravity.y);
  p.radial = Uniform(radialAccel.x, radialAccel.y);
  p.tangential = Uniform(tangentialAccel.x, tangentialAccel.y);
  particles.push_back(p);
}

// Points are moved by -origin and then by m when m is given. Each particle's alpha, a times its
// colour alpha, goes into the vertex flags. Segments take four line vertices each and run from the
// tail in the previous colour to the position in the current colour.
void ParticleSystem::DrawInto(VectorDisplay& d, float a, const glm::mat4* m, const glm::vec3& origin) {
  auto place = [&](const glm::vec3& p) { return m ? glm::vec3(*m * glm::vec4(p - origin, 1.0f)) : p - origin; };
  auto vertex = [&](const glm::vec3& p, const glm::vec4& c) {
    VectorVertex v;
    v.position = place(p);
    v.color = glm::vec3(c) * intensity;
    v.width = thickness;
    v.flags = VectorAlphaFlags(a * c.a);
    return v;
  };
  if (segmentLength <= 0.0f) {
    d.dots.Reserve(d.dots.count + static_cast<int32_t>(particles.size()));
    for (const Particle& p : particles) d.AddDot(vertex(p.position, p.color));
  } else {
    d.lines.Reserve(d.lines.count + 4 * static_cast<int32_t>(particles.size()));
    for (const Particle& p : particles) d.AddSegment(vertex(p.tail, p.previousColor), vertex(p.position, p.color));
  }
}

// Skipped entirely when the fade or alpha makes the product zero, or when there is no current
// vector layer.
void ParticleSystem::Draw(float alpha) {
  const float a = alpha * fadeFactor;
  if (a == 0.0f) return;
  VectorDisplay* d = CurrentVectorDisplay();
  if (d) DrawInto(*d, a, nullptr, glm::vec3(0.0f));
}

// With origin = position - point, each particle is drawn at p - position + point: the system
// appears as if its emitter sat at point.
void ParticleSystem::DrawAt(float alpha, const glm::vec3& point) {
  const float a = alpha * fadeFactor;
  if (a == 0.0f) return;
  VectorDisplay* d = CurrentVectorDisplay();
  if (d) DrawInto(*d, a, nullptr, position - point);
}

// Normalising the three axis columns removes scale but keeps rotation and translation; particles
// are placed relative to the emitter and then moved by that matrix.
void ParticleSystem::DrawTransformed(float alpha, const glm::mat4& m) {
  const float a = alpha * fadeFactor;
  if (a == 0.0f) return;
  VectorDisplay* d = CurrentVectorDisplay();
  if (!d) return;
  glm::mat4 unscaled = m;
  for (int c = 0; c < 3; ++c) {
    const float len = glm::length(unscaled[c]);
    if (len > 0.0f) unscaled[c] /= len;  // a zero-scale axis stays zero
  }
  DrawInto(*d, a, &unscaled, position);
}

// Settings only: particles, counters, fades, the generator, gravityDirection and emissionPath keep
// their current values.
void ParticleSystem::CopySettings(const ParticleSystem& o) {
  maxCount = o.maxCount;
  initialCount = o.initialCount;
  rate = o.rate;
  respawn = o.respawn;
  useFrameDelta = o.useFrameDelta;
  depthTest = o.depthTest;
  timeScale = o.timeScale;
  colorScale = o.colorScale;
  alphaScale = o.alphaScale;
  intensity = o.intensity;
  vectorTray = o.vectorTray;
  thickness = o.thickness;
  segmentLength = o.segmentLength;
  life = o.life;
  position = o.position;
  rotation = o.rotation;
  shape = o.shape;
  size = o.size;
  sourceName = o.sourceName;
  radialEmission = o.radialEmission;
  debug = o.debug;
  colorStart = o.colorStart;
  colorMid = o.colorMid;
  colorEnd = o.colorEnd;
  spread = o.spread;
  speed = o.speed;
  gravity = o.gravity;
  radialAccel = o.radialAccel;
  tangentialAccel = o.tangentialAccel;
  friction = o.friction;
  rebound = o.rebound;
  reboundJitter = o.reboundJitter;
  plane = o.plane;
}

// The position is always taken. For example, a first column (0, 2, 0) gives direction (0, 1, 0),
// so pitch 0 and yaw 90.
void ParticleSystem::SetEmitterMatrix(const glm::mat4& m) {
  position = glm::vec3(m[3]);
  const glm::vec3 axis(m[0]);
  const float len = glm::length(axis);
  // A zero-scale first column carries no direction: the angles are kept.
  if (!(len > 0.0f)) return;
  const glm::vec3 d = axis / len;
  // Clamped against rounding past 1; atan2 of the unscaled components stays defined when the axis
  // is vertical (cos(pitch) = 0), where the yaw is then 0.
  const float pitch = std::asin(std::clamp(d.z, -1.0f, 1.0f));
  rotation.y = pitch / kDegrees;
  rotation.x = std::atan2(d.y, d.x) / kDegrees;
}

// rotation.x is passed as yaw and rotation.y as pitch.
glm::mat4 ParticleSystem::GetEmitterRotation() const { return RotationYZ(rotation.x, rotation.y); }
