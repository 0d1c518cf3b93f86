// The vector object base: properties, the seed rebuild with its normalising matrix, the per-frame
// update order, and the records of placed parts and bounds that the machines build with.
#include "production/fxObjBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include <glm/gtc/matrix_transform.hpp>

#include "effects/ParticleSettingParams.h"
#include "model/Variable.h"

// ---- ObjBounds ----

void ObjBounds::Extend(const glm::vec3& point) {
  // The first point added to an empty box sets both corners, making it a single point.
  if (IsEmpty()) {
    min = max = point;
    return;
  }
  // Componentwise: extending (0,0,0)-(1,1,1) by (2,-1,0.5) gives (0,-1,0)-(2,1,1).
  min = glm::min(min, point);
  max = glm::max(max, point);
}

void ObjBounds::Extend(const ObjBounds& other) {
  // An axis-aligned box is the min and max of its two corners, so extending by them covers the
  // whole other box.
  if (other.IsEmpty()) return;
  Extend(other.min);
  Extend(other.max);
}

// An empty box reports a zero centre, rather than one derived from unset corners.
glm::vec3 ObjBounds::GetCenter() const { return IsEmpty() ? glm::vec3(0.0f) : (min + max) * 0.5f; }

glm::vec3 ObjBounds::GetExtent() const { return IsEmpty() ? glm::vec3(0.0f) : max - min; }

// Returns 2 when the boxes are disjoint or either is empty, 1 when they overlap but other is not
// inside, and 0 when other lies fully inside. Example with this box at 0..4 on every axis: other
// 1..2 gives 0, other 3..5 on x gives 1, other 5..6 gives 2. The comparisons are strict, so boxes
// touching at a face count as overlapping.
int32_t ObjBounds::Classify(const ObjBounds& other) const {
  if (IsEmpty() || other.IsEmpty()) return 2;
  for (int32_t k = 0; k < 3; ++k)
    if (max[k] < other.min[k] || other.max[k] < min[k]) return 2;
  for (int32_t k = 0; k < 3; ++k)
    if (other.min[k] < min[k] || other.max[k] > max[k]) return 1;
  return 0;
}

// The box is taken around the transformed points, not around a transformed box. A null part yields
// an empty box.
ObjBounds GetPartBounds(const ObjPart* part, const glm::mat4& matrix) {
  ObjBounds box;
  if (!part) return box;
  for (const glm::vec4& p : part->points) box.Extend(glm::vec3(matrix * p));
  return box;
}

// ---- ObjInstance ----

ObjInstance::ObjInstance(ObjPart* instancePart, int32_t instanceIteration, const glm::mat4& placementMatrix)
    : part(instancePart), iteration(instanceIteration), basePlacement(placementMatrix), placement(placementMatrix) {
  // Bounds are computed once from placement here; a later change to placement needs UpdateBounds.
  UpdateBounds();
}

ObjInstance::~ObjInstance() {
  // Each instance frees its own tray and reactor particle systems.
  tray.Free();
  for (ParticleSystem& reactor : reactors) reactor.Free();
}

void ObjInstance::UpdateBounds() { bounds = GetPartBounds(part, placement); }

// Every listed instance is owned and deleted, then the list is emptied so no dangling pointers
// stay in it.
void DestroyInstances(std::vector<ObjInstance*>& list) {
  for (ObjInstance* instance : list) delete instance;
  list.clear();
}

// ---- fxObjBase ----

namespace {

void PressEditor(fxBase* owner) {
  // The button may fire with any fxBase; owners that are not an fxObjBase are ignored.
  if (auto* object = dynamic_cast<fxObjBase*>(owner)) object->ToggleEditor();
}

// The second colour of "Hud_Color", or black when the variable or that colour is missing.
glm::vec3 HudSecondColour() {
  const VariableItem* hud = FindVariable("Hud_Color", nullptr);
  // Six floats are needed because the second RGB triple sits at indices 3..5.
  if (!hud || !hud->floatValues || hud->valueSize < 6 * sizeof(float)) return glm::vec3(0.0f);
  return glm::vec3(hud->floatValues[3], hud->floatValues[4], hud->floatValues[5]);
}

}  // namespace

ClassDesc* fxObjBase::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxObjBase", &fxObjBase::Create);
  return &desc;
}

fxBase* fxObjBase::Create(ClassDesc* desc) { return CreateEffect<fxObjBase>(desc); }

ClassDesc* fxObjBase::InitClassDesc() {
  using T = fxObjBase;
  ClassDesc* desc = GetClassDesc();
  // Category and colour are set on every call, before the guard below; only the parameter list is
  // declared just once.
  desc->category = "_HIDDEN_";
  desc->color = 0xff57494au;
  // A second production start-up in one process must not declare every property twice.
  if (!desc->params.empty()) return desc;
  desc->AddParam(ParamButton, "\xEE\xA2\xB8 EDITOR", NOCTURN_FIELD_OFFSET(T, EditorButton));
  desc->AddParam(ParamTransform3D, "Transform", NOCTURN_FIELD_OFFSET(T, Transform));
  desc->AddParam(ParamTransform3D, "TransformLocal", NOCTURN_FIELD_OFFSET(T, TransformLocal));
  desc->AddParam(ParamFloat, "Size", NOCTURN_FIELD_OFFSET(T, Size))->SetRange(0.0f, 100.0f);
  desc->AddParam(ParamFloat, "Thickness", NOCTURN_FIELD_OFFSET(T, Thickness))->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamColor, "Color", NOCTURN_FIELD_OFFSET(T, Color));
  desc->AddParam(ParamFloat, "ColorHud", NOCTURN_FIELD_OFFSET(T, ColorHud));
  desc->AddParam(ParamIntSlider, "Iterations", NOCTURN_FIELD_OFFSET(T, Iterations))->SetRangeInt(1, 20);
  desc->AddParam(ParamFloat, "Seed", NOCTURN_FIELD_OFFSET(T, Seed))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamBool, "Display None", NOCTURN_FIELD_OFFSET(T, DisplayNone));
  desc->AddParam(ParamBool, "Display Ship", NOCTURN_FIELD_OFFSET(T, DisplayShip));
  desc->AddParam(ParamBool, "Display Poly", NOCTURN_FIELD_OFFSET(T, DisplayPoly));
  desc->AddParam(ParamBool, "Display Trays", NOCTURN_FIELD_OFFSET(T, DisplayTrays));
  desc->AddParam(ParamBool, "Display Lights", NOCTURN_FIELD_OFFSET(T, DisplayLights));
  desc->AddParam(ParamBool, "Display Reactors", NOCTURN_FIELD_OFFSET(T, DisplayReactors));
  desc->AddParam(ParamBool, "Instanciate Reactors", NOCTURN_FIELD_OFFSET(T, InstanciateReactors));
  desc->AddParam(ParamBool, "Mapping Enabled", NOCTURN_FIELD_OFFSET(T, MappingEnabled));
  desc->AddParam(ParamFloat, "Mapping Scale", NOCTURN_FIELD_OFFSET(T, MappingScale))->SetRange(0.0f, 4.0f);
  // namePrefix is set before each particle group, so both groups are declared under distinct
  // prefixes.
  desc->namePrefix = "Trays/";
  AddParticleSettingParams(desc, NOCTURN_FIELD_OFFSET(T, Trays));
  desc->namePrefix = "Reactors/";
  AddParticleSettingParams(desc, NOCTURN_FIELD_OFFSET(T, Reactors));
  // The assembly keys carry their group in the name itself.
  desc->namePrefix.clear();
  desc->AddParam(ParamFloat, "Assembly/IterDelay", NOCTURN_FIELD_OFFSET(T, AssemblyIterDelay))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Assembly/Duration", NOCTURN_FIELD_OFFSET(T, AssemblyDuration))->SetRange(0.0f, 10.0f);
  desc->AddParam(ParamFloat, "Assembly/Distance", NOCTURN_FIELD_OFFSET(T, AssemblyDistance))->SetRange(0.0f, 10.0f);
  desc->AddParam(ParamFloat, "Assembly/DistPow", NOCTURN_FIELD_OFFSET(T, AssemblyDistPow))->SetRange(0.0f, 10.0f);
  return desc;
}

// EditorButton is wired to PressEditor, which calls ToggleEditor on this object.
fxObjBase::fxObjBase(ClassDesc* desc) : fxBase(desc), EditorButton(&PressEditor) {
  Reactors.Init();
  Trays.Init();
}

fxObjBase::~fxObjBase() {
  // transform may point at this object's own worldTransform (set in OnStartDemo). Clearing it
  // leaves no pointer into a member about to be destroyed.
  if (transform == &worldTransform) transform = nullptr;
  DestroyInstances(instances);
  DestroyInstances(previewInstances);
  for (OpenConnector* open : openConnectors) delete open;
  openConnectors.clear();
  // Parts are released after the instances, which point into them.
  ReleaseParts();
  Reactors.Free();
  Trays.Free();
}

void fxObjBase::ReleaseParts() {
  // The first catalogueParts entries are shared catalogue parts and are never deleted here. Of the
  // later ones, only those with negative flags are deleted. The min guards a count larger than the
  // list.
  for (size_t i = std::min(catalogueParts, parts.size()); i < parts.size(); ++i)
    if (parts[i] && parts[i]->flags < 0) delete parts[i];
  parts.clear();
  catalogueParts = 0;
}

bool fxObjBase::ToggleEditor() {
  editorOpen = !editorOpen;
  return editorOpen;
}

void fxObjBase::UpdateWorldTransform() {
  Transform.Update();
  TransformLocal.Update();
  // TransformLocal is applied to a point first, then Transform.
  worldTransform.matrix = Transform.matrix * TransformLocal.matrix;
}

bool fxObjBase::LoadPart(int32_t index, const char* name, bool reset) {
  return ::LoadPart(partStatus, index, name, reset);
}

bool fxObjBase::SavePart(int32_t index, const char* name) { return ::SavePart(partStatus, index, name); }

void fxObjBase::LoadPartCatalogue() { ::LoadPartCatalogue(partStatus); }

ObjBounds fxObjBase::GetBounds() const {
  ObjBounds box;
  for (const ObjInstance* instance : instances) box.Extend(GetPartBounds(instance->part, instance->placement));
  return box;
}

ObjInstance* fxObjBase::AddAttachedInstance(int32_t iteration, ObjPart* parent, int32_t parentConnectorIndex,
                                            ObjPart* part, int32_t ownConnectorIndex, const glm::mat4& placement) {
  auto* instance = new ObjInstance(part, iteration, placement);
  instance->parentPart = parent;
  instance->parentConnector = parentConnectorIndex;
  instance->ownConnector = ownConnectorIndex;
  instances.push_back(instance);
  return instance;
}

void fxObjBase::Regenerate() {
  // builtSeed is recorded first, so OnUpdate's comparison treats this seed as built.
  builtSeed = Seed;
  ReleaseParts();
  // Catalogue parts come first. Only parts past catalogueParts can be deleted by the next
  // ReleaseParts.
  parts.assign(PartCatalogue.begin(), PartCatalogue.end());
  catalogueParts = parts.size();
  DestroyInstances(instances);
  for (OpenConnector* open : openConnectors) delete open;
  openConnectors.clear();
  bounds = ObjBounds();

  uint32_t state = 0;
  // Bits, not value: seeds 0.25 and 0.5 give different states, though both would cast to 0.
  std::memcpy(&state, &Seed, sizeof(state));
  glm::vec3 centre(0.0f);
  // centre is passed to Build and then used as the origin that the normalising matrix moves to
  // zero.
  Build(state, centre);

  for (ObjInstance* instance : instances) {
    // Instances with no texture of their own get the white or the black texture variable, chosen
    // by whiteTexture.
    if (instance->texture || instance->textureVariable) continue;
    instance->textureVariable = FindVariable(whiteTexture ? "ObjW_Tex" : "ObjB_Tex", nullptr);
  }

  normalisingMatrix = glm::mat4(1.0f);
  bounds = GetBounds();
  // r is the box's half-diagonal. Extent (6, 8, 0) gives half (3, 4, 0) and r = 5; Size 10 then
  // gives scale 2, making that half-diagonal Size long.
  const glm::vec3 half = bounds.GetExtent() * 0.5f;
  const float r = glm::length(half);
  // An empty or single-point object keeps the identity (and the scale it had).
  if (r > 0.0f) {
    // A Size of 0 or less keeps scale 1. The translation by -centre is applied before the scale.
    const float s = Size > 0.0f ? Size / r : 1.0f;
    normalisingScale = s;
    normalisingMatrix = glm::scale(glm::mat4(1.0f), glm::vec3(s)) * glm::translate(glm::mat4(1.0f), -centre);
  }
}

void fxObjBase::OnStartDemo() {
  // Order matters: Regenerate copies PartCatalogue, so the catalogue is loaded before it.
  UpdateWorldTransform();
  transform = &worldTransform;
  Link();
  LoadPartCatalogue();
  Regenerate();
  gridMatrix = glm::scale(glm::mat4(1.0f), glm::vec3(10.0f));
}

void fxObjBase::OnItemEnter() {
  // Every part's tray and reactors reserve their capacity here, shown or not (their maximum counts
  // held to 0..10000 by Capacity); the other settings are held, and said to be, only where shown.
  std::optional<ParticleSettingsHeld> traySettings, reactorSettings;
  // The held settings last only until this function returns, when the optionals are destroyed.
  if (DisplayTrays) traySettings.emplace(*this, NOCTURN_FIELD_OFFSET(fxObjBase, Trays));
  if (DisplayReactors) reactorSettings.emplace(*this, NOCTURN_FIELD_OFFSET(fxObjBase, Reactors));
  Trays.Clear();
  Reactors.Clear();
  // Shares are recomputed per list because ShareParticles depends on each list's size.
  for (std::vector<ObjInstance*>* list : {&instances, &previewInstances}) {
    ShareParticles(*list);
    for (ObjInstance* instance : *list) {
      instance->tray.maxCount = trayShare;
      instance->tray.Clear();
      // At most two reactor systems per instance are prepared, the same cap ShareParticles counts
      // with.
      const int32_t used = std::clamp(instance->reactorsInUse, 0, 2);
      for (int32_t k = 0; k < used; ++k) {
        instance->reactors[k].maxCount = reactorShare;
        instance->reactors[k].Clear();
      }
    }
  }
}

void fxObjBase::ShareParticles(const std::vector<ObjInstance*>& list) {
  size_t reactorSystems = 0;
  for (const ObjInstance* instance : list) {
    if (!instance->part) continue;
    // Only connectors with the reactor bit count, capped at two per instance.
    const auto reactors = std::count_if(instance->part->connectors.begin(), instance->part->connectors.end(),
                                        [](const ObjConnector& c) { return (c.kind & kConnectorReactor) != 0; });
    reactorSystems += static_cast<size_t>(std::min<ptrdiff_t>(reactors, 2));
  }
  // Each per-system share is capped by its group's capacity.
  trayShare = std::min(Trays.Capacity(), ObjParticleShare(list.size()));
  reactorShare = std::min(Reactors.Capacity(), ObjParticleShare(reactorSystems));
}

void fxObjBase::OnPropertyChanged(ParamDesc* desc) {
  if (!desc) return;
  // Only these three properties trigger a rebuild; no other property change rebuilds here.
  if (desc->name == "Seed" || desc->name == "Iterations" || desc->name == "Size") Regenerate();
}

void fxObjBase::OnUpdate() {
  // A seed step or a driver that moved Seed rebuilds before anything of this frame is drawn.
  if (Seed != builtSeed || std::isnan(Seed) || std::isnan(builtSeed)) Regenerate();
  fade = GetFade();
  UpdateWorldTransform();

  glm::vec3 colour = Color;
  // ColorHud blends toward the HUD colour: 0.25 moves a quarter of the way, and values above 1
  // overshoot. At 0 or below, Color is used unchanged.
  if (ColorHud > 0.0f) colour += (HudSecondColour() - colour) * ColorHud;
  // Fade scales the colour after the HUD blend.
  colour *= fade;

  glm::mat4 world = worldTransform.matrix * normalisingMatrix;
  std::vector<ObjInstance*>* list = &instances;
  // In the editor, preview instances replace the built ones when there are any, the colour becomes
  // a flat editorBrightness grey, and world is the identity, so the object is drawn untransformed
  // and unnormalised.
  if (editorOpen) {
    DrawEditor();
    if (!previewInstances.empty()) list = &previewInstances;
    colour = glm::vec3(editorBrightness);
    world = glm::mat4(1.0f);
  }

  // Called with the final world matrix, after any editor override.
  UpdateInstance(world);
  {
    // The emitter blocks held where they must be while the parts copy, simulate and draw them.
    std::optional<ParticleSettingsHeld> traySettings, reactorSettings;
    if (DisplayTrays) traySettings.emplace(*this, NOCTURN_FIELD_OFFSET(fxObjBase, Trays));
    if (DisplayReactors) reactorSettings.emplace(*this, NOCTURN_FIELD_OFFSET(fxObjBase, Reactors));
    // Shares are recomputed for the list about to be drawn, which may be the preview list.
    ShareParticles(*list);
    for (ObjInstance* instance : *list) DrawInstance(world, *instance, colour);
  }

  for (ObjInstance* instance : *list) {
    if (!instance->part) continue;
    // Each instance's connectors are placed with its assembly matrix under the same world matrix.
    const glm::mat4 m = world * GetAssemblyMatrix(*instance);
    for (const ObjConnector& connector : instance->part->connectors) {
      // Reactor and light connectors are always drawn. In the editor, other connectors also show
      // when any part is selected or when the connector is open for this part and iteration.
      bool shown = (connector.kind & (kConnectorReactor | kConnectorLight)) != 0;
      if (!shown && editorOpen) {
        shown = selectedPart >= 0 ||
                std::any_of(openConnectors.begin(), openConnectors.end(), [&](const OpenConnector* open) {
                  return open->part == instance->part && open->iteration == instance->iteration &&
                         open->connector == connector.index;
                });
      }
      if (shown) DrawConnector(m, connector);
    }
  }
}
