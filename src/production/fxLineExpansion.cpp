// The line expansion effect: descriptor, its two ping-pong float buffers and the three embedded
// programs (head step, trace step, colour).
#include "production/fxLineExpansion.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "effects/ValuesInRange.h"
#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"

namespace {

// Pixel-space fragment position for the simulation stages (and the colour stage's uv).
const char* const shLineExpansion_Vertex_glsl = R"(SHADER_HEADER
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTexCoords;
out vec2 FragPos;
void main()
{
	FragPos = aTexCoords * iResolution;
	gl_Position = vec4(aPos.x, aPos.y, 0.0, 1.0);
}
)";

// What both simulation stages share: wrapped reads of the two inputs, the neighbours, the hash.
#define LINE_EXPANSION_COMMON                                                                      \
  "in vec2 FragPos;\n"                                                                             \
  "out vec4 FragColor;\n"                                                                          \
  "uniform sampler2D iChannel0;\n"                                                                 \
  "uniform sampler2D iChannel1;\n"                                                                 \
  "uniform bool bReset;\n"                                                                         \
  "vec2 res;\n"                                                                                    \
  "vec2 uv;\n"                                                                                     \
  "const vec2 N[8] = vec2[8](vec2(1.0, 0.0), vec2(-1.0, 0.0), vec2(0.0, 1.0), vec2(0.0, -1.0),\n" \
  "\tvec2(1.0, 1.0), vec2(1.0, -1.0), vec2(-1.0, -1.0), vec2(-1.0, 1.0));\n"                    \
  "vec4 H0(vec2 o) { return texture(iChannel0, fract(uv + o / res)); }\n"                          \
  "vec4 H1(vec2 o) { return texture(iChannel1, fract(uv + o / res)); }\n"                          \
  "float hash(vec2 p)\n"                                                                           \
  "{\n"                                                                                            \
  "\tvec3 q = fract(vec3(p.x, p.y, p.x) * vec3(443.8975, 397.2973, 491.1871));\n"                  \
  "\tq += dot(q, q.yzx + 19.19);\n"                                                                \
  "\treturn fract((q.x + q.y) * q.z);\n"                                                           \
  "}\n"                                                                                            \
  "vec2 turn(vec2 p, float a) { return vec2(p.x * cos(a) + p.y * sin(a), -p.x * sin(a) + p.y * cos(a)); }\n" \
  "float r(vec2 v) { return hash(v + mod(iTime / 100.0, 100.0)); }\n"

// Each texel holds a head as (position, direction). On reset, seeds fill part of the centre column
// with vertical speeds that alternate in sign along it. Otherwise a head advances and keeps its
// direction only while it stays in its texel. An empty texel not yet covered by a trace takes the
// mean of the neighbours landing in it, turned by up to fLineCurved/2 radians. r(-uv) does not
// depend on the neighbour, so rate 1 (at most 1 in 1000 a frame) admits all eight at once. Rate 2
// starts a head on a partial trace along its slope.
const char* const shLineExpansion_Velocity_glsl = "SHADER_HEADER\n" LINE_EXPANSION_COMMON R"(
uniform float fLineSplitRate1;
uniform float fLineSplitRate2;
uniform float fLineCurved;
void main()
{
	res = iResolution;
	vec2 fc = FragPos;
	uv = fc / res;
	vec2 cell = floor(fc);
	vec2 pos;
	vec2 dir;
	if (bReset)
	{
		// A vertical line of seeds at the centre column whose speeds alternate along it.
		pos = fc;
		dir = vec2(0.0);
		float ymin = floor(0.2 * res.y);
		float ymax = floor(0.4 * res.y);
		if (cell.x == floor(res.x / 2.0) && cell.y > ymin && cell.y < ymax)
		{
			float k = (cell.y - ymin) / (ymax - ymin);
			dir = vec2(0.0, 2.0 * hash(fc) - 1.0) * cos(k * 3.14159 * 2.0 * 10.0) * k;
		}
	}
	else
	{
		vec4 h = H0(vec2(0.0));
		dir = h.zw;
		pos = mod(h.xy + dir, res);
		if (floor(pos) != cell)
			dir = vec2(0.0);
		float trace = H1(vec2(0.0)).w;
		if (dir == vec2(0.0) && trace < 0.5)
		{
			vec2 sumPos = vec2(0.0);
			vec2 sumDir = vec2(0.0);
			float count = 0.0;
			for (int i = 0; i < 8; ++i)
			{
				vec4 n = H0(N[i]);
				vec2 p = mod(n.xy + n.zw, res);
				if (floor(p) == cell || fLineSplitRate1 * 0.001 > r(-uv))
				{
					sumPos += p;
					sumDir += turn(n.zw, fLineCurved * (0.5 - r(uv)));
					count += 1.0;
				}
			}
			if (count > 0.0)
			{
				pos = sumPos / count;
				dir = sumDir / count;
			}
		}
		if (dir != vec2(0.0))
			dir = normalize(dir);
		if (fLineSplitRate2 * 0.001 > r(uv) && trace > 0.0 && trace < 0.9)
		{
			// A new head leaves the trace down its slope; a flat trace has no slope to follow.
			vec2 slope = vec2(H1(vec2(-1.0, 0.0)).w - H1(vec2(1.0, 0.0)).w, H1(vec2(0.0, -1.0)).w - H1(vec2(0.0, 1.0)).w);
			if (dot(slope, slope) > 0.0)
			{
				pos = fc;
				dir = normalize(slope) * trace;
			}
		}
	}
	FragColor = vec4(pos, dir);
}
)";

// Each texel keeps the seed point whose distance-to-radius ratio is smallest among itself and its
// four direct neighbours, so seeds spread one texel a frame. A live head reseeds its texel with
// RadiusIni. RadiusAdd grows or shrinks every radius each frame; below 1 the seed is moved far
// away. f = 1 - distance/radius: with radius 4 and distance 2, f is 0.5; it is 1 at the seed and 0
// at the radius. Reset clears every texel.
const char* const shLineExpansion_Position_glsl = "SHADER_HEADER\n" LINE_EXPANSION_COMMON R"(
uniform float fLineRadiusIni;
uniform float fLineRadiusAdd;
uniform float fLineRadiusMax;
// A radius that shrank to 0 or below still divides: the ratio stays finite and very large.
const float kTinyRadius = 1e-4;
float ratio(vec2 fc, vec2 p, float radius) { return length(fc - p) / max(radius, kTinyRadius); }
void main()
{
	res = iResolution;
	vec2 fc = FragPos;
	uv = fc / res;
	vec4 t = H1(vec2(0.0));
	vec2 pos = t.xy;
	float rad = t.z;
	vec4 head = H0(vec2(0.0));
	if (head.zw != vec2(0.0))
	{
		pos = head.xy;
		rad = fLineRadiusIni;
	}
	for (int i = 0; i < 4; ++i)
	{
		vec4 n = H1(N[i]);
		if (ratio(fc, n.xy, n.z) < ratio(fc, pos, rad))
		{
			pos = n.xy;
			rad = n.z;
		}
	}
	rad += fLineRadiusAdd;
	if (rad < 1.0)
		pos = vec2(-10000.0);
	float f = 1.0 - ratio(fc, pos, rad);
	if (bReset)
	{
		pos = vec2(-10000.0);
		rad = fLineRadiusIni;
		f = 0.0;
	}
	FragColor = vec4(pos, rad, f);
}
)";

// Reads only f from the position buffer: the colour is scaled by f and alpha is capped at 1.
const char* const shLineExpansion_Color_glsl = R"(SHADER_HEADER
in vec2 FragPos;
out vec4 FragColor;
uniform sampler2D iChannel0;
uniform vec3 cLineColor;
void main()
{
	float f = texture(iChannel0, FragPos / iResolution).w;
	FragColor = vec4(f * cLineColor, min(1.0, f));
}
)";

#undef LINE_EXPANSION_COMMON

// What every GL 4.5 driver makes a side.
constexpr int32_t kMaxBufferAxis = 16384;
// And what the two buffers may take together (each RGBA32F with two sides, 64 bytes a pixel):
// 512 MiB hold 4096 x 2048 pixels, so a 4K main size; a stored size beyond is scaled down, its
// aspect kept, instead of asking for a gigabyte and tens of seconds before the first frame. A larger
// main size raises the figure to its own area, so the main-size fallback stays whole.
constexpr int64_t kMaxBufferBytes = int64_t(512) << 20;
// 2 buffers × 2 sides × 16 bytes: 512 MiB / 64 = 8 Mi pixels.
constexpr int64_t kBufferBytesPerPixel = 2 * 2 * 16;

// Both stages read exact neighbour texels and wrap with fract. Two sides per buffer let a pass
// read last frame's side while writing the other.
constexpr uint32_t kBufferFlags = kFbColor | kFbFloat32 | kFbNearest | kFbRepeat | kFbTwoSided;

// The locations of a stage's records once it linked; -1 otherwise.
int32_t Location(const shShader& shader, bool compiled, const char* name) {
  // Without a link there is no program to query, so each location stays -1 and its upload is
  // skipped.
  return compiled ? glGetUniformLocation(shader.program, name) : -1;
}

void SetVertexStage(shShader& shader) {
  shader.SetStageSource(SHADER_VERTEX, shLineExpansion_Vertex_glsl, "shLineExpansion_Vertex_glsl");
}

void BindUnit(int32_t unit, uint32_t texture) {
  // Leaves the given unit active; later binds in OnUpdate choose their unit each time.
  glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
  glBindTexture(GL_TEXTURE_2D, texture);
}

}  // namespace

// ---- the three stages ----

bool shLineExpansion_Velocity::Compile() {
  // All three stages share one vertex stage, which gives pixel-space positions.
  SetVertexStage(*this);
  SetStageSource(SHADER_FRAGMENT, shLineExpansion_Velocity_glsl, "shLineExpansion_Velocity_glsl");
  const bool compiled = shShader2D::Compile();
  iChannel0Location = Location(*this, compiled, "iChannel0");
  iChannel1Location = Location(*this, compiled, "iChannel1");
  bResetLocation = Location(*this, compiled, "bReset");
  fLineSplitRate1Location = Location(*this, compiled, "fLineSplitRate1");
  fLineSplitRate2Location = Location(*this, compiled, "fLineSplitRate2");
  fLineCurvedLocation = Location(*this, compiled, "fLineCurved");
  // Samplers and values are set right after linking, as each Bind does again later.
  if (compiled) UploadAll();
  return compiled;
}

void shLineExpansion_Velocity::Bind() {
  shShader2D::Bind();
  // Every bind resends all values because bReset and the properties can change each frame; a
  // failed compile leaves program 0.
  if (program != 0) UploadAll();
}

void shLineExpansion_Velocity::UploadAll() {
  // Units 0 and 1 match the BindUnit calls in OnUpdate.
  if (iChannel0Location >= 0) glUniform1i(iChannel0Location, 0);
  if (iChannel1Location >= 0) glUniform1i(iChannel1Location, 1);
  if (bResetLocation >= 0) glUniform1i(bResetLocation, bReset ? 1 : 0);
  if (fLineSplitRate1Location >= 0) glUniform1f(fLineSplitRate1Location, fLineSplitRate1);
  if (fLineSplitRate2Location >= 0) glUniform1f(fLineSplitRate2Location, fLineSplitRate2);
  if (fLineCurvedLocation >= 0) glUniform1f(fLineCurvedLocation, fLineCurved);
}

bool shLineExpansion_Position::Compile() {
  SetVertexStage(*this);
  SetStageSource(SHADER_FRAGMENT, shLineExpansion_Position_glsl, "shLineExpansion_Position_glsl");
  const bool compiled = shShader2D::Compile();
  iChannel0Location = Location(*this, compiled, "iChannel0");
  iChannel1Location = Location(*this, compiled, "iChannel1");
  bResetLocation = Location(*this, compiled, "bReset");
  fLineRadiusIniLocation = Location(*this, compiled, "fLineRadiusIni");
  fLineRadiusAddLocation = Location(*this, compiled, "fLineRadiusAdd");
  fLineRadiusMaxLocation = Location(*this, compiled, "fLineRadiusMax");
  if (compiled) UploadAll();
  return compiled;
}

void shLineExpansion_Position::Bind() {
  shShader2D::Bind();
  if (program != 0) UploadAll();
}

void shLineExpansion_Position::UploadAll() {
  if (iChannel0Location >= 0) glUniform1i(iChannel0Location, 0);
  if (iChannel1Location >= 0) glUniform1i(iChannel1Location, 1);
  if (bResetLocation >= 0) glUniform1i(bResetLocation, bReset ? 1 : 0);
  if (fLineRadiusIniLocation >= 0) glUniform1f(fLineRadiusIniLocation, fLineRadiusIni);
  if (fLineRadiusAddLocation >= 0) glUniform1f(fLineRadiusAddLocation, fLineRadiusAdd);
  if (fLineRadiusMaxLocation >= 0) glUniform1f(fLineRadiusMaxLocation, fLineRadiusMax);
}

bool shLineExpansion_Color::Compile() {
  SetVertexStage(*this);
  SetStageSource(SHADER_FRAGMENT, shLineExpansion_Color_glsl, "shLineExpansion_Color_glsl");
  const bool compiled = shShader2D::Compile();
  iChannel0Location = Location(*this, compiled, "iChannel0");
  cLineColorLocation = Location(*this, compiled, "cLineColor");
  if (compiled) UploadAll();
  return compiled;
}

void shLineExpansion_Color::Bind() {
  shShader2D::Bind();
  if (program != 0) UploadAll();
}

void shLineExpansion_Color::UploadAll() {
  if (iChannel0Location >= 0) glUniform1i(iChannel0Location, 0);
  if (cLineColorLocation >= 0) glUniform3f(cLineColorLocation, cLineColor.r, cLineColor.g, cLineColor.b);
}

// ---- fxLineExpansion ----

ClassDesc* fxLineExpansion::GetClassDesc() {
  // A function-local static: one descriptor per process, with fxBase's as its parent.
  static ClassDesc desc(fxBase::GetClassDesc(), "fxLineExpansion", &fxLineExpansion::Create);
  return &desc;
}

fxBase* fxLineExpansion::Create(ClassDesc* desc) { return CreateEffect<fxLineExpansion>(desc); }

ClassDesc* fxLineExpansion::InitClassDesc() {
  using T = fxLineExpansion;
  ClassDesc* desc = GetClassDesc();
  // A second production start-up in one process must not declare every property twice.
  if (!desc->params.empty()) return desc;
  desc->category.clear();
  desc->color = 0xff57494au;
  // The editor icon font's reset glyph (U+E9D9) leads the button's label.
  desc->AddParam(ParamButton, "\xEE\xA7\x99 RESET", NOCTURN_FIELD_OFFSET(T, Reset));
  // 0 means unset, and the axis falls back to SizeUnit.
  desc->AddParam(ParamInt2, "SizePixel", NOCTURN_FIELD_OFFSET(T, SizePixel))->SetRangeInt(0, 2000);
  // Both axes are fractions of the main height.
  desc->AddParam(ParamVec2, "SizeUnit", NOCTURN_FIELD_OFFSET(T, SizeUnit))->SetRange(0.0f, 1.0f);
  // Chooses the time source behind the random term r() in both simulation stages.
  desc->AddParam(ParamBool, "SystemTime", NOCTURN_FIELD_OFFSET(T, SystemTime));
  desc->AddParam(ParamFloat, "Line SplitRate1", NOCTURN_FIELD_OFFSET(T, velocityShader.fLineSplitRate1))
      ->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Line SplitRate2", NOCTURN_FIELD_OFFSET(T, velocityShader.fLineSplitRate2))
      ->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Line Curved", NOCTURN_FIELD_OFFSET(T, velocityShader.fLineCurved))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Line RadiusIni", NOCTURN_FIELD_OFFSET(T, positionShader.fLineRadiusIni))
      ->SetRange(0.0f, 10.0f);
  desc->AddParam(ParamFloat, "Line RadiusAdd", NOCTURN_FIELD_OFFSET(T, positionShader.fLineRadiusAdd))
      ->SetRange(-1.0f, 1.0f);
  desc->AddParam(ParamFloat, "Line RadiusMax", NOCTURN_FIELD_OFFSET(T, positionShader.fLineRadiusMax))
      ->SetRange(0.0f, 10.0f);
  desc->AddParam(ParamColor, "Line Color", NOCTURN_FIELD_OFFSET(T, colorShader.cLineColor));
  desc->AddParam(ParamBool, "Debug/BufferVelocity", NOCTURN_FIELD_OFFSET(T, DebugBufferVelocity));
  desc->AddParam(ParamBool, "Debug/BufferPosition", NOCTURN_FIELD_OFFSET(T, DebugBufferPosition));
  desc->AddParam(ParamBool, "Debug/BufferColor", NOCTURN_FIELD_OFFSET(T, DebugBufferColor));
  return desc;
}

fxLineExpansion::fxLineExpansion(ClassDesc* desc) : fxBase(desc) {}

fxLineExpansion::~fxLineExpansion() {
  velocityShader.Release();
  positionShader.Release();
  colorShader.Release();
}

void fxLineExpansion::ResetButton(fxBase* owner) {
  // The cast ignores an owner of another type; the flag takes effect at the next update.
  if (auto* fx = dynamic_cast<fxLineExpansion*>(owner)) fx->reset = true;
}

glm::ivec2 fxLineExpansion::BufferSize(int32_t mainWidth, int32_t mainHeight) const {
  glm::ivec2 size(0);
  for (int a = 0; a < 2; ++a) {
    // Per axis, pixels win, else unit × main height, capped at 1e9 before the int cast. With main
    // 1920×1080 and SizeUnit (0.5, 0.25), the result is (540, 270).
    if (SizePixel[a] > 0)
      size[a] = SizePixel[a];
    else if (SizeUnit[a] > 0.0f)
      size[a] = static_cast<int32_t>(std::min(SizeUnit[a] * static_cast<float>(mainHeight), 1e9f));
  }
  // If either axis is unset, both take the main size: SizePixel (800, 0) with no units gives
  // 1920×1080.
  if (size.x <= 0 || size.y <= 0) size = glm::ivec2(mainWidth, mainHeight);
  return size;
}

void fxLineExpansion::CreateBuffers() {
  const glm::ivec2 main = MainRenderSize();
  const glm::ivec2 wanted = BufferSize(main.x, main.y);
  // Each side is capped at 16384 before the whole size is fitted to the byte budget.
  const glm::ivec2 size = SizeWithinBudget(glm::min(wanted, glm::ivec2(kMaxBufferAxis)), main,
                                           static_cast<double>(kBufferBytesPerPixel), kMaxBufferBytes);
  // No size means no buffers; the next update tries again.
  if (size.x <= 0 || size.y <= 0) return;
  // One line for each property whose size is not the one asked for, saying what is used in its unit.
  static const char* const kPixelKeys[2] = {"SizePixel.x", "SizePixel.y"};
  static const char* const kUnitKeys[2] = {"SizeUnit.x", "SizeUnit.y"};
  static const char* const kMainKeys[2] = {"buffer width", "buffer height"};
  // Without a main width to fall back on, a size that fell back to the main one has none.
  const bool fromMain = BufferSize(0, main.y).x == 0;
  for (int a = 0; a < 2; ++a) {
    if (size[a] == wanted[a]) continue;
    if (fromMain)
      NoteEffectValue(*this, kMainKeys[a], wanted[a], size[a]);
    else if (SizePixel[a] > 0)
      NoteEffectValue(*this, kPixelKeys[a], SizePixel[a], size[a]);
    else
      NoteEffectValue(*this, kUnitKeys[a], SizeUnit[a], main.y > 0 ? static_cast<double>(size[a]) / main.y : 0.0);
  }
  // Made by the first update that binds them, not at load.
  velocity.Create(Name + ".Velocity", size.x, size.y, kBufferFlags, false);
  position.Create(Name + ".Position", size.x, size.y, kBufferFlags, false);
}

void fxLineExpansion::OnStartDemo() {
  // Without a context nothing can be made; the first update makes it.
  if (!IsGlContextAlive()) return;
  // Buffers are made once; later starts and updates keep them.
  if (!velocity.created) CreateBuffers();
  if (!velocityShader.HasProgram()) velocityShader.Compile();
  if (!positionShader.HasProgram()) positionShader.Compile();
  if (!colorShader.HasProgram()) colorShader.Compile();
}

// Each entry into the item restarts from the seed line.
void fxLineExpansion::OnItemEnter() { reset = true; }

void fxLineExpansion::OnUpdate() {
  // Retried every update, which covers a start without a context.
  if (!velocity.created || !position.created) CreateBuffers();
  if (!velocity.created || !position.created) return;
  // After the swap, side 0 is the one this frame's passes draw into and side 1 holds last frame,
  // as the reads below show.
  velocity.Swap();
  position.Swap();

  // The buffers hold positions, directions and radii, so blending would mix unrelated numbers.
  glDisable(GL_BLEND);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  const int32_t timeSource = SystemTime ? TIME_SYSTEM : TIME_FX;

  // The current framebuffer is saved, and RestoreBinding returns to it after the pass.
  velocity.Bind(velocity.savedBinding);
  velocityShader.bReset = reset;
  velocityShader.timeSource = timeSource;
  velocityShader.Bind();
  if (velocityShader.HasProgram()) {
    // The head stage reads last frame's heads and traces.
    BindUnit(0, velocity.GetColorTexture(1));
    BindUnit(1, position.GetColorTexture(1));
    velocityShader.DrawQuad(0);
  }
  velocityShader.Unbind();
  velocity.RestoreBinding();

  position.Bind(position.savedBinding);
  positionShader.bReset = reset;
  positionShader.timeSource = timeSource;
  positionShader.Bind();
  if (positionShader.HasProgram()) {
    // The trace stage reads this frame's heads, written just above, and last frame's traces, so
    // the velocity pass must run first.
    BindUnit(0, velocity.GetColorTexture(0));
    BindUnit(1, position.GetColorTexture(1));
    positionShader.DrawQuad(0);
  }
  positionShader.Unbind();
  position.RestoreBinding();

  // The colour pass draws into the framebuffer restored above, not into either simulation buffer.
  colorShader.Bind();
  if (colorShader.HasProgram()) {
    // Unit 1 is cleared so the trace texture does not stay bound there; only unit 0 is sampled.
    BindUnit(1, 0);
    BindUnit(0, position.GetColorTexture(0));
    colorShader.DrawQuad(0);
  }
  colorShader.Unbind();
  BindUnit(0, 0);

  // The reset lasts one frame: both stages have seen it by now.
  reset = false;
}
