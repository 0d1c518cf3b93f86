// The satellite: a catalogue chassis with arms of shoulder, arm box and solar panels, built from the
// seed in a fixed order of draws; its own shape parameters rebuild it when edited.
#include "production/fxObjSatellite.h"

#include <glm/gtc/matrix_transform.hpp>

#include "model/Seed.h"

// The descriptor is a function-local static, built on the first call with the base class's
// descriptor as its parent, so every call returns the same address.
ClassDesc* fxObjSatellite::GetClassDesc() {
  static ClassDesc desc(fxObjBase::GetClassDesc(), "fxObjSatellite", &fxObjSatellite::Create);
  return &desc;
}

fxBase* fxObjSatellite::Create(ClassDesc* desc) { return CreateEffect<fxObjSatellite>(desc); }

// The category and colour are reset on every call, but parameters are added only while the list is
// empty. A second call therefore adds no duplicates.
ClassDesc* fxObjSatellite::InitClassDesc() {
  using T = fxObjSatellite;
  ClassDesc* desc = GetClassDesc();
  desc->category.clear();
  desc->color = 0xff1c3b5au;
  if (!desc->params.empty()) return desc;
  desc->AddParam(ParamFloat, "Chassis Radius", NOCTURN_FIELD_OFFSET(T, ChassisRadius))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Chassis Depth", NOCTURN_FIELD_OFFSET(T, ChassisDepth))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Chassis Offset", NOCTURN_FIELD_OFFSET(T, ChassisOffset))->SetRange(-1.0f, 1.0f);
  desc->AddParam(ParamSeparator, "_Separator_", 0);
  desc->AddParam(ParamFloat, "Shoulder Radius", NOCTURN_FIELD_OFFSET(T, ShoulderRadius))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Shoulder Height", NOCTURN_FIELD_OFFSET(T, ShoulderHeight))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamSeparator, "_Separator_", 0);
  desc->AddParam(ParamFloat, "Arm Radius", NOCTURN_FIELD_OFFSET(T, ArmRadius))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Arm Length", NOCTURN_FIELD_OFFSET(T, ArmLength))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamSeparator, "_Separator_", 0);
  desc->AddParam(ParamFloat, "Panel Width", NOCTURN_FIELD_OFFSET(T, PanelWidth))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Panel Height", NOCTURN_FIELD_OFFSET(T, PanelHeight))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Panel Depth", NOCTURN_FIELD_OFFSET(T, PanelDepth))->SetRange(0.0f, 1.0f);
  return desc;
}

fxObjSatellite::fxObjSatellite(ClassDesc* desc) : fxObjBase(desc) { whiteTexture = false; }

// A null descriptor is ignored. rfind(prefix, 0) == 0 tests whether the name starts with the
// prefix, so "Arm Length" matches "Arm ". A match regenerates and returns without reaching the
// base handler; any other name goes to the base.
void fxObjSatellite::OnPropertyChanged(ParamDesc* desc) {
  if (!desc) return;
  for (const char* prefix : {"Chassis ", "Shoulder ", "Arm ", "Panel "}) {
    if (desc->name.rfind(prefix, 0) == 0) {
      Regenerate();
      return;
    }
  }
  fxObjBase::OnPropertyChanged(desc);
}

// The seed is drawn in a fixed order. Adding, removing or reordering a draw changes every later
// result, so the same seed would no longer give the same satellite.
bool fxObjSatellite::Build(uint32_t& seed, glm::vec3& centre) {
  armCount = RandomIntRange(&seed, 1, 5);
  panelCount = RandomIntRange(&seed, 2, 6);
  ObjPart* chassis = PickCatalogPart(seed, kPartHull);
  ObjPart* shoulder = PickCatalogPart(seed, 0);
  // The part list owns the box (a generated part), so the next rebuild releases it.
  ObjPart* box = BuildBox("ArmBox", 1.0f, 1.0f, 1.0f);
  parts.push_back(box);
  // The coin turns the chassis a quarter turn about x, one way or the other.
  const float a0 = SeedDrawCoin(seed) ? 1.5707964f : -1.5707964f;
  const glm::mat4 identity(1.0f);
  const glm::mat4 r0 = glm::rotate(identity, a0, glm::vec3(1.0f, 0.0f, 0.0f));

  // The chassis is moved along z by half of depth × offset; with the defaults 0.7 × 0.5 × 0.5 =
  // 0.175.
  AddFittedInstance(0, chassis, r0, glm::vec3(ChassisRadius, ChassisRadius, ChassisDepth), glm::vec3(0.0f),
                    glm::translate(identity, glm::vec3(0.0f, 0.0f, ChassisDepth * ChassisOffset * 0.5f)));
  // The arms are spread evenly about z; three arms give steps of 2π/3.
  const float step = 6.2831855f / static_cast<float>(armCount);
  for (int32_t j = 0; j < armCount; ++j) {
    const glm::mat4 turn = glm::rotate(identity, static_cast<float>(j) * step, glm::vec3(0.0f, 0.0f, 1.0f));
    AddFittedInstance(1, shoulder, identity, glm::vec3(ShoulderRadius, ShoulderHeight, ShoulderRadius),
                      glm::vec3(0.0f, -ShoulderHeight * 0.5f, 0.0f), turn);
    // The arm box starts ShoulderHeight up the turned y axis, where the shoulder ends.
    AddFittedInstance(2, box, identity, glm::vec3(ArmRadius, ArmLength, ArmRadius),
                      glm::vec3(0.0f, -ArmLength * 0.5f, 0.0f),
                      turn * glm::translate(identity, glm::vec3(0.0f, ShoulderHeight, 0.0f)));
    // Panels stack outward from the arm's tip. With the defaults the first starts at 0.3 + 0.2 =
    // 0.5, and four panels start at 0.5, 0.7, 0.9 and 1.1.
    float y = ShoulderHeight + ArmLength;
    for (int32_t k = 0; k < panelCount; ++k) {
      // Every panel of every arm shares the one generated box part, and the index 3 + k gives each
      // panel slot its own iteration number.
      AddFittedInstance(3 + k, box, identity, glm::vec3(PanelHeight, PanelWidth, PanelDepth),
                        glm::vec3(0.0f, -PanelWidth * 0.5f, 0.0f), turn * glm::translate(identity, glm::vec3(0.0f, y, 0.0f)));
      y += PanelWidth;
    }
  }
  centre = glm::vec3(0.0f);
  return true;
}
