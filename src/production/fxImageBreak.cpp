// The image shatter effect: descriptor, the cells built at start, the draw and its program.
#include "production/fxImageBreak.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/gtc/type_ptr.hpp>

#include "core/LogConsole.h"
#include "effects/BlendModes.h"
#include "gpu/GlContext.h"
#include "gpu/Images.h"
#include "model/Seed.h"
#include "model/Sequence.h"
#include "support/voronoi/Voronoi.h"

namespace {

// Upper bound for the seeded points: BuildPoints clamps Points into 1..kMaxPoints, so a Points of
// 0 or below still yields one cell and 5000 yields 1000.
constexpr int32_t kMaxPoints = 1000;
// The delay of a cell that never moves, in seconds.
constexpr float kStaticDelay = 100000.0f;

// Each vertex moves about its cell centre by t = iTime minus the cell's delay, never below 0, so a
// piece stays still until its delay has passed. It turns about x, then y, by motion.x and
// motion.y; its force, gravity and spread are scaled by motion.z. Gravity follows
// (t/duration)^ramp and stops growing at the duration. In 2D the depth only scales xy: pieces
// shrink when force.z is above 0 and grow when it is below. In 3D x is widened by the aspect ratio
// before the MVP. Wall vertices take their angle around the origin and their z as texture
// coordinates.
const char* const shImageBreak_vert_glsl = R"(SHADER_HEADER
in vec3 vsPosition;
in vec3 vsCenter;
in vec4 vsMotion;
uniform mat4 MVP;
uniform bool bVAR_Mode2D;
uniform float fVAR_ModuloDepth;
uniform vec3 vVAR_ModuloForce;
uniform float fVAR_ModuloRotation;
uniform float fVAR_ModuloSpread;
uniform float fVAR_Thickness;
uniform float fVAR_AdditionnalDepth;
uniform vec3 vVAR_GravityForce;
uniform float fVAR_GravityRamp;
uniform float fVAR_TimeDuration;
uniform vec4 vVAR_ImgViewport;
out vec2 fsTexCoord;
out vec3 fsLight;
vec2 Turn(vec2 v, float a)
{
	float c = cos(a);
	float s = sin(a);
	return vec2(v.x * c + v.y * s, v.y * c - v.x * s);
}
void main()
{
	float t = max(0.0, iTime - vsMotion.w);
	vec4 p = vec4(vsPosition - vsCenter, 1.0);
	p.z += fVAR_AdditionnalDepth;
	float a1 = t * vsMotion.x * fVAR_ModuloRotation;
	float a2 = t * vsMotion.y * fVAR_ModuloRotation;
	p.yz = Turn(p.yz, a1);
	p.xz = Turn(p.xz, a2);
	p.xyz += t * vsMotion.z * vVAR_ModuloForce;
	if (fVAR_TimeDuration > 0.0)
	{
		// pow(0, r) is undefined for r <= 0: before the start there is no gravity at all.
		float g = min(t, fVAR_TimeDuration) / fVAR_TimeDuration;
		if (g > 0.0)
			p.xyz += vsMotion.z * pow(g, fVAR_GravityRamp) * vVAR_GravityForce * fVAR_TimeDuration;
	}
	p.xy += vsCenter.xy * (1.0 + t * vsMotion.z * fVAR_ModuloSpread);
	vec3 n = vec3(0.0, 0.0, 1.0);
	n.yz = Turn(n.yz, a1);
	n.xz = Turn(n.xz, a2);
	if (bVAR_Mode2D)
	{
		float z = 1.0 + abs(p.z) * fVAR_ModuloDepth;
		float k = vVAR_ModuloForce.z > 0.0 ? 1.0 / z : (vVAR_ModuloForce.z < 0.0 ? z : 1.0);
		gl_Position = vec4(p.xy * k, 0.0, 1.0);
	}
	else
	{
		p.x *= iResolution.x / iResolution.y;
		p.z *= fVAR_ModuloDepth;
		gl_Position = MVP * p;
	}
	if (fVAR_Thickness != 0.0)
		fsTexCoord = vec2(atan(vsPosition.x, vsPosition.y) / 3.14159, vsPosition.z);
	else
		fsTexCoord = (vsPosition.xy * 0.5 + 0.5) * vVAR_ImgViewport.zw + vVAR_ImgViewport.xy;
	fsLight = vec3(abs(n.x));
}
)";

// The turned piece's brightness is added to rgb only; alpha stays the texture's, so blending sees
// the image's own coverage.
const char* const shImageBreak_frag_glsl = R"(SHADER_HEADER
in vec2 fsTexCoord;
in vec3 fsLight;
out vec4 FragColor;
uniform sampler2D TEX_ID;
void main()
{
	vec4 color = texture(TEX_ID, fsTexCoord);
	color.rgb += fsLight;
	FragColor = color;
}
)";

// Shared by the three texture properties' file pickers.
const char* const kImageFilter = ".png|.jpg";

// Copy, Alpha*Copy and Max as the shared table has them; the other modes all add (one, one).
void ApplyBreakBlend(int32_t colorBlend) {
  // Clamping first maps a stored index outside the table to a known mode before the choice below.
  const int32_t mode = ClampBlendMode(colorBlend);
  // Only these three modes pass through unchanged; any other index draws additively.
  ApplyBlendMode(mode == BLEND_COPY || mode == BLEND_ALPHA_COPY || mode == BLEND_MAX ? mode : BLEND_ADD);
}

// A texture that can give pixels: a source, and for an image file one that was read.
bool HasPicture(const Texture& texture) {
  // With no source at all there is nothing to sample.
  if (!texture.HasSource()) return false;
  // A source without an image record, such as a render buffer, counts as a picture. One with an
  // image record needs both sides above zero, so a file that failed to load reports false.
  return !texture.image || (texture.image->width > 0 && texture.image->height > 0);
}

// sign(v) × |v|^ramp, with sign(0) = 0.
float Ramped(float v, float ramp) {
  // Keeps a zero offset at zero for any ramp, where pow(0, ramp) would give 0, 1 or infinity.
  if (v == 0.0f) return 0.0f;
  // For |v| below 1 a ramp above 1 pulls toward 0: v = -0.5 with ramp 2 gives -0.25. A ramp of 1
  // leaves v as it is.
  const float m = std::pow(std::fabs(v), ramp);
  return v > 0.0f ? m : -m;
}

// The state steps before each draw, so every call uses exactly one step; BuildVertices counts on
// this when it replays the steps BuildPoints used.
float NextSeedFloat(uint32_t& state) {
  state = SeedNextState(state);
  return SeedRandomFloat(state);
}

// Replaces whatever the array held: the old buffers go, and one static buffer gets the vertices.
// Its three attributes follow BreakVertex's fields in order: 3 floats of position, 3 of centre, 4
// of motion.
void UploadVertices(VertexArray& array, const std::vector<BreakVertex>& vertices) {
  array.Release();
  auto buffer = std::make_unique<VertexBuffer>(GL_ARRAY_BUFFER, GL_STATIC_DRAW);
  buffer->Create(vertices.data(), static_cast<int32_t>(vertices.size() * sizeof(BreakVertex)));
  buffer->AddAttribute(0, 3);
  buffer->AddAttribute(1, 3);
  buffer->AddAttribute(2, 4);
  array.AddBuffer(buffer);
  array.Create();
}

}  // namespace

// ---- shImageBreak ----

bool shImageBreak::Compile() {
  SetStageSource(SHADER_VERTEX, shImageBreak_vert_glsl, "shImageBreak_vert_glsl");
  SetStageSource(SHADER_FRAGMENT, shImageBreak_frag_glsl, "shImageBreak_frag_glsl");
  // Named once: a second compile without a release must not bind the names twice.
  if (attributeNames.empty()) attributeNames = {"vsPosition", "vsCenter", "vsMotion"};
  // The uniform lookups below run only when the base compile linked; otherwise every location
  // stays -1 and each upload skips it.
  const bool compiled = shShader3D::Compile();
  auto location = [&](const char* name) { return compiled ? glGetUniformLocation(program, name) : -1; };
  bVAR_Mode2DLocation = location("bVAR_Mode2D");
  fVAR_ModuloDepthLocation = location("fVAR_ModuloDepth");
  vVAR_ModuloForceLocation = location("vVAR_ModuloForce");
  fVAR_ModuloRotationLocation = location("fVAR_ModuloRotation");
  fVAR_ModuloSpreadLocation = location("fVAR_ModuloSpread");
  fVAR_ThicknessLocation = location("fVAR_Thickness");
  fVAR_AdditionnalDepthLocation = location("fVAR_AdditionnalDepth");
  vVAR_GravityForceLocation = location("vVAR_GravityForce");
  fVAR_GravityRampLocation = location("fVAR_GravityRamp");
  fVAR_TimeDurationLocation = location("fVAR_TimeDuration");
  vVAR_ImgViewportLocation = location("vVAR_ImgViewport");
  if (compiled) {
    // The sampler is fixed to unit 0, the unit OnUpdate activates before binding the image.
    const int32_t texture = glGetUniformLocation(program, "TEX_ID");
    if (texture >= 0) glUniform1i(texture, 0);
    // Sends the current property values once, right after linking.
    UploadAll();
  }
  return compiled;
}

void shImageBreak::Bind() {
  // The base bind sets iTime among others, so the UserTime override has to come after it or it
  // would be overwritten.
  shShader3D::Bind();
  // A failed compile leaves program 0, and no uniform can be set.
  if (program == 0) return;
  // Every value is sent on each bind because the property descriptors write straight into these
  // fields, with no change flag to check.
  UploadAll();
  if (UserTimeEnabled) {
    // time is kept with the override too, so what the base class stores matches what the shader
    // got.
    time = UserTime;
    if (iTimeLocation >= 0) glUniform1f(iTimeLocation, time);
  }
}

void shImageBreak::UploadAll() {
  if (bVAR_Mode2DLocation >= 0) glUniform1i(bVAR_Mode2DLocation, bVAR_Mode2D ? 1 : 0);
  if (fVAR_ModuloDepthLocation >= 0) glUniform1f(fVAR_ModuloDepthLocation, fVAR_ModuloDepth);
  if (vVAR_ModuloForceLocation >= 0) glUniform3fv(vVAR_ModuloForceLocation, 1, glm::value_ptr(vVAR_ModuloForce));
  if (fVAR_ModuloRotationLocation >= 0) glUniform1f(fVAR_ModuloRotationLocation, fVAR_ModuloRotation);
  if (fVAR_ModuloSpreadLocation >= 0) glUniform1f(fVAR_ModuloSpreadLocation, fVAR_ModuloSpread);
  UploadThickness();
  if (vVAR_GravityForceLocation >= 0) glUniform3fv(vVAR_GravityForceLocation, 1, glm::value_ptr(vVAR_GravityForce));
  if (fVAR_GravityRampLocation >= 0) glUniform1f(fVAR_GravityRampLocation, fVAR_GravityRamp);
  if (fVAR_TimeDurationLocation >= 0) glUniform1f(fVAR_TimeDurationLocation, fVAR_TimeDuration);
  UploadImgViewport();
}

// Thickness and extra depth go together because OnUpdate changes both between the draws of one
// frame.
void shImageBreak::UploadThickness() {
  if (fVAR_ThicknessLocation >= 0) glUniform1f(fVAR_ThicknessLocation, fVAR_Thickness);
  if (fVAR_AdditionnalDepthLocation >= 0) glUniform1f(fVAR_AdditionnalDepthLocation, fVAR_AdditionnalDepth);
}

void shImageBreak::UploadImgViewport() {
  if (vVAR_ImgViewportLocation >= 0) glUniform4fv(vVAR_ImgViewportLocation, 1, glm::value_ptr(vVAR_ImgViewport));
}

// ---- fxImageBreak ----

ClassDesc* fxImageBreak::GetClassDesc() {
  // A function-local static: one descriptor per process, with fxBase's as its parent.
  static ClassDesc desc(fxBase::GetClassDesc(), "fxImageBreak", &fxImageBreak::Create);
  return &desc;
}

fxBase* fxImageBreak::Create(ClassDesc* desc) { return CreateEffect<fxImageBreak>(desc); }

ClassDesc* fxImageBreak::InitClassDesc() {
  using T = fxImageBreak;
  ClassDesc* desc = GetClassDesc();
  // A second production start-up in one process must not declare every property twice.
  if (!desc->params.empty()) return desc;
  desc->category.clear();
  desc->color = 0xfff71ce6u;
  // Field offsets let the editor write straight into this object, including the program's uniform
  // fields below.
  desc->AddParam(ParamTexture, "Img", NOCTURN_FIELD_OFFSET(T, Img))->SetFileFilter(kImageFilter);
  desc->AddParam(ParamTexture, "ImgBorder", NOCTURN_FIELD_OFFSET(T, ImgBorder))->SetFileFilter(kImageFilter);
  desc->AddParam(ParamEnum, "ColorBlend", NOCTURN_FIELD_OFFSET(T, ColorBlend))
      ->SetEnumItems(BlendModeNames, kBlendModeCount);
  desc->AddParam(ParamInt, "Points", NOCTURN_FIELD_OFFSET(T, Points));
  // Writes program.bVAR_Mode2D directly, so a change reaches the shader at the next Bind. The
  // walls, though, exist only if 3D was set at start.
  desc->AddParam(ParamBool, "2d", NOCTURN_FIELD_OFFSET(T, program.bVAR_Mode2D));
  desc->AddParam(ParamFloat, "Seed", NOCTURN_FIELD_OFFSET(T, Seed));
  desc->AddParam(ParamBool, "UserTimeEnabled", NOCTURN_FIELD_OFFSET(T, program.UserTimeEnabled));
  // Replaces iTime, so it is compared with the same per-cell delays in seconds.
  desc->AddParam(ParamFloat, "UserTime", NOCTURN_FIELD_OFFSET(T, program.UserTime))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamBool, "Shape/Debug", NOCTURN_FIELD_OFFSET(T, ShapeDebug));
  desc->AddParam(ParamTexture, "Shape/Img", NOCTURN_FIELD_OFFSET(T, ShapeImg))->SetFileFilter(kImageFilter);
  desc->AddParam(ParamFloat, "Shape/Size", NOCTURN_FIELD_OFFSET(T, ShapeSize))->SetTooltip("Size of image rect");
  desc->AddParam(ParamFloat, "Shape/Ramp", NOCTURN_FIELD_OFFSET(T, ShapeRamp))
      ->SetTooltip("1 means linear, higher means more points close to center");
  desc->AddParam(ParamVec2, "Shape/Pos", NOCTURN_FIELD_OFFSET(T, ShapePos))->SetTooltip("Center pos on img");
  desc->AddParam(ParamFloat, "Shape/ModuloDelay", NOCTURN_FIELD_OFFSET(T, ShapeModuloDelay))
      ->SetTooltip("Modulate time offset between parts. ");
  desc->AddParam(ParamFloat, "Shape/ThresholdFix", NOCTURN_FIELD_OFFSET(T, ShapeThresholdFix))
      ->SetTooltip("Max distance to center for dynamic points (higher means static point)");
  desc->AddParam(ParamFloat, "Shape/Thickness", NOCTURN_FIELD_OFFSET(T, ShapeThickness))
      ->SetTooltip("3d only, add triangle (x4) for thickness.");
  desc->AddParam(ParamFloat, "Motion/ScaleDepth", NOCTURN_FIELD_OFFSET(T, program.fVAR_ModuloDepth))
      ->SetTooltip("Modulate depth motion");
  desc->AddParam(ParamVec3, "Motion/ScaleForce", NOCTURN_FIELD_OFFSET(T, program.vVAR_ModuloForce))
      ->SetTooltip("Setup initial force direction");
  desc->AddParam(ParamFloat, "Motion/ScaleRotation", NOCTURN_FIELD_OFFSET(T, program.fVAR_ModuloRotation))
      ->SetTooltip("Modulate rotation speed");
  desc->AddParam(ParamFloat, "Motion/ScaleSpread", NOCTURN_FIELD_OFFSET(T, program.fVAR_ModuloSpread))
      ->SetTooltip("Modulate additionnal spread direction");
  desc->AddParam(ParamVec3, "Motion/GravityForce", NOCTURN_FIELD_OFFSET(T, program.vVAR_GravityForce))
      ->SetTooltip("Gravity force for faking external force integration");
  desc->AddParam(ParamFloat, "Motion/GravityRamp", NOCTURN_FIELD_OFFSET(T, program.fVAR_GravityRamp))
      ->SetTooltip("Gravity ramp");
  return desc;
}

fxImageBreak::fxImageBreak(ClassDesc* desc) : fxBase(desc) {}

fxImageBreak::~fxImageBreak() {
  // GL buffers go first, then the program, which OnEndDemo keeps alive across demos.
  ReleaseGl();
  program.Release();
}

void fxImageBreak::BuildPoints(std::vector<double>& xy) const {
  uint32_t state = 0;
  // The float's bits become the random state, so the same Seed gives the same cells at every
  // start.
  std::memcpy(&state, &Seed, sizeof(state));
  const int32_t n = std::clamp(Points, 1, kMaxPoints);
  // Two doubles per point, x then y, the layout voronoi::Generate reads.
  xy.resize(2 * static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) {
    const float r1 = NextSeedFloat(state);
    const float r2 = NextSeedFloat(state);
    // Offsets from ShapePos are ramped with their sign kept and then added back. With ShapePos
    // (0,0), ramp 2 and r1 = 0.75: dx = 0.5, so x = 0.25. With r1 = 0.1: dx = -0.8, so x = -0.64.
    const float dx = 2.0f * r1 - 1.0f - ShapePos.x;
    const float dy = 2.0f * r2 - 1.0f - ShapePos.y;
    xy[2 * k] = ShapePos.x + Ramped(dx, ShapeRamp);
    xy[2 * k + 1] = ShapePos.y + Ramped(dy, ShapeRamp);
  }
}

void fxImageBreak::BuildVertices() {
  // Set from the values at start; walls are built only in 3D with a thickness other than 0.
  thicknessMode = ShapeThickness != 0.0f && !program.bVAR_Mode2D;
  std::vector<double> xy;
  BuildPoints(xy);
  // The motions continue the random state where the points left it.
  uint32_t state = 0;
  std::memcpy(&state, &Seed, sizeof(state));
  // BuildPoints uses two steps per point, xy.size() in all. Replaying that many leaves the state
  // where it stopped, so this count must follow any change to how many values BuildPoints draws.
  for (size_t k = 0; k < xy.size(); ++k) state = SeedNextState(state);

  // Made once and reused by later starts; OnEndDemo drops it.
  if (!diagram) diagram = std::make_unique<voronoi::Diagram>();
  // Sites are clipped to the square -1..1, the same square the vertex stage maps to image
  // coordinates.
  voronoi::Generate(xy.data(), xy.size() / 2, voronoi::Point{-1.0, -1.0}, voronoi::Point{1.0, 1.0}, *diagram);

  cellVertices.clear();
  wallVertices.clear();
  size_t edges = 0;
  for (const voronoi::Site& site : diagram->sites) edges += site.edges.size();
  // Each edge gives one fan triangle (3 vertices) and, with a thickness, one wall quad of two
  // triangles (6 vertices).
  cellVertices.reserve(3 * edges);
  if (thicknessMode) wallVertices.reserve(6 * edges);

  const float T = ShapeThickness;
  for (const voronoi::Site& site : diagram->sites) {
    // Every vertex of the cell carries the site as its centre, so the shader turns and pushes the
    // piece about it as one.
    const glm::vec3 c(static_cast<float>(site.position.x), static_cast<float>(site.position.y), 0.0f);
    // Start indices let the motion be filled in after the edges, once e is known.
    const size_t cellStart = cellVertices.size(), wallStart = wallVertices.size();
    float e = 0.0f;
    for (const voronoi::Edge& edge : site.edges) {
      const glm::vec3 a(static_cast<float>(edge.a.x), static_cast<float>(edge.a.y), 0.0f);
      const glm::vec3 b(static_cast<float>(edge.b.x), static_cast<float>(edge.b.y), 0.0f);
      cellVertices.push_back(BreakVertex{c, c, glm::vec4(0.0f)});
      cellVertices.push_back(BreakVertex{a, c, glm::vec4(0.0f)});
      cellVertices.push_back(BreakVertex{b, c, glm::vec4(0.0f)});
      const float bx = b.x - ShapePos.x, by = b.y - ShapePos.y;
      // e ends as the largest squared distance from ShapePos to the b end of any of the cell's
      // edges.
      e = std::max(e, bx * bx + by * by);
      if (thicknessMode) {
        // The quad spans z 0 to T as two triangles: a0 b0 bT and bT aT a0.
        for (const glm::vec3& p : {glm::vec3(a.x, a.y, 0.0f), glm::vec3(b.x, b.y, 0.0f), glm::vec3(b.x, b.y, T),
                                   glm::vec3(b.x, b.y, T), glm::vec3(a.x, a.y, T), glm::vec3(a.x, a.y, 0.0f)})
          wallVertices.push_back(BreakVertex{p, c, glm::vec4(0.0f)});
      }
    }
    // Two draws per site, in site order, so the motions depend on the seed and on the point count.
    const float r1 = NextSeedFloat(state);
    const float r2 = NextSeedFloat(state);
    // Rotation scale: e = 0.04 gives 10/0.3 ≈ 33.3 and e = 1 gives 10, so cells near ShapePos spin
    // faster, with the speed capped.
    const float l = 10.0f / std::max(0.3f, e);
    // A static cell waits "forever" whatever ModuloDelay is: a zero or negative scale must not set
    // it off at the start.
    const float delay =
        e < ShapeThresholdFix ? 0.1f * e * ShapeModuloDelay : std::max(kStaticDelay, kStaticDelay * ShapeModuloDelay);
    // The force factor is 1/max(0.1, e): e = 0.05 gives 10 and e = 2 gives 0.5. Note that x takes
    // r2 and y takes r1.
    const glm::vec4 motion((r2 - 0.5f) * l, (r1 - 0.5f) * l, 1.0f / std::max(0.1f, e), delay);
    // One motion for every vertex of the cell and its walls keeps the piece rigid.
    for (size_t i = cellStart; i < cellVertices.size(); ++i) cellVertices[i].motion = motion;
    for (size_t i = wallStart; i < wallVertices.size(); ++i) wallVertices[i].motion = motion;
  }
}

void fxImageBreak::OnStartDemo() {
  // Names are resolved against the owning sequence before the picture checks below.
  Img.ResolveTextureName(ownerSequence);
  ShapeImg.ResolveTextureName(ownerSequence);
  ImgBorder.ResolveTextureName(ownerSequence);
  if (!HasPicture(Img)) {
    const std::string& name = Img.settings.fileName.empty() ? Img.settings.bufferName : Img.settings.fileName;
    if (name.empty())
      LogPrintf(GetLog(), "[WARNING] fxImageBreak %s: no image, nothing is drawn\n", Name.c_str());
    else
      LogPrintf(GetLog(), "[WARNING] fxImageBreak %s: image %s not found, nothing is drawn\n", Name.c_str(),
                name.c_str());
  }
  // Built even without a picture; OnUpdate then draws nothing. It must run before the wall
  // warning, which reads thicknessMode.
  BuildVertices();
  if (thicknessMode && !HasPicture(ImgBorder))
    LogPrintf(GetLog(), "[WARNING] fxImageBreak %s: no side texture, the side walls are black\n", Name.c_str());
  // Without a context nothing can be uploaded; a later start makes it.
  if (!IsGlContextAlive()) return;
  Upload();
  // Compiled once; later starts reuse the linked program.
  if (!program.HasProgram()) program.Compile();
}

void fxImageBreak::Upload() {
  UploadVertices(cellArray, cellVertices);
  // The wall array is uploaded even when empty; OnUpdate checks wallVertices before drawing it.
  UploadVertices(wallArray, wallVertices);
}

void fxImageBreak::ReleaseGl() {
  // Without a context the objects went with it: only the records are forgotten.
  if (IsGlContextAlive()) {
    cellArray.Release();
    wallArray.Release();
  } else {
    // The names belonged to the lost context, so only the records are cleared; a later Release
    // then has nothing to delete.
    cellArray.vao = wallArray.vao = 0;
    cellArray.buffers.clear();
    wallArray.buffers.clear();
  }
}

void fxImageBreak::OnEndDemo() {
  ReleaseGl();
  // The next start rebuilds the diagram and vertices from the current properties.
  diagram.reset();
  cellVertices.clear();
  wallVertices.clear();
}

void fxImageBreak::OnUpdate() {
  // A file that could not be read leaves an empty GL texture: black pieces, so nothing at all.
  if (!HasPicture(Img)) return;
  float uvScale[2] = {1.0f, 1.0f};
  // Fills uvScale, which scales the viewport below.
  const uint32_t image = Img.GetGLTexture(uvScale);
  // A source that yields no GL texture (a buffer not drawn yet) would show black pieces.
  if (image == 0 || !cellArray.IsCreated()) return;
  if (item && FramesPerSecond > 0.0f)
    program.fVAR_TimeDuration = static_cast<float>(item->FrameEnd - item->FrameStart + 1) / FramesPerSecond;

  // Reset every frame because the wall pass of the previous frame left them set.
  program.fVAR_Thickness = 0.0f;
  program.fVAR_AdditionnalDepth = 0.0f;
  // The used part of a render buffer source times the UV setup's scale.
  program.vVAR_ImgViewport = glm::vec4(glm::fract(Img.SetupUV.x), glm::fract(Img.SetupUV.y), Img.SetupUV.z * uvScale[0],
                                       Img.SetupUV.w * uvScale[1]);
  // Bind uploads every value set above in one go.
  program.Bind();
  if (!program.HasProgram()) return;

  glActiveTexture(GL_TEXTURE0);
  ApplyBreakBlend(ColorBlend);
  // Depth testing lets near pieces hide far ones. Culling is off because the fan winding is not
  // controlled and the back face must show.
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glBindTexture(GL_TEXTURE_2D, image);
  cellArray.Draw();

  // Walls only where they were built (3D with a thickness) and while the mode is still 3D.
  if (ShapeThickness != 0.0f && !wallVertices.empty() && !program.bVAR_Mode2D) {
    // The same cells, pushed T deeper before turning, form the back face.
    program.fVAR_AdditionnalDepth = ShapeThickness;
    program.UploadThickness();
    cellArray.Draw();  // the back face
    // A thickness other than 0 switches the vertex stage to the wall texture coordinates.
    program.fVAR_Thickness = ShapeThickness;
    program.fVAR_AdditionnalDepth = 0.0f;
    program.UploadThickness();
    glBindTexture(GL_TEXTURE_2D, ImgBorder.GetGLTexture());
    wallArray.Draw();
  }

  // Texture, vertex array and buffer are unbound so later effects find no leftover state.
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  program.Unbind();
}
