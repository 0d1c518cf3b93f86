// The flag: pole and cloth grid built without the seed, the cloth's mass-spring integration (four
// substeps of 0.02 per frame, split finer when the stiffness asks for it, every step reading the state
// it started from) and its force terms, and the wind's value noise.
#include "production/fxObjFlag.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "gpu/RenderBuffer.h"

namespace {

// Grids above this many columns or rows would cost (C·R)² overlap tests per substep.
constexpr int32_t kMaxFlagPoints = 100;
// Squared lengths below this give no direction: their spring or bend term is left out.
constexpr float kTinySquared = 1e-12f;
constexpr float kSubstepTime = 0.02f;
// The explicit step stays stable while the stiffest mode's angular frequency times the step is below
// 2; keep a margin for springs stiffening as they stretch, and a ceiling on the work per frame.
constexpr float kStableOmegaStep = 1.5f;
constexpr int32_t kMaxStepSplit = 16;

float Fract(float x) { return x - std::floor(x); }

float Hash(float x) { return Fract(ClothSine(x) * 43758.54f); }

}  // namespace

float (*ClothSine)(float) = [](float x) { return sinf(x); };

float ClothNoise(float x) {
  float sum = 0.0f;
  float amplitude = 1.0f;
  for (int32_t octave = 0; octave < 5; ++octave) {
    const float i = std::floor(x);
    const float f = x - i;
    const float u = f * f * (3.0f - 2.0f * f);
    const float h0 = Hash(i);
    const float h1 = Hash(i + 1.0f);
    sum += (h0 + (h1 - h0) * u) * amplitude;
    x *= 2.0f;
    amplitude *= 0.5f;
  }
  return sum * 0.516129f;
}

ClassDesc* fxObjFlag::GetClassDesc() {
  static ClassDesc desc(fxObjBase::GetClassDesc(), "fxObjFlag", &fxObjFlag::Create);
  return &desc;
}

fxBase* fxObjFlag::Create(ClassDesc* desc) { return CreateEffect<fxObjFlag>(desc); }

ClassDesc* fxObjFlag::InitClassDesc() {
  using T = fxObjFlag;
  ClassDesc* desc = GetClassDesc();
  desc->category.clear();
  desc->color = 0xff1c3b5au;
  if (!desc->params.empty()) return desc;
  desc->AddParam(ParamFloat, "Tige Height", NOCTURN_FIELD_OFFSET(T, TigeHeight))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Tige Radius", NOCTURN_FIELD_OFFSET(T, TigeRadius))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamInt2, "Flag Pts", NOCTURN_FIELD_OFFSET(T, FlagPts))->SetRangeInt(2, kMaxFlagPoints);
  desc->AddParam(ParamFloat, "Flag Step", NOCTURN_FIELD_OFFSET(T, FlagStep))->SetRange(0.0f, 0.1f);
  desc->AddParam(ParamFloat, "Physics Ovlap", NOCTURN_FIELD_OFFSET(T, PhysicsOvlap));
  desc->AddParam(ParamFloat, "Physics Bend", NOCTURN_FIELD_OFFSET(T, PhysicsBend));
  desc->AddParam(ParamFloat, "Physics Grav", NOCTURN_FIELD_OFFSET(T, PhysicsGrav))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Physics Damp", NOCTURN_FIELD_OFFSET(T, PhysicsDamp))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Physics Spring", NOCTURN_FIELD_OFFSET(T, PhysicsSpring));
  desc->AddParam(ParamFloat, "Physics Wind", NOCTURN_FIELD_OFFSET(T, PhysicsWind));
  desc->AddParam(ParamSeparator, "_Separator_", 0);
  desc->AddParam(ParamTexture, "Flag Img", NOCTURN_FIELD_OFFSET(T, FlagImg))->SetFileFilter(".png|.jpg");
  desc->AddParam(ParamFloat, "Wind Seed", NOCTURN_FIELD_OFFSET(T, WindSeed));
  desc->AddParam(ParamVec2, "Wind DirXZ", NOCTURN_FIELD_OFFSET(T, WindDirXZ))->SetRange(-1.0f, 1.0f);
  desc->AddParam(ParamBool, "SystemTime", NOCTURN_FIELD_OFFSET(T, SystemTime));
  desc->AddParam(ParamString, "LandscapeNear/FxShader", NOCTURN_FIELD_OFFSET(T, NearShaderName));
  return desc;
}

fxObjFlag::fxObjFlag(ClassDesc* desc) : fxObjBase(desc) {}

void fxObjFlag::OnItemEnter() {
  fxObjBase::OnItemEnter();
  resetPending = true;
  windClock = 0.0f;
}

void fxObjFlag::OnPropertyChanged(ParamDesc* desc) {
  if (!desc) return;
  for (const char* prefix : {"Tige ", "Flag ", "Physics "}) {
    if (desc->name.rfind(prefix, 0) == 0) {
      Regenerate();
      return;
    }
  }
  fxObjBase::OnPropertyChanged(desc);
}

void fxObjFlag::Link() {
  if (!ownerSequence || NearShaderName.empty()) return;
  sampler.Bind(ownerSequence, NearShaderName.c_str(), LandscapeGround);
}

bool fxObjFlag::Build(uint32_t& /*seed*/, glm::vec3& centre) {
  const glm::mat4 identity(1.0f);
  ObjPart* pole = BuildBox("TigeBox", 1.0f, 1.0f, 1.0f);
  parts.push_back(pole);
  AddFittedInstance(0, pole, identity, glm::vec3(TigeRadius, TigeHeight, TigeRadius),
                    glm::vec3(0.0f, -TigeHeight * 0.5f, 0.0f), identity);

  gridPart = nullptr;
  clothInstance = nullptr;
  // A file may ask for any grid; above the editor's 100 the overlap term would stall every frame.
  columns = std::min(FlagPts.x, kMaxFlagPoints);
  rows = std::min(FlagPts.y, kMaxFlagPoints);
  if (columns > 1 && rows > 1) {
    gridPart = BuildFlagRect(FlagStep, FlagStep, columns, rows);
    parts.push_back(gridPart);
    const float w = static_cast<float>(columns - 1) * FlagStep;
    const float h = static_cast<float>(rows - 1) * FlagStep;
    const ObjBounds b = GetPartBounds(gridPart, identity);
    const glm::vec3 e = b.GetExtent();
    const glm::vec3 fit(w > 0.001f && e.x > 0.001f ? w / e.x : 1.0f, h > 0.001f && e.y > 0.001f ? h / e.y : 1.0f,
                        1.0f);
    const glm::mat4 m = glm::translate(identity, glm::vec3(0.0f, TigeHeight, 0.0f)) *
                        glm::translate(identity, glm::vec3(w * 0.5f, -h * 0.5f, 0.0f)) * glm::scale(identity, fit) *
                        glm::translate(identity, -b.GetCenter());
    clothInstance = new ObjInstance(gridPart, 1, m);
    instances.push_back(clothInstance);
    clothInstance->texture = &FlagImg;
    clothInstance->keepTextureSetup = true;
    if (clothInstance->vertices.empty()) {
      clothInstance->vertices.assign(gridPart->points.size(), VectorVertex());
      for (int32_t i = 0; i < rows; ++i) {
        for (int32_t j = 0; j < columns; ++j) {
          VectorVertex& vertex = clothInstance->vertices[static_cast<size_t>(i * columns + j)];
          // j / C and 1 - i / R: the free edge and the bottom row stop one cell short of the border.
          const uint32_t u = static_cast<uint32_t>(static_cast<float>(j) / static_cast<float>(columns) * 255.0f) & 0xffu;
          const uint32_t v =
              static_cast<uint32_t>((1.0f - static_cast<float>(i) / static_cast<float>(rows)) * 255.0f) & 0xffu;
          const uint32_t previous = static_cast<uint32_t>(vertex.flags);
          vertex.flags = static_cast<int32_t>((u << 24) | (v << 16) | 8u | 4u | (previous & 0xfbu));
        }
      }
    }
  }
  centre = glm::vec3(0.0f);
  resetPending = true;
  return true;
}

void fxObjFlag::UpdateInstance(glm::mat4& world) {
  // The wall clock's step keeps running while the timeline is paused (FrameStep is 0 then).
  const float dt = SystemTime ? FrameDelta : delta;
  world[3].y += sampler.GetHeight(glm::vec3(world[3]));
  SimulateCloth(dt, world);
}

void fxObjFlag::SimulateCloth(float dt, const glm::mat4& world) {
  if (!gridPart || !clothInstance) return;
  windClock += dt;
  clothInstance->frameStamp = FrameCounter;
  const size_t count = gridPart->points.size();
  if (clothInstance->vertices.size() != count) clothInstance->vertices.resize(count);
  const glm::mat4 m = world * clothInstance->placement;
  for (size_t k = 0; k < count; ++k) clothInstance->vertices[k].position = glm::vec3(m * gridPart->points[k]);

  if (resetPending) {
    static const glm::ivec2 table[8] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
    std::copy(std::begin(table), std::end(table), neighbours);
    nodes.resize(count);
    restValue = 1.1f;
    spacing = FlagStep * normalisingScale;
    for (size_t k = 0; k < count; ++k) {
      const float q = static_cast<float>(k);
      const glm::vec3 h(Hash(q) - 0.5f, Hash(q + 0.3f) - 0.5f, Hash(q + 0.6f) - 0.5f);
      const float l2 = glm::dot(h, h);
      nodes[k].position = clothInstance->vertices[k].position;
      nodes[k].velocity = l2 > kTinySquared ? spacing * (h / std::sqrt(l2)) : glm::vec3(0.0f);
    }
    stepped.resize(count);
  }
  resetPending = false;
  // A spacing of 0 (Flag Step 0) would divide every force by zero: the cloth then hangs still.
  if (!(spacing > 0.0f) || nodes.size() != count || stepped.size() != count) return;

  // Every node of a step reads the others as the step found them. Updating in place instead lets
  // each node see its predecessors a step ahead: the sweep then pumps energy into the cloth, which folds
  // towards the pole and blows up within a second at the default stiffness (and at a tenth of it).
  const int32_t split = StepSplit();
  stepTime = kSubstepTime / static_cast<float>(split);
  for (int32_t step = 0; step < substeps * split; ++step) {
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < columns; ++c) stepped[static_cast<size_t>(r * columns + c)] = StepClothNode(c, r);
    nodes.swap(stepped);
  }
  stepTime = kSubstepTime;
  for (size_t k = 0; k < count; ++k) clothInstance->vertices[k].position = nodes[k].position;

  // Stiffness far above the defaults can still outrun the fixed step: a node that left the finite
  // numbers or strayed far from its grid point restarts the cloth, drawn flat this frame instead of as
  // NaN or spikes.
  const float reach = 4.0f * static_cast<float>(columns + rows) * spacing;
  bool runaway = false;
  for (size_t k = 0; k < count && !runaway; ++k) {
    const glm::vec3 p = nodes[k].position, v = nodes[k].velocity;
    const glm::vec3 grid(m * gridPart->points[k]);
    runaway = !std::isfinite(p.x + p.y + p.z + v.x + v.y + v.z) || glm::length(p - grid) > reach;
  }
  if (runaway) {
    for (size_t k = 0; k < count; ++k) clothInstance->vertices[k].position = glm::vec3(m * gridPart->points[k]);
    resetPending = true;
    ++clothRestarts;
  }
}

int32_t fxObjFlag::StepSplit() const {
  // The stiffest motion of the grid: neighbours along a row moving against each other, held by four
  // axis springs (with the self-repulsion, which the diagonals keep engaged at rest), four diagonals
  // and the bending, each spring stretched by a quarter.
  const float spring = std::max(PhysicsSpring, 0.0f) * 2.0f * 1.25f;
  const float omega2 = 4.0f * (spring + std::max(PhysicsOvlap, 0.0f) + std::max(PhysicsBend, 0.0f)) +
                       4.0f * spring * 1.4142135f;
  const float split = std::ceil(std::sqrt(omega2) * kSubstepTime / kStableOmegaStep);
  if (!(split > 1.0f)) return 1;
  return split < static_cast<float>(kMaxStepSplit) ? static_cast<int32_t>(split) : kMaxStepSplit;
}

ClothNode fxObjFlag::StepClothNode(int32_t c, int32_t r) const {
  const float s = spacing;
  ClothNode node = nodes[static_cast<size_t>(r * columns + c)];
  glm::vec3& p = node.position;
  glm::vec3& v = node.velocity;
  auto at = [&](int32_t column, int32_t row) { return nodes[static_cast<size_t>(row * columns + column)].position; };

  const float a = (ClothNoise(1.5f * windClock + WindSeed) * 2.0f - 1.0f) * 2.1991148f;
  const glm::vec3 wind(cosf(a), 0.0f, sinf(a));
  glm::vec3 f(0.0f);
  if (PhysicsOvlap > 0.0f) f += PhysicsOvlap * s * OverlapForce(p);
  if (PhysicsSpring > 0.0f) f += s * SpringForce(c, r, p, v);
  if (PhysicsBend > 0.0f) f += PhysicsBend * s * BendForce(c, r, p);
  if (PhysicsWind > 0.0f) {
    glm::vec3 push(0.0f);
    if (r > 0 && r < rows - 1 && c > 0 && c < columns - 1) {
      const glm::vec3 n = glm::cross(at(c, r + 1) - at(c, r - 1), at(c + 1, r) - at(c - 1, r));
      const float l2 = glm::dot(n, n);
      if (l2 > kTinySquared) {
        const glm::vec3 unit = n / std::sqrt(l2);
        push = -glm::dot(unit, wind) * unit;
      }
    }
    f += push * (1.0f + PhysicsWind * ClothNoise(windClock)) * s;
  }
  // Column 0 hangs on the pole: it keeps the positions of the last reset.
  if (c != 0) {
    v.x += (f.x - PhysicsDamp * v.x) * stepTime;
    v.y += (f.y - PhysicsDamp * v.y - PhysicsGrav * s) * stepTime;
    v.z += (f.z - PhysicsDamp * v.z) * stepTime;
    p += v * stepTime;
  }
  return node;
}

glm::vec3 fxObjFlag::OverlapForce(const glm::vec3& p) const {
  glm::vec3 sum(0.0f);
  const float inverse = 1.0f / spacing;
  for (const ClothNode& other : nodes) {
    const glm::vec3 d = (p - other.position) * inverse;
    // Most pairs lie beyond reach: their squared length settles it without a root.
    const float l2 = glm::dot(d, d);
    if (!(l2 < 1.0f)) continue;
    const float l = std::sqrt(l2);
    if (l > 0.01f && l < 1.0f) sum += d * (1.0f / l - 1.0f);
  }
  return sum;
}

glm::vec3 fxObjFlag::SpringForce(int32_t c, int32_t r, const glm::vec3& p, const glm::vec3& v) const {
  glm::vec3 sum(0.0f);
  for (int32_t e = 0; e < 8; ++e) {
    const int32_t nc = c + neighbours[e].x;
    const int32_t nr = r + neighbours[e].y;
    if (nc < 0 || nc >= columns || nr < 0 || nr >= rows) continue;
    const ClothNode& other = nodes[static_cast<size_t>(nr * columns + nc)];
    const glm::vec3 d = (p - other.position) / spacing;
    const float l2 = glm::dot(d, d);
    if (l2 < kTinySquared) continue;
    // The rest value is compared with the squared scaled distance, as the cloth has always been tuned.
    const float rest = e < 4 ? restValue : 1.4142135f * restValue;
    sum += d / std::sqrt(l2) * (rest - l2) * PhysicsSpring - (v - other.velocity) * PhysicsDamp;
  }
  return sum;
}

glm::vec3 fxObjFlag::BendForce(int32_t c, int32_t r, const glm::vec3& p) const {
  glm::vec3 sum(0.0f);
  const float inverse = 1.0f / spacing;
  for (int32_t axis = 0; axis < 2; ++axis) {
    const int32_t i = axis == 0 ? c : r;
    const int32_t n = axis == 0 ? columns : rows;
    auto q = [&](int32_t k) {
      const int32_t column = axis == 0 ? c + k : c;
      const int32_t row = axis == 0 ? r : r + k;
      return k == 0 ? p : nodes[static_cast<size_t>(row * columns + column)].position;
    };
    // One term per triple of consecutive nodes holding this node; a degenerate triple adds nothing.
    auto term = [&](const glm::vec3& a, const glm::vec3& b, int32_t which) {
      const float la = glm::dot(a, a);
      const float lb = glm::dot(b, b);
      if (la < kTinySquared || lb < kTinySquared) return;
      const float g = glm::dot(a, b);
      const float ia = 1.0f / la;
      const float ib = 1.0f / lb;
      const float rho = std::sqrt(ia * ib);
      const float cosine = g * rho;
      if (which == 0) sum += (1.0f - cosine) * rho * (a - g * ib * b);
      if (which == 1) sum += (cosine - 1.0f) * rho * ((a - g * ib * b) + (g * ia * a - b));
      if (which == 2) sum += (1.0f - cosine) * rho * (g * ia * a - b);
    };
    if (i >= 2) term((q(-1) - q(-2)) * inverse, (p - q(-1)) * inverse, 0);
    if (i > 0 && i < n - 1) term((p - q(-1)) * inverse, (q(1) - p) * inverse, 1);
    if (i < n - 2) term((q(1) - p) * inverse, (q(2) - q(1)) * inverse, 2);
  }
  return sum;
}
