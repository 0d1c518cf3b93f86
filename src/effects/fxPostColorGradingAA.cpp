// fxPostColorGradingAA: the table generator, the post shader, the class descriptor and the update.
#include "effects/fxPostColorGradingAA.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "core/LogConsole.h"
#include "gpu/GlContext.h"
#include "gpu/Texture.h"
#include "shaders/ShaderSources.h"

namespace {

// One invocation fills one table entry: the entry at p holds the graded colour of p / 31, so p =
// (31, 0, 0) is pure red. With every setting at 0 the table is the identity: lift is 2 -
// pi/acos(0) = 0, gain is pi/(pi/2) - 1 = 1, gamma is e to the 0 = 1, the contrast factor is 259 x
// 255 / (255 x 259) = 1, saturation is (0 + 1) squared = 1 and brightness is 0. Each setting is
// squared with its sign kept, so small moves act gently. Inverse Sat negates s, which mirrors the
// colour through its grey. Invocations at 32 or beyond on any axis return without writing.
const char* const shColorGradingLUTGen_comp_glsl = R"(SHADER_RAW
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
layout(rgba32f, binding = 0) writeonly uniform image3D LUT;
uniform float LIFT;
uniform float GAMMA;
uniform float GAIN;
uniform float BRIGHTNESS;
uniform float CONTRAST;
uniform float SATURATION;
uniform int INV_SATURATION;
uniform int LUMA_COLOR_PROFILE;
const float PI = 3.14159265358979;
// acos reaches 0 at +-1 and the division above it becomes infinite: stay just inside.
float SafeAcos(float x) { return acos(clamp(x, -0.9999, 0.9999)); }
void main()
{
	ivec3 p = ivec3(gl_GlobalInvocationID);
	if (any(greaterThanEqual(p, ivec3(32)))) return;
	vec4 c = vec4(vec3(p) / 31.0, 1.0);
	float lift = 2.0 - PI / SafeAcos(-LIFT * LIFT * sign(LIFT));
	float gamma = exp(2.0 * GAMMA * GAMMA * sign(GAMMA));
	float gain = PI / SafeAcos(GAIN * GAIN * sign(GAIN)) - 1.0;
	float brightness = BRIGHTNESS * BRIGHTNESS * sign(BRIGHTNESS);
	float k = CONTRAST * CONTRAST * sign(CONTRAST);
	float s = (SATURATION + 1.0) * (SATURATION + 1.0);
	if (INV_SATURATION == 1) s = -s;
	float f = 259.0 * (255.0 * k + 255.0) / (255.0 * (259.0 - 255.0 * k));
	// A negative lift takes dark inputs below 0, where pow is undefined: they stay black.
	c = pow(max(c * (gain - lift) + lift, vec4(0.0)), vec4(1.0 / gamma));
	c = clamp(f * (c - 0.5) + 0.5, 0.0, 1.0) + brightness;
	vec3 w = LUMA_COLOR_PROFILE == 0 ? vec3(0.2126, 0.7152, 0.0722) : vec3(0.299, 0.587, 0.114);
	c = s * c + (1.0 - s) * dot(c.rgb, w);
	imageStore(LUT, p, clamp(c, 0.0, 1.0));
}
)";

// The switches (SHOW_LUT, FXAA_SHOW_EDGES, TONEMAP_PROFILE, PIXEL_ALIGNED and the APPLY_ flags) are
// defined as constants in front of this text (see SwitchDefines): a software rasterizer runs every
// branch of a uniform switch, so a feature turned off must not be in the program at all.
// PIXEL_ALIGNED: the quad covers the copy texel for texel, so the picture's samples at texel centres
// (the pixel and its four diagonal neighbours) are read as texels, clamped at the edges as the
// sampler would.
const char* const shPostColorGradingAA_frag_glsl = R"(
in vec2 TexCoords;
out vec4 FragColor;
uniform sampler2D sFramebuffer;
uniform sampler3D sColorGradingLUT;
uniform sampler2D sBlueNoise;
uniform int LUMA_COLOR_PROFILE;
uniform float DITHER_POW;
uniform float VIGNETTING_POW;
uniform float FXAA_LUMA_THRESHOLD;
uniform float FXAA_MUL_REDUCE;
uniform float FXAA_MIN_REDUCE;
uniform int FXAA_MAX_SPAN;
float Luma(vec3 c)
{
	return LUMA_COLOR_PROFILE == 0 ? dot(c, vec3(0.2126, 0.7152, 0.0722)) : dot(c, vec3(0.299, 0.587, 0.114));
}
vec3 Texel(ivec2 p)
{
	return texelFetch(sFramebuffer, clamp(p, ivec2(0), textureSize(sFramebuffer, 0) - 1), 0).rgb;
}
vec3 Tap(vec2 uv, vec2 offset)
{
	if (PIXEL_ALIGNED) return Texel(ivec2(gl_FragCoord.xy) + ivec2(offset));
	return texture(sFramebuffer, uv + offset / iResolution).rgb;
}
vec3 Fxaa(vec2 uv, vec3 M)
{
	vec3 TL = Tap(uv, vec2(-1.0, 1.0));
	vec3 TR = Tap(uv, vec2(1.0, 1.0));
	vec3 BR = Tap(uv, vec2(-1.0, -1.0));
	vec3 BL = Tap(uv, vec2(1.0, -1.0));
	float lM = Luma(M), lTL = Luma(TL), lTR = Luma(TR), lBR = Luma(BR), lBL = Luma(BL);
	float lMin = min(lM, min(min(lTL, lTR), min(lBL, lBR)));
	float lMax = max(lM, max(max(lTL, lTR), max(lBL, lBR)));
	if (lMax - lMin <= lMax * FXAA_LUMA_THRESHOLD) return M;
	vec2 dir = vec2(-((lTL + lTR) - (lBL + lBR)), (lTL + lBL) - (lTR + lBR));
	float reduce = max((lTL + lTR + lBL + lBR) * 0.25 * FXAA_MUL_REDUCE, FXAA_MIN_REDUCE);
	float span = float(FXAA_MAX_SPAN);
	dir = clamp(dir / (reduce + min(abs(dir.x), abs(dir.y))), -span, span) / iResolution;
	// The four filtered taps along the edge run as a loop that the compiler cannot unroll: software
	// GL runs both sides of every branch (and past an early return), but leaves a loop once no pixel
	// of a block is still in it, so a block without an edge pays one tap instead of four.
	int last = 3 + int(min(abs(iTime), 0.0));
	vec3 nearSum = vec3(0.0), farSum = vec3(0.0);
	for (int i = 0; ; i++) {
		vec2 at = i == 0 ? uv - dir / 6.0 : i == 1 ? uv + dir / 6.0 : i == 2 ? uv - dir / 2.0 : uv + dir / 2.0;
		vec3 t = texture(sFramebuffer, at).rgb;
		if (i < 2) nearSum += t; else farSum += t;
		if (i >= last)
			break;
	}
	vec3 c2 = 0.5 * nearSum;
	vec3 c4 = c2 * 0.5 + 0.25 * farSum;
	float l4 = Luma(c4);
	vec3 result = (l4 < lMin || l4 > lMax) ? c2 : c4;
	if (FXAA_SHOW_EDGES) result.g = 1.0;
	return result;
}
void main()
{
	vec2 uv = TexCoords;
	vec4 source = PIXEL_ALIGNED ? texelFetch(sFramebuffer, ivec2(gl_FragCoord.xy), 0) : texture(sFramebuffer, uv);
	vec3 col = APPLY_AA ? Fxaa(uv, source.rgb) : source.rgb;
	if (APPLY_GRADING) col = texture(sColorGradingLUT, 0.015625 + 0.96875 * col).rgb;
	if (TONEMAP_PROFILE == 1) col = 1.35 * col / (1.0 + col);
	if (TONEMAP_PROFILE == 2) col = col * (2.51 * col + 0.03) / (col * (2.43 * col + 0.59) + 0.14);
	// pow is undefined below 0 (a float picture may hold negative values).
	if (APPLY_GAMMA) col = pow(max(col, vec3(0.0)), vec3(LUMA_COLOR_PROFILE == 0 ? 0.416666 : 0.454545));
	if (APPLY_VIGNETTING) {
		float base = max(16.0 * uv.x * uv.y * (1.0 - uv.x) * (1.0 - uv.y), 1e-20);
		col *= 0.5 + 0.5 * pow(base, VIGNETTING_POW);
	}
	if (APPLY_DITHER) {
		vec2 p = uv * iResolution + 1337.0 * fract(iTime);
		// The nearest, repeating sample at p / 1024 as a texel read: p is never negative. The wrap
		// divides in floats: below 2^24 the floor of the quotient is the integer one, and software GL
		// divides integers one lane at a time.
		ivec2 noiseSize = max(textureSize(sBlueNoise, 0), ivec2(1));
		ivec2 texel = ivec2(p / 1024.0 * vec2(noiseSize));
		texel -= noiseSize * ivec2(floor(vec2(texel) / vec2(noiseSize)));
		vec3 n = texelFetch(sBlueNoise, texel, 0).rgb;
		n = mix(vec3(1.0) - sqrt(0.5 * n - 0.25), sqrt(0.5 * n), lessThan(n, vec3(0.5)));
		float q = exp2(DITHER_POW);
		col = q * floor((col / q + (2.0 * n - 0.5) / 255.0) * 255.0) / 255.0;
	}
	if (SHOW_LUT) {
		ivec2 px = ivec2(uv * iResolution);
		if (px.x < 1024 && px.y < 32)
			col = texture(sColorGradingLUT, vec3(float(px.x % 32), float(px.y % 32), float(px.x / 32)) / 31.0).rgb;
	}
	FragColor = vec4(col, source.a);
}
)";

// Each item's position is its value: 0 takes the Rec.709 luma weights and 1 the Rec.601 ones, in
// both the table and the picture shader.
const char* const kLumaProfileItems[] = {"Rec.709 / Rec. 2020", "Rec.601"};
// 0 leaves the colour as it is, 1 is 1.35 x c / (1 + c) and 2 is the rational curve in the
// fragment shader; Switches turns any other stored value into 0.
const char* const kTonemapItems[] = {"Off", "Reinhardt", "ACES"};

// A grading value that moved since the table was computed (a NaN on either side always counts).
bool Changed(GradingFloat& record) {
  if (record.value == record.lastValue) return false;
  // Storing the new value makes the next call with the same value report no change.
  record.lastValue = record.value;
  return true;
}

void UploadGrading(const GradingFloat& record) {
  // A location of -1 (no program, or the uniform was not found) skips the upload.
  if (record.location >= 0) glUniform1f(record.location, record.value);
}

}  // namespace

// ---- shColorGradingLUTGen ----

bool shColorGradingLUTGen::Compile() {
  SetStageSource(SHADER_COMPUTE, shColorGradingLUTGen_comp_glsl, "shColorGradingLUTGen_comp_glsl");
  const bool compiled = shShader::Compile();
  // Without a program every location is -1, so all later uploads are skipped.
  const auto find = [this](const char* name) { return program ? glGetUniformLocation(program, name) : -1; };
  LIFT.location = find("LIFT");
  GAMMA.location = find("GAMMA");
  GAIN.location = find("GAIN");
  BRIGHTNESS.location = find("BRIGHTNESS");
  CONTRAST.location = find("CONTRAST");
  SATURATION.location = find("SATURATION");
  INV_SATURATION.location = find("INV_SATURATION");
  LUMA_COLOR_PROFILE.location = find("LUMA_COLOR_PROFILE");
  if (program) UploadValues(LUMA_COLOR_PROFILE.value);
  return compiled;
}

void shColorGradingLUTGen::UploadValues(int32_t lumaProfile) {
  // The profile is stored first so the upload below sends it; Inverse Sat goes as an int, 0 or 1.
  LUMA_COLOR_PROFILE.value = lumaProfile;
  UploadGrading(LIFT);
  UploadGrading(GAMMA);
  UploadGrading(GAIN);
  UploadGrading(BRIGHTNESS);
  UploadGrading(CONTRAST);
  UploadGrading(SATURATION);
  if (INV_SATURATION.location >= 0) glUniform1i(INV_SATURATION.location, INV_SATURATION.value ? 1 : 0);
  UploadUniform(LUMA_COLOR_PROFILE);
}

// ---- shPostColorGradingAA ----

uint32_t shPostColorGradingAA::Switches() const {
  // A profile outside the list behaves as off, as the shader's comparisons did.
  const int32_t profile = TONEMAP_PROFILE.value;
  const uint32_t tonemap = profile == 1 || profile == 2 ? static_cast<uint32_t>(profile) : 0u;
  // Bits 0 to 7 hold the switches in SwitchDefines' name order, and bits 8 and up hold the tonemap
  // profile. For example, anti-aliasing and grading on with ACES gives 64 | 32 | 2 << 8 = 608.
  return (SHOW_LUT.value ? 1u : 0u) | (FXAA_SHOW_EDGES.value ? 2u : 0u) | (APPLY_DITHER.value ? 4u : 0u) |
         (APPLY_GAMMA.value ? 8u : 0u) | (APPLY_VIGNETTING.value ? 16u : 0u) | (APPLY_GRADING.value ? 32u : 0u) |
         (APPLY_AA.value ? 64u : 0u) | (pixelAligned ? 128u : 0u) | (tonemap << 8);
}

// Turns the bits back into constants in front of the fragment text, so the names must stay in the
// bit order of Switches. For example, 608 gives APPLY_GRADING and APPLY_AA true, the other six
// false, and TONEMAP_PROFILE 2.
std::string shPostColorGradingAA::SwitchDefines(uint32_t switches) {
  std::string text = "SHADER_HEADER\n";
  const char* const names[] = {"SHOW_LUT",         "FXAA_SHOW_EDGES", "APPLY_DITHER", "APPLY_GAMMA",
                               "APPLY_VIGNETTING", "APPLY_GRADING",   "APPLY_AA",     "PIXEL_ALIGNED"};
  for (uint32_t i = 0; i < 8; ++i) {
    text += std::string("#define ") + names[i] + ((switches >> i) & 1u ? " true\n" : " false\n");
  }
  text += "#define TONEMAP_PROFILE " + std::to_string(switches >> 8) + "\n";
  return text;
}

bool shPostColorGradingAA::Compile() {
  // The noise is loaded here as well, so a compile that runs before the start of the demo also has
  // it.
  LoadNoiseTexture(BlueNoiseTexture(), kBlueNoiseFile, 0);
  SetStageSource(SHADER_VERTEX, shShader2D_vert_glsl, "shPostColorGradingAA_vert_glsl");
  // Kept so that Bind can tell when a switch has moved away from the program that was built.
  compiledSwitches = Switches();
  // The text is held in a member, so the pointer handed to the stage stays valid after Compile
  // returns.
  fragmentText = SwitchDefines(compiledSwitches) + shPostColorGradingAA_frag_glsl;
  // The assignment above may have moved the text the stage pointed at, so the old pointer is
  // dropped before the new one is set.
  stages[SHADER_FRAGMENT].textPointer = nullptr;
  SetStageSource(SHADER_FRAGMENT, fragmentText.c_str(), "shPostColorGradingAA_frag_glsl");
  const bool compiled = shShader2D::Compile();
  LookUpUniform(program, "sFramebuffer", sFramebuffer);
  LookUpUniform(program, "sColorGradingLUT", sColorGradingLUT);
  LookUpUniform(program, "sBlueNoise", sBlueNoise);
  LookUpUniform(program, "LUMA_COLOR_PROFILE", LUMA_COLOR_PROFILE);
  LookUpUniform(program, "DITHER_POW", DITHER_POW);
  LookUpUniform(program, "VIGNETTING_POW", VIGNETTING_POW);
  LookUpUniform(program, "FXAA_LUMA_THRESHOLD", FXAA_LUMA_THRESHOLD);
  LookUpUniform(program, "FXAA_MUL_REDUCE", FXAA_MUL_REDUCE);
  LookUpUniform(program, "FXAA_MIN_REDUCE", FXAA_MIN_REDUCE);
  LookUpUniform(program, "FXAA_MAX_SPAN", FXAA_MAX_SPAN);
  return compiled;
}

void shPostColorGradingAA::Bind() {
  // A switch turned since the last compile: the program for the new set replaces it (the stage
  // cache keeps each text compiled once).
  pixelAligned = PixelAligned();
  // Only an existing program is rebuilt here, so with no program no recompile is tried on every
  // frame.
  if (program != 0 && Switches() != compiledSwitches) Compile();
  BindPass();
  // Texture units: 0 holds the picture copy, 1 the grading table and 2 the blue noise; unit 0 is
  // active again before the uniforms are uploaded.
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_3D, table);
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, BlueNoiseTexture().GetGLTexture());
  glActiveTexture(GL_TEXTURE0);
  // The sliders are powers of two: Mult Reduce 3 gives 1/8 and Min Reduce 7 gives 1/128. The
  // reduce term keeps the divisor of the edge direction away from 0 in flat areas.
  FXAA_MUL_REDUCE.value = std::ldexp(1.0f, -multReduce);
  FXAA_MIN_REDUCE.value = std::ldexp(1.0f, -minReduce);
  UploadUniform(sFramebuffer);
  UploadUniform(sColorGradingLUT);
  UploadUniform(sBlueNoise);
  UploadUniform(LUMA_COLOR_PROFILE);
  UploadUniform(DITHER_POW);
  UploadUniform(VIGNETTING_POW);
  UploadUniform(FXAA_LUMA_THRESHOLD);
  UploadUniform(FXAA_MUL_REDUCE);
  UploadUniform(FXAA_MIN_REDUCE);
  UploadUniform(FXAA_MAX_SPAN);
}

// The extra units are cleared in reverse order, and unit 0 is made active before the base unbind.
void shPostColorGradingAA::Unbind() {
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_3D, 0);
  glActiveTexture(GL_TEXTURE0);
  shPostPass::Unbind();
}

// ---- fxPostColorGradingAA ----

ClassDesc* fxPostColorGradingAA::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxPostColorGradingAA", &fxPostColorGradingAA::Create);
  return &desc;
}

fxBase* fxPostColorGradingAA::Create(ClassDesc* desc) { return CreateEffect<fxPostColorGradingAA>(desc); }

ClassDesc* fxPostColorGradingAA::InitClassDesc() {
  using fx = fxPostColorGradingAA;
  ClassDesc* desc = GetClassDesc();
  desc->category = "Post";
  desc->color = 0xff7c2f99u;
  // Parameters are declared only on the first run.
  if (!desc->params.empty()) return desc;
  desc->AddParam(ParamEnum, "Luma Color Profile", NOCTURN_FIELD_OFFSET(fx, LumaColorProfile))
      ->SetEnumItems(kLumaProfileItems, 2);
  // Show LUT draws the table where uv is 0 as a 1024 x 32 strip: 32 slices of 32 x 32 side by
  // side, with slice k starting at pixel x = 32k.
  desc->AddParam(ParamBool, "ColorGrading/Show LUT", NOCTURN_FIELD_OFFSET(fx, ShowLUT));
  desc->AddParam(ParamFloat, "ColorGrading/Lift", NOCTURN_FIELD_OFFSET(fx, lutGen.LIFT.value))->SetRange(-1.0f, 1.0f);
  desc->AddParam(ParamFloat, "ColorGrading/Gamma", NOCTURN_FIELD_OFFSET(fx, lutGen.GAMMA.value))->SetRange(-1.0f, 1.0f);
  desc->AddParam(ParamFloat, "ColorGrading/Gain", NOCTURN_FIELD_OFFSET(fx, lutGen.GAIN.value))->SetRange(-1.0f, 1.0f);
  desc->AddParam(ParamFloat, "ColorGrading/Brightness", NOCTURN_FIELD_OFFSET(fx, lutGen.BRIGHTNESS.value))
      ->SetRange(-1.0f, 1.0f);
  desc->AddParam(ParamFloat, "ColorGrading/Contrast", NOCTURN_FIELD_OFFSET(fx, lutGen.CONTRAST.value))
      ->SetRange(-1.0f, 1.0f);
  desc->AddParam(ParamFloat, "ColorGrading/Saturation", NOCTURN_FIELD_OFFSET(fx, lutGen.SATURATION.value))
      ->SetRange(-1.0f, 1.0f);
  desc->AddParam(ParamBool, "ColorGrading/Inverse Sat", NOCTURN_FIELD_OFFSET(fx, lutGen.INV_SATURATION.value));
  desc->AddParam(ParamBool, "Antialiasing/Show Edges", NOCTURN_FIELD_OFFSET(fx, shader.FXAA_SHOW_EDGES.value));
  // A pixel counts as an edge when the luma spread across it and its four diagonals is above lMax
  // x threshold; at 0.125 with lMax 0.8, the spread must pass 0.1.
  desc->AddParam(ParamFloat, "Antialiasing/Luma Treshold", NOCTURN_FIELD_OFFSET(fx, shader.FXAA_LUMA_THRESHOLD.value))
      ->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamIntSlider, "Antialiasing/Mult Reduce", NOCTURN_FIELD_OFFSET(fx, shader.multReduce))
      ->SetRangeInt(0, 8);
  desc->AddParam(ParamIntSlider, "Antialiasing/Min Reduce", NOCTURN_FIELD_OFFSET(fx, shader.minReduce))
      ->SetRangeInt(0, 9);
  // Caps the sampling offset along the edge per axis, in pixels.
  desc->AddParam(ParamIntSlider, "Antialiasing/Max Span", NOCTURN_FIELD_OFFSET(fx, shader.FXAA_MAX_SPAN.value))
      ->SetRangeInt(1, 16);
  desc->AddParam(ParamEnum, "Tonemap Profile", NOCTURN_FIELD_OFFSET(fx, shader.TONEMAP_PROFILE.value))
      ->SetEnumItems(kTonemapItems, 3);
  desc->AddParam(ParamBool, "Apply Color Grading", NOCTURN_FIELD_OFFSET(fx, shader.APPLY_GRADING.value));
  desc->AddParam(ParamBool, "Apply Anti-aliasing", NOCTURN_FIELD_OFFSET(fx, shader.APPLY_AA.value));
  desc->AddParam(ParamBool, "Apply Vignetting", NOCTURN_FIELD_OFFSET(fx, shader.APPLY_VIGNETTING.value));
  // A power of 0 would give a base of 1 to the 0 and a factor of 1 everywhere; the floor of 0.001
  // keeps a faint darkening at the edges.
  desc->AddParam(ParamFloat, "Vignetting Pow", NOCTURN_FIELD_OFFSET(fx, shader.VIGNETTING_POW.value))
      ->SetRange(0.001f, 1.0f);
  desc->AddParam(ParamBool, "Apply Gamma", NOCTURN_FIELD_OFFSET(fx, shader.APPLY_GAMMA.value));
  desc->AddParam(ParamBool, "Apply Dither", NOCTURN_FIELD_OFFSET(fx, shader.APPLY_DITHER.value));
  // The dither quantizes to steps of q / 255, where q is 2 to the Dither Pow: 1 gives steps of
  // 2/255 and 6 gives steps of 64/255.
  desc->AddParam(ParamFloat, "Dither Pow", NOCTURN_FIELD_OFFSET(fx, shader.DITHER_POW.value))->SetRange(1.0f, 6.0f);
  return desc;
}

fxPostColorGradingAA::~fxPostColorGradingAA() { DeleteTable(); }

void fxPostColorGradingAA::DeleteTable() {
  // With nothing to delete, lutDirty is left as it is.
  if (lutTexture == 0) return;
  LogPrintf(GetLog(), "[fxPostColorGradingAA] unload LUT\n");
  // The name is dropped even without a context, and lutDirty makes the next table be computed
  // afresh.
  if (IsGlContextAlive()) glDeleteTextures(1, &lutTexture);
  lutTexture = 0;
  lutDirty = true;
}

void fxPostColorGradingAA::OnStartDemo() {
  // Without a context there is no table; OnUpdate returns early in the same case.
  if (!IsGlContextAlive()) return;
  // Read with the load (its prefetch decodes it ahead) rather than by the first frame's compile.
  LoadNoiseTexture(BlueNoiseTexture(), kBlueNoiseFile, 0);
  // An existing table that is current is kept; otherwise storage is allocated again and the table
  // is marked dirty for UpdateTable to fill.
  if (!lutDirty && lutTexture != 0) return;
  if (lutTexture == 0) glGenTextures(1, &lutTexture);
  glBindTexture(GL_TEXTURE_3D, lutTexture);
  // Float RGBA matches the rgba32f image format that the compute shader writes, and the content is
  // undefined until the first dispatch. The fragment shader samples at 0.015625 + 0.96875 x
  // colour, that is 1/64 + 31/32 x colour, which puts 0 and 1 on the centres of the first and last
  // of 32 entries.
  glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA32F, kGradingLutSize, kGradingLutSize, kGradingLutSize, 0, GL_RGBA, GL_FLOAT,
               nullptr);
  // Clamping at the edges and linear filtering let colours between entries interpolate, while
  // samples at the edges stay inside the table.
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_3D, 0);
  lutDirty = true;
}

// The table is freed at the end of each demo and made again at the next start.
void fxPostColorGradingAA::OnEndDemo() { DeleteTable(); }

bool fxPostColorGradingAA::UpdateTable() {
  // A profile from a timeline file outside the list behaves as the nearest entry.
  const int32_t profile = std::clamp(LumaColorProfile, 0, 1);
  // The saturation step uses the profile's luma weights, so a change of profile needs a new table.
  if (profile != lutProfile) {
    lutDirty = true;
    lutProfile = profile;
  }
  // Every value is checked (and its last value updated), not only up to the first change.
  bool changed = Changed(lutGen.LIFT);
  changed = Changed(lutGen.GAMMA) || changed;
  changed = Changed(lutGen.GAIN) || changed;
  changed = Changed(lutGen.BRIGHTNESS) || changed;
  changed = Changed(lutGen.CONTRAST) || changed;
  changed = Changed(lutGen.SATURATION) || changed;
  // Inverse Sat is a bool with no Changed helper, so it is compared here.
  if (lutGen.INV_SATURATION.value != lutGen.INV_SATURATION.lastValue) {
    lutGen.INV_SATURATION.lastValue = lutGen.INV_SATURATION.value;
    changed = true;
  }
  if (changed) lutDirty = true;
  // When nothing moved and the table is current, there is no dispatch this frame.
  if (!lutDirty) return false;
  // An update before the start of demo has no table yet: it is made here.
  if (lutTexture == 0) OnStartDemo();

  LogPrintf(GetLog(), "[shColorGradingLUTGen] recalculating LUT\n");
  lutGen.Bind();
  glBindTexture(GL_TEXTURE_3D, lutTexture);
  // Image unit 0 matches the compute shader's binding = 0, and the layered binding makes every
  // slice of the 3D texture writable.
  glBindImageTexture(0, lutTexture, 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_RGBA32F);
  // Called after Bind, since glUniform writes to the program in use.
  lutGen.UploadValues(profile);
  if (lutGen.HasProgram()) {
    // The 4 x 4 x 4 work groups tile the table: for 32 entries per axis, that is 8 groups per
    // axis.
    glDispatchCompute(kGradingLutSize / 4, kGradingLutSize / 4, kGradingLutSize / 4);
    // Sampled as a texture afterwards, not only read as an image.
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_FETCH_BARRIER_BIT);
    // Counts only the dispatches that actually ran.
    ++lutComputeCount;
  }
  lutDirty = false;
  // The image and texture are unbound before the generator is unbound, so no writable image is
  // left attached.
  glBindImageTexture(0, 0, 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_RGBA32F);
  glBindTexture(GL_TEXTURE_3D, 0);
  lutGen.Unbind();
  return true;
}

void fxPostColorGradingAA::OnUpdate() {
  if (!IsGlContextAlive()) return;
  // Refreshed before the pass so this frame's settings are already in the table.
  UpdateTable();
  // Show LUT is a switch, so a change of it makes the shader's next Bind rebuild the program.
  shader.SHOW_LUT.value = ShowLUT;
  // Clamped as in UpdateTable, so the picture and the table use the same weights.
  shader.LUMA_COLOR_PROFILE.value = std::clamp(LumaColorProfile, 0, 1);
  // Set every frame because the table texture can be deleted and made again under a new name.
  shader.table = lutTexture;
  RunPostPass(*this, shader, false);
}
