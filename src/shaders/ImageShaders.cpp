// The image effect's shader classes and their singletons (compiled by InitBuiltinShaders).
#include "shaders/ImageShaders.h"

#include <epoxy/gl.h>

#include "shaders/ShaderSources.h"

shImage2d ImageShader2D;
shImage2d ImageShader2DChannels[4];
shImage3d ImageShader3D;

// Declaring ALPHA_CHANNEL before the base compile puts it in the stage header that the compile
// assembles. The iChannelA unit can be set straight after, because a successful shShader::Compile
// leaves the new program in use.
bool shImage2d::Compile() {
  SetStageSource(SHADER_FRAGMENT, shImage2d_frag_glsl, "shImage2d_frag_glsl");
  EmitConstInt("ALPHA_CHANNEL", alphaChannel);
  const bool compiled = shShader2D::Compile();
  iChannelALocation = compiled ? glGetUniformLocation(program, "iChannelA") : -1;
  if (iChannelALocation >= 0) glUniform1i(iChannelALocation, iChannelAUnit);
  return compiled;
}

bool shImage3d::Compile() {
  SetStageSource(SHADER_VERTEX, shImage3d_vert_glsl, "shImage3d_vert_glsl");
  SetStageSource(SHADER_FRAGMENT, shImage3d_frag_glsl, "shImage3d_frag_glsl");
  // Named once: a second compile without a release must not bind the names twice.
  if (attributeNames.empty()) {
    attributeNames.push_back("vsPosition");
    attributeNames.push_back("vsTexCoord");
  }
  // The names pushed above are bound to locations 0 and 1 before linking, so vertex data must feed
  // position on attribute 0 and texture coordinates on attribute 1.
  const bool compiled = shShader3D::Compile();
  // After a failed compile every location is -1, so the uploads below and in Bind are skipped.
  mulColorLocation = compiled ? glGetUniformLocation(program, "MUL_COLOR") : -1;
  addColorLocation = compiled ? glGetUniformLocation(program, "ADD_COLOR") : -1;
  texIdLocation = compiled ? glGetUniformLocation(program, "TEX_ID") : -1;
  if (mulColorLocation >= 0) glUniform4fv(mulColorLocation, 1, mulColor);
  if (addColorLocation >= 0) glUniform4fv(addColorLocation, 1, addColor);
  if (texIdLocation >= 0) glUniform1i(texIdLocation, texIdUnit);
  return compiled;
}

// The colours are sent again on every bind because the fields may have changed since the compile.
// The TEX_ID unit is sent only at compile time.
void shImage3d::Bind() {
  shShader3D::Bind();
  if (mulColorLocation >= 0) glUniform4fv(mulColorLocation, 1, mulColor);
  if (addColorLocation >= 0) glUniform4fv(addColorLocation, 1, addColor);
}
