// Generation of seed textures: a two-pass shader chain at 256x256 and 2048x2048 (the configured
// default), the six faces of a 256 cube, and a step of a three-image file seed. Every step of the
// seed keys re-renders every shader seed, so this is the cost of one held-key frame per seed. A
// benchmark, built beside the effect tests but never run by ctest; run it in Release under xvfb-run.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <map>
#include <string>

#include "effects/FxClassRegistry.h"
#include "effects/SeedTexShader.h"
#include "model/SafeJson.h"
#include "model/SeedTexture.h"
#include "shaders/ShaderFiles.h"
#include "StageFileFixture.h"
#include "support/GlTestWindow.h"

namespace {

const char* kVertex =
    "SHADER_HEADER\nlayout(location = 0) in vec2 aPos;\nlayout(location = 1) in vec2 aTexCoords;\n"
    "out vec2 TexCoords;\nvoid main(){TexCoords=aTexCoords;gl_Position=vec4(aPos,0.0,1.0);}\n";
const char* kCells =
    "SHADER_HEADER\nin vec2 TexCoords;\nout vec4 FragColor;\nuniform float Seed;\nuniform int iTexture;\n"
    "void main(){vec2 "
    "p=(TexCoords+Seed+float(iTexture))*40.0;FragColor=vec4(0.5+0.5*sin(p.x)*cos(p.y),Seed,0.0,1.0);}\n";
const char* kSoften =
    "SHADER_HEADER\nin vec2 TexCoords;\nout vec4 FragColor;\nuniform sampler2D previous; // TEXTURE0\n"
    "void main(){FragColor=vec4(texture(previous,TexCoords).rgb*0.8+0.1,1.0);}\n";

bool EnsureContext() {
  static GLFWwindow* window = OpenHiddenGlWindow(64, 64);
  if (window) {
    FxClassRegistry::Get();
    StageFiles()["shader/_lumicraft/_Default.vs"] = kVertex;
    StageFiles()["bench/cells.fs"] = kCells;
    StageFiles()["bench/soften.fs"] = kSoften;
    SetShaderFileReader(&ReadStageFile);
  }
  return window != nullptr;
}

Json::Value Entry(const std::string& sizeKeys) {
  Json::Value entry;
  JsonParse("{" + sizeKeys +
                R"(, "TexFilter": 1, "Shaders": [{"_Name": "bench/cells.fs", "_Enabled": true},
                    {"_Name": "bench/soften.fs", "_Enabled": true}]})",
            entry);
  return entry;
}

void BM_ShaderSeedGeneration(benchmark::State& state) {
  if (!EnsureContext()) {
    state.SkipWithError("no GL 4.5 context (run under xvfb-run)");
    return;
  }
  const std::string size = std::to_string(state.range(0));
  SeedTexShader seed("Bench");
  seed.LoadJson(Entry(R"("sizeX": )" + size + R"(, "sizeY": )" + size));
  uint32_t number = 0;
  for (auto _ : state) {
    seed.Generate(number++);
    glFinish();  // the cost of the rendering, not of queueing it
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShaderSeedGeneration)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond);

void BM_CubeSeedGeneration(benchmark::State& state) {
  if (!EnsureContext()) {
    state.SkipWithError("no GL 4.5 context (run under xvfb-run)");
    return;
  }
  SeedTexCubeShader seed("BenchCube", 64, 0x20000001u);
  seed.LoadJson(Entry(R"("size": )" + std::to_string(state.range(0))));
  uint32_t number = 0;
  for (auto _ : state) {
    seed.Generate(number++);
    glFinish();
  }
}
BENCHMARK(BM_CubeSeedGeneration)->Arg(256)->Unit(benchmark::kMillisecond);

// The choice of a file seed (no image loads once its textures are resolved).
void BM_FileSeedStep(benchmark::State& state) {
  SeedTexFile seed("BenchFiles", 3, nullptr);
  for (Texture& texture : seed.textures) texture.SetRawTexture(1);
  uint32_t number = 0;
  for (auto _ : state) {
    seed.Generate(number++);
    benchmark::DoNotOptimize(seed.textureValues);
  }
}
BENCHMARK(BM_FileSeedStep);

}  // namespace

BENCHMARK_MAIN();
