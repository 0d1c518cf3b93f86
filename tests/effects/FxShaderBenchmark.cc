// The shader-file pass per frame (uploads of annotated uniforms, texture slots, one quad) and the
// annotation parse of a stage's recompile. A benchmark, built beside the effect tests but never run
// by ctest; run it in Release under xvfb-run.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <map>
#include <memory>
#include <string>

#include "effects/FxClassRegistry.h"
#include "effects/fxShader.h"
#include "model/SafeJson.h"
#include "model/Sequence.h"
#include "shaders/ShaderFiles.h"
#include "StageFileFixture.h"
#include "support/GlTestWindow.h"

namespace {

// An own-dialect stage with n annotated float uniforms, all used.
std::string Stage(int n) {
  // Each uniform is annotated with a range and start value and added into the output, so none can
  // be left out of the compiled program.
  std::string text = "SHADER_HEADER\nin vec2 TexCoords;\nout vec4 FragColor;\n";
  for (int i = 0; i < n; ++i)
    text += "uniform float u" + std::to_string(i) + "; // ATTR=U" + std::to_string(i) + ", MIN=0, MAX=1, 0.5\n";
  text += "void main(){float s=0.0;\n";
  for (int i = 0; i < n; ++i) text += "s+=u" + std::to_string(i) + ";\n";
  text += "FragColor=vec4(s/" + std::to_string(n) + ".0);}\n";
  return text;
}

// Passes the quad's texture coordinates through to the fragment stage.
const char* kVertex =
    "SHADER_HEADER\nlayout(location = 0) in vec2 aPos;\nlayout(location = 1) in vec2 aTexCoords;\n"
    "out vec2 TexCoords;\nvoid main(){TexCoords=aTexCoords;gl_Position=vec4(aPos,0.0,1.0);}\n";

// The static opens the hidden window once per process and reuses it across runs and arguments;
// null means no context.
bool EnsureContext() {
  static GLFWwindow* window = OpenHiddenGlWindow(64, 64);
  return window != nullptr;
}

void BM_AnnotationParse(benchmark::State& state) {
  const std::string text = Stage(static_cast<int>(state.range(0)));
  // A 1024-word uniform block on the stack, its capacity given to the shader so the parse cannot
  // write past it.
  uint32_t words[1024] = {};
  shShader shader;
  shader.block = words;
  shader.blockCapacity = 1024;
  shader.stages[SHADER_FRAGMENT].textPointer = text.c_str();
  shader.stages[SHADER_FRAGMENT].origin = StageOrigin::Embedded;
  for (auto _ : state) {
    // Emptied each iteration so the error log does not grow over the run.
    ShaderErrorLog.clear();
    benchmark::DoNotOptimize(shader.BuildStageSource(SHADER_FRAGMENT));
  }
  // Items are uniforms, so runs with 16 and 128 can be compared per uniform.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnnotationParse)->Arg(16)->Arg(128);

void BM_ShaderPassFrame(benchmark::State& state) {
  if (!EnsureContext()) {
    state.SkipWithError("no GL 4.5 context (run under xvfb-run)");
    return;
  }
  // Makes sure the classes are registered before CreateFx looks up fxShader.
  FxClassRegistry::Get();
  StageFiles()["bench/pass.fs"] = Stage(static_cast<int>(state.range(0)));
  // The default vertex path is served from memory, like the fragment file.
  StageFiles()["shader/_lumicraft/_Default.vs"] = kVertex;
  SetShaderFileReader(&ReadStageFile);
  Json::Value fx;
  JsonParse(R"({"Class":"fxShader","Properties":{"Shaders/Fragment":"bench/pass.fs"}})", fx);
  // No owning sequence; unique_ptr deletes the effect at the end.
  std::unique_ptr<fxBase> pass(FxClassRegistry::Get().CreateFx(fx, nullptr));
  GLuint color = 0, fbo = 0;
  glGenTextures(1, &color);
  glBindTexture(GL_TEXTURE_2D, color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
  glViewport(0, 0, 64, 64);
  // The active state is set once outside the loop, so only ExternalUpdate is timed.
  pass->SetState(FxStateItemActive);
  for (auto _ : state) {
    // One 60 fps frame is set before each update, so every iteration advances the effect by one
    // frame.
    pass->pendingDelta = 1.0f / 60.0f;
    pass->ExternalUpdate();
  }
  // Waits for the queued draws before the framebuffer and texture are deleted.
  glFinish();
  // Back to FxStateCreated before the effect is destroyed.
  pass->SetState(FxStateCreated);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &color);
  SetShaderFileReader(nullptr);
}
BENCHMARK(BM_ShaderPassFrame)->Arg(16)->Arg(128);

}  // namespace

BENCHMARK_MAIN();
