// fxLensflare: its three shaders, class descriptor, targets and passes.
#include "effects/fxLensflare.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "core/LogConsole.h"
#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"

namespace {

// Each output texel averages a 2×2 block of the source at twice its own coordinates. vResolution
// is the output size, so TexCoords × vResolution gives the output texel. For example, when
// 1920×1080 is halved to 960×540, output texel (10, 5) averages source texels (20..21, 10..11).
// Alpha is written as 1, but DrawPass masks it off.
const char* const shDownscaler_frag_glsl = R"(SHADER_HEADER
in vec2 TexCoords;
out vec4 FragColor;
uniform sampler2D sFramebuffer;
uniform vec2 vResolution;
void main()
{
	ivec2 p = ivec2(TexCoords * vResolution) * 2;
	vec3 c = texelFetch(sFramebuffer, p, 0).rgb + texelFetch(sFramebuffer, p + ivec2(1, 0), 0).rgb
		+ texelFetch(sFramebuffer, p + ivec2(0, 1), 0).rgb + texelFetch(sFramebuffer, p + ivec2(1, 1), 0).rgb;
	FragColor = vec4(c * 0.25, 1.0);
}
)";

// A 9-tap cross blur: one horizontal and one vertical row of taps, one texel apart in the source.
// The weights sum to 0.98, so halving the two rows keeps the brightness at about 0.98 of the
// input. The sampled texture is the smaller level, so texture() filtering stretches it to this
// target.
const char* const shUpscalerBlur_frag_glsl = R"(SHADER_HEADER
in vec2 TexCoords;
out vec4 FragColor;
uniform sampler2D sFramebuffer;
uniform vec2 vResolution;
const float W[9] = float[](0.05, 0.09, 0.12, 0.15, 0.16, 0.15, 0.12, 0.09, 0.05);
void main()
{
	vec2 t = 1.0 / vec2(textureSize(sFramebuffer, 0));
	vec3 sum = vec3(0.0);
	for (int i = 0; i < 9; ++i) {
		float o = float(i - 4);
		sum += W[i] * texture(sFramebuffer, TexCoords + vec2(o * t.x, 0.0)).rgb;
		sum += W[i] * texture(sFramebuffer, TexCoords + vec2(0.0, o * t.y)).rgb;
	}
	FragColor = vec4(sum * 0.5, 1.0);
}
)";

// Works on the picture mirrored through its centre (uv = 1 − TexCoords). iTaps ghosts step from
// there toward and past the centre by fTapsDist, wrapping with fract. Each tap is pushed out by
// fHaloRadius along the aspect-corrected direction from the centre. A smoothstep on the distance
// to the radius, over fHaloThickness, weights it. Red and blue are read fChromaDist texels either
// side of green along the tap direction. Only colour above fTreshold after fScale adds in.
const char* const shLensflare_frag_glsl = R"(SHADER_HEADER
in vec2 TexCoords;
out vec4 FragColor;
uniform sampler2D sFramebuffer;
uniform float fTreshold;
uniform float fScale;
uniform int iTaps;
uniform float fTapsDist;
uniform float fHaloAspect;
uniform float fHaloRadius;
uniform float fHaloThickness;
uniform float fChromaDist;
void main()
{
	vec2 uv = vec2(1.0) - TexCoords;
	vec2 v = (vec2(0.5) - uv) * fTapsDist;
	vec2 t = 1.0 / vec2(textureSize(sFramebuffer, 0));
	vec2 d = normalize(v);
	vec3 offset = vec3(-t.x * fChromaDist, 0.0, t.x * fChromaDist);
	vec3 sum = vec3(0.0);
	for (int i = 0; i < iTaps; ++i) {
		vec2 u = fract(uv + float(i) * v);
		vec2 h = vec2(0.5) - u;
		h.x /= fHaloAspect;
		h = normalize(h);
		h.x *= fHaloAspect;
		vec2 p = (u - vec2(0.5, 0.0)) / vec2(fHaloAspect, 1.0) + vec2(0.5, 0.0);
		float e = distance(p, vec2(0.5));
		float s = min(abs(e - fHaloRadius) / fHaloThickness, 1.0);
		float weight = 1.0 - s * s * (3.0 - 2.0 * s);
		u += h * fHaloRadius;
		vec3 c = vec3(texture(sFramebuffer, fract(u + d * offset.r)).r, texture(sFramebuffer, fract(u)).g,
			texture(sFramebuffer, fract(u + d * offset.b)).b);
		sum += max(vec3(0.0), c * fScale - fTreshold) * weight;
	}
	FragColor = vec4(sum, 1.0);
}
)";

// Binds a target and draws one pass of a shader with src on unit 0 into it, RGB only, blending and
// depth test off; the previous binding and viewport come back afterwards.
template <class Shader, class Upload>
void DrawPass(Framebuffer& target, Shader& shader, uint32_t src, Upload upload) {
  // The caller's binding and viewport are saved here and put back by RestoreBinding below.
  FramebufferBinding saved;
  target.Bind(saved);
  shShader2D::BindWithTexture(shader, src, 1.0f, 1.0f);
  upload();
  // Alpha writes stay off after the pass; OnUpdate sets the mask back to all channels only after
  // its final composite.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  // With no compiled program nothing is drawn and the target keeps its last contents.
  if (shader.HasProgram()) shader.DrawQuad(0);
  shader.Unbind();
  Framebuffer::RestoreBinding(saved);
}

}  // namespace

// ---- shaders ----

bool shDownscaler::Compile() {
  SetStageSource(SHADER_FRAGMENT, shDownscaler_frag_glsl, "shDownscaler_frag_glsl");
  // The uniform locations are looked up after the base compile, from its program, even when
  // compiling failed; the result is still returned.
  const bool compiled = shShader2D::Compile();
  LookUpUniform(program, "sFramebuffer", sFramebuffer);
  LookUpUniform(program, "vResolution", vResolution);
  return compiled;
}

bool shUpscalerBlur::Compile() {
  SetStageSource(SHADER_FRAGMENT, shUpscalerBlur_frag_glsl, "shUpscalerBlur_frag_glsl");
  const bool compiled = shShader2D::Compile();
  LookUpUniform(program, "sFramebuffer", sFramebuffer);
  LookUpUniform(program, "vResolution", vResolution);
  return compiled;
}

bool shLensflare::Compile() {
  SetStageSource(SHADER_FRAGMENT, shLensflare_frag_glsl, "shLensflare_frag_glsl");
  const bool compiled = shShader2D::Compile();
  LookUpUniform(program, "sFramebuffer", sFramebuffer);
  LookUpUniform(program, "fTreshold", fTreshold);
  LookUpUniform(program, "fScale", fScale);
  LookUpUniform(program, "iTaps", iTaps);
  LookUpUniform(program, "fTapsDist", fTapsDist);
  LookUpUniform(program, "fHaloAspect", fHaloAspect);
  LookUpUniform(program, "fHaloRadius", fHaloRadius);
  LookUpUniform(program, "fHaloThickness", fHaloThickness);
  LookUpUniform(program, "fChromaDist", fChromaDist);
  return compiled;
}

void shLensflare::UploadValues() const {
  UploadUniform(fTreshold);
  UploadUniform(fScale);
  UploadUniform(iTaps);
  UploadUniform(fTapsDist);
  UploadUniform(fHaloAspect);
  UploadUniform(fHaloRadius);
  UploadUniform(fHaloThickness);
  UploadUniform(fChromaDist);
}

// ---- fxLensflare ----

ClassDesc* fxLensflare::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxLensflare", &fxLensflare::Create);
  return &desc;
}

fxBase* fxLensflare::Create(ClassDesc* desc) { return CreateEffect<fxLensflare>(desc); }

ClassDesc* fxLensflare::InitClassDesc() {
  using fx = fxLensflare;
  ClassDesc* desc = GetClassDesc();
  desc->category = "Post";
  desc->color = 0xff7c2f99u;
  // Category and colour are set on every call, but the parameters are added only once.
  if (!desc->params.empty()) return desc;
  desc->AddParam(ParamBool, "Debug", NOCTURN_FIELD_OFFSET(fx, Debug));
  desc->AddParam(ParamIntSlider, "Downscale", NOCTURN_FIELD_OFFSET(fx, Downscale))->SetRangeInt(0, 4);
  // The flare parameters point at the uniforms' own values, so an edit is what UploadValues sends
  // next frame.
  desc->AddParam(ParamFloat, "Color Treshold", NOCTURN_FIELD_OFFSET(fx, flare.fTreshold.value))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Color Scale", NOCTURN_FIELD_OFFSET(fx, flare.fScale.value))->SetRange(0.01f, 2.0f);
  desc->AddParam(ParamInt, "Taps", NOCTURN_FIELD_OFFSET(fx, flare.iTaps.value));
  desc->AddParam(ParamFloat, "Taps Distance", NOCTURN_FIELD_OFFSET(fx, flare.fTapsDist.value))->SetRange(0.01f, 0.5f);
  desc->AddParam(ParamFloat, "Halo Aspect (y.x)", NOCTURN_FIELD_OFFSET(fx, flare.fHaloAspect.value))
      ->SetRange(0.01f, 1.0f);
  desc->AddParam(ParamFloat, "Halo Radius", NOCTURN_FIELD_OFFSET(fx, flare.fHaloRadius.value))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Halo Thickness", NOCTURN_FIELD_OFFSET(fx, flare.fHaloThickness.value))
      ->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Chroma Disto", NOCTURN_FIELD_OFFSET(fx, flare.fChromaDist.value))->SetRange(0.0f, 3.0f);
  return desc;
}

// Described only: the targets are made by their first pass, so a flare the show reaches late
// costs nothing at load.
void fxLensflare::CreateChain(int32_t w, int32_t h) {
  // Level k is the size shifted right by k + 1. For 1920×1080 that gives 960×540, 480×270, 240×135
  // and 120×67.
  for (int32_t k = 0; k < kChainLevels; ++k) {
    const std::string levelName = Name + ".level" + std::to_string(k);
    chain[k].Create(levelName, w >> (k + 1), h >> (k + 1), kTargetFlags, false);
  }
}

// The flare target is the size of the last halving used: the chain level at downscale − 1, or the
// full picture at 0. flareDownscale records it so OnUpdate can tell when to remake it.
void fxLensflare::CreateFlareTarget(int32_t w, int32_t h, int32_t downscale) {
  flareDownscale = downscale;
  flareTarget.Create(Name + ".flare", w >> downscale, h >> downscale, kTargetFlags, false);
}

int32_t fxLensflare::EffectiveDownscale() const {
  // Counts the leading levels with a size and stops at the first empty one. With Downscale 3 and
  // only two sized levels, 2 halvings are used.
  int32_t levels = 0;
  while (levels < kChainLevels && chain[levels].width > 0 && chain[levels].height > 0) ++levels;
  return std::clamp(Downscale, 0, levels);
}

// The flare follows the main picture: it reads and writes "Default", so its sizes come from it too
// (a buffer effect made current elsewhere does not resize the chain).
void fxLensflare::OnStartDemo() {
  // Without a live GL context nothing is made and OnUpdate returns early as well.
  if (!IsGlContextAlive()) return;
  const int32_t w = MainRenderBuffer.width, h = MainRenderBuffer.height;
  LogPrintf(GetLog(), "fxLensflare::OnStartDemo() --> %d %d\n", w, h);
  // The width + height sum is what OnUpdate compares to decide when to rebuild the chain.
  chainSizeSum = w + h;
  CreateChain(w, h);
  // The flare target starts at 2 halvings. The first update remakes it if the effective downscale
  // differs.
  CreateFlareTarget(w, h, 2);
}

void fxLensflare::OnEndDemo() {
  for (Framebuffer& level : chain) level.Destroy();
  flareTarget.Destroy();
}

void fxLensflare::OnUpdate() {
  if (!IsGlContextAlive()) return;
  Framebuffer* main = MainRenderBuffer.framebuffer.get();
  if (!main) return;
  const int32_t w = MainRenderBuffer.width, h = MainRenderBuffer.height;
  // The chain is rebuilt when the sum changes. The flare target follows below, because its width
  // is then compared again.
  if (w + h != chainSizeSum) {
    chainSizeSum = w + h;
    LogPrintf(GetLog(), "fxLensflare::OnUpdate() --> %d %d\n", w, h);
    CreateChain(w, h);
  }
  const int32_t downscale = EffectiveDownscale();
  if (downscale != flareDownscale || flareTarget.width == 0) CreateFlareTarget(w, h, downscale);
  // A zero-size flare target, as for a tiny picture, skips the whole effect this frame.
  if (flareTarget.width == 0 || flareTarget.height == 0) return;

  // The blend state is read before any pass, because DrawPass turns blending off.
  const GLboolean blendWasOn = glIsEnabled(GL_BLEND);
  uint32_t src = main->GetColorTexture(0);
  // Down the chain: each level is made from the one above, starting from the main picture's
  // colour. With downscale 0 the flare reads the full picture.
  for (int32_t k = 0; k < downscale; ++k) {
    downscaler.vResolution.value[0] = static_cast<float>(w >> (k + 1));
    downscaler.vResolution.value[1] = static_cast<float>(h >> (k + 1));
    DrawPass(chain[k], downscaler, src, [&] {
      UploadUniform(downscaler.sFramebuffer);
      UploadUniform(downscaler.vResolution);
    });
    src = chain[k].GetColorTexture(0);
  }
  DrawPass(flareTarget, flare, src, [&] {
    UploadUniform(flare.sFramebuffer);
    flare.UploadValues();
  });
  src = flareTarget.GetColorTexture(0);
  // Back up the chain: each level is blurred from the smaller result. The last write is chain[0]
  // at half size, or nothing when downscale is 0, in which case src stays the flare target.
  for (int32_t k = downscale - 1; k >= 0; --k) {
    upscaler.vResolution.value[0] = static_cast<float>(chain[k].width);
    upscaler.vResolution.value[1] = static_cast<float>(chain[k].height);
    DrawPass(chain[k], upscaler, src, [&] {
      UploadUniform(upscaler.sFramebuffer);
      UploadUniform(upscaler.vResolution);
    });
    src = chain[k].GetColorTexture(0);
  }

  // Composite over the main picture, its alpha kept; the caller's binding and viewport come back.
  FramebufferBinding saved;
  main->Bind(saved);
  shShader2D::BindWithTexture(CopyColorShader, src, 1.0f, 1.0f);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  // Debug skips blending, so the flare's RGB replaces the picture; otherwise it is added one to
  // one.
  if (!Debug) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
  }
  if (CopyColorShader.HasProgram()) CopyColorShader.DrawQuad(0);
  CopyColorShader.Unbind();
  // Blending is switched off again only if it was off before the effect.
  if (!blendWasOn) glDisable(GL_BLEND);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  Framebuffer::RestoreBinding(saved);
}
