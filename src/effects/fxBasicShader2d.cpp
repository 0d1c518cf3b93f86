// The spiral debug effect and its program.
#include "effects/fxBasicShader2d.h"

#include <epoxy/gl.h>

#include "gpu/GlContext.h"
#include "shaders/ShaderSources.h"

namespace {
// The fragment coordinate is centred and scaled by the aspect ratio, so at 1920x1080 x runs over
// about ±0.89 and y over ±0.5. The mix factor grows with the distance from the centre, and iTime
// shifts the spiral's phase.
const char* const shBasicShader2d_frag_glsl = R"(SHADER_HEADER
in vec2 fragCoord;
out vec4 FragColor;
uniform vec4 BACK_COLOR;
uniform vec4 FRONT_COLOR;
void main()
{
	vec2 uv = (fragCoord / iResolution - 0.5) * vec2(iResolution.x / iResolution.y, 1.0);
	float c = sin(length(uv) * 10.0 + atan(uv.x / uv.y) * 6.0 - iTime) * length(uv) * 1.5;
	FragColor = mix(BACK_COLOR, FRONT_COLOR, c);
}
)";
}  // namespace

bool shBasicShader2d::Compile() {
  SetStageSource(SHADER_VERTEX, shBufferStencil_vert_glsl, "shBasicShader2d_vert_glsl");
  SetStageSource(SHADER_FRAGMENT, shBasicShader2d_frag_glsl, "shBasicShader2d_frag_glsl");
  const bool compiled = shShader2D::Compile();
  // A failed compile leaves both locations at -1, so SendColors then sends nothing.
  BACK_COLORLocation = compiled ? glGetUniformLocation(program, "BACK_COLOR") : -1;
  FRONT_COLORLocation = compiled ? glGetUniformLocation(program, "FRONT_COLOR") : -1;
  SendColors();
  return compiled;
}

void shBasicShader2d::SendColors() const {
  if (BACK_COLORLocation >= 0) glUniform4fv(BACK_COLORLocation, 1, BACK_COLOR);
  if (FRONT_COLORLocation >= 0) glUniform4fv(FRONT_COLORLocation, 1, FRONT_COLOR);
}

// The colours go out on every bind, so a change to BACK_COLOR or FRONT_COLOR shows from the next
// draw.
void shBasicShader2d::Bind() {
  shShader2D::Bind();
  SendColors();
}

fxBasicShader2d::~fxBasicShader2d() {
  // The program is released only while a context is alive, since without one there is no GL object
  // left to delete.
  if (IsGlContextAlive()) Shader.Release();
}

ClassDesc* fxBasicShader2d::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxBasicShader2d", &fxBasicShader2d::Create);
  return &desc;
}

fxBase* fxBasicShader2d::Create(ClassDesc* desc) { return CreateEffect<fxBasicShader2d>(desc); }

void fxBasicShader2d::OnUpdate() {
  Shader.Bind();
  // The spiral turns with this effect's own clock, whatever time source the shader layer has.
  Shader.time = localTime;
  if (Shader.iTimeLocation >= 0) glUniform1f(Shader.iTimeLocation, localTime);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBlendEquation(GL_FUNC_ADD);
  // This is ordinary alpha blending: BACK_COLOR's default alpha of 0 leaves the centre, where the
  // mix factor is 0, showing what was drawn before.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_BLEND);
  Shader.DrawQuad(0);
  Shader.Unbind();
}
