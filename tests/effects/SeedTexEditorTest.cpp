// The editors of the shader-generated seed textures in off-screen UI frames over a real GL context:
// their rows, a pass appended through the file dialog, pass flags and order, the sampling settings
// and the cube's face edge, each edit regenerating the seed.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include <unistd.h>

#include "core/DataArchive.h"
#include "effects/FxClassRegistry.h"
#include "effects/SeedTexShader.h"
#include "gpu/TexturePreview.h"
#include "model/SafeJson.h"
#include "shaders/ShaderFiles.h"
#include "StageFileFixture.h"
#include "support/GlTestWindow.h"
#include "support/ImGuiTestFrame.h"
#include "support/TestPaths.h"

namespace {

void ReadFile(const std::string& path, std::string& text, std::string& resolvedPath) {
  // Shader paths carry the data folder, which one test moves to a folder of its own.
  const auto found = StageFiles().find(MakeDataRelativePath(path));
  if (found == StageFiles().end()) return;
  text = found->second;
  resolvedPath = "DataFarvoyage/" + path;
}

// Red 0.25, green 0.5.
constexpr const char* kBase =
    "SHADER_HEADER\nout vec4 FragColor;\nvoid main() { FragColor = vec4(0.25, 0.5, 0.0, 1.0); }\n";
// What the pass before drew, blue set to 1.
constexpr const char* kBlue =
    "SHADER_HEADER\nout vec4 FragColor;\nuniform sampler2D previous; // TEXTURE0\n"
    "void main() { vec4 p = texelFetch(previous, ivec2(gl_FragCoord.xy), 0); FragColor = vec4(p.rg, 1.0, 1.0); }\n";
// Everything red.
constexpr const char* kRed =
    "SHADER_HEADER\nout vec4 FragColor;\nvoid main() { FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";

class SeedTexEditor : public GlTest {
 protected:
  static void TearDownTestSuite() {}
  void SetUp() override {
    GlTest::SetUp();
    FxClassRegistry::Get();
    VariableManager::DeleteAllForTests();
    SeedManager::DeleteAllForTests();
    StageFiles().clear();
    StageFiles()["shader/_lumicraft/_Default.vs"] = ShippedDataFile("shader/_lumicraft/_Default.vs");
    StageFiles()["shader/post/base.fs"] = kBase;
    StageFiles()["shader/post/blue.fs"] = kBlue;
    StageFiles()["shader/post/red.fs"] = kRed;
    SetShaderFileReader(&ReadFile);
  }
  void TearDown() override {
    TexturePreview::Get().Clear();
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
  // The centre texel of a 2D texture (or of one cube face) as RGBA8.
  static std::vector<int> Centre(uint32_t texture, GLenum face, int size) {
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, face, texture, 0);
    uint8_t p[4] = {};
    glReadPixels(size / 2, size / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return {p[0], p[1], p[2], p[3]};
  }
  static std::vector<int> Centre(SeedTexShader* seed) {
    return Centre(seed->textures[0].GetGLTexture(), GL_TEXTURE_2D, seed->sizeX);
  }
};

TEST_F(SeedTexEditor, FlatSeedEditorEditsPassesAndRegenerates) {
  SeedTexShader* seed = CreateSeedTexShader("Clouds");
  SeedManager::LoadEntries(Parse(R"([{"Name": "Clouds", "sizeX": 16, "sizeY": 16, "TexFilter": 1,
    "Shaders": [{"_Name": "shader/post/base.fs", "_Enabled": true},
                {"_Name": "shader/post/blue.fs", "_Enabled": true}]}])"));
  ASSERT_EQ(seed->chain.passes.size(), 2u);
  seed->Apply();
  EXPECT_EQ(Centre(seed), (std::vector<int>{64, 128, 255, 255}));
  ImGuiTestFrame ui;
  auto body = [&] { seed->DrawEditor(); };
  ui.Frame(body);
  for (const char* label : {"Append Post Shader", "Clouds##view", "Size", "##Size", "##TexFilter", "##TexWrapU",
                            "##SetupUV", "##SetupMat", "shader/post/base.fs", "shader/post/blue.fs"})
    EXPECT_TRUE(ui.Has(label)) << label;
  EXPECT_FALSE(ui.Has("shader/post/blue.fs.Enabled")) << "sections start closed";

  // Open the second pass and switch it off: the seed is generated again without it.
  ASSERT_TRUE(ui.Click("shader/post/blue.fs", body));
  for (const char* label : {"shader/post/blue.fs.Enabled", "shader/post/blue.fs.Saved", "shader/post/blue.fs.up",
                            "shader/post/blue.fs.AutoCompilation", "shader/post/blue.fs.COMPILE", "fxShader"})
    EXPECT_TRUE(ui.Has(label)) << label;
  EXPECT_FALSE(ui.Has("shader/post/blue.fs.down")) << "the last pass cannot move down";
  ASSERT_TRUE(ui.Click("shader/post/blue.fs.Enabled", body, 0.05f));
  EXPECT_FALSE(seed->chain.passes[1]->PassEnabled);
  EXPECT_EQ(Centre(seed), (std::vector<int>{64, 128, 0, 255}));

  // Moved up, the pass stands first in the list.
  ASSERT_TRUE(ui.Click("shader/post/blue.fs.up", body));
  EXPECT_EQ(seed->chain.passes[0]->Name, "shader/post/blue.fs");
  EXPECT_EQ(seed->chain.passes[1]->Name, "shader/post/base.fs");

  // A pass that is no longer saved stops running too.
  ASSERT_TRUE(ui.Click("shader/post/blue.fs.Enabled", body, 0.05f));
  EXPECT_TRUE(seed->chain.passes[0]->PassEnabled);
  ASSERT_TRUE(ui.Click("shader/post/blue.fs.Saved", body, 0.05f));
  EXPECT_FALSE(seed->chain.passes[0]->Saved);
  EXPECT_FALSE(seed->chain.passes[0]->PassEnabled);

  // Nearest filtering picked in the sampling editor rebuilds the target with nearest filtering.
  ASSERT_TRUE(ui.Click("##TexFilter", body));
  ASSERT_TRUE(ui.Click("Nearest Pixel / No Mipmap", body));
  EXPECT_EQ(seed->textures[0].settings.filter, 0);
  EXPECT_EQ(seed->framebuffer.flags, NormalizeFramebufferFlags(0x20000201u));
  EXPECT_EQ(seed->textures[0].GetGLTexture(), seed->framebuffer.GetColorTexture(0));
}

TEST_F(SeedTexEditor, AppendedPassComesFromTheFileDialog) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("nocturn_seededitor_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "shader/post");
  std::ofstream(dir / "shader/post/red.fs") << kRed;
  std::ofstream(dir / "shader/post/notes.txt") << "x";
  // The data folder moves to the temporary one for this test only.
  struct Restore {
    ~Restore() {
      DataFolder = folder;
      fs::remove_all(dir);
    }
    std::string folder;
    fs::path dir;
  } restore{DataFolder, dir};
  DataFolder = dir.string();

  SeedTexShader* seed = CreateSeedTexShader("Plain");
  seed->LoadJson(Parse(R"({"sizeX": 8, "sizeY": 8, "TexFilter": 1,
    "Shaders": [{"_Name": "shader/post/base.fs", "_Enabled": true}]})"));
  seed->Apply();
  EXPECT_EQ(Centre(seed), (std::vector<int>{64, 128, 0, 255}));
  ImGuiTestFrame ui;
  auto body = [&] { seed->DrawEditor(); };
  ASSERT_TRUE(ui.Click("Append Post Shader", body));
  EXPECT_TRUE(ui.Has("red.fs"));
  EXPECT_FALSE(ui.Has("notes.txt")) << "only fragment stages are listed";
  ASSERT_TRUE(ui.Click("red.fs", body));
  ASSERT_TRUE(ui.Click("Ok", body));
  ASSERT_EQ(seed->chain.passes.size(), 2u);
  EXPECT_EQ(seed->chain.passes[1]->Name, "shader/post/red.fs") << "the path is made data-relative";
  EXPECT_TRUE(seed->chain.passes[1]->PassEnabled);
  EXPECT_EQ(seed->chain.passes[1]->errorText, "");
  EXPECT_EQ(Centre(seed), (std::vector<int>{255, 0, 0, 255})) << "the new pass runs at once";

  // Cancelled, nothing is added.
  ASSERT_TRUE(ui.Click("Append Post Shader", body));
  ASSERT_TRUE(ui.Click("Cancel", body));
  EXPECT_EQ(seed->chain.passes.size(), 2u);
}

TEST_F(SeedTexEditor, CubeSeedEditorChangesTheFaceEdge) {
  SeedTexCubeShader* sky = CreateSeedTexCubeShader("Sky", 16);
  SeedManager::LoadEntries(Parse(R"([{"Name": "Sky", "size": 16, "TexFilter": 1,
    "Shaders": [{"_Name": "shader/post/base.fs", "_Enabled": true}]}])"));
  ImGuiTestFrame ui;
  auto body = [&] { sky->DrawEditor(); };
  ui.Frame(body);
  for (const char* label : {"Append Post Shader", "Sky##view", "Size", "##Size", "##TexWrapV", "shader/post/base.fs"})
    EXPECT_TRUE(ui.Has(label)) << label;
  // The "+" step button at the right end of the input: one more pixel, a new cube map, regenerated.
  ASSERT_TRUE(ui.Click("##Size", body, 0.99f));
  EXPECT_EQ(sky->size, 17);
  EXPECT_EQ(sky->texture.GetWidth(), 17);
  EXPECT_EQ(sky->texture.settings.filter, 1) << "the sampling settings survive the new cube map";
  for (int face = 0; face < 6; ++face)
    EXPECT_EQ(Centre(sky->texture.GetGLTexture(), GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 17),
              (std::vector<int>{64, 128, 0, 255}))
        << face;
  // The view button marks the cube texture shown (cube maps are not drawn into the viewer).
  ASSERT_TRUE(ui.Click("Sky##view", body));
  EXPECT_TRUE(sky->preview);
  EXPECT_EQ(TexturePreview::Get().texture, &sky->texture);
}

}  // namespace
