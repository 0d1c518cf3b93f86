// The terrarium: its cylinders and three rings built from the seed in a fixed order of draws, and
// the per-frame hinge tilts of the feet and pillars, recomputed from the built placements.
#include "production/fxObjTerrarium.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "effects/ValuesInRange.h"

namespace {

// A quarter turn, π/2 radians, added to the drawn feet tilt when the feet ring is laid out.
constexpr float kQuarterTurn = 1.5707964f;
// A column shorter than this has no direction: the tilt that needs it is skipped.
constexpr float kEpsilon = 1e-6f;

// B turned by angle about axis around the hinge point p.
glm::mat4 HingeTurn(const glm::mat4& b, const glm::vec3& p, float angle, const glm::vec3& axis) {
  // Matrices apply right to left: b first, then the shift by -p puts the hinge at the origin, the
  // turn happens there, and the shift by p moves it back, so the point p stays where it was.
  return glm::translate(glm::mat4(1.0f), p) * glm::rotate(glm::mat4(1.0f), angle, axis) *
         glm::translate(glm::mat4(1.0f), -p) * b;
}

}  // namespace

ClassDesc* fxObjTerrarium::GetClassDesc() {
  // A function-local static: one descriptor for the class, made on the first call with the base
  // descriptor as its parent, and the same pointer every time after.
  static ClassDesc desc(fxObjBase::GetClassDesc(), "fxObjTerrarium", &fxObjTerrarium::Create);
  return &desc;
}

fxBase* fxObjTerrarium::Create(ClassDesc* desc) { return CreateEffect<fxObjTerrarium>(desc); }

ClassDesc* fxObjTerrarium::InitClassDesc() {
  using T = fxObjTerrarium;
  ClassDesc* desc = GetClassDesc();
  desc->category.clear();
  desc->color = 0xff1c3b5au;
  // Category and colour are set again on every call; only the property list is guarded by this
  // early return.
  if (!desc->params.empty()) return desc;
  // These names are looked up again by IntInDeclaredRange in Build ("Chassis Lod", "Plateau Lod",
  // "Pillar Count"), so renaming one here means changing the string there too.
  desc->AddParam(ParamFloat, "Chassis RadiusUp", NOCTURN_FIELD_OFFSET(T, ChassisRadiusUp))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Chassis RadiusDown", NOCTURN_FIELD_OFFSET(T, ChassisRadiusDown))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Chassis Height", NOCTURN_FIELD_OFFSET(T, ChassisHeight))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Chassis Pillar", NOCTURN_FIELD_OFFSET(T, ChassisPillar))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamIntSlider, "Chassis Lod", NOCTURN_FIELD_OFFSET(T, ChassisLod))->SetRangeInt(0, 100);
  desc->AddParam(ParamSeparator, "_Separator_", 0);
  desc->AddParam(ParamFloat, "Plateau Radius", NOCTURN_FIELD_OFFSET(T, PlateauRadius))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Plateau Height", NOCTURN_FIELD_OFFSET(T, PlateauHeight))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamVec3, "Plateau ObjSize", NOCTURN_FIELD_OFFSET(T, PlateauObjSize))->SetRange(-1.0f, 1.0f);
  desc->AddParam(ParamFloat, "Plateau ObjOrient", NOCTURN_FIELD_OFFSET(T, PlateauObjOrient))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamVec2, "Plateau ObjOffset", NOCTURN_FIELD_OFFSET(T, PlateauObjOffset))->SetRange(-1.0f, 1.0f);
  desc->AddParam(ParamIntSlider, "Plateau Lod", NOCTURN_FIELD_OFFSET(T, PlateauLod))->SetRangeInt(0, 100);
  desc->AddParam(ParamSeparator, "_Separator_", 0);
  // One count serves all three rings, so feet, arms and pillars always come in equal numbers.
  desc->AddParam(ParamIntSlider, "Pillar Count", NOCTURN_FIELD_OFFSET(T, PillarCount))->SetRangeInt(1, 8);
  desc->AddParam(ParamVec3, "Pillar Size", NOCTURN_FIELD_OFFSET(T, PillarSize))->SetRange(-1.0f, 1.0f);
  desc->AddParam(ParamFloat, "Pillar Orient", NOCTURN_FIELD_OFFSET(T, PillarOrient))->SetRange(-1.0f, 1.0f);
  desc->AddParam(ParamVec2, "Pillar Offset", NOCTURN_FIELD_OFFSET(T, PillarOffset))->SetRange(-1.0f, 1.0f);
  desc->AddParam(ParamSeparator, "_Separator_", 0);
  desc->AddParam(ParamVec3, "Arm Size", NOCTURN_FIELD_OFFSET(T, ArmSize))->SetRange(-1.0f, 1.0f);
  desc->AddParam(ParamFloat, "Arm Orient", NOCTURN_FIELD_OFFSET(T, ArmOrient))->SetRange(-1.0f, 1.0f);
  desc->AddParam(ParamVec2, "Arm Offset", NOCTURN_FIELD_OFFSET(T, ArmOffset))->SetRange(-1.0f, 1.0f);
  desc->AddParam(ParamSeparator, "_Separator_", 0);
  desc->AddParam(ParamBool, "SystemTime", NOCTURN_FIELD_OFFSET(T, SystemTime));
  desc->AddParam(ParamFloat, "OrientRatio Pillar", NOCTURN_FIELD_OFFSET(T, OrientRatioPillar))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "OrientRatio Feet", NOCTURN_FIELD_OFFSET(T, OrientRatioFeet))->SetRange(0.0f, 1.0f);
  return desc;
}

void fxObjTerrarium::OnPropertyChanged(ParamDesc* desc) {
  if (!desc) return;
  // The trailing space matters: "OrientRatio Pillar" does not start with "Pillar ", so the two
  // OrientRatio blends and SystemTime go to the base handler without a rebuild; UpdateInstance
  // reads the blends every frame anyway.
  for (const char* prefix : {"Chassis ", "Plateau ", "Pillar ", "Arm "}) {
    // rfind with start position 0 only looks at the very start, so this is a starts-with test.
    if (desc->name.rfind(prefix, 0) == 0) {
      Regenerate();
      return;
    }
  }
  fxObjBase::OnPropertyChanged(desc);
}

bool fxObjTerrarium::Build(uint32_t& seed, glm::vec3& centre) {
  // With the defaults, 0.1 + 0.0 gives top = 0.1, the height that the column, the feet and the
  // arms and pillars are all measured from.
  const float top = ChassisHeight + ChassisPillar;
  // The part list owns both cylinders (generated parts), so the next rebuild releases them.
  // The builder holds a level of detail to 0..100 (the declared range); said here, once.
  const int32_t chassisLod = IntInDeclaredRange(*this, "Chassis Lod", ChassisLod);
  const int32_t plateauLod = IntInDeclaredRange(*this, "Plateau Lod", PlateauLod);
  // ChassisPillar and top are passed as the body's two heights, next to its bottom and top radii.
  ObjPart* body = BuildCylinder("Chassis", ChassisRadiusDown, ChassisRadiusUp, ChassisPillar, top, chassisLod);
  parts.push_back(body);
  // The first argument is the role that UpdateInstance compares against; body and column carry
  // roles it does not handle, so their placements are never rewritten per frame.
  AddAttachedInstance(kTerrariumBody, nullptr, -1, body, -1, glm::mat4(1.0f));
  // The column runs from height 0 up past the body by PlateauHeight: 0.2 with the defaults.
  ObjPart* column = BuildCylinder("Plateau", PlateauRadius, PlateauRadius, 0.0f, top + PlateauHeight, plateauLod);
  parts.push_back(column);
  AddAttachedInstance(kTerrariumColumn, nullptr, -1, column, -1, glm::mat4(1.0f));

  // Maps the draw r onto a tilt between -PlateauObjOrient and +PlateauObjOrient; with the default
  // 0.1 and r = 0.75 it gives 0.15 - 0.1 = 0.05. The tilt is kept in the field so UpdateInstance
  // can turn it back. This draw comes before the three rings' draws, so moving it changes every
  // later shape for the same seed.
  feetTilt = PlateauObjOrient * 2.0f * SeedDrawFloat(seed) - PlateauObjOrient;
  const int32_t pillars = IntInDeclaredRange(*this, "Pillar Count", PillarCount);
  // The feet sit on the column's top plus the vertical offset, at the column radius plus the
  // radial offset; their sizes are passed in the order x, z, y, while the arms and pillars pass x,
  // y, z.
  AddInstanceRing(seed, kTerrariumFeet, pillars, kPartHull, top + PlateauHeight + PlateauObjOffset.y,
                  PlateauObjOffset.x + PlateauRadius, PlateauObjSize.x, PlateauObjSize.z, PlateauObjSize.y,
                  feetTilt + kQuarterTurn, 0.5f);
  // Arms, then pillars, each drawing from the same seed after the feet; both rings are measured
  // from the body's top radius.
  AddInstanceRing(seed, kTerrariumArms, pillars, 0, top + ArmOffset.y, ArmOffset.x + ChassisRadiusUp, ArmSize.x,
                  ArmSize.y, ArmSize.z, ArmOrient, 0.0f);
  AddInstanceRing(seed, kTerrariumPillars, pillars, 0, top + PillarOffset.y, PillarOffset.x + ChassisRadiusUp,
                  PillarSize.x, PillarSize.y, PillarSize.z, PillarOrient, 0.0f);
  centre = glm::vec3(0.0f);
  return true;
}

// The world matrix is not used: every placement here is derived from the instance's own built
// placement.
void fxObjTerrarium::UpdateInstance(glm::mat4& /*world*/) {
  // Each frame starts again from basePlacement, so tilts never build up from one frame to the
  // next.
  for (ObjInstance* instance : instances) {
    const glm::mat4& b = instance->basePlacement;
    // t is the translation column; c0 is the length of the local x column, the instance's scale
    // along that axis.
    const glm::vec3 t(b[3]);
    const float c0 = glm::length(b[0]);
    if (instance->iteration == kTerrariumFeet) {
      const float c2 = glm::length(b[2]);
      // A foot flattened on an axis has no hinge direction: it keeps its built placement.
      if (c0 <= kEpsilon || c2 <= kEpsilon) {
        instance->placement = b;
        continue;
      }
      // The hinge is the foot's edge: half of PlateauObjSize.z along the unit local z axis from
      // the foot's centre.
      const glm::vec3 hinge = t + glm::vec3(b[2]) / c2 * (PlateauObjSize.z * 0.5f);
      // The turn is -feetTilt × (1 - OrientRatioFeet) about the unit local x axis: a blend of 1
      // keeps the built tilt, and 0 turns the full drawn tilt back. With feetTilt 0.05 and a blend
      // of 0.4 the turn is -0.03.
      instance->placement = HingeTurn(b, hinge, -feetTilt * (1.0f - OrientRatioFeet), glm::vec3(b[0]) / c0);
    } else if (instance->iteration == kTerrariumPillars) {
      const float c1 = glm::length(b[1]);
      if (c0 <= kEpsilon || c1 <= kEpsilon) {
        instance->placement = b;
        continue;
      }
      // s points against the world-up part of local y, so the hinge lands on the lower end: if
      // b[1].y > 0, s = -1 and the hinge is half of PillarSize.z below the centre. If local y is
      // level, s = 0 and the pillar turns about its centre.
      const float s = b[1].y > 0.0f ? -1.0f : (b[1].y < 0.0f ? 1.0f : 0.0f);
      const glm::vec3 hinge = t + glm::vec3(b[1]) / c1 * (s * PillarSize.z * 0.5f);
      // The turn is PillarOrient × (1 - OrientRatioPillar) about the unit local x axis; the
      // default blend of 1 leaves the built placement as it is.
      instance->placement = HingeTurn(b, hinge, PillarOrient * (1.0f - OrientRatioPillar), glm::vec3(b[0]) / c0);
    }
  }
}
