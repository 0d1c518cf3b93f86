// fxPostVHS: its shader, the tint source, the class descriptor and the post pass.
#include "effects/fxPostVHS.h"

#include "effects/fxDemoGlobalParams.h"

#include <epoxy/gl.h>

#include "shaders/ShaderSources.h"
#include "gpu/Texture.h"

namespace {

// These constant names are indexed by stage. UpdateStageSwitches reads its amounts table in this
// same order, so both lists must change together.
const char* const kStageConstants[kVhsStageCount] = {"ENABLE_SCREEN_DISTORTION",
                                                     "ENABLE_VIGNETTE",
                                                     "ENABLE_MONOCHROME",
                                                     "ENABLE_NOISE",
                                                     "ENABLE_HBL_LINES",
                                                     "ENABLE_JUMPS",
                                                     "ENABLE_WHITE_LINES",
                                                     "ENABLE_NOISE_LINES",
                                                     "ENABLE_WOBBLE"};

// A stage is compiled in only when its amount is above this. An amount of 0.00005 leaves the
// stage's branch out of the shader entirely.
constexpr float kStageThreshold = 0.0001f;

// The tint of the global parameters in force (a timeline item, else the default instance).
glm::vec4 DefaultMonochromeColor() { return DemoGlobalParams::Current->MonochromeColor; }
// SetVhsMonochromeColorSource replaces this source. Passing null restores the default.
MonochromeColorFn monochromeSource = DefaultMonochromeColor;

const char* const shPostVHS_frag_glsl = R"(SHADER_HEADER
in vec2 FragPos;
out vec4 FragColor;
uniform sampler2D iChannel0;
uniform sampler2D iChannel1;
uniform vec4 iRegionUV;
uniform float SCREEN_DISTORTION;
uniform float VIGNETTE;
uniform float VIGNETTE_APERTURE;
uniform float VIGNETTE_OSCILLATION;
uniform float MONOCHROME;
uniform vec4 MONOCHROME_COLOR;
uniform float NOISE;
uniform float NOISE_SCALE;
uniform float HBL_LINES;
uniform float HBL_LINES_HEIGHT;
uniform float HBL_LINES_SPEED;
uniform float JUMP_VERTICAL;
uniform float JUMP_VERTICAL_FREQ;
uniform float JUMP_HORIZONTAL;
uniform float JUMP_HORIZONTAL_FREQ;
uniform float WHITE_LINES;
uniform float WHITE_LINES_START;
uniform float WHITE_LINES_END;
uniform float WHITE_LINES_HEIGHT;
uniform float NOISE_LINES;
uniform float NOISE_LINES_FREQ;
uniform float WOBBLE;
uniform float WOBBLE_BAND;
const float PI = 3.14159265358979;
float Rand(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }
float OnOff(float a, float b, float f) { return sin(iTime + a * cos(iTime * b)) >= 1.0 - 0.99 * f ? 1.0 : 0.0; }
vec4 Tex(vec2 uv) { return texture(iChannel0, vec2(uv.x * iRegionUV.z + iRegionUV.x, 1.0 - uv.y * iRegionUV.w - iRegionUV.y)); }
float Noise(vec2 p)
{
	float n = texture(iChannel1, vec2(1.0, 2.0 * cos(iTime)) * iTime * 8.0 + p).x;
	return n * n;
}
float Ramp(float y, float s, float e) { return (y >= s && y < e) ? 1.0 - (y - s) / (e - s) : 0.0; }
float SampleNoise(vec2 c) { return pow(texture(iChannel1, mod(c, 256.0) / iResolution).r, 7.0); }
void main()
{
	vec2 f = FragPos;
	vec2 uv0 = f / iResolution;
	vec4 r = iRegionUV;
	if (uv0.x < r.x || uv0.x > r.x + r.z || 1.0 - uv0.y < r.y || 1.0 - uv0.y > r.y + r.w) {
		FragColor = texture(iChannel0, uv0);
		return;
	}
	vec2 uv = vec2((uv0.x - r.x) / r.z, (1.0 - uv0.y - r.y) / r.w);
	if (ENABLE_SCREEN_DISTORTION == 1) {
		uv -= 0.5;
		uv += uv * SCREEN_DISTORTION * 10.0 * abs(uv.x * uv.x * uv.x * uv.y * uv.y * uv.y);
		uv += 0.5;
	}
	if (ENABLE_JUMPS == 1) {
		float dy = uv.y - mod(iTime / 4.0, 1.0);
		float w = 1.0 / (1.0 + 20.0 * dy * dy);
		uv.x += JUMP_HORIZONTAL * sin(10.0 * uv.y + iTime) / 50.0 * OnOff(4.0, 4.0, JUMP_HORIZONTAL_FREQ) * (1.0 + cos(80.0 * iTime)) * w;
		float s = 0.4 * OnOff(2.0, 3.0, JUMP_VERTICAL_FREQ) * (sin(iTime) * sin(20.0 * iTime) + 0.5 + 0.1 * sin(200.0 * iTime) * cos(iTime));
		uv.y = mod(uv.y + JUMP_VERTICAL * s, 1.0);
	}
	vec4 colour = Tex(uv);
	if (ENABLE_WOBBLE == 1) {
		float wx = 0.01 * WOBBLE * Rand(vec2(iTime, f.y));
		float tv = tan(0.15 * iTime + uv.y * PI * 0.67);
		float o = WOBBLE_BAND * wx * min(0.0, tv);
		vec4 c1 = Tex(uv + vec2(wx + o, 0.0));
		vec4 c2 = Tex((uv + vec2(1.5 * wx + 1.3 * o, 0.0)) * (1.0 + 0.005 * WOBBLE));
		colour = vec4(c2.r, c2.g, mix(c1.b, pow(c1.b, 0.67), WOBBLE), 1.0);
		colour.rgb = mix(colour.rgb, Tex(uv + vec2(o, 0.0)).rgb, 0.5);
	}
	if (ENABLE_NOISE_LINES == 1) {
		float iv = 450.0 / (1.0 + 9.0 * NOISE_LINES_FREQ);
		float rl = Rand(vec2(iTime, f.y));
		float on = floor(float(int(f.y + iTime * rl * 1000.0) % int(iv + 1.0)) / iv);
		float wh = NOISE_LINES * SampleNoise(f + iTime) * on;
		colour.rgb = min(vec3(1.0), colour.rgb + wh);
	}
	if (ENABLE_WHITE_LINES == 1) {
		float y = mod(4.0 * uv.y + iTime / 2.0 + sin(iTime + sin(0.63 * iTime)), WHITE_LINES_HEIGHT);
		colour += WHITE_LINES * Ramp(y, WHITE_LINES_START, WHITE_LINES_END) * Noise(uv * vec2(0.5, 1.0) + vec2(1.0, 3.0));
	}
	if (ENABLE_HBL_LINES == 1) {
		float h = mix(1.0, 30.0, HBL_LINES_HEIGHT);
		colour *= mix(1.0, (h + mod(30.0 * uv.y + iTime * HBL_LINES_SPEED, 4.0)) / (h + 1.0), HBL_LINES);
	}
	if (ENABLE_NOISE == 1) {
		colour.rgb += 0.5 * NOISE * (texture(iChannel1, vec2(1.0, 2.0 * cos(iTime)) * iTime * 8.0 + uv * NOISE_SCALE).x - 0.5);
	}
	if (ENABLE_VIGNETTE == 1) {
		float v = VIGNETTE_APERTURE + VIGNETTE_OSCILLATION * sin(iTime + 5.0 * cos(5.0 * iTime));
		colour.rgb -= VIGNETTE * (1.0 - (1.0 - v * (uv.y - 0.5) * (uv.y - 0.5)) * (1.0 - v * (uv.x - 0.5) * (uv.x - 0.5)));
	}
	colour = clamp(colour, 0.0, 1.0);
	if (ENABLE_MONOCHROME == 1) {
		vec4 weight = vec4(0.2126, 0.7152, 0.0722, 0.0);
		float I = dot(weight, colour);
		float M = dot(weight, MONOCHROME_COLOR);
		vec4 target;
		if (I <= M)
			// A tint of luma 0 has no scale to give: its darkest grey is the tint itself.
			target = M > 1e-6 ? MONOCHROME_COLOR * I / M : MONOCHROME_COLOR;
		else
			target = mix(MONOCHROME_COLOR, vec4(1.0), (I - M) / max(1.0 - M, 1e-6));
		colour.rgb += MONOCHROME * (target - colour).rgb;
	}
	FragColor = colour;
}
)";

}  // namespace

// Falls back to the default whenever no source is set.
glm::vec4 VhsMonochromeColor() { return monochromeSource ? monochromeSource() : DefaultMonochromeColor(); }

void SetVhsMonochromeColorSource(MonochromeColorFn source) {
  monochromeSource = source ? source : DefaultMonochromeColor;
}

// ---- shPostVHS ----

bool shPostVHS::UpdateStageSwitches() {
  // Jumps have no single amount, so their slot holds 0 here. Its switch is instead set below from
  // either jump amount; for example, JUMP_VERTICAL 0.3 with JUMP_HORIZONTAL 0 turns jumps on.
  const float amounts[kVhsStageCount] = {
      SCREEN_DISTORTION.value, VIGNETTE.value,    MONOCHROME.value, NOISE.value, HBL_LINES.value, 0.0f,
      WHITE_LINES.value,       NOISE_LINES.value, WOBBLE.value};
  bool changed = false;
  for (int32_t i = 0; i < kVhsStageCount; ++i) {
    int32_t on = amounts[i] > kStageThreshold ? 1 : 0;
    if (i == kVhsJumps) on = (JUMP_HORIZONTAL.value > kStageThreshold || JUMP_VERTICAL.value > kStageThreshold) ? 1 : 0;
    stageSwitches[i] = on;
    // EmitConstInt sits on the left of ||, so it runs for every stage even after a change has been
    // found.
    changed = EmitConstInt(kStageConstants[i], on) || changed;
  }
  // True when at least one emitted constant differed from its previous value.
  return changed;
}

// The noise texture is loaded before compiling, so the image is available when Bind puts it on
// unit 1.
bool shPostVHS::Compile() {
  LoadNoiseTexture(RgbaNoiseTexture(), kRgbaNoiseFile, 1);
  SetStageSource(SHADER_VERTEX, kPostPixelVertexSource, "shPostVHS_vert_glsl");
  SetStageSource(SHADER_FRAGMENT, shPostVHS_frag_glsl, "shPostVHS_frag_glsl");
  // A first compile before any bind still declares every switch.
  for (int32_t i = 0; i < kVhsStageCount; ++i) EmitConstInt(kStageConstants[i], stageSwitches[i]);
  // Uniform locations are looked up after the base compile, against the linked program. The
  // lookups run even if compilation failed.
  const bool compiled = shShader2D::Compile();
  LookUpUniform(program, "iChannel0", iChannel0);
  LookUpUniform(program, "iChannel1", iChannel1);
  LookUpUniform(program, "iRegionUV", iRegionUV);
  LookUpUniform(program, "SCREEN_DISTORTION", SCREEN_DISTORTION);
  LookUpUniform(program, "VIGNETTE", VIGNETTE);
  LookUpUniform(program, "VIGNETTE_APERTURE", VIGNETTE_APERTURE);
  LookUpUniform(program, "VIGNETTE_OSCILLATION", VIGNETTE_OSCILLATION);
  LookUpUniform(program, "MONOCHROME", MONOCHROME);
  LookUpUniform(program, "MONOCHROME_COLOR", MONOCHROME_COLOR);
  LookUpUniform(program, "NOISE", NOISE);
  LookUpUniform(program, "NOISE_SCALE", NOISE_SCALE);
  LookUpUniform(program, "HBL_LINES", HBL_LINES);
  LookUpUniform(program, "HBL_LINES_HEIGHT", HBL_LINES_HEIGHT);
  LookUpUniform(program, "HBL_LINES_SPEED", HBL_LINES_SPEED);
  LookUpUniform(program, "JUMP_VERTICAL", JUMP_VERTICAL);
  LookUpUniform(program, "JUMP_VERTICAL_FREQ", JUMP_VERTICAL_FREQ);
  LookUpUniform(program, "JUMP_HORIZONTAL", JUMP_HORIZONTAL);
  LookUpUniform(program, "JUMP_HORIZONTAL_FREQ", JUMP_HORIZONTAL_FREQ);
  LookUpUniform(program, "WHITE_LINES", WHITE_LINES);
  LookUpUniform(program, "WHITE_LINES_START", WHITE_LINES_START);
  LookUpUniform(program, "WHITE_LINES_END", WHITE_LINES_END);
  LookUpUniform(program, "WHITE_LINES_HEIGHT", WHITE_LINES_HEIGHT);
  LookUpUniform(program, "NOISE_LINES", NOISE_LINES);
  LookUpUniform(program, "NOISE_LINES_FREQ", NOISE_LINES_FREQ);
  LookUpUniform(program, "WOBBLE", WOBBLE);
  LookUpUniform(program, "WOBBLE_BAND", WOBBLE_BAND);
  return compiled;
}

// Stage switches are refreshed from the current amounts before anything is bound. The return value
// is not used here.
void shPostVHS::Bind() {
  UpdateStageSwitches();
  BindPass();
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, RgbaNoiseTexture().GetGLTexture());
  // Restores unit 0 as active, so later texture binds do not land on the noise unit.
  glActiveTexture(GL_TEXTURE0);
  // The region is reset to the whole target on every bind, so the shader's pass-through branch
  // never applies.
  iRegionUV.value[0] = iRegionUV.value[1] = 0.0f;
  iRegionUV.value[2] = iRegionUV.value[3] = 1.0f;
  // The tint is read afresh on every bind, so changes to the global parameters show up without
  // touching this effect.
  const glm::vec4 tint = VhsMonochromeColor();
  for (int i = 0; i < 4; ++i) MONOCHROME_COLOR.value[i] = tint[i];
  UploadUniform(iChannel0);
  UploadUniform(iChannel1);
  UploadUniform(iRegionUV);
  for (const UniformFloat* record : {&SCREEN_DISTORTION,
                                     &VIGNETTE,
                                     &VIGNETTE_APERTURE,
                                     &VIGNETTE_OSCILLATION,
                                     &MONOCHROME,
                                     &NOISE,
                                     &NOISE_SCALE,
                                     &HBL_LINES,
                                     &HBL_LINES_HEIGHT,
                                     &HBL_LINES_SPEED,
                                     &JUMP_VERTICAL,
                                     &JUMP_VERTICAL_FREQ,
                                     &JUMP_HORIZONTAL,
                                     &JUMP_HORIZONTAL_FREQ,
                                     &WHITE_LINES,
                                     &WHITE_LINES_START,
                                     &WHITE_LINES_END,
                                     &WHITE_LINES_HEIGHT,
                                     &NOISE_LINES,
                                     &NOISE_LINES_FREQ,
                                     &WOBBLE,
                                     &WOBBLE_BAND})
    UploadUniform(*record);
  // The tint is a vec4 and so is not in the float list; it is uploaded on its own after it.
  UploadUniform(MONOCHROME_COLOR);
}

// Unit 1 is cleared and unit 0 made active again before the base unbind, which handles unit 0.
void shPostVHS::Unbind() {
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  shPostPass::Unbind();
}

// ---- fxPostVHS ----

ClassDesc* fxPostVHS::GetClassDesc() {
  // The descriptor is a function-local static, built once with fxBase's descriptor as parent.
  static ClassDesc desc(fxBase::GetClassDesc(), "fxPostVHS", &fxPostVHS::Create);
  return &desc;
}

fxBase* fxPostVHS::Create(ClassDesc* desc) { return CreateEffect<fxPostVHS>(desc); }

// Every parameter is a float with a range and an offset into the shader's records.
// MONOCHROME_COLOR has no entry because its value comes from VhsMonochromeColor at bind time.
ClassDesc* fxPostVHS::InitClassDesc() {
  using fx = fxPostVHS;
  ClassDesc* desc = GetClassDesc();
  desc->category = "Post";
  desc->color = 0xff7c2f99u;
  // Repeat calls only refresh the category and colour, so parameters are never added twice.
  if (!desc->params.empty()) return desc;
  struct Entry {
    const char* key;
    uint64_t offset;
    float min, max;
  };
  const Entry entries[] = {
      {">>ScreenDistortion", NOCTURN_FIELD_OFFSET(fx, shader.SCREEN_DISTORTION.value), 0.0f, 1.0f},
      {">>Vignette", NOCTURN_FIELD_OFFSET(fx, shader.VIGNETTE.value), 0.0f, 1.0f},
      {"  VignetteAperture", NOCTURN_FIELD_OFFSET(fx, shader.VIGNETTE_APERTURE.value), 0.0f, 10.0f},
      {"  VignetteOscillation", NOCTURN_FIELD_OFFSET(fx, shader.VIGNETTE_OSCILLATION.value), 0.0f, 10.0f},
      {">>Noise", NOCTURN_FIELD_OFFSET(fx, shader.NOISE.value), 0.0f, 1.0f},
      {"  NoiseScale", NOCTURN_FIELD_OFFSET(fx, shader.NOISE_SCALE.value), 0.0f, 10.0f},
      {">>HblLines", NOCTURN_FIELD_OFFSET(fx, shader.HBL_LINES.value), 0.0f, 1.0f},
      {"  HblLinesHeight", NOCTURN_FIELD_OFFSET(fx, shader.HBL_LINES_HEIGHT.value), 0.0f, 1.0f},
      {"  HblLinesSpeed", NOCTURN_FIELD_OFFSET(fx, shader.HBL_LINES_SPEED.value), -10.0f, 10.0f},
      {">>JumpsV", NOCTURN_FIELD_OFFSET(fx, shader.JUMP_VERTICAL.value), 0.0f, 1.0f},
      {"  JumpsFreqV", NOCTURN_FIELD_OFFSET(fx, shader.JUMP_VERTICAL_FREQ.value), 0.0f, 1.0f},
      {">>JumpsH", NOCTURN_FIELD_OFFSET(fx, shader.JUMP_HORIZONTAL.value), 0.0f, 1.0f},
      {"  JumpsFreqH", NOCTURN_FIELD_OFFSET(fx, shader.JUMP_HORIZONTAL_FREQ.value), 0.0f, 1.0f},
      {">>WhiteLines", NOCTURN_FIELD_OFFSET(fx, shader.WHITE_LINES.value), 0.0f, 1.0f},
      {"  WhiteLinesStart", NOCTURN_FIELD_OFFSET(fx, shader.WHITE_LINES_START.value), 0.0f, 2.0f},
      {"  WhiteLinesEnd", NOCTURN_FIELD_OFFSET(fx, shader.WHITE_LINES_END.value), 0.0f, 2.0f},
      {"  WhiteLinesHeight", NOCTURN_FIELD_OFFSET(fx, shader.WHITE_LINES_HEIGHT.value), 0.0f, 2.0f},
      {">>NoiseLines", NOCTURN_FIELD_OFFSET(fx, shader.NOISE_LINES.value), 0.0f, 1.0f},
      {"  NoiseLinesFreq", NOCTURN_FIELD_OFFSET(fx, shader.NOISE_LINES_FREQ.value), 0.0f, 1.0f},
      {">>Wobble", NOCTURN_FIELD_OFFSET(fx, shader.WOBBLE.value), 0.0f, 1.0f},
      {"  WobbleBand", NOCTURN_FIELD_OFFSET(fx, shader.WOBBLE_BAND.value), 0.0f, 1.0f},
      {">>Monochrome", NOCTURN_FIELD_OFFSET(fx, shader.MONOCHROME.value), 0.0f, 1.0f},
  };
  // Entries are added in table order, with each range applied to the entry just added.
  for (const Entry& e : entries) desc->AddParam(ParamFloat, e.key, e.offset)->SetRange(e.min, e.max);
  return desc;
}

void fxPostVHS::OnUpdate() { RunPostPass(*this, shader, false); }
