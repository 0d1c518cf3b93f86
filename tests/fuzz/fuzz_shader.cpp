// A fragment stage's text through the GLSL dialect preprocessor, then its uniform annotations.
#include "FuzzTarget.h"
#include "core/LogConsole.h"
#include "shaders/Shader.h"

NOCTURN_FUZZ_TARGET(shader) {
  ClearLog();
  const std::string text = FuzzText(data, size);
  shShader shader;
  shader.stages[SHADER_FRAGMENT].textPointer = text.c_str();
  shader.stages[SHADER_FRAGMENT].origin = StageOrigin::Embedded;
  shader.BuildStageSource(SHADER_FRAGMENT);
  shader.ParseUniforms();
  return 0;
}
