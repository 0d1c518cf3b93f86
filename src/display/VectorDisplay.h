// The glowing vector layer of a render buffer (display type 0). Effects add world-space primitives
// during the frame (strokes, dots, outlined triangles, textured triangles) into four growable arrays;
// Render draws them together with decaying copies of earlier frames kept on the GPU in a ring
// (VectorHistory), blurs the picture into a glow and composites it into the framebuffer bound at
// that moment, then empties the arrays.
#pragma once

#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "display/DisplayBase.h"
#include "display/DisplayKinds.h"

class Framebuffer;
class Texture;
struct VectorProgram;
class rvTransform;

// Flag bits of VectorVertex::flags (the names the programs use).
constexpr int32_t PTF_LINE_STRIPSTART = 1;       // first vertex of a stroke
constexpr int32_t PTF_LINE_STRIPEND = 2;         // last vertex of a stroke
constexpr int32_t PTF_TRIANGLE_DISCARDLINE = 4;  // edge from this vertex to the next is not outlined
constexpr int32_t PTF_TEXTURE_MAPPING = 8;       // planar mapping: uv = (x byte, y byte) / 255
constexpr int32_t PTF_TEXTURE_MAPPING3D = 16;    // mapping by the face's dominant axis
constexpr int32_t PTF_TEXTURE_MASK = PTF_TEXTURE_MAPPING | PTF_TEXTURE_MAPPING3D;

// The vertex of every vector primitive and the GPU vertex layout (stride 32): attribute 0 position
// (3 floats), 1 colour (3 floats), 2 flags (integer), 3 width (world units). Bits 16-31 of the flags
// of dots and untextured line vertices hold 0xFFFF minus alpha × 0xFFFF (0 = opaque); with a
// texture-mapping bit, bits 8-31 hold a direction as three bytes x (24-31), y (16-23), z (8-15).
struct VectorVertex {
  glm::vec3 position = glm::vec3(0.0f);
  glm::vec3 color = glm::vec3(1.0f);
  int32_t flags = 0;
  float width = 0.5f;
};
static_assert(sizeof(VectorVertex) == 32, "VectorVertex is the 32-byte GPU vertex layout");

// The flag bits that give a dot or untextured line vertex the alpha a (0..1).
int32_t VectorAlphaFlags(float alpha);

struct VectorTriangle {
  VectorVertex v[3];
};
static_assert(sizeof(VectorTriangle) == 96, "three vertices, no padding");

// The texture binding of one textured triangle.
struct VectorMaterial {
  // Takes the next running id (process-wide, wrapping) and, with a texture, its GL ids and setups:
  // a packed material map (kind 1) gives second texture -1; an "RGBH" map (kind 2) with its pair
  // gives the pair's GL id; anything else second texture 0. No texture: only the id changes.
  static void Init(VectorMaterial& material, Texture* texture, Texture* second);

  uint32_t id = 0;                       // triangles with equal consecutive ids are drawn in one call
  uint32_t texture = 0;                  // GL id of the first texture; 0 = none
  int32_t secondTexture = 0;             // 0 none, -1 the first is a packed material, else a GL id
  glm::vec4 setupUV = glm::vec4(1.0f);   // uv = (uv + setupUV.xy) × setupUV.zw
  glm::vec4 setupMat = glm::vec4(1.0f);  // diffuse, specular, bump, mix from black to texture
};

// One growable primitive array: Reserve(n) makes room for n elements in total; a new capacity is
// max(n, 2 × capacity) and the block is reallocated and copied. Counts are reset each render; the
// capacity is kept, so a steady scene allocates nothing per frame. Pointers into `data` are
// invalidated by any later growth.
template <typename T>
struct VectorArray {
  void Reserve(int32_t n) {
    if (n <= capacity) return;
    const int32_t grown = capacity > INT32_MAX / 2 ? INT32_MAX : 2 * capacity;
    const int32_t newCapacity = n > grown ? n : grown;
    std::unique_ptr<T[]> block(new T[newCapacity]());
    for (int32_t i = 0; i < count; ++i) block[i] = data[i];
    data = std::move(block);
    capacity = newCapacity;
  }
  // Appends one element (growing by the rule) and returns it.
  T& Append() {
    Reserve(count + 1);
    return data[count++];
  }

  int32_t capacity = 0;
  int32_t count = 0;
  std::unique_ptr<T[]> data;
};

// The labels under which the vector-display effect exposes the parameter block; exact, trailing
// blanks included.
namespace VectorParamLabel {
constexpr const char* kDecaySteps = "Decay Steps";
constexpr const char* kDecayFinal = "Decay Final";
constexpr const char* kDecayInitial = "Decay Initial";
constexpr const char* kDecayRamp = "Decay Ramp";
constexpr const char* kDecayCamera = "Decay Camera";
constexpr const char* kThicknessMinMax = "Thickness Min|Max";
constexpr const char* kThicknessFactor = "Thickness Factor";
constexpr const char* kColorIntensity = "Color Intensity";
constexpr const char* kColorBrightness = "Color Brightness";
constexpr const char* kTriangleCulling = "Triangle Culling";
constexpr const char* kFogZMinMax = "Fog Zmin|Zmax";
constexpr const char* kFogPower = "Fog Power";
constexpr const char* kFogColor = "Fog Col";
constexpr const char* kAmbientColor = "Ambient Col";
constexpr const char* kColorBlack = "Color Black";
constexpr const char* kLightColor = "Light Col";
constexpr const char* kLightDirection = "Light Dir";
constexpr const char* kLightDiffuse = "Light Diffuse";
constexpr const char* kLightSpecular = "Light Specular";
constexpr const char* kLightShadow = "Light Shadow ";
constexpr const char* kShadowBias = "Shadow Bias";
constexpr const char* kShadowFall = "Shadow Fall";
constexpr const char* kShadowPosDist = "Shadow PosDist";
constexpr const char* kShadowBuffer = "Shadow Buffer";
constexpr const char* kMappingFactorUv = "Mapping Factor Uv ";
constexpr const char* kMappingFactorMat = "Mapping Factor Mat";
constexpr const char* kImportColor = "Import Color";
constexpr const char* kImportDepth = "Import Depth";
constexpr const char* kExportColor = "Export Color";
constexpr const char* kExportDepth = "Export Depth";
}  // namespace VectorParamLabel

// p through the transform's matrix (w = 1, no divide); p itself for a null transform.
glm::vec3 TransformPoint(const rvTransform* transform, const glm::vec3& p);

// Weight of the frame of age `age` (0 = current) for a clamped step count: 1 for the current frame,
// else initial + (final - initial) × ((age - 1) / (steps - 2))^ramp. With steps of 2 or less the one
// older frame takes the initial weight (the curve's value at its start).
float VectorDecayWeight(int32_t age, float steps, float initial, float final, float ramp);
// Number of blur passes and their gain for a colour brightness.
int32_t VectorGlowPassCount(float brightness);
float VectorGlowGain(float brightness);

static constexpr int32_t kVectorHistorySlots = 32;

// The frame-history ring: for each of dots, line vertices and triangles, 32 GPU buffers with their
// vertex arrays, element counts and capacities, and a view-projection matrix per slot. Slot i holds
// what was drawn in the frame whose global history index was i.
struct VectorHistory {
  enum Kind { kDots = 0, kLines = 1, kTriangles = 2, kKinds = 3 };

  VectorHistory();
  // The GL objects must be released by Release while the context is alive.
  ~VectorHistory() = default;
  VectorHistory(const VectorHistory&) = delete;
  VectorHistory& operator=(const VectorHistory&) = delete;

  // Generates the GL objects (after releasing any it had), every count 0, owner -1.
  void Create();
  // Takes a new owner and forgets every slot (GL objects kept; the next uploads reallocate).
  void Reset(int32_t ownerId);
  void Release();

  bool created = false;
  int32_t totals[kKinds] = {0, 0, 0};
  int32_t owner = -1;
  uint32_t vertexArrays[kKinds][kVectorHistorySlots] = {};
  uint32_t buffers[kKinds][kVectorHistorySlots] = {};
  int32_t counts[kKinds][kVectorHistorySlots] = {};
  int32_t capacities[kKinds][kVectorHistorySlots] = {};
  glm::mat4 matrices[kVectorHistorySlots];
  // World box and largest |width| of each slot's vertices: what the glow's drawn area is found from.
  glm::vec3 boundsMin[kKinds][kVectorHistorySlots];
  glm::vec3 boundsMax[kKinds][kVectorHistorySlots];
  float widths[kKinds][kVectorHistorySlots] = {};
};

class VectorDisplay : public DisplayBase {
 public:
  VectorDisplay();
  ~VectorDisplay() override;

  // Names the layer "<render buffer name>.Vector", gives the arrays a first capacity of 60, builds
  // the programs, targets and own ring. An unchanged size on a created layer succeeds at once;
  // false (reported) when anything failed: the layer is then not created and draws nothing.
  bool Create(const std::string& bufferName, int32_t w, int32_t h, DisplaySetup* setup) override;
  // Another size rebuilds the targets, empties the arrays and restarts the ring.
  bool Resize(int32_t w, int32_t h) override;
  void Release() override;
  // Copies the block into the layer's own (null keeps it), then draws (clearing unless noClear).
  void Render(DisplayParams* params, bool noClear) override;
  DisplayParams* GetParams() override { return &params; }

  // Drawing interface. Pen colour and width are params.penColor / params.penWidth.
  void ReserveLineVertices(int32_t n) { lines.Reserve(n); }
  void ReserveTriangles(int32_t n) { triangles.Reserve(n); }
  // Grows the textured triangles and their materials together.
  void ReserveTexturedTriangles(int32_t n);

  void MoveTo(float x, float y, float z);
  void MoveTo(const glm::vec3& p) { MoveTo(p.x, p.y, p.z); }
  // Without an open stroke, starts one at the point.
  void LineTo(float x, float y, float z);
  void LineTo(const glm::vec3& p) { LineTo(p.x, p.y, p.z); }
  // Closes the open stroke (a single point becomes a dot), or a stroke the caller appended to the
  // list itself; nothing on an empty list or when the last stroke is already ended.
  void EndStroke();
  void Line(const glm::vec3& p0, const glm::vec3& p1);
  void LineTransformed(const glm::vec3& p0, const glm::vec3& p1, const glm::mat4& matrix);
  void MoveToTransformed(const rvTransform* transform, const glm::vec3& p);
  void AddDot(const VectorVertex& vertex);
  // A one-segment stroke of copies of a and b (their own colour, width and flags).
  void AddSegment(const VectorVertex& a, const VectorVertex& b);
  // n quads of four indices each: triangles (i0, i1, i2) and (i2, i3, i0), the diagonal hidden.
  void AddQuads(const VectorVertex* vertices, const int32_t* indices, int32_t n);
  // A convex polygon of n indices as a fan; only its own edges are outlined. Nothing for n < 3.
  void AddPolygon(const VectorVertex* vertices, const int32_t* indices, int32_t n);
  void AddTriangle(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2);
  // The twelve edges of a box (centre, half extents) through a matrix, as four strokes.
  void AddBox(const glm::vec3& centre, const glm::vec3& halfExtents, const glm::mat4& matrix);

  // The render: history, triangles, lines, dots, glow and composite; afterwards the counts are 0.
  void Draw(bool clear);
  // Binds and prepares the pass framebuffer; returns the framebuffer that was bound.
  uint32_t BeginPass(bool clear);
  // Glow and composite into `previous`; always restores the binding, viewport, stencil test, and the
  // blending, depth test, face culling and depth writes as BeginPass found them.
  void EndPass(uint32_t previous);
  // The current triangles into the depth of `shadow`, seen from the block's light.
  void RenderShadow(Framebuffer* shadow, VectorDisplayParams* block, bool clear);
  bool EnsureGlowTargets(bool everything);
  bool CreatePrograms();
  // Builds the context's shared set of programs (CreatePrograms uses it).
  bool BuildPrograms();
  // One stage with the version marker replaced; 0 (reported) when it does not compile.
  uint32_t CompileShader(uint32_t stage, const std::string& source);
  bool LinkProgram(uint32_t program);
  bool IsCreated() const { return created; }
  // Empties the four primitive arrays (capacity kept).
  void ClearPrimitives();

  VectorDisplayParams params;
  VectorDisplaySetup setup;

  // Primitive arrays.
  VectorArray<VectorVertex> dots;
  VectorArray<VectorVertex> lines;
  int32_t penState = 0;  // 0 no open stroke; MoveTo 2; each LineTo +1
  VectorArray<VectorTriangle> triangles;
  VectorArray<VectorTriangle> texturedTriangles;
  std::unique_ptr<VectorMaterial[]> materials;  // one per textured triangle, same capacity

  int32_t historyId = -1;  // a ring whose owner differs is reset before use
  glm::mat4 lightMatrix = glm::mat4(1.0f);
  VectorHistory history;

  struct Renderer;
  std::unique_ptr<Renderer> renderer;  // GL state of the renderer

  float displayWidth = 0.0f;
  float displayHeight = 0.0f;
  float passWidth = 0.0f;
  float passHeight = 0.0f;
  float glowWidth = 0.0f;
  float glowHeight = 0.0f;

 private:
  struct StageSource {
    uint32_t type;
    const char* source;
    const char* name;
  };
  static std::string ProgramSource(const char* source);
  bool BuildProgram(VectorProgram& out, const char* label, const StageSource* stages, int32_t count, bool vertexLayout);
  // The ring to draw with (the lent one, else the own one, made here on first use), reset on an
  // owner change; null when it has no GL objects.
  VectorHistory* ResolveRing(VectorHistory* lent);
  void SetPrimitiveUniforms(const VectorProgram& program);
  void SetPrimitiveUniformsForShadow(const VectorProgram& program);
  void DrawTriangles(VectorHistory& ring, int32_t slot, int32_t steps);
  void DrawTexturedTriangles();
  void DrawStrokes(VectorHistory& ring, int32_t kind, int32_t slot, int32_t steps);
  void DrawQuad(int32_t quad, uint32_t texture);
  // Widens the drawn area of the pass by a world box seen through m (stroke: by the reach of its
  // largest width too); returns the largest fog depth of the box's points.
  float AddDrawnBox(const glm::mat4& m, const glm::vec3& lo, const glm::vec3& hi, float width, bool stroke);
  void ReleaseGL();

  bool created = false;
};

// The process-wide line-profile texture (64 × 64 RGBA8) of lines and dots; made on first use.
uint32_t VectorLineProfileTexture();
// Deletes it (when the context is alive) and forgets its name: a later context makes its own
// instead of taking whatever texture holds that name there.
void ReleaseVectorLineProfileTexture();
// Alpha of profile texel (x, y): 255 at the centre, halving every 4 texels, 0 from radius 32.
uint8_t VectorLineProfileAlpha(int32_t x, int32_t y);

// Draws what is drawn during its lifetime through a pass of a vector layer at the given colour
// brightness, which gives it the layer's glow; the layer's own brightness is put back at the end.
// With no layer, or one whose GL side could not be built, it does nothing and the drawing goes
// plainly to the current target.
class VectorGlowScope {
 public:
  // With the layer's own brightness.
  explicit VectorGlowScope(VectorDisplay* layer);
  VectorGlowScope(VectorDisplay* layer, float brightness);
  ~VectorGlowScope();
  VectorGlowScope(const VectorGlowScope&) = delete;
  VectorGlowScope& operator=(const VectorGlowScope&) = delete;

 private:
  VectorDisplay* layer = nullptr;
  float savedBrightness = 0.0f;
  uint32_t previous = 0;
};
