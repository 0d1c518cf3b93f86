// Shared helpers of the gpu tests.
#include "GpuTestFixture.h"

#include <cstdio>

#include <GLFW/glfw3.h>

#include "core/LogConsole.h"
#include "gpu/BufferObjects.h"
#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"

// Built on first draw and shared by the whole suite; 0 means not built. TearDownTestSuite deletes
// it and resets it to 0, so the next suite's context builds its own.
uint32_t GpuTest::solidProgram = 0;

namespace {
// uDepth becomes clip z with w 1, so with the default depth range the window depth is (uDepth + 1)
// / 2; for example, 0.5 gives 0.75.
const char* kSolidVertex = R"(#version 450 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTexCoords;
uniform float uDepth;
out vec2 TexCoords;
void main() { TexCoords = aTexCoords; gl_Position = vec4(aPos, uDepth, 1.0); }
)";
const char* kSolidFragment = R"(#version 450 core
uniform vec4 uColor;
out vec4 FragColor;
void main() { FragColor = uColor; }
)";

// A failed compile prints the info log but still returns the shader; the link in BuildTestProgram
// then fails and returns 0.
uint32_t CompileStage(GLenum type, const char* source) {
  const GLuint stage = glCreateShader(type);
  glShaderSource(stage, 1, &source, nullptr);
  glCompileShader(stage);
  GLint ok = 0;
  glGetShaderiv(stage, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char text[1024] = {};
    glGetShaderInfoLog(stage, sizeof text, nullptr, text);
    std::fprintf(stderr, "test shader: %s\n", text);
  }
  return stage;
}
}  // namespace

uint32_t BuildTestProgram(const char* vertexSource, const char* fragmentSource) {
  const GLuint vs = CompileStage(GL_VERTEX_SHADER, vertexSource);
  const GLuint fs = CompileStage(GL_FRAGMENT_SHADER, fragmentSource);
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // Deleting after the link is allowed: an attached shader lives until its program is deleted.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char text[1024] = {};
    glGetProgramInfoLog(program, sizeof text, nullptr, text);
    std::fprintf(stderr, "test program: %s\n", text);
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

void GpuTest::SetUp() {
  GlTest::SetUp();
  // Raised before every test, because a test may lower it.
  SetGlContextAlive(true);
}

void GpuTest::TearDown() {
  // Every test leaves the global render state as it found it.
  RenderBuffer::Current = nullptr;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glUseProgram(0);
}

void GpuTest::TearDownTestSuite() {
  // GL calls run only while a window exists. glFinish lets pending work end before the objects are
  // released.
  if (window) {
    glFinish();
    ReleaseGpuObjects();
    if (solidProgram) glDeleteProgram(solidProgram);
  }
  solidProgram = 0;
  // Lowered before the window goes, so framebuffers destroyed later forget their objects instead
  // of calling GL.
  SetGlContextAlive(false);
  // The window goes, but GLFW stays initialised: terminating it unloads Mesa's driver after a draw,
  // and the driver's last two blocks then show up as leaks of an unknown module.
  if (window) {
    glfwDestroyWindow(window);
    window = nullptr;
  }
}

void GpuTest::DrawSolidQuad(float r, float g, float b, float a, float z) {
  if (!solidProgram) solidProgram = BuildTestProgram(kSolidVertex, kSolidFragment);
  glUseProgram(solidProgram);
  // glUseProgram comes first, so these uniforms land in solidProgram; the locations are looked up
  // on each draw.
  glUniform4f(glGetUniformLocation(solidProgram, "uColor"), r, g, b, a);
  glUniform1f(glGetUniformLocation(solidProgram, "uDepth"), z);
  EnsureSharedQuad()->Draw();
  // The program is unbound, so callers do not inherit it.
  glUseProgram(0);
}

void GpuTestDraw(float r, float g, float b, float a, float z) { GpuTest::DrawSolidQuad(r, g, b, a, z); }

std::vector<float> GpuTest::ReadTexture(uint32_t texture, int width, int height) {
  // Four floats per texel, sized in size_t so width*height cannot overflow int. glGetTexImage
  // converts any internal format to float.
  std::vector<float> texels(static_cast<size_t>(width) * height * 4);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return texels;
}

std::string GpuTest::LogText() { return CopyLogText(GetLog()); }
