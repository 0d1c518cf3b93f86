// Skybox: descriptor, the cube's GL objects, the draw and its program.
#include "effects/fxSkybox.h"

#include <epoxy/gl.h>

#include <cstring>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>

#include "effects/BlendModes.h"
#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"

namespace {
// The 12 triangles of the cube with corners at +-1, three floats per vertex (432 bytes).
const float kCubeVertices[36 * 3] = {
    -1, 1,  -1, -1, -1, -1, 1,  -1, -1, 1,  -1, -1, 1,  1,  -1, -1, 1,  -1,  // -z
    -1, -1, 1,  -1, -1, -1, -1, 1,  -1, -1, 1,  -1, -1, 1,  1,  -1, -1, 1,   // -x
    1,  -1, -1, 1,  -1, 1,  1,  1,  1,  1,  1,  1,  1,  1,  -1, 1,  -1, -1,  // +x
    -1, -1, 1,  -1, 1,  1,  1,  1,  1,  1,  1,  1,  1,  -1, 1,  -1, -1, 1,   // +z
    -1, 1,  -1, 1,  1,  -1, 1,  1,  1,  1,  1,  1,  -1, 1,  1,  -1, 1,  -1,  // +y
    -1, -1, -1, -1, -1, 1,  1,  -1, -1, 1,  -1, -1, -1, -1, 1,  1,  -1, 1,   // -y
};
static_assert(sizeof(kCubeVertices) == 432);

const char* const shSkybox_vert_glsl = R"(SHADER_HEADER
layout(location = 0) in vec3 aPos;
uniform mat4 MVP;
out vec3 TexCoords;
void main()
{
	TexCoords = aPos;
	gl_Position = MVP * vec4(aPos, 1.0);
}
)";

const char* const shSkybox_frag_glsl = R"(SHADER_HEADER
in vec3 TexCoords;
out vec4 FragColor;
uniform samplerCube skybox;
uniform vec4 vAddColor;
uniform vec4 vMulColor;
void main()
{
	FragColor = texture(skybox, TexCoords) * vMulColor + vAddColor;
}
)";
}  // namespace

// Stage sources are set before the base compile on every call. A failed compile resets both colour
// locations to -1, and Bind then skips those uniforms instead of querying a program that does not
// exist.
bool shSkybox::Compile() {
  SetStageSource(SHADER_VERTEX, shSkybox_vert_glsl, "shSkybox_vert_glsl");
  SetStageSource(SHADER_FRAGMENT, shSkybox_frag_glsl, "shSkybox_frag_glsl");
  const bool compiled = shShader3D::Compile();
  vAddColorLocation = compiled ? glGetUniformLocation(program, "vAddColor") : -1;
  vMulColorLocation = compiled ? glGetUniformLocation(program, "vMulColor") : -1;
  return compiled;
}

// The depth test is turned on here, so the cube takes part in depth testing against what is
// already drawn. Without a current render buffer, projection and view stay identity, and the cube
// is drawn in raw clip space.
void shSkybox::Bind() {
  shShader::Bind();
  glEnable(GL_DEPTH_TEST);
  glm::mat4 projection(1.0f), view(1.0f);
  if (RenderBuffer::Current) {
    projection = RenderBuffer::Current->projection;
    view = RenderBuffer::Current->view;
  }
  // Only the view's rotation: the sky turns with the camera but never comes nearer.
  const glm::mat4 mvp = projection * glm::mat4(glm::mat3(view));
  // The 16 floats of the product are kept in the program's mvp member, and that array is what is
  // uploaded just below.
  std::memcpy(this->mvp, &mvp[0][0], sizeof(this->mvp));
  if (mvpLocation >= 0) glUniformMatrix4fv(mvpLocation, 1, GL_FALSE, this->mvp);
  if (vAddColorLocation >= 0) glUniform4fv(vAddColorLocation, 1, vAddColor);
  if (vMulColorLocation >= 0) glUniform4fv(vMulColorLocation, 1, vMulColor);
}

ClassDesc* fxSkybox::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxSkybox", &fxSkybox::Create);
  return &desc;
}

fxBase* fxSkybox::Create(ClassDesc* desc) { return CreateEffect<fxSkybox>(desc); }

// Each property is bound by its field offset in fxSkybox. The timeline and editor then write
// straight into Skybox, Intensity, ColorMul, ColorAdd and ColorBlend.
ClassDesc* fxSkybox::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "3d";
  desc->color = 0xfff71ce6u;
  desc->AddParam(ParamTexture, "Skybox", NOCTURN_FIELD_OFFSET(fxSkybox, Skybox))->SetFileFilter(".png|.jpg");
  desc->AddParam(ParamFloat, "Intensity", NOCTURN_FIELD_OFFSET(fxSkybox, Intensity))->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamColorAlpha, "ColorMul", NOCTURN_FIELD_OFFSET(fxSkybox, ColorMul));
  desc->AddParam(ParamColorAlpha, "ColorAdd", NOCTURN_FIELD_OFFSET(fxSkybox, ColorAdd));
  // ColorBlend is an index into the shared blend-mode table, and OnUpdate hands it to
  // ApplyBlendMode each frame.
  desc->AddParam(ParamEnum, "ColorBlend", NOCTURN_FIELD_OFFSET(fxSkybox, ColorBlend))
      ->SetEnumItems(BlendModeNames, kBlendModeCount);
  return desc;
}

fxSkybox::fxSkybox(ClassDesc* desc) : fxBase(desc) {}

// OnEndDemo frees the cube's vertex array and buffer first, and then the program is released.
fxSkybox::~fxSkybox() {
  OnEndDemo();
  program.Release();
}

void fxSkybox::OnStartDemo() {
  // Without a context nothing can be made; a later start makes it.
  if (!IsGlContextAlive()) return;
  // Guarded by vertexArray, so a second start reuses the cube, while a start after OnEndDemo
  // (which zeroes the names) builds it again.
  if (vertexArray == 0) {
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &vertexBuffer);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kCubeVertices), kCubeVertices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // Attribute 0 is aPos in the vertex stage: three floats per vertex with a 12-byte stride,
    // packed with no gaps.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }
  // Compiled only once per program; a failed compile is tried again at the next start.
  if (!program.HasProgram()) program.Compile();
  // Read with the load: a large sky decoded by its first drawn frame would stop that frame.
  Skybox.ResolveTextureName(ownerSequence);
}

void fxSkybox::OnEndDemo() {
  // Without a context the objects went with it.
  if (IsGlContextAlive()) {
    if (vertexArray != 0) glDeleteVertexArrays(1, &vertexArray);
    if (vertexBuffer != 0) glDeleteBuffers(1, &vertexBuffer);
  }
  // Zeroed even without a context, so the next OnStartDemo sees no objects and recreates them.
  vertexArray = vertexBuffer = 0;
}

void fxSkybox::OnUpdate() {
  Skybox.ResolveTextureName(ownerSequence);
  const uint32_t cube = Skybox.GetGLTexture();
  // Nothing is drawn until the cube map resolves to a GL name and the cube exists. The cube is
  // missing when OnStartDemo ran without a context.
  if (cube == 0 || vertexArray == 0) return;
  // Both colours are scaled by fade times intensity. With fade 0.5 and Intensity 2, k = 1 and the
  // colours pass unchanged. At fade 0 the multiply and the add are both zero.
  const float k = GetFade() * Intensity;
  for (int i = 0; i < 4; ++i) {
    program.vMulColor[i] = k * ColorMul[i];
    program.vAddColor[i] = k * ColorAdd[i];
  }
  program.Bind();
  // The blend mode is applied after the program binds, so it is in effect for the draw call below.
  ApplyBlendMode(ColorBlend);
  glBindVertexArray(vertexArray);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
  // 36 vertices make the 12 triangles of kCubeVertices.
  glDrawArrays(GL_TRIANGLES, 0, 36);
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  program.Unbind();
}
