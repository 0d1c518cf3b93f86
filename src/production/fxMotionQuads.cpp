// The motion quads effect: descriptor, the seeded instances, the draw and its program.
#include "production/fxMotionQuads.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "effects/BlendModes.h"
#include "gpu/GlContext.h"
#include "model/Seed.h"
#include "model/Sequence.h"

namespace {

// Upper bound for the instance count in BuildInstances. At 36 bytes per QuadInstance, it keeps the
// vertex buffer at no more than 36,000,000 bytes.
constexpr int32_t kMaxQuads = 1000000;

// Vertex stage. Each per-point fraction in 0..1 is mixed between the initial and final ranges, so
// inPos.x = 0.25 with PosRangeX (-2, 2) gives pos.x = -1. In the cylindrical referential pos.x is
// an angle in degrees about Y (clamped to ±180), pos.y the height and pos.z the distance. In the
// spherical one pos.x and pos.y are yaw and pitch (pitch clamped to ±90) and pos.z the distance.
// gl_Position is left in referential space; the geometry stage applies MVP.
const char* const shMotionQuads_vert_glsl = R"(SHADER_HEADER
in vec4 inPos;
in vec3 inRot;
in vec2 inTexCoords;
uniform int iReferential;
uniform mat4 mReferential;
uniform vec3 vPosRangei;
uniform vec3 vPosRangef;
uniform vec3 vRotRangei;
uniform vec3 vRotRangef;
uniform vec2 vSclRange;
out vec2 vsUv;
out vec3 vsRight;
out vec3 vsUp;
out float vsScale;
// The transpose of the usual axis-angle matrix: a turn by -a about the axis.
mat4 rotationMatrix(vec3 axis, float a)
{
	if (a == 0.0)
		return mat4(1.0);
	axis = normalize(axis);
	float s = sin(a);
	float c = cos(a);
	float oc = 1.0 - c;
	return mat4(oc * axis.x * axis.x + c, oc * axis.x * axis.y - axis.z * s, oc * axis.z * axis.x + axis.y * s, 0.0,
	            oc * axis.x * axis.y + axis.z * s, oc * axis.y * axis.y + c, oc * axis.y * axis.z - axis.x * s, 0.0,
	            oc * axis.z * axis.x - axis.y * s, oc * axis.y * axis.z + axis.x * s, oc * axis.z * axis.z + c, 0.0,
	            0.0, 0.0, 0.0, 1.0);
}
void main()
{
	const float toRadians = 3.14159 / 180.0;
	vec3 pos = mix(vPosRangei, vPosRangef, inPos.xyz);
	vec3 rot = mix(vRotRangei, vRotRangef, inRot.xyz) * toRadians;
	vsScale = mix(vSclRange.x, vSclRange.y, inPos.w);
	vsUv = inTexCoords;
	mat4 ref;
	vec3 local;
	if (iReferential == 1)
	{
		float ay = clamp(pos.x, -180.0, 180.0) * toRadians;
		ref = mReferential * rotationMatrix(vec3(0.0, 1.0, 0.0), ay);
		local = vec3(0.0, pos.y, pos.z);
	}
	else if (iReferential == 2)
	{
		float ax = clamp(pos.y, -90.0, 90.0) * toRadians;
		float ay = clamp(pos.x, -180.0, 180.0) * toRadians;
		ref = mReferential * rotationMatrix(vec3(0.0, 1.0, 0.0), ay) * rotationMatrix(vec3(1.0, 0.0, 0.0), ax);
		local = vec3(0.0, 0.0, pos.z);
	}
	else
	{
		ref = mReferential;
		local = pos;
	}
	mat4 m = ref * rotationMatrix(vec3(0.0, 0.0, 1.0), rot.z) * rotationMatrix(vec3(0.0, 1.0, 0.0), rot.y) *
	         rotationMatrix(vec3(0.0, 0.0, 1.0), rot.x);
	vsRight = m[0].xyz;
	vsUp = m[1].xyz;
	gl_Position = ref * vec4(local, 1.0);
}
)";

// Geometry stage. Each point becomes a four-vertex strip around its centre, spanning quadHalfSize
// times the scaled right and up axes. UVs span ±uvHalfSize around the cell centre, so each quad
// shows exactly one atlas cell. With a 4×2 grid, uvHalfSize is (0.125, 0.25) and the centre
// (0.375, 0.75) yields u 0.25..0.5 and v 0.5..1.0. The vertex order top-left, top-right,
// bottom-left, bottom-right forms two triangles.
const char* const shMotionQuads_geom_glsl = R"(SHADER_HEADER
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;
in vec2 vsUv[];
in vec3 vsRight[];
in vec3 vsUp[];
in float vsScale[];
uniform mat4 MVP;
uniform vec2 uvHalfSize;
uniform vec2 quadHalfSize;
out vec2 fsUv;
out vec3 fsNormal;
void main()
{
	vec3 p = gl_in[0].gl_Position.xyz;
	vec3 vx = vsRight[0] * vsScale[0];
	vec3 vy = vsUp[0] * vsScale[0];
	vec3 n = cross(vsRight[0], vsUp[0]);
	vec2 uv = vsUv[0];
	float hu = uvHalfSize.x;
	float hv = uvHalfSize.y;
	float qx = quadHalfSize.x;
	float qy = quadHalfSize.y;
	fsNormal = n;
	fsUv = uv + vec2(-hu, hv);
	gl_Position = MVP * vec4(p - qx * vx + qy * vy, 1.0);
	EmitVertex();
	fsNormal = n;
	fsUv = uv + vec2(hu, hv);
	gl_Position = MVP * vec4(p + qx * vx + qy * vy, 1.0);
	EmitVertex();
	fsNormal = n;
	fsUv = uv + vec2(-hu, -hv);
	gl_Position = MVP * vec4(p - qx * vx - qy * vy, 1.0);
	EmitVertex();
	fsNormal = n;
	fsUv = uv + vec2(hu, -hv);
	gl_Position = MVP * vec4(p + qx * vx - qy * vy, 1.0);
	EmitVertex();
	EndPrimitive();
}
)";

// Fragment stage. The texel's alpha is dropped: every fragment gets colorAlpha, and its colour is
// (texel × colorMul + colorAdd) × colorIntensity.
const char* const shMotionQuads_frag_glsl = R"(SHADER_HEADER
in vec2 fsUv;
in vec3 fsNormal;
out vec4 FragColor;
uniform sampler2D iTexture;
uniform float colorIntensity;
uniform float colorAlpha;
uniform vec3 colorMul;
uniform vec3 colorAdd;
void main()
{
	vec4 c = texture(iTexture, fsUv);
	FragColor = vec4((c.rgb * colorMul + colorAdd) * colorIntensity, colorAlpha);
}
)";

// Order matters: index 0, 1, 2 is the iReferential value the vertex stage tests for Cartesian,
// cylindrical and spherical.
const char* const kReferentialNames[] = {"Cartesian", "Cylindric", "Spheric"};

// Each call steps the shared state before drawing from it, so every draw consumes exactly one step
// of the caller's sequence.
float NextSeedFloat(uint32_t& state) {
  state = SeedNextState(state);
  return SeedRandomFloat(state);
}

// The cell index along one axis of the atlas: a step only when there is a choice.
int32_t DrawCell(uint32_t& state, int32_t cells) {
  // A count below 2 consumes no random step. Going from 1 to 2 columns therefore shifts every
  // later draw and changes the whole cloud.
  if (cells < 2) return 0;
  const float r = NextSeedFloat(state);
  // The min keeps the index below cells when r × cells reaches cells. Example: with 4 columns, r =
  // 0.6 gives 2.4, so cell 2.
  return std::min(static_cast<int32_t>(r * static_cast<float>(cells)), cells - 1);
}

}  // namespace

// ---- shMotionQuads ----

bool shMotionQuads::Compile() {
  SetStageSource(SHADER_VERTEX, shMotionQuads_vert_glsl, "shMotionQuads_vert_glsl");
  SetStageSource(SHADER_GEOMETRY, shMotionQuads_geom_glsl, "shMotionQuads_geom_glsl");
  SetStageSource(SHADER_FRAGMENT, shMotionQuads_frag_glsl, "shMotionQuads_frag_glsl");
  // Named once: a second compile without a release must not bind the names twice.
  if (attributeNames.empty()) attributeNames = {"inPos", "inRot", "inTexCoords"};
  // The attribute names above are listed in the order of indices 0, 1 and 2 that OnStartDemo gives
  // the vertex buffer.
  const bool compiled = shShader3D::Compile();
  // On a failed compile every location stays -1, so UploadAll skips each uniform instead of
  // querying a program that was never made.
  auto location = [&](const char* name) { return compiled ? glGetUniformLocation(program, name) : -1; };
  iReferentialLocation = location("iReferential");
  mReferentialLocation = location("mReferential");
  vPosRangeiLocation = location("vPosRangei");
  vPosRangefLocation = location("vPosRangef");
  vRotRangeiLocation = location("vRotRangei");
  vRotRangefLocation = location("vRotRangef");
  vSclRangeLocation = location("vSclRange");
  uvHalfSizeLocation = location("uvHalfSize");
  quadHalfSizeLocation = location("quadHalfSize");
  iTextureLocation = location("iTexture");
  colorIntensityLocation = location("colorIntensity");
  colorAlphaLocation = location("colorAlpha");
  colorMulLocation = location("colorMul");
  colorAddLocation = location("colorAdd");
  if (compiled) UploadAll();
  return compiled;
}

void shMotionQuads::Bind() {
  shShader3D::Bind();
  // A program of 0 means none was made; returning here avoids sending uniforms with no program in
  // use.
  if (program == 0) return;
  UploadAll();
}

// A location of -1 means the linked program has no such active uniform, for instance one dropped
// as unused. That uniform is simply skipped.
void shMotionQuads::UploadAll() {
  if (iReferentialLocation >= 0) glUniform1i(iReferentialLocation, iReferential);
  if (mReferentialLocation >= 0) glUniformMatrix4fv(mReferentialLocation, 1, GL_FALSE, glm::value_ptr(mReferential));
  if (vPosRangeiLocation >= 0) glUniform3fv(vPosRangeiLocation, 1, glm::value_ptr(vPosRangei));
  if (vPosRangefLocation >= 0) glUniform3fv(vPosRangefLocation, 1, glm::value_ptr(vPosRangef));
  if (vRotRangeiLocation >= 0) glUniform3fv(vRotRangeiLocation, 1, glm::value_ptr(vRotRangei));
  if (vRotRangefLocation >= 0) glUniform3fv(vRotRangefLocation, 1, glm::value_ptr(vRotRangef));
  if (vSclRangeLocation >= 0) glUniform2fv(vSclRangeLocation, 1, glm::value_ptr(vSclRange));
  if (uvHalfSizeLocation >= 0) glUniform2fv(uvHalfSizeLocation, 1, glm::value_ptr(uvHalfSize));
  if (quadHalfSizeLocation >= 0) glUniform2fv(quadHalfSizeLocation, 1, glm::value_ptr(quadHalfSize));
  // iTexture is a texture unit index, 0 by default, matching the GL_TEXTURE0 unit that OnUpdate
  // binds the quad texture to.
  if (iTextureLocation >= 0) glUniform1i(iTextureLocation, iTexture);
  if (colorIntensityLocation >= 0) glUniform1f(colorIntensityLocation, colorIntensity);
  if (colorAlphaLocation >= 0) glUniform1f(colorAlphaLocation, colorAlpha);
  if (colorMulLocation >= 0) glUniform3fv(colorMulLocation, 1, glm::value_ptr(colorMul));
  if (colorAddLocation >= 0) glUniform3fv(colorAddLocation, 1, glm::value_ptr(colorAdd));
}

// ---- fxMotionQuads ----

ClassDesc* fxMotionQuads::GetClassDesc() {
  // Function-local static: the descriptor is built on the first call and the same address is
  // returned afterwards.
  static ClassDesc desc(fxBase::GetClassDesc(), "fxMotionQuads", &fxMotionQuads::Create);
  return &desc;
}

fxBase* fxMotionQuads::Create(ClassDesc* desc) { return CreateEffect<fxMotionQuads>(desc); }

ClassDesc* fxMotionQuads::InitClassDesc() {
  using T = fxMotionQuads;
  ClassDesc* desc = GetClassDesc();
  // A second production start-up in one process must not declare every property twice.
  if (!desc->params.empty()) return desc;
  desc->category.clear();
  desc->color = 0xff57494au;
  // Whatever the slider allows, BuildInstances clamps the count to 1..kMaxQuads, so 0 still makes
  // one quad.
  desc->AddParam(ParamIntSlider, "Quad Count", NOCTURN_FIELD_OFFSET(T, QuadCount))->SetRangeInt(0, 0);
  // BuildInstances reads this value's bit pattern. Any change in its bits, however small as a
  // float, gives a different starting state.
  desc->AddParam(ParamFloat, "Quad Seed", NOCTURN_FIELD_OFFSET(T, QuadSeed));
  desc->AddParam(ParamVec2, "Quad Size", NOCTURN_FIELD_OFFSET(T, QuadSize))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamInt2, "Quad GridUv", NOCTURN_FIELD_OFFSET(T, QuadGridUv))->SetRangeInt(1, 32);
  desc->AddParam(ParamSeparator, "_Separator_", 0);
  desc->AddParam(ParamTexture, "Texture", NOCTURN_FIELD_OFFSET(T, QuadTexture))->SetFileFilter(".png|.jpg");
  desc->AddParam(ParamTransform3D, "Transform", NOCTURN_FIELD_OFFSET(T, Transform));
  desc->AddParam(ParamEnum, "Referential", NOCTURN_FIELD_OFFSET(T, Referential))->SetEnumItems(kReferentialNames, 3);
  desc->AddParam(ParamVec2, "PosRangeX", NOCTURN_FIELD_OFFSET(T, PosRangeX))->SetOrderedComponents();
  desc->AddParam(ParamVec2, "PosRangeY", NOCTURN_FIELD_OFFSET(T, PosRangeY))->SetOrderedComponents();
  desc->AddParam(ParamVec2, "PosRangeZ", NOCTURN_FIELD_OFFSET(T, PosRangeZ))->SetOrderedComponents();
  desc->AddParam(ParamVec2, "RotRangeX", NOCTURN_FIELD_OFFSET(T, RotRangeX))->SetOrderedComponents();
  desc->AddParam(ParamVec2, "RotRangeY", NOCTURN_FIELD_OFFSET(T, RotRangeY))->SetOrderedComponents();
  desc->AddParam(ParamVec2, "RotRangeZ", NOCTURN_FIELD_OFFSET(T, RotRangeZ))->SetOrderedComponents();
  desc->AddParam(ParamVec2, "SclRange", NOCTURN_FIELD_OFFSET(T, SclRange))->SetOrderedComponents();
  desc->AddParam(ParamSeparator, "_Separator_", 0);
  desc->AddParam(ParamFloat, "Size", NOCTURN_FIELD_OFFSET(T, Size))->SetRange(0.0f, 10.0f);
  desc->AddParam(ParamColor, "ColorMul", NOCTURN_FIELD_OFFSET(T, ColorMul));
  desc->AddParam(ParamColor, "ColorAdd", NOCTURN_FIELD_OFFSET(T, ColorAdd));
  desc->AddParam(ParamFloat, "ColorIntensity", NOCTURN_FIELD_OFFSET(T, ColorIntensity));
  desc->AddParam(ParamFloat, "ColorAlpha", NOCTURN_FIELD_OFFSET(T, ColorAlpha));
  desc->AddParam(ParamEnum, "ColorBlend", NOCTURN_FIELD_OFFSET(T, ColorBlend))
      ->SetEnumItems(BlendModeNames, kBlendModeCount);
  desc->AddParam(ParamBool, "DepthTest", NOCTURN_FIELD_OFFSET(T, DepthTest));
  desc->AddParam(ParamBool, "DepthWrite", NOCTURN_FIELD_OFFSET(T, DepthWrite));
  desc->AddParam(ParamSeparator, "_Separator_", 0);
  desc->AddParam(ParamBool, "SystemTime", NOCTURN_FIELD_OFFSET(T, SystemTime));
  return desc;
}

fxMotionQuads::fxMotionQuads(ClassDesc* desc) : fxBase(desc) {}

// GL objects are released, or their records forgotten without a context, before the program itself
// is released.
fxMotionQuads::~fxMotionQuads() {
  ReleaseGl();
  program.Release();
}

// Per-axis clamp: a grid of (0, 5) is used as (1, 5).
glm::ivec2 fxMotionQuads::Grid() const { return glm::max(QuadGridUv, glm::ivec2(1)); }

void fxMotionQuads::BuildInstances() {
  // Copying bits rather than casting keeps seeds apart: a cast would send 0.0 and 0.5 to the same
  // state 0. memcpy is the defined way to read a float's bytes as an integer.
  uint32_t state = 0;
  std::memcpy(&state, &QuadSeed, sizeof(state));
  // With at least one quad, instances is never empty after a build, so OnUpdate only skips drawing
  // when no GL buffer exists.
  const int32_t n = std::clamp(QuadCount, 1, kMaxQuads);
  // A grid of 0 or less (from a file) would put every cell centre at infinity: one cell instead.
  const glm::ivec2 grid = Grid();
  // Elements kept by resize are all overwritten below, so the result depends only on seed, count
  // and grid.
  instances.resize(static_cast<size_t>(n));
  for (QuadInstance& quad : instances) {
    // Draws per quad come in a fixed order: cell u, cell v, four position and scale fractions,
    // then three rotation fractions. Reordering any of them changes the whole cloud for a given
    // seed.
    const int32_t cu = DrawCell(state, grid.x);
    const int32_t cv = DrawCell(state, grid.y);
    const float r1 = NextSeedFloat(state), r2 = NextSeedFloat(state), r3 = NextSeedFloat(state),
                r4 = NextSeedFloat(state);
    // The draws are stored reversed: the first becomes the scale fraction in w, and the fourth
    // becomes the x position fraction.
    quad.pos = glm::vec4(r4, r3, r2, r1);
    const float r5 = NextSeedFloat(state), r6 = NextSeedFloat(state), r7 = NextSeedFloat(state);
    quad.rot = glm::vec3(r7, r6, r5);
    // Cell centre: column 2 of 4 gives (2 + 0.5) / 4 = 0.625. The geometry stage adds ±uvHalfSize
    // to reach the cell edges.
    quad.texCoords = glm::vec2((static_cast<float>(cu) + 0.5f) / static_cast<float>(grid.x),
                               (static_cast<float>(cv) + 0.5f) / static_cast<float>(grid.y));
  }
}

void fxMotionQuads::OnStartDemo() {
  QuadTexture.ResolveTextureName(ownerSequence);
  BuildInstances();
  // Without a context nothing can be uploaded; a later start makes it.
  if (!IsGlContextAlive()) return;
  // The program is compiled once and kept across restarts; only the vertex data is rebuilt on each
  // start.
  if (!program.HasProgram()) program.Compile();
  // The previous vertex array is released first, so a second start replaces the earlier buffer
  // instead of adding another beside it.
  quadArray.Release();
  auto buffer = std::make_unique<VertexBuffer>(GL_ARRAY_BUFFER, GL_STATIC_DRAW);
  // The size is in bytes: 100 quads give 3,600. The attributes that follow use 4, 3 and 2 floats,
  // matching the 36-byte QuadInstance layout.
  buffer->Create(instances.data(), static_cast<int32_t>(instances.size() * sizeof(QuadInstance)));
  buffer->AddAttribute(0, 4);
  buffer->AddAttribute(1, 3);
  buffer->AddAttribute(2, 2);
  quadArray.AddBuffer(buffer);
  quadArray.Create();
  // Unbinding afterwards keeps later GL calls from changing this vertex array or buffer by
  // accident.
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void fxMotionQuads::ReleaseGl() {
  // Without a context the objects went with it: only the records are forgotten.
  if (IsGlContextAlive()) {
    quadArray.Release();
  } else {
    quadArray.vao = 0;
    quadArray.buffers.clear();
  }
}

void fxMotionQuads::OnEndDemo() {
  ReleaseGl();
  // shrink_to_fit returns the memory, up to 36 MB for a million quads, between runs.
  instances.clear();
  instances.shrink_to_fit();
}

void fxMotionQuads::OnUpdate() {
  Transform.Update();
  // The Transform is updated even when nothing is drawn, keeping its matrix current. Without a
  // buffer (no context at start) the draw is skipped.
  if (!quadArray.IsCreated() || instances.empty()) return;

  const glm::ivec2 grid = Grid();
  program.iReferential = Referential;
  // The scale is applied after Transform.matrix, so Size 2 also doubles the Transform's
  // translation.
  program.mReferential = glm::scale(glm::mat4(1.0f), glm::vec3(Size)) * Transform.matrix;
  program.vPosRangei = glm::vec3(PosRangeX.x, PosRangeY.x, PosRangeZ.x);
  program.vPosRangef = glm::vec3(PosRangeX.y, PosRangeY.y, PosRangeZ.y);
  program.vRotRangei = glm::vec3(RotRangeX.x, RotRangeY.x, RotRangeZ.x);
  program.vRotRangef = glm::vec3(RotRangeX.y, RotRangeY.y, RotRangeZ.y);
  program.vSclRange = SclRange;
  // Half a cell per axis: a 4×2 grid gives (0.125, 0.25).
  program.uvHalfSize = glm::vec2(0.5f / static_cast<float>(grid.x), 0.5f / static_cast<float>(grid.y));
  // QuadSize is a full width and height. The geometry stage spans ± half of it, times each quad's
  // own scale.
  program.quadHalfSize = 0.5f * QuadSize;
  program.colorMul = ColorMul;
  program.colorAdd = ColorAdd;
  program.colorIntensity = ColorIntensity;
  program.colorAlpha = ColorAlpha;
  program.Bind();
  // Without a compiled program, no GL state is changed and nothing is drawn.
  if (!program.HasProgram()) return;

  // After the bind, which turns the depth test on for every 3D program.
  ApplyBlendMode(ColorBlend);
  if (DepthTest)
    glEnable(GL_DEPTH_TEST);
  else
    glDisable(GL_DEPTH_TEST);
  // Culling is off because a quad's winding depends on its rotation, so either face must be drawn.
  glDisable(GL_CULL_FACE);
  // The depth write mask is saved here and restored after the draw, so DepthWrite off does not
  // carry over to later drawing.
  GLboolean savedDepthMask = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &savedDepthMask);
  glDepthMask(DepthWrite ? GL_TRUE : GL_FALSE);

  glActiveTexture(GL_TEXTURE0);
  // An unresolved texture leaves unit 0 empty: the quads sample black.
  glBindTexture(GL_TEXTURE_2D, QuadTexture.GetGLTexture());
  glBindVertexArray(quadArray.vao);
  // One vertex per quad; the geometry stage expands each into four, so 100 quads emit 400
  // vertices.
  glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(instances.size()));

  glBindTexture(GL_TEXTURE_2D, 0);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  program.Unbind();
  // The saved mask is restored last, after the program is unbound.
  glDepthMask(savedDepthMask);
}
