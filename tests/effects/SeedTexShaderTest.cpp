// Shader-generated seed textures for real: pass chains configured from seed entries, run into
// 64x64 targets (and the six faces of a cube map), read back; an fxShader item samples the seed.
#include "effects/SeedTexShader.h"

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/LogConsole.h"
#include "effects/FxClassRegistry.h"
#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"
#include "model/SafeJson.h"
#include "model/Sequence.h"
#include "shaders/ShaderFiles.h"
#include "StageFileFixture.h"
#include "support/GlTestWindow.h"
#include "support/TestPaths.h"

namespace {

// The seed step and float draw written out independently of the code under test.
float ReferenceR(uint32_t g) {
  const uint32_t state = static_cast<uint32_t>((uint64_t{g} * 1664525ull + 1013904223ull) % 4294967296ull);
  const uint32_t reversed =
      ((state & 0xFFu) << 24) | ((state & 0xFF00u) << 8) | ((state >> 8) & 0xFF00u) | (state >> 24);
  return static_cast<float>(reversed & 0x7FFFFFu) / 8388608.0f;
}

// First pass: the seed's random float in red, 0.25 in green.
constexpr const char* kSeedColor =
    "SHADER_HEADER\nout vec4 FragColor;\nuniform float Seed;\n"
    "void main() { FragColor = vec4(Seed, 0.25, 0.0, 1.0); }\n";
// Second pass: what the first drew (slot 0), blue set to 0.5.
constexpr const char* kKeepRedGreen =
    "SHADER_HEADER\nout vec4 FragColor;\nuniform sampler2D previous; // TEXTURE0\n"
    "void main() { vec4 p = texelFetch(previous, ivec2(gl_FragCoord.xy), 0); FragColor = vec4(p.r, p.g, 0.5, 1.0); }\n";
// Cube pass: the seed in red, the face number over 8 in green.
constexpr const char* kFace =
    "SHADER_HEADER\nout vec4 FragColor;\nuniform float Seed;\nuniform int iTexture;\n"
    "void main() { FragColor = vec4(Seed, float(iTexture) / 8.0, 0.0, 1.0); }\n";

int Byte(float v) { return static_cast<int>(v * 255.0f + 0.5f); }

::testing::AssertionResult Near(const uint8_t* p, int r, int g, int b, int a = 255) {
  const int want[4] = {r, g, b, a};
  for (int i = 0; i < 4; ++i) {
    if (std::abs(p[i] - want[i]) > 1) {
      return ::testing::AssertionFailure()
             << "pixel (" << int{p[0]} << ", " << int{p[1]} << ", " << int{p[2]} << ", " << int{p[3]} << "), wanted ("
             << r << ", " << g << ", " << b << ", " << a << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

class SeedTexShaders : public GlTest {
 protected:
  // One context for the process, as the shader-file effect tests keep it: the stage caches hold GL
  // objects from one suite to the next.
  static void TearDownTestSuite() {}
  void SetUp() override {
    GlTest::SetUp();
    FxClassRegistry::Get();
    VariableManager::DeleteAllForTests();
    SeedManager::DeleteAllForTests();
    DemoSeed = BaseSeed = 8227;
    SeedGroupBase = 0;
    StageFiles().clear();
    StageFiles()["shader/_lumicraft/_Default.vs"] = ShippedDataFile("shader/_lumicraft/_Default.vs");
    StageFiles()["shader/post/seedcolor.fs"] = kSeedColor;
    StageFiles()["shader/post/keep.fs"] = kKeepRedGreen;
    StageFiles()["shader/post/face.fs"] = kFace;
    SetShaderFileReader(&ReadStageFile);
    ClearLog();
  }
  void TearDown() override {
    SeedManager::DeleteAllForTests();
    VariableManager::DeleteAllForTests();
    SetShaderFileReader(nullptr);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  static Json::Value Parse(const std::string& text) {
    Json::Value root;
    EXPECT_TRUE(JsonParse(text, root)) << text;
    return root;
  }
  // RGBA8 of a 2D texture (or one cube face), bottom row first, read through a framebuffer of
  // its own. A read-back waits for the GPU first, as the texture's own read-back does: the chain
  // does not wait for its last draw (on llvmpipe a read through another framebuffer may overtake it).
  static std::vector<uint8_t> Read(uint32_t texture, GLenum /*target*/, GLenum face, int size) {
    WaitForGpuCommands();
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, face, texture, 0);
    std::vector<uint8_t> pixels = ReadPixels(0, 0, size, size);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    glDeleteFramebuffers(1, &fbo);
    return pixels;
  }
};

TEST_F(SeedTexShaders, TwoPassChainFollowsTheSeedNumber) {
  SeedTexShader* noise = CreateSeedTexShader("Noise");
  SeedManager::LoadEntries(Parse(R"([{"Name": "Noise", "Default": 0, "sizeX": 64, "sizeY": 64, "TexFilter": 1,
    "TexWrapU": 2, "TexWrapV": 2, "SetupUV.x": 1, "SetupUV.y": 1, "SetupUV.z": 1, "SetupUV.w": 1,
    "Shaders": [{"_Name": "shader/post/seedcolor.fs", "_Enabled": true},
                {"_Name": "shader/post/keep.fs", "_Enabled": true}]}])"));
  ASSERT_EQ(noise->chain.passes.size(), 2u);
  ASSERT_TRUE(noise->chain.passes[0]->errorText.empty()) << noise->chain.passes[0]->errorText;
  ASSERT_TRUE(noise->chain.passes[1]->errorText.empty()) << noise->chain.passes[1]->errorText;
  EXPECT_EQ(noise->framebuffer.width, 64);
  EXPECT_EQ(noise->framebuffer.flags, NormalizeFramebufferFlags(0x20000001u));
  EXPECT_EQ(noise->textures[0].SetupUV, glm::vec4(1.0f));
  EXPECT_EQ(noise->textures[0].SetupMat, glm::vec4(0.0f));  // the group's missing members read 0

  // Two seed numbers: 0 (r = 0.9018016 from the seed step's reference values) and 1.
  std::vector<std::vector<uint8_t>> pictures;
  for (uint32_t g : {0u, 1u}) {
    SCOPED_TRACE(g);
    noise->seedNumber = static_cast<int32_t>(g);
    noise->Apply();
    const uint32_t id = noise->textureValues[0].GetGLTexture();
    ASSERT_EQ(id, noise->framebuffer.GetColorTexture(0));
    pictures.push_back(Read(id, GL_TEXTURE_2D, GL_TEXTURE_2D, 64));
    const float r = g == 0 ? 0.9018016f : ReferenceR(g);
    // The second pass's picture: the first pass's red and green, its own blue.
    EXPECT_TRUE(Near(&pictures.back()[0], Byte(r), 64, 128));
    EXPECT_TRUE(Near(&pictures.back()[(63 * 64 + 63) * 4], Byte(r), 64, 128));
  }
  EXPECT_NE(pictures[0], pictures[1]);

  // The seed keys step the picture; stepping back restores it exactly.
  SeedManager::NextSeed();
  EXPECT_TRUE(Near(Read(noise->textureValues[0].GetGLTexture(), GL_TEXTURE_2D, GL_TEXTURE_2D, 64).data(),
                   Byte(ReferenceR(2)), 64, 128));
  SeedManager::PreviousSeed();
  EXPECT_EQ(Read(noise->textureValues[0].GetGLTexture(), GL_TEXTURE_2D, GL_TEXTURE_2D, 64), pictures[1]);

  // Without its first pass, the second reads the side the previous generation left (its own
  // last picture, blue 0.5 kept): the chain runs on.
  noise->chain.passes[0]->PassEnabled = false;
  noise->Apply();
  EXPECT_TRUE(Near(Read(noise->textureValues[0].GetGLTexture(), GL_TEXTURE_2D, GL_TEXTURE_2D, 64).data(),
                   Byte(ReferenceR(1)), 64, 128));
}

TEST_F(SeedTexShaders, FilterModeChoosesTheFramebufferFiltering) {
  const struct {
    int filter;
    uint32_t flags;
  } cases[] = {{0, 0x20000201u}, {1, 0x20000001u}, {2, 0x20000201u}, {3, 0x20000001u}, {4, 0x20000201u}};
  for (const auto& c : cases) {
    SeedTexShader seed("Grain");
    seed.LoadJson(Parse(R"({"sizeX": 16, "sizeY": 8, "TexFilter": )" + std::to_string(c.filter) + "}"));
    EXPECT_EQ(seed.framebuffer.flags, NormalizeFramebufferFlags(c.flags)) << c.filter;
    EXPECT_EQ(seed.framebuffer.height, 8);
    EXPECT_EQ(seed.textures[0].settings.filter, c.filter);
  }
}

// A shader seed that never got a render target (no configuration entry) says so at its first
// generation only: a held seed key generates it every frame.
TEST_F(SeedTexShaders, AMissingRenderTargetIsLoggedOncePerSeed) {
  SeedTexShader* flat = CreateSeedTexShader("Bare");
  SeedTexCubeShader* cube = CreateSeedTexCubeShader("BareSky", 0);
  for (int step = 0; step < 3; ++step) SeedManager::NextSeed();
  const std::string log = CopyLogText(GetLog());
  auto count = [&log](const std::string& line) {
    size_t n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("Bare: no render target yet, nothing generated"), 1u) << log;
  EXPECT_EQ(count("BareSky: no cube map to render into, nothing generated"), 1u) << log;
  EXPECT_EQ(flat->seedNumber, cube->seedNumber);
}

TEST_F(SeedTexShaders, PassRecordsAndFailingPasses) {
  SeedTexShader* noise = CreateSeedTexShader("Noise");
  SeedManager::LoadEntries(Parse(R"([{"Name": "Noise", "sizeX": 64, "sizeY": 64,
    "Shaders": [{"_Name": "", "_Enabled": true},
                {"_Name": "shader/post/missing.fs", "_Enabled": true},
                {"_Name": "shader/post/keep.fs"},
                {"_Name": "shader/post/seedcolor.fs", "_Enabled": true},
                {"_Name": "shader/post/keep.fs", "_Enabled": true},
                {"_Name": 7},
                "not a record"]}])"));
  // The empty names are skipped; the repeated name updates its pass instead of adding one.
  ASSERT_EQ(noise->chain.passes.size(), 3u);
  EXPECT_EQ(noise->chain.passes[0]->Name, "shader/post/missing.fs");
  EXPECT_EQ(noise->chain.passes[1]->Name, "shader/post/keep.fs");
  EXPECT_TRUE(noise->chain.passes[1]->PassEnabled);
  EXPECT_FALSE(noise->chain.passes[0]->errorText.empty());
  EXPECT_NE(CopyLogText(GetLog()).find("shader/post/missing.fs"), std::string::npos);

  // The failing first pass draws nothing (the target is cleared), the next ones run: the last is
  // the seed colour pass.
  noise->seedNumber = 0;
  noise->Apply();
  const std::vector<uint8_t> picture = Read(noise->textureValues[0].GetGLTexture(), GL_TEXTURE_2D, GL_TEXTURE_2D, 64);
  EXPECT_TRUE(Near(&picture[0], Byte(0.9018016f), 64, 0));

  // Only the failing pass: the texture is left empty (opaque black), nothing else goes.
  glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
  SeedTexShader lone("Lone");
  lone.LoadJson(
      Parse(R"({"sizeX": 8, "sizeY": 8, "Shaders": [{"_Name": "shader/post/missing.fs", "_Enabled": true}]})"));
  lone.Generate(0);
  GLfloat clearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
  EXPECT_EQ(clearColor[0], 0.5f);  // the frame's clear colour is left as it was
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  EXPECT_TRUE(Near(Read(lone.textures[0].GetGLTexture(), GL_TEXTURE_2D, GL_TEXTURE_2D, 8).data(), 0, 0, 0, 255));

  // The cube kind skips a pass whose file is missing, with a log line.
  SeedTexCubeShader cube("Sky", 8, 0x20000001u);
  cube.LoadJson(Parse(R"({"Shaders": [{"_Name": "shader/post/nowhere.fs", "_Enabled": true}]})"));
  EXPECT_TRUE(cube.chain.passes.empty());
  EXPECT_NE(CopyLogText(GetLog()).find("shader/post/nowhere.fs not found"), std::string::npos);

  // A cancelled file dialog gives no path and so no pass; a second pass of the same file is numbered.
  EXPECT_EQ(noise->AddPostShaderPass(""), nullptr);
  EXPECT_EQ(noise->AddPostShaderPass(nullptr), nullptr);
  fxShader* again = noise->AddPostShaderPass("shader/post/keep.fs");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Name, "shader/post/keep.fs2");
  again->Saved = false;  // left out of the written entry

  // The writer lists saved passes with their names and flags.
  Json::Value saved;
  noise->SaveJson(saved);
  ASSERT_EQ(JsonArraySize(saved["Shaders"]), 3u);
  EXPECT_EQ(saved["Shaders"][2]["_Name"].asString(), "shader/post/seedcolor.fs");
  EXPECT_TRUE(saved["Shaders"][2]["_Enabled"].asBool());
  EXPECT_EQ(saved["sizeX"].asInt(), 64);
}

// A chain that clears its target in its first pass and draws into it again in its last: a
// read-back after the generation (which waits for the GPU, the generation itself does not) sees
// the last pass's picture, generation after generation, never the cleared target.
TEST_F(SeedTexShaders, ReadBackAfterGenerationSeesTheWholeChain) {
  SeedTexShader* noise = CreateSeedTexShader("Noise");
  SeedManager::LoadEntries(Parse(R"([{"Name": "Noise", "sizeX": 64, "sizeY": 64,
    "Shaders": [{"_Name": "shader/post/missing.fs", "_Enabled": true},
                {"_Name": "shader/post/keep.fs", "_Enabled": true},
                {"_Name": "shader/post/seedcolor.fs", "_Enabled": true}]}])"));
  ASSERT_EQ(noise->chain.passes.size(), 3u);
  for (uint32_t g = 1; g <= 12; ++g) {
    SCOPED_TRACE(g);
    noise->seedNumber = static_cast<int32_t>(g);
    noise->Apply();
    const std::vector<uint8_t> picture = Read(noise->textureValues[0].GetGLTexture(), GL_TEXTURE_2D, GL_TEXTURE_2D, 64);
    EXPECT_TRUE(Near(&picture[0], Byte(ReferenceR(g)), 64, 0));
    EXPECT_TRUE(Near(&picture[(63 * 64 + 63) * 4], Byte(ReferenceR(g)), 64, 0));
  }
}

TEST_F(SeedTexShaders, CubeSeedRendersSixFacesWithOneSeed) {
  auto* sky = CreateSeedTexCubeShader("Sky", 16);
  SeedManager::LoadEntries(Parse(R"([{"Name": "Sky", "size": 32, "TexFilter": 1,
    "Shaders": [{"_Name": "shader/post/face.fs", "_Enabled": true}]}])"));
  ASSERT_EQ(sky->chain.passes.size(), 1u);
  ASSERT_TRUE(sky->chain.passes[0]->errorText.empty()) << sky->chain.passes[0]->errorText;
  EXPECT_EQ(sky->texture.GetWidth(), 32);  // the cube map follows the configured face edge
  for (uint32_t g : {0u, 5u}) {
    sky->seedNumber = static_cast<int32_t>(g);
    sky->Apply();
    const float r = g == 0 ? 0.9018016f : ReferenceR(g);
    for (int face = 0; face < 6; ++face) {
      const std::vector<uint8_t> pixels =
          Read(sky->texture.GetGLTexture(), GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 32);
      EXPECT_TRUE(Near(&pixels[0], Byte(r), Byte(face / 8.0f), 0)) << "seed " << g << " face " << face;
      EXPECT_TRUE(Near(&pixels[(31 * 32 + 31) * 4], Byte(r), Byte(face / 8.0f), 0)) << "seed " << g << " face " << face;
    }
  }
}

// An fxShader item samples the seed texture by name and sees each new generation.
TEST_F(SeedTexShaders, EffectSamplesTheSeedTexture) {
  SeedTexShader* noise = CreateSeedTexShader("Noise");
  SeedManager::LoadEntries(Parse(R"([{"Name": "Noise", "sizeX": 64, "sizeY": 64,
    "Shaders": [{"_Name": "shader/post/seedcolor.fs", "_Enabled": true}]}])"));
  for (SeedItem* seed : SeedManager::List()) seed->Apply();
  StageFiles()["shader/show.fs"] =
      "SHADER_HEADER\nout vec4 FragColor;\nin vec2 TexCoords;\nuniform sampler2D seedTex; // TEXTURE0\n"
      "void main() { FragColor = texture(seedTex, TexCoords); }\n";
  Json::Value fxJson = Parse(
      R"({"Class":"fxShader","Properties":{"Shaders/Fragment":"shader/show.fs","Textures/Tex0.TexRef":"Noise"}})");
  std::unique_ptr<fxBase> fx(FxClassRegistry::Get().CreateFx(fxJson, nullptr));
  ASSERT_TRUE(fx && fx->IsKindOf("fxShader"));
  auto* shader = static_cast<fxShader*>(fx.get());
  ASSERT_TRUE(shader->errorText.empty()) << shader->errorText;

  Framebuffer target;
  target.Create("Screen", 32, 32, kFbColor);
  auto draw = [&] {
    FramebufferBinding binding;
    target.Bind(binding);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    shader->OnUpdate();
    Framebuffer::RestoreBinding(binding);
    return Read(target.GetColorTexture(0), GL_TEXTURE_2D, GL_TEXTURE_2D, 32);
  };
  const int32_t before = noise->seedNumber;
  EXPECT_TRUE(Near(&draw()[16 * 32 * 4], Byte(ReferenceR(static_cast<uint32_t>(before))), 64, 0));
  SeedManager::NextSeed();
  EXPECT_TRUE(Near(&draw()[16 * 32 * 4], Byte(ReferenceR(static_cast<uint32_t>(before) + 1)), 64, 0));
  EXPECT_NE(Byte(ReferenceR(static_cast<uint32_t>(before))), Byte(ReferenceR(static_cast<uint32_t>(before) + 1)));
  fx->SetState(FxStateCreated);
}

}  // namespace
