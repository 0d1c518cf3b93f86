// fxPostColorBasic: its shader, class descriptor and post pass.
#include "effects/fxPostColorBasic.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "gpu/GlContext.h"
#include "shaders/ShaderSources.h"

namespace {

// ALPHA_PROCESS, ALPHA_CLEAR, PIXEL_ALIGNED and GAMMA_ONE are not declared in the text; EmitModes
// supplies them as constants. With alpha process 1, opaque pixels pass through and the rest are
// blended so that alpha 0 is fully corrected; mode 2 is the mirror of this. The vignette base is 1
// at the centre (16 x 0.5 to the fourth) and 0 at the edges, so with Vignette 0.25 a corner gets
// about 0.5 times its colour, since 1e-20 to the 0.25 is 1e-5.
const char* const shPostColorBasic_frag_glsl = R"(SHADER_HEADER
in vec2 TexCoords;
out vec4 FragColor;
uniform sampler2D sFramebuffer;
uniform vec3 COLOR_MUL;
uniform vec3 COLOR_ADD;
uniform float GAMMA;
uniform float VIGNETTE;
void main()
{
	// PIXEL_ALIGNED: the quad covers the copy texel for texel (see shPostPass::PixelAligned).
	vec4 c = PIXEL_ALIGNED != 0 ? texelFetch(sFramebuffer, ivec2(gl_FragCoord.xy), 0) : texture(sFramebuffer, TexCoords);
	float aOut = c.a;
	if (ALPHA_CLEAR == 1) aOut = 0.0;
	if (ALPHA_CLEAR == 2) aOut = 1.0;
	if (ALPHA_CLEAR == 3) aOut = 1.0 - c.a;
	if ((ALPHA_PROCESS == 1 && c.a >= 1.0) || (ALPHA_PROCESS == 2 && c.a <= 0.0)) {
		FragColor = vec4(c.rgb, aOut);
		return;
	}
	// pow is undefined below 0: an add that darkens past black stays black.
	vec3 col = max(c.rgb * COLOR_MUL + COLOR_ADD, vec3(0.0));
	// A gamma of exactly 1 (the usual setting) leaves the colour as it is, without three pows.
	if (GAMMA_ONE == 0) col = pow(col, vec3(GAMMA));
	vec2 uv = TexCoords;
	// At the very edge the base is 0; a small floor keeps 0 to the power 0 defined (factor 1).
	float base = max(16.0 * uv.x * uv.y * (1.0 - uv.x) * (1.0 - uv.y), 1e-20);
	col *= 0.5 + 0.5 * pow(base, VIGNETTE);
	if (ALPHA_PROCESS == 1) col = mix(col, c.rgb, c.a);
	if (ALPHA_PROCESS == 2) col = mix(c.rgb, col, c.a);
	FragColor = vec4(col, aOut);
}
)";

// Each item's position is the value the shader compares against, so the order must stay as it is.
const char* const kAlphaProcessItems[] = {"Process All Pixels", "Process Alpha 0", "Process Alpha 1"};
const char* const kAlphaClearItems[] = {"Keep Alpha", "Set Alpha 0", "Set Alpha 1", "Inv Alpha"};

}  // namespace

// ---- shPostColorBasic ----

void shPostColorBasic::EmitModes() {
  // A value from a timeline file outside the lists behaves as the nearest entry.
  EmitConstInt("ALPHA_PROCESS", std::clamp(alphaProcess, 0, 2));
  EmitConstInt("ALPHA_CLEAR", std::clamp(alphaClear, 0, 3));
  // PixelAligned is read again each time the modes are emitted, so a change of alignment reaches
  // the constants at the next bind.
  EmitConstInt("PIXEL_ALIGNED", PixelAligned() ? 1 : 0);
  // The comparison is exact: a Gamma of 0.9999 still runs pow.
  EmitConstInt("GAMMA_ONE", GAMMA.value == 1.0f ? 1 : 0);
}

// The sources and constants go in before the base compile so the program is built with them; the
// uniform locations are then looked up from the resulting program.
bool shPostColorBasic::Compile() {
  SetStageSource(SHADER_VERTEX, shShader2D_vert_glsl, "shPostColorBasic_vert_glsl");
  SetStageSource(SHADER_FRAGMENT, shPostColorBasic_frag_glsl, "shPostColorBasic_frag_glsl");
  EmitModes();
  const bool compiled = shShader2D::Compile();
  LookUpUniform(program, "sFramebuffer", sFramebuffer);
  LookUpUniform(program, "COLOR_MUL", COLOR_MUL);
  LookUpUniform(program, "COLOR_ADD", COLOR_ADD);
  LookUpUniform(program, "GAMMA", GAMMA);
  LookUpUniform(program, "VIGNETTE", VIGNETTE);
  return compiled;
}

void shPostColorBasic::Bind() {
  // Pixel-aligned, each fragment reads only its own texel.
  PictureInPlace();
  EmitModes();
  // The copy goes to texture unit 0, the unit that sFramebuffer's value 0 names.
  const uint32_t copy = copyTexture;
  shShader2D::Bind();
  // Depth testing is turned off so the full-screen quad is never rejected against the scene's
  // depth.
  glDisable(GL_DEPTH_TEST);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, copy);
  UploadUniform(sFramebuffer);
  UploadUniform(COLOR_MUL);
  UploadUniform(COLOR_ADD);
  UploadUniform(GAMMA);
  UploadUniform(VIGNETTE);
}

// ---- fxPostColorBasic ----

ClassDesc* fxPostColorBasic::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxPostColorBasic", &fxPostColorBasic::Create);
  return &desc;
}

fxBase* fxPostColorBasic::Create(ClassDesc* desc) { return CreateEffect<fxPostColorBasic>(desc); }

ClassDesc* fxPostColorBasic::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Post";
  desc->color = 0xff7c2f99u;
  // Parameters are declared only on the first run; later runs only reset the category and colour.
  if (!desc->params.empty()) return desc;
  desc->AddParam(ParamVec3, "Color_Mul", NOCTURN_FIELD_OFFSET(fxPostColorBasic, shader.COLOR_MUL.value))
      ->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamVec3, "Color_Add", NOCTURN_FIELD_OFFSET(fxPostColorBasic, shader.COLOR_ADD.value))
      ->SetRange(-1.0f, 1.0f);
  desc->AddParam(ParamFloat, "Gamma", NOCTURN_FIELD_OFFSET(fxPostColorBasic, shader.GAMMA.value))->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamFloat, "Vignette", NOCTURN_FIELD_OFFSET(fxPostColorBasic, shader.VIGNETTE.value))
      ->SetRange(0.0f, 1.0f);
  // Separators carry no field, so their offset of 0 is never read as a value.
  desc->AddParam(ParamSeparator, "_Separator_", 0);
  desc->AddParam(ParamEnum, "Alpha_Process", NOCTURN_FIELD_OFFSET(fxPostColorBasic, shader.alphaProcess))
      ->SetEnumItems(kAlphaProcessItems, 3);
  desc->AddParam(ParamEnum, "Alpha_Clear", NOCTURN_FIELD_OFFSET(fxPostColorBasic, shader.alphaClear))
      ->SetEnumItems(kAlphaClearItems, 4);
  desc->AddParam(ParamSeparator, "_Separator_", 0);
  desc->AddParam(ParamBool, "Debug Colori", NOCTURN_FIELD_OFFSET(fxPostColorBasic, shader.debugColori));
  desc->AddParam(ParamBool, "Debug Alphai", NOCTURN_FIELD_OFFSET(fxPostColorBasic, shader.debugAlphai));
  desc->AddParam(ParamBool, "Debug Colorf", NOCTURN_FIELD_OFFSET(fxPostColorBasic, shader.debugColorf));
  desc->AddParam(ParamBool, "Debug Alphaf", NOCTURN_FIELD_OFFSET(fxPostColorBasic, shader.debugAlphaf));
  return desc;
}

void fxPostColorBasic::OnStartDemo() {
  // Compiled only when a context exists and there is no program yet, so a failed compile is tried
  // again at the next start.
  if (IsGlContextAlive() && !shader.HasProgram()) shader.Compile();
}

void fxPostColorBasic::OnUpdate() { RunPostPass(*this, shader, true); }
