// The vector object base: the machines' common part list, placed instances, normalising, seed
// rebuild, particle trays and reactors and assembly animation (drawing in fxObjBaseDraw.cpp). The
// eight machine classes derive from it and give their geometry through Link, UpdateInstance, Build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "display/ParticleSystem.h"
#include "display/Transform.h"
#include "display/VectorDisplay.h"
#include "effects/fxBase.h"
#include "production/ObjPart.h"
#include "production/PartCatalogue.h"

class Texture;
class VariableItem;

// The most particles the trays of all the parts of one object hold together, and as many for its
// own reactor emitters: each instance's system keeps its template's maximum count, at most an
// equal share. One particle system alone holds kParticleCountLimit; without a joint bound every
// part could, and an object has tens to hundreds of parts.
inline constexpr int32_t kObjParticleBudget = 2 * kParticleCountLimit;
// An equal share of the budget for `systems` systems (the whole budget for none).
inline int32_t ObjParticleShare(size_t systems) {
  return systems > 1 ? static_cast<int32_t>(kObjParticleBudget / systems) : kObjParticleBudget;
}

// An axis-aligned box; empty while min x > max x or min y > max y (z is not looked at).
struct ObjBounds {
  glm::vec3 min = glm::vec3(1.0f);
  glm::vec3 max = glm::vec3(-1.0f);

  bool IsEmpty() const { return min.x > max.x || min.y > max.y; }
  // An empty box becomes the point; otherwise it grows to include it.
  void Extend(const glm::vec3& point);
  // Grows to include the other box (nothing for an empty one).
  void Extend(const ObjBounds& other);
  // (min + max) / 2; the origin for an empty box.
  glm::vec3 GetCenter() const;
  // max - min; zero for an empty box.
  glm::vec3 GetExtent() const;
  // 2 when either box is empty or they are apart on an axis, 0 when other lies inside this box
  // (borders included), 1 when they overlap.
  int32_t Classify(const ObjBounds& other) const;
};

// The bounds of a part's points under a matrix; empty for no part or no points.
ObjBounds GetPartBounds(const ObjPart* part, const glm::mat4& matrix);

// One placed copy of a part in an object. Owns its vertex cache and its three particle systems.
struct ObjInstance {
  ObjInstance() = default;
  // A part placed at base placement = current placement = placement, bounds updated.
  ObjInstance(ObjPart* instancePart, int32_t instanceIteration, const glm::mat4& placement);
  ~ObjInstance();
  ObjInstance(const ObjInstance&) = delete;
  ObjInstance& operator=(const ObjInstance&) = delete;

  // bounds = the part's points under the current placement.
  void UpdateBounds();

  ObjPart* part = nullptr;                  // not owned
  ObjPart* parentPart = nullptr;            // the part it is attached to; null at the root (not owned)
  Texture* texture = nullptr;               // set by a builder only (not owned)
  VariableItem* textureVariable = nullptr;  // "ObjW_Tex"/"ObjB_Tex" when it has no texture (not owned)
  int32_t ownConnector = -1;                // its connector by which it is attached
  int32_t parentConnector = -1;             // the parent part's connector it is attached to
  int32_t iteration = 0;                    // the assembly iteration that attached it
  int32_t frameStamp = 0;                   // FrameCounter when the vertex cache was last transformed
  std::vector<VectorVertex> vertices;       // one per point of the part once drawn
  glm::mat4 basePlacement = glm::mat4(1.0f);
  glm::mat4 placement = glm::mat4(1.0f);  // current placement: part space to object space
  ObjBounds bounds;
  ParticleSystem tray;
  ParticleSystem reactors[2];
  int32_t reactorsInUse = 0;
  bool keepTextureSetup = false;  // the face texture keeps its own UV offset and scale
};

// A connector of the object under construction that is still free to take a part.
struct OpenConnector {
  ObjPart* part = nullptr;
  int32_t connector = -1;  // index in the part's connector list
  int32_t iteration = 0;   // the iteration of the instances that carry it
  uint32_t kind = 0;
  glm::mat4 matrix = glm::mat4(1.0f);  // the connector's frame in part space
};

// Deletes every instance of the list and empties it.
void DestroyInstances(std::vector<ObjInstance*>& list);

// Geometry builders (fxObjBaseBuilders.cpp): the parameters of one connector-driven attachment.
struct AttachRequest {
  // Inputs; a mask of 0 sets no condition.
  uint32_t connectorKindsRequired = 0;  // the open connector's kind must share a bit
  uint32_t connectorKindsRefused = 0;   // ... and share none of these
  int32_t partFlagsRequired = 0;        // the part's flags must share a bit
  int32_t partFlagsRefused = 0;         // ... and share none of these
  bool Mirror = false;                  // also add the mirror image through x = 0 when off the plane
  bool KeepScale = false;               // else the placement's axes are normalised
  float MinScale = 1.0f;                // smallest uniform scale tried when a part overhangs Limit
  ObjBounds Limit;                      // empty: no limit
  // Outputs, written when an open connector was found and a part chosen.
  OpenConnector openConnector;
  ObjPart* part = nullptr;
  int32_t partConnector = -1;
  glm::mat4 placement = glm::mat4(1.0f);
  ObjBounds placementBounds;
};

// Generated meshes (flags bit 31, catalogue index = catalogue size); the caller owns the part.
ObjPart* BuildCylinder(const std::string& name, float radiusA, float radiusB, float heightA, float heightB,
                       int32_t detail);
ObjPart* BuildBox(const std::string& name, float width, float height, float depth);
// At least 2 x 2 points.
ObjPart* BuildFlagRect(float stepX, float stepY, int32_t columns, int32_t rows);
// Segments of the circular builders: 16 at detail 0 up to 64 at detail 100.
int32_t BuilderSegments(int32_t detail);
// A seeded random part of the catalogue (of count entries) whose flags share a bit with mask (any
// part for 0); null for an empty catalogue (no seed step) or when none matches.
ObjPart* PickCatalogPart(uint32_t& seed, int32_t mask, ObjPart* const* catalogue, size_t count);
// The matrix with its first three columns each divided by its length.
glm::mat4 RemoveMatrixScale(const glm::mat4& matrix);
// The frame (s, u, d, position) of a direction, its side axes not normalised.
glm::mat4 ConnectorFrame(const glm::vec3& direction, const glm::vec3& position);
// Whether a candidate connector (of part) may take the open connector whose frame is given.
bool ConnectorsMatch(const glm::mat4& openFrame, const ObjPart& part, const ObjConnector& candidate);
// The seed draws of the builders: one step each.
float SeedDrawFloat(uint32_t& seed);
bool SeedDrawCoin(uint32_t& seed);

class fxObjBase : public fxBase {
 public:
  explicit fxObjBase(ClassDesc* desc);
  ~fxObjBase() override;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and properties; declared once however often it runs.
  static ClassDesc* InitClassDesc();

  // World transform, Link, the part catalogue (first object only), first build, editor grid.
  void OnStartDemo() override;
  // Every particle system emptied: trays and reactors grow again from nothing.
  void OnItemEnter() override;
  // Rebuild when Seed moved, colour and world matrix, UpdateInstance, then every instance drawn.
  void OnUpdate() override;
  // "Seed", "Iterations" and "Size" rebuild; nothing else does.
  void OnPropertyChanged(ParamDesc* desc) override;

  // ---- what the machines give ----
  // Finds the effects and variables the object depends on (at start).
  virtual void Link() {}
  // Per-frame placement or animation; may change the world matrix the instances are drawn with.
  virtual void UpdateInstance(glm::mat4& /*world*/) {}
  // Builds parts, instances and open connectors from the seed state (advancing it) and writes the
  // point to be moved to the origin. Runs with empty instance and open-connector lists and the part
  // list holding exactly the catalogue's parts. The result is not used.
  virtual bool Build(uint32_t& /*seed*/, glm::vec3& /*centre*/) { return false; }

  // Rebuilds the object from Seed: parts, instances, textures, bounds and normalising matrix.
  void Regenerate();
  // world transform = Transform × TransformLocal, both updated from their components.
  void UpdateWorldTransform();
  // Flips the editor-open flag; returns its new value.
  bool ToggleEditor();

  // ---- the part catalogue, reporting to this object's part status (never the log) ----
  // True when a file was read into the entry.
  bool LoadPart(int32_t index, const char* name, bool reset);
  // True only when the whole file was written to the disk.
  bool SavePart(int32_t index, const char* name);
  void LoadPartCatalogue();

  // Deletes the generated parts (flags bit 31) and empties the part list. Only the parts after the
  // catalogue's are looked at: the catalogue may have been released before the object.
  void ReleaseParts();

  // ---- shared by the builders ----
  // The union of every instance's bounds under its current placement.
  ObjBounds GetBounds() const;
  // A new instance of part attached by ownConnector to parent's parentConnector, placed at
  // placement, appended to the instance list.
  ObjInstance* AddAttachedInstance(int32_t iteration, ObjPart* parent, int32_t parentConnectorIndex, ObjPart* part,
                                   int32_t ownConnectorIndex, const glm::mat4& placement);

  // ---- Geometry builders (fxObjBaseBuilders.cpp) ----
  // A wheel around the x axis, appended to the part list (which owns it).
  ObjPart* BuildWheel(float outerRadius, float innerRadius, float tyreHalfWidth, float hubHalfWidth, int32_t detail);
  // PickCatalogPart over this object's catalogue parts.
  ObjPart* PickCatalogPart(uint32_t& seed, int32_t mask) const;
  // The part under placement fitted into size (axes of 0.001 or less keep their scale), centred,
  // moved by -offset and placed by frame; null when part is null.
  ObjInstance* AddFittedInstance(int32_t iteration, ObjPart* part, const glm::mat4& placement, const glm::vec3& size,
                                 const glm::vec3& offset, const glm::mat4& frame);
  // count copies of a random part around the y axis at height and radius (two coins drawn always).
  void AddInstanceRing(uint32_t& seed, int32_t iteration, int32_t count, int32_t mask, float height, float radius,
                       float sizeX, float sizeY, float sizeZ, float tilt, float phase);
  // Opens a connector of part for later attachment, unless it is a reactor or a light.
  void AddOpenConnector(int32_t iteration, ObjPart* part, int32_t index);
  // Attaches a random catalogue part to a random open connector on every instance of its
  // iteration; the number of instances added.
  int32_t AttachRandomPart(int32_t iteration, uint32_t& seed, AttachRequest& request);
  // Deletes every open connector.
  void ClearOpenConnectors();
  // ---- end of the geometry builders ----

  // ---- drawing (fxObjBaseDraw.cpp) ----
  // trayShare and reactorShare for the instances of the list.
  void ShareParticles(const std::vector<ObjInstance*>& list);
  // Geometry, tray and reactors of one instance; world is the matrix UpdateInstance left.
  void DrawInstance(const glm::mat4& world, ObjInstance& instance, const glm::vec3& colour);
  // The current placement pushed outward by the assembly animation at the local time.
  glm::mat4 GetAssemblyMatrix(const ObjInstance& instance) const;
  // The gizmo of a connector; only while the editor is open.
  void DrawConnector(const glm::mat4& matrix, const ObjConnector& connector);

  // ---- the ship editor window (fxObjBaseEditor.cpp); dormant in a normal run ----
  void DrawEditor();

  // Starship Editor: operations on the catalogue parts, which every object sees at its next
  // rebuild (fxObjBaseEditor.cpp). Each does nothing for an index outside the catalogue or an
  // empty entry, and reports to the part or connector status of this object.
  // Selects the catalogue entry (else -1, and then no connector) and its connector (else -1), and
  // copies both names into the name buffers (empty when none, cut to fit).
  void SelectPart(int32_t part, int32_t connector);
  // Points and connector frames turned by degrees about axis; direction bits recomputed.
  void RotatePart(int32_t part, float degrees, const glm::vec3& axis);
  // Points, connector frames and face windings mirrored through the chosen planes; mirroring twice
  // gives the part back.
  void MirrorPart(int32_t part, bool x, bool y, bool z);
  // Appends "New Connector" with the frame of connector source (identity when it has none),
  // mirrored in x when asked, kind 0 but its direction, and selects it.
  void NewConnector(int32_t part, int32_t source, bool mirror);
  // Removes the selected connector, renumbers the ones after it, keeps the same index selected (now
  // the next one, or none) and rebuilds. False when nothing was removed.
  bool DeleteSelectedConnector();
  // The part's origin moved to offset: its points and connector positions move by -offset.
  void MovePartOrigin(int32_t part, const glm::vec3& offset);
  // The selected catalogue entry, or null.
  ObjPart* SelectedPart() const;

  // The angle of the editor's Rotate buttons in degrees: one value for every object.
  inline static float editorRotationAngle = 0.0f;
  int32_t previewPart = -1;                      // the part the preview instance shows
  glm::mat4 originDrag = glm::mat4(1.0f);        // the part-origin handle while it is dragged

  // ---- fields, in order ----
  rvTransform3D Transform;
  rvTransform3D TransformLocal;
  rvTransform3D worldTransform;  // what cameras and other effects follow
  float fade = 1.0f;             // the effect's fade in the current frame
  float AssemblyIterDelay = 0.0f;
  float AssemblyDuration = 0.0f;
  float AssemblyDistance = 0.0f;
  float AssemblyDistPow = 0.0f;
  ObjBounds bounds;  // before normalisation
  float Size = 0.0f;
  float Thickness = 0.3f;
  glm::vec3 Color = glm::vec3(1.0f);
  float ColorHud = 0.0f;
  int32_t Iterations = 8;
  float Seed = 0.678f;
  float builtSeed = -1.0f;  // the Seed the current build was made from
  float MappingScale = 1.0f;
  bool whiteTexture = true;  // instances without a texture take "ObjW_Tex", else "ObjB_Tex"
  bool DisplayNone = false;
  bool DisplayShip = true;
  bool DisplayPoly = true;
  bool MappingEnabled = true;
  bool DisplayTrays = false;
  bool DisplayLights = true;  // stored; nothing reads it
  bool DisplayReactors = true;
  bool InstanciateReactors = false;
  std::vector<ObjInstance*> instances;            // owned, drawn in order
  std::vector<OpenConnector*> openConnectors;     // owned
  std::vector<ObjPart*> parts;                    // the catalogue's, then the generated ones (owned)
  size_t catalogueParts = 0;                      // how many of parts are the catalogue's
  float normalisingScale = 1.0f;
  glm::mat4 normalisingMatrix = glm::mat4(1.0f);
  ParticleSystem Reactors;  // the shared reactor system
  ParticleSystem Trays;     // template of every instance's tray system
  // The most particles each tray, and each own reactor emitter, keeps in this frame: an equal share
  // of the object's budgets (below), or less when the template asks for less.
  int32_t trayShare = kParticleCountLimit;
  int32_t reactorShare = kParticleCountLimit;

  // Editor state (the ship editor's only).
  std::vector<ObjInstance*> previewInstances;  // owned
  int32_t selectedPart = -1;
  int32_t selectedConnector = -1;
  float editorBrightness = 1.0f;
  glm::mat4 gridMatrix = glm::mat4(glm::vec4(10, 0, 0, 0), glm::vec4(0, 10, 0, 0), glm::vec4(0, 0, 10, 0),
                                   glm::vec4(0, 0, 0, 1));
  float gridSize = 10.0f;
  bool editorOpen = false;
  char connectorName[256] = {};
  char partName[256] = {};
  PartStatus partStatus;
  PartStatus connectorStatus;
  float gizmoRadius = 10.0f;
  float gizmoIntensity = 2.0f;
  ParamButtonFn EditorButton;
};

// One stroke from F × (scale·a) to F × (scale·b) in the vector layer of the current render buffer.
void DrawFrameLine(const glm::mat4& frame, const glm::vec3& colour, float width, float scale, const glm::vec3& a,
                   const glm::vec3& b);
