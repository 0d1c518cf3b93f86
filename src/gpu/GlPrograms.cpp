// Stage compile and program link with their info logs read whole.
#include "gpu/GlPrograms.h"

#include <epoxy/gl.h>

namespace {

// The info log is always drained (some drivers keep it until read), kept only when asked for.
void ReadInfoLog(GLuint object, bool isProgram, std::string* log) {
  GLint length = 0;
  if (isProgram)
    glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  else
    glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  std::string text;
  if (length > 1) {
    text.assign(static_cast<size_t>(length), '\0');
    if (isProgram)
      glGetProgramInfoLog(object, length, nullptr, text.data());
    else
      glGetShaderInfoLog(object, length, nullptr, text.data());
    text.resize(static_cast<size_t>(length - 1));
  }
  if (log) *log = std::move(text);
}

}  // namespace

uint32_t CompileGlStage(uint32_t kind, const char* source, std::string* log) {
  const GLuint stage = glCreateShader(kind);
  if (stage == 0) return 0;
  glShaderSource(stage, 1, &source, nullptr);
  glCompileShader(stage);
  GLint ok = GL_FALSE;
  glGetShaderiv(stage, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return stage;
  ReadInfoLog(stage, false, log);
  glDeleteShader(stage);
  return 0;
}

bool LinkGlProgram(uint32_t program, std::string* log) {
  glLinkProgram(program);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok == GL_TRUE) return true;
  ReadInfoLog(program, true, log);
  glDeleteProgram(program);
  return false;
}
