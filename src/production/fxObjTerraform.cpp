// The terraformer: rings of catalogue parts stacked from the seed, their per-frame turns (which
// accumulate) and compressions (recomputed from the built placement), and the laser beam stroke.
#include "production/fxObjTerraform.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "display/VectorShape.h"
#include "effects/ValuesInRange.h"
#include "gpu/RenderBuffer.h"

namespace {

// Below this a length or a compression factor is taken as zero.
constexpr float kEpsilon = 1e-6f;

// At x = 0 this gives a, and at x = 1 it gives b.
float Lerp(float a, float b, float x) { return a + (b - a) * x; }

// The bound at ring fraction t between the first ring's range and the last's, then the value at r
// between the two bounds.
float RangeAt(const glm::vec2& first, const glm::vec2& last, float t, float r) {
  // For example, first (0, 0.5), last (0.5, 1) and t 0.5 give bounds 0.25 and 0.75; r 0.5 then
  // gives 0.5.
  return Lerp(Lerp(first.x, last.x, t), Lerp(first.y, last.y, t), r);
}

// glm::rotate takes the angle in radians.
glm::mat4 TurnY(float angle) { return glm::rotate(glm::mat4(1.0f), angle, glm::vec3(0.0f, 1.0f, 0.0f)); }

}  // namespace

// With value 2 and k 0.5: c 1 gives 1, c 0.5 gives 1.5, c 0 leaves 2, and c −1 gives 2 + (4 − 2) =
// 4.
float CompressTerraform(float value, float k, float c) {
  if (c >= 0.0f) return value + (k * value - value) * c;
  if (k <= kEpsilon) return value;
  return value + (value / k - value) * -c;
}

// The alpha 0.5 truncates 32767.5 to 32767, giving the level 32768. The alpha 1 gives 0. The alpha
// 0 sets all upper 16 bits, so the returned int32_t is negative.
int32_t TerraformLaserFlags(float alpha) {
  const float a = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
  const auto level = 65535u - static_cast<uint32_t>(65535.0f * a);
  return static_cast<int32_t>(level << 16);
}

ClassDesc* fxObjTerraform::GetClassDesc() {
  static ClassDesc desc(fxObjBase::GetClassDesc(), "fxObjTerraform", &fxObjTerraform::Create);
  return &desc;
}

fxBase* fxObjTerraform::Create(ClassDesc* desc) { return CreateEffect<fxObjTerraform>(desc); }

// The category and colour are reset on every call, but the parameter list is filled only once.
ClassDesc* fxObjTerraform::InitClassDesc() {
  using T = fxObjTerraform;
  ClassDesc* desc = GetClassDesc();
  desc->category.clear();
  desc->color = 0xff1c3b5au;
  if (!desc->params.empty()) return desc;
  desc->AddParam(ParamFloat, "Chassis Height", NOCTURN_FIELD_OFFSET(T, ChassisHeight))->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamFloat, "Chassis Radius", NOCTURN_FIELD_OFFSET(T, ChassisRadius))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Chassis HeightExtra", NOCTURN_FIELD_OFFSET(T, ChassisHeightExtra))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Chassis Distance", NOCTURN_FIELD_OFFSET(T, ChassisDistance))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Chassis CompressionDistance", NOCTURN_FIELD_OFFSET(T, ChassisCompressionDistance))
      ->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Chassis Compression", NOCTURN_FIELD_OFFSET(T, ChassisCompression))->SetRange(-1.0f, 1.0f);
  desc->AddParam(ParamFloat, "Chassis Rotation", NOCTURN_FIELD_OFFSET(T, ChassisRotation))->SetRange(-1.0f, 1.0f);
  desc->AddParam(ParamSeparator, "_Separator_", 0);
  const struct {
    const char* key;
    uint64_t offset;
  } ranges[] = {{"Arm RadiusRangei", NOCTURN_FIELD_OFFSET(T, ArmRadiusRangei)},
                {"Arm RadiusRangef", NOCTURN_FIELD_OFFSET(T, ArmRadiusRangef)},
                {"Arm HeightRangei", NOCTURN_FIELD_OFFSET(T, ArmHeightRangei)},
                {"Arm HeightRangef", NOCTURN_FIELD_OFFSET(T, ArmHeightRangef)},
                {"Arm DistanceRangei", NOCTURN_FIELD_OFFSET(T, ArmDistanceRangei)},
                {"Arm DistanceRangef", NOCTURN_FIELD_OFFSET(T, ArmDistanceRangef)}};
  // The six range parameters are two-component vectors, each limited to [0, 1].
  for (const auto& range : ranges)
    desc->AddParam(ParamVec2, range.key, range.offset)->SetRange(0.0f, 1.0f)->SetOrderedComponents();
  desc->AddParam(ParamFloat, "Arm CompressionHeight", NOCTURN_FIELD_OFFSET(T, ArmCompressionHeight))
      ->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Arm CompressionScale", NOCTURN_FIELD_OFFSET(T, ArmCompressionScale))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Arm Compression", NOCTURN_FIELD_OFFSET(T, ArmCompression))->SetRange(-1.0f, 1.0f);
  desc->AddParam(ParamFloat, "Arm Rotation", NOCTURN_FIELD_OFFSET(T, ArmRotation))->SetRange(-1.0f, 1.0f);
  desc->AddParam(ParamSeparator, "_Separator_", 0);
  desc->AddParam(ParamFloat, "Laser Height", NOCTURN_FIELD_OFFSET(T, LaserHeight));
  desc->AddParam(ParamFloat, "Laser Thickness", NOCTURN_FIELD_OFFSET(T, LaserThickness));
  desc->AddParam(ParamColorAlpha, "Laser ColorBase", NOCTURN_FIELD_OFFSET(T, LaserColorBase));
  desc->AddParam(ParamColorAlpha, "Laser ColorTop", NOCTURN_FIELD_OFFSET(T, LaserColorTop));
  desc->AddParam(ParamVec3, "Laser Offset", NOCTURN_FIELD_OFFSET(T, LaserOffset));
  desc->AddParam(ParamSeparator, "_Separator_", 0);
  desc->AddParam(ParamBool, "SystemTime", NOCTURN_FIELD_OFFSET(T, SystemTime));
  return desc;
}

// The ring count is 3 plus the truncated 3 × draw; a draw of 0.5 gives 4. Every ring of this build
// uses that count.
bool fxObjTerraform::Build(uint32_t& seed, glm::vec3& centre) {
  const float h = ChassisHeight, e = ChassisHeightExtra;
  const int32_t iterations = IntInDeclaredRange(*this, "Iterations", Iterations);
  const int32_t n = 3 + static_cast<int32_t>(3.0f * SeedDrawFloat(seed));
  if (iterations > 0)
    AddInstanceRing(seed, 0, n, kPartHull, h * 0.5f, ChassisDistance, ChassisRadius, h + 2.0f * e, ChassisRadius, 0.0f,
                    0.0f);
  float remaining = h;
  float base = 0.0f;
  if (iterations >= 2) {
    // With h 3, e 1 and draw 0.5, h1 = 1.75 and the ring is centred at −0.125. base then becomes
    // h1 − e = 0.75, the ring's top, and 2.25 of h remains.
    const float h1 = e + SeedDrawFloat(seed) * ((h * 0.5f + e) - e);
    AddInstanceRing(seed, 1, n, kPartHull, h1 * 0.5f - e, ArmDistanceRangei.y, ArmRadiusRangei.y, h1,
                    ArmRadiusRangei.y, 0.0f, 0.0f);
    base = h1 * 0.5f + (h1 * 0.5f - e);
    remaining = h - base;
  }
  // Each further ring makes four draws in a fixed order before it is placed, so the seed sequence
  // stays the same for the same Iterations.
  for (int32_t i = 2; i <= iterations - 1; ++i) {
    const float r1 = SeedDrawFloat(seed);
    const float r2 = SeedDrawFloat(seed);
    const float r3 = SeedDrawFloat(seed);
    const float r4 = SeedDrawFloat(seed);
    // t runs from 1/(iterations − 2) up to 1, so the last ring always uses the final ranges. The
    // loop never runs when iterations is 2, so this never divides by zero.
    const float t = static_cast<float>(i - 1) / static_cast<float>(iterations - 2);
    // The cap stops a draw of 1 from giving 9.
    const int32_t count = std::min(3 + static_cast<int32_t>(6.0f * r1), 8);
    // Each ring takes a share of the height still left, which shrinks ring by ring. Clamping at
    // zero keeps a negative height from adding to it.
    const float ringHeight = RangeAt(ArmHeightRangei, ArmHeightRangef, t, r2) * remaining;
    const float distance = RangeAt(ArmDistanceRangei, ArmDistanceRangef, t, r3);
    const float width = RangeAt(ArmRadiusRangei, ArmRadiusRangef, t, r4);
    AddInstanceRing(seed, i, count, 0, base + ringHeight * 0.5f, distance, width, ringHeight, width, 0.0f, 0.0f);
    remaining -= std::max(0.0f, ringHeight);
    base += ringHeight;
  }
  // The centre uses the bounds' middle in x and z and puts y at 0.
  const glm::vec3 middle = GetBounds().GetCenter();
  centre = glm::vec3(middle.x, 0.0f, middle.z);
  return true;
}

void fxObjTerraform::UpdateInstance(glm::mat4& /*world*/) {
  // SystemTime selects FrameDelta; otherwise the item's own delta is used.
  const float dt = SystemTime ? FrameDelta : delta;
  for (ObjInstance* instance : instances) {
    const glm::mat4& b = instance->basePlacement;
    glm::mat4& current = instance->placement;
    // Turns accumulate on the current placement each frame. The leg radius, ring height and ring
    // scale are recomputed from basePlacement, so compression does not build up over frames.
    if (instance->iteration == 0) {
      const float r = glm::length(glm::vec2(b[3].x, b[3].z));
      // For example, a leg built at r 0.3 with CompressionDistance 0.5 and Compression 1 moves to
      // 0.15 from the y axis.
      const float radius = CompressTerraform(r, 1.0f - ChassisCompressionDistance, ChassisCompression);
      current = TurnY(dt * ChassisRotation) * current;
      glm::vec2 along(current[3].x, current[3].z);
      // A leg drawn onto the axis by a full compression finds its way out along its built
      // direction; one built on the axis has none and stays there.
      if (glm::length(along) <= kEpsilon) along = glm::vec2(b[3].x, b[3].z);
      const float length = glm::length(along);
      if (length > kEpsilon) {
        const glm::vec2 moved = along / length * radius;
        current[3].x = moved.x;
        current[3].z = moved.y;
      }
    } else if (instance->iteration >= 2) {
      // Higher rings turn faster: ring 2 at 1× ArmRotation per second, ring 3 at 2×.
      const float angle = dt * ArmRotation * static_cast<float>(instance->iteration - 1);
      // The length of the built z column is the ring's built scale along that axis.
      const float length = glm::length(b[2]);
      const float scaled = CompressTerraform(length, 1.0f - ArmCompressionScale, ArmCompression);
      const float y = CompressTerraform(b[3].y, 1.0f - ArmCompressionHeight, ArmCompression);
      current = TurnY(angle) * current;
      current[3].y = y;
      // A ring flattened to nothing keeps its column rather than take 0/0.
      if (length > kEpsilon) current[2] = b[2] * (scaled / length);
    }
  }

  // The negated test also returns when LaserHeight is NaN.
  if (!(LaserHeight > 0.0f)) return;
  VectorDisplay* layer = CurrentVectorDisplay();
  if (!layer) return;
  VectorVertex foot, top;
  // The beam's foot is the offset plus the translation of the item's world matrix.
  foot.position = LaserOffset + glm::vec3(worldTransform.matrix[3]);
  foot.color = glm::vec3(LaserColorBase);
  foot.flags = TerraformLaserFlags(LaserColorBase.a);
  foot.width = LaserThickness;
  // The beam rises straight up by LaserHeight, one segment per frame.
  top.position = foot.position + glm::vec3(0.0f, LaserHeight, 0.0f);
  top.color = glm::vec3(LaserColorTop);
  top.flags = TerraformLaserFlags(LaserColorTop.a);
  top.width = LaserThickness;
  layer->AddSegment(foot, top);
}
