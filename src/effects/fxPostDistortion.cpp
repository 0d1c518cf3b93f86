// fxPostDistortion: its shader, class descriptor and post pass.
#include "effects/fxPostDistortion.h"

#include <epoxy/gl.h>

#include "shaders/ShaderSources.h"
#include "gpu/GlContext.h"

namespace {

// Pixels outside iRegionUV pass through unchanged. Inside, uv is remapped to -1..1 across the
// region with y flipped. t is a wavefront: a pixel at distance d from POSITION starts moving
// d*BUMP_PERIOD/BUMP_SPEED seconds after BUMP_START. With speed 20, period 3 and d 0.5, that is
// 0.075 s. smoothstep eases the height in over t 0..1.57. sin(t) then swings it between
// BUMP_HEIGHTS.x and BUMP_HEIGHTS.y, extrapolating beyond both. exp() decays it with time and
// distance. A radius of 0 gives k = 1 everywhere.
const char* const shPostDistortion_frag_glsl = R"(SHADER_HEADER
in vec2 FragPos;
out vec4 FragColor;
uniform sampler2D iChannel0;
uniform vec4 iRegionUV;
uniform vec2 POSITION;
uniform vec2 BUMP_HEIGHTS;
uniform float BUMP_RANGE_RADIUS;
uniform float BUMP_RANGE_RAMP;
uniform float BUMP_PERIOD;
uniform float BUMP_SPEED;
uniform float BUMP_ATTENUATION;
uniform float BUMP_START;
uniform float BUMP_COLOR;
uniform bool BUMP_DEBUG;
void main()
{
	vec2 uv0 = FragPos / iResolution;
	vec4 r = iRegionUV;
	if (uv0.x < r.x || uv0.x > r.x + r.z || 1.0 - uv0.y < r.y || 1.0 - uv0.y > r.y + r.w) {
		FragColor = texture(iChannel0, uv0);
		return;
	}
	vec2 uv = vec2((uv0.x - r.x) / r.z, (1.0 - uv0.y - r.y) / r.w) * 2.0 - 1.0;
	float factor = 1.0;
	float debug = 0.0;
	float d = length(uv - POSITION);
	float t = (iTime - BUMP_START) * BUMP_SPEED - d * BUMP_PERIOD;
	if (t > 0.0) {
		float k = pow(BUMP_RANGE_RADIUS <= 0.0 ? 1.0 : 1.0 - min(d / BUMP_RANGE_RADIUS, 1.0), BUMP_RANGE_RAMP);
		float h = smoothstep(0.0, 1.57, t) * mix(BUMP_HEIGHTS.x, BUMP_HEIGHTS.y, sin(t));
		factor = 1.0 + h * k * exp(-0.02 * (t + d) * BUMP_ATTENUATION);
		uv /= factor;
		if (BUMP_DEBUG && d <= BUMP_RANGE_RADIUS) debug = 1.0;
	}
	uv = (uv + 1.0) * 0.5;
	uv = uv * r.zw + r.xy;
	uv.y = 1.0 - uv.y;
	vec4 col = texture(iChannel0, uv) + vec4(debug, 0.0, 0.0, 0.0);
	col.rgb *= mix(1.0, factor, BUMP_COLOR);
	FragColor = clamp(col, 0.0, 1.0);
}
)";

}  // namespace

// Both stage sources must be set before the base compile. Uniform locations can only be looked up
// after it, against the linked program. The lookups run even when compilation failed, and the
// result is still returned.
bool shPostDistortion::Compile() {
  SetStageSource(SHADER_VERTEX, kPostPixelVertexSource, "shPostDistortion_vert_glsl");
  SetStageSource(SHADER_FRAGMENT, shPostDistortion_frag_glsl, "shPostDistortion_frag_glsl");
  const bool compiled = shShader2D::Compile();
  LookUpUniform(program, "iChannel0", iChannel0);
  LookUpUniform(program, "iRegionUV", iRegionUV);
  LookUpUniform(program, "POSITION", POSITION);
  LookUpUniform(program, "BUMP_HEIGHTS", BUMP_HEIGHTS);
  LookUpUniform(program, "BUMP_RANGE_RADIUS", BUMP_RANGE_RADIUS);
  LookUpUniform(program, "BUMP_RANGE_RAMP", BUMP_RANGE_RAMP);
  LookUpUniform(program, "BUMP_PERIOD", BUMP_PERIOD);
  LookUpUniform(program, "BUMP_SPEED", BUMP_SPEED);
  LookUpUniform(program, "BUMP_ATTENUATION", BUMP_ATTENUATION);
  LookUpUniform(program, "BUMP_START", BUMP_START);
  LookUpUniform(program, "BUMP_COLOR", BUMP_COLOR);
  LookUpUniform(program, "BUMP_DEBUG", BUMP_DEBUG);
  return compiled;
}

// The region is forced to the whole target (0,0,1,1) on every bind. The shader's pass-through
// branch therefore never applies, and every pixel takes the bump path. The effect exposes no
// parameter for the region.
void shPostDistortion::Bind() {
  BindPass();
  iRegionUV.value[0] = iRegionUV.value[1] = 0.0f;
  iRegionUV.value[2] = iRegionUV.value[3] = 1.0f;
  UploadUniform(iRegionUV);
  UploadUniform(iChannel0);
  UploadUniform(POSITION);
  UploadUniform(BUMP_HEIGHTS);
  UploadUniform(BUMP_RANGE_RADIUS);
  UploadUniform(BUMP_RANGE_RAMP);
  UploadUniform(BUMP_PERIOD);
  UploadUniform(BUMP_SPEED);
  UploadUniform(BUMP_ATTENUATION);
  UploadUniform(BUMP_START);
  UploadUniform(BUMP_COLOR);
  UploadUniform(BUMP_DEBUG);
}

// The descriptor is a function-local static, built on the first call with fxBase's descriptor as
// parent. Every later call returns the same object.
ClassDesc* fxPostDistortion::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxPostDistortion", &fxPostDistortion::Create);
  return &desc;
}

fxBase* fxPostDistortion::Create(ClassDesc* desc) { return CreateEffect<fxPostDistortion>(desc); }

// Each offset points at a uniform record's value inside the effect's shader. An edited parameter
// is therefore exactly what the next Bind uploads.
ClassDesc* fxPostDistortion::InitClassDesc() {
  using fx = fxPostDistortion;
  ClassDesc* desc = GetClassDesc();
  desc->category = "Post";
  desc->color = 0xff7c2f99u;
  // Repeat calls only refresh the category and colour. The parameter list is filled once, so
  // entries are never added twice.
  if (!desc->params.empty()) return desc;
  desc->AddParam(ParamVec2, "Position", NOCTURN_FIELD_OFFSET(fx, shader.POSITION.value))->SetRange(-1.0f, 1.0f);
  desc->AddParam(ParamVec2, ">.BumpHeights", NOCTURN_FIELD_OFFSET(fx, shader.BUMP_HEIGHTS.value))->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamFloat, "  BumpRangeRadius", NOCTURN_FIELD_OFFSET(fx, shader.BUMP_RANGE_RADIUS.value))
      ->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "  BumpRangeRamp", NOCTURN_FIELD_OFFSET(fx, shader.BUMP_RANGE_RAMP.value))
      ->SetRange(0.1f, 10.0f);
  desc->AddParam(ParamFloat, "  BumpPeriod", NOCTURN_FIELD_OFFSET(fx, shader.BUMP_PERIOD.value))->SetRange(0.0f, 10.0f);
  desc->AddParam(ParamFloat, "  BumpSpeed", NOCTURN_FIELD_OFFSET(fx, shader.BUMP_SPEED.value))->SetRange(-10.0f, 10.0f);
  desc->AddParam(ParamFloat, "  BumpAttenuation", NOCTURN_FIELD_OFFSET(fx, shader.BUMP_ATTENUATION.value))
      ->SetRange(0.0f, 30.0f);
  // BumpStart gets no range, since it is compared against iTime in the shader.
  desc->AddParam(ParamFloat, "  BumpStart", NOCTURN_FIELD_OFFSET(fx, shader.BUMP_START.value));
  desc->AddParam(ParamFloat, "  BumpColor", NOCTURN_FIELD_OFFSET(fx, shader.BUMP_COLOR.value))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamBool, "  BumpDebug", NOCTURN_FIELD_OFFSET(fx, shader.BUMP_DEBUG.value));
  return desc;
}

// Compilation needs a live GL context, so without one the shader is left unbuilt.
void fxPostDistortion::OnStartDemo() {
  if (IsGlContextAlive()) shader.Compile();
}

void fxPostDistortion::OnUpdate() { RunPostPass(*this, shader, true); }
