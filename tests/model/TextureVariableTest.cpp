// Texture variables and the file texture seeds: construction, selection, PBR map pairs, value
// copies, the "Texs" and buffer keys of the configuration files, the seeded choice of an image and
// the pixel read-back of a render target drawn for real.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "SeedTestSupport.h"
#include "model/SafeJson.h"
#include "gpu/TexturePreview.h"
#include "model/SeedTexture.h"
#include "model/VariableTexture.h"
#include "support/GlTestWindow.h"
#include "support/ImGuiTestFrame.h"

namespace {

class TextureVariables : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    VariableManager::DeleteAllForTests();
    SeedManager::DeleteAllForTests();
    DemoSeed = BaseSeed = 8227;
    SeedGroupBase = 0;
    LoopMode = false;
    ClearLog();
  }
  void TearDown() override {
    SetDataTextReader(nullptr);
    VariableManager::DeleteAllForTests();
    SeedManager::DeleteAllForTests();
    DemoSeed = BaseSeed = 0;
  }
  static Json::Value Parse(const std::string& text) {
    Json::Value root;
    EXPECT_TRUE(JsonParse(text, root)) << text;
    return root;
  }
  template <typename T>
  static T* Registered(T* variable) {
    VariableManager::Register(variable);
    return variable;
  }
};

TEST_F(TextureVariables, ConstructionSizesTheListOnce) {
  TextureSettings settings;
  settings.filter = 0;
  settings.wrapU = 1;
  settings.bufferName = "Elsewhere";
  const struct {
    int32_t count;
    bool pbr;
    int32_t components;
    uint64_t valueSize;
  } cases[] = {{0, false, 1, 1}, {3, false, 3, 3}, {-2, false, 1, 1}, {0, true, 1, 2}, {2, true, 2, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + (c.pbr ? " pairs" : " textures"));
    std::unique_ptr<VariableItem> v;
    if (c.pbr)
      v = std::make_unique<VariableTexturePbr>("T", c.count);
    else
      v = std::make_unique<VariableTexture>("T", c.count, &settings);
    EXPECT_EQ(v->type, kVariableTexture);
    EXPECT_EQ(v->componentCount, c.components);
    EXPECT_EQ(v->elementsPerComponent, c.pbr ? 2 : 1);
    EXPECT_EQ(v->valueSize, c.valueSize);
    EXPECT_EQ(v->componentNames.front(), "#0");
    EXPECT_EQ(v->GetChannelName(c.components - 1), "T.#" + std::to_string(c.components - 1));
    ASSERT_NE(v->textureValues, nullptr);
    if (!c.pbr) {
      EXPECT_EQ(v->textureValues[c.components - 1].settings.filter, 0);
      EXPECT_EQ(v->textureValues[c.components - 1].settings.wrapU, 1);
      EXPECT_EQ(v->textureValues[c.components - 1].settings.bufferName, "Elsewhere");
    }
  }
}

TEST_F(TextureVariables, RefreshSelectsAClampedComponent) {
  VariableTexture list("T", 3, nullptr);
  VariableTexturePbr pairs("P", 3);
  for (const auto& c : std::vector<std::pair<int32_t, int32_t>>{{7, 2}, {1, 1}, {-4, 0}, {2, 2}}) {
    list.RefreshTexture(c.first);
    pairs.RefreshTexture(c.first);
    EXPECT_EQ(list.selected, c.second) << c.first;
    EXPECT_EQ(pairs.selected, c.second) << c.first;
    EXPECT_EQ(list.valueSize, 3u);  // the plain kinds keep every texture visible
  }
}

TEST_F(TextureVariables, SecondMapFollowsTheFirstByName) {
  const struct {
    const char* first;
    const char* second;  // expected file name of the second map ("" = untouched)
  } cases[] = {{"a/RGBH.png", "a/NNOK.png"},
               {"rock_RGBH.jpg", "rock_NNOK.jpg"},
               {"a/base.png", ""},
               {"RGBH.RGBH.png", "NNOK.NNOK.png"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    VariableTexturePbr pairs("P", 2);
    Texture& first = pairs.textures[2];
    first.settings.fileName = c.first;
    first.settings.filter = 0;
    first.settings.wrapU = 0;
    first.settings.wrapV = 1;
    first.SetupUV = glm::vec4(2.0f, 3.0f, 0.0f, 0.5f);
    first.SetupMat = glm::vec4(0.5f);
    pairs.SyncMapPair(&first);
    const Texture& second = pairs.textures[3];
    EXPECT_EQ(second.settings.fileName, c.second);
    if (*c.second) {
      EXPECT_EQ(second.settings.filter, 0);
      EXPECT_EQ(second.settings.wrapU, 0);
      EXPECT_EQ(second.settings.wrapV, 1);
      EXPECT_EQ(second.SetupUV, first.SetupUV);
      EXPECT_EQ(second.SetupMat, first.SetupMat);
    } else {
      EXPECT_EQ(second.settings.filter, TextureSettings().filter);
      EXPECT_EQ(second.SetupUV, glm::vec4(1.0f));
    }
    EXPECT_TRUE(pairs.textures[0].settings.fileName.empty());  // other pairs untouched
  }
}

TEST_F(TextureVariables, TexRecordsOfEveryKindAndMalformedOnes) {
  auto* list = Registered(new VariableTexture("List", 3, nullptr));
  auto* pairs = Registered(new VariableTexturePbr("Pairs", 2));
  auto* target = Registered(new VariableTextureBuf("Target", 16, 16, kFbColor));
  auto* cube = Registered(new VariableTextureCube("Sky", 8, 8, kFbColor | kFbTwoSided));
  VariableManager::LoadEntries(Parse(R"([
    {"Name": "List", "Texs": [
      {"file": "img/a.png", "slot": 2, "uvx": 2, "uvy": 3},
      {"file": "img/b.png", "slot": 2},
      {"file": "img/c.png", "slot": 3},
      {"file": "img/d.png", "slot": -1},
      {"slot": 0},
      {"file": 12, "slot": 0},
      {"file": "#1", "slot": 0, "matx": 0.5},
      "not a record"
    ]},
    {"Name": "Pairs", "Texs": [
      {"file": "img/rock_RGBH.png", "slot": 2},
      {"file": "img/odd_RGBH.png", "slot": 3},
      {"file": "img/first.png"}
    ]},
    {"Name": "Target", "uvx": 0.5, "matw": 2},
    {"Name": "Sky", "matx": 0.25, "maty": 0.75},
    {"Name": "List.#0", "Texs": [{"file": "img/never.png", "slot": 0}]},
    {"Name": "Nobody", "Texs": [{"file": "img/never.png"}]},
    {"Texs": 5}
  ])"));
  // List: slot 2 once (the second record for it is skipped), 3 is past the list, "#1" names a
  // component; records without a text "file" are skipped; slot 0 stays unset.
  EXPECT_EQ(list->textures[0].settings.fileName, "");
  EXPECT_EQ(list->textures[1].settings.fileName, "#1");
  EXPECT_EQ(list->textures[2].settings.fileName, "img/a.png");
  EXPECT_EQ(list->textures[2].SetupUV, glm::vec4(2.0f, 3.0f, 0.0f, 0.0f));
  EXPECT_EQ(list->textures[2].SetupMat, glm::vec4(1.0f));
  EXPECT_EQ(list->textures[1].SetupMat, glm::vec4(0.5f, 0.0f, 0.0f, 0.0f));
  // A missing image still counts as loaded: an empty GL texture and a log line.
  EXPECT_TRUE(list->textures[2].HasSource());
  EXPECT_NE(CopyLogText(GetLog()).find("img/a.png"), std::string::npos);
  // Pairs: even slots only; each loaded first map derives its second one.
  EXPECT_EQ(pairs->textures[0].settings.fileName, "img/first.png");
  EXPECT_EQ(pairs->textures[1].settings.fileName, "");
  EXPECT_EQ(pairs->textures[2].settings.fileName, "img/rock_RGBH.png");
  EXPECT_EQ(pairs->textures[3].settings.fileName, "img/rock_NNOK.png");
  // Buffer and cube kinds: a group is read when its first key is there, missing members read 0.
  EXPECT_EQ(target->texture.SetupUV, glm::vec4(0.5f, 0.0f, 0.0f, 0.0f));
  EXPECT_EQ(target->texture.SetupMat, glm::vec4(1.0f));
  EXPECT_EQ(cube->texture.SetupUV, glm::vec4(1.0f));
  EXPECT_EQ(cube->texture.SetupMat, glm::vec4(0.25f, 0.75f, 0.0f, 0.0f));

  // The writer gives back what the reader takes (only textures with a source; first maps only).
  Json::Value saved;
  pairs->SaveJson(saved);
  ASSERT_EQ(JsonArraySize(saved["Texs"]), 2u);
  EXPECT_EQ(saved["Texs"][1]["file"].asString(), "img/rock_RGBH.png");
  EXPECT_EQ(saved["Texs"][1]["slot"].asInt(), 2);
  Json::Value targetSaved;
  target->SaveJson(targetSaved);
  EXPECT_TRUE(targetSaved.isMember("uvx"));
  EXPECT_FALSE(targetSaved.isMember("matx"));
}

TEST_F(TextureVariables, RenderTargetAndCubeMapSources) {
  VariableTextureBuf target("Target", 32, 16, kFbColor | kFbTwoSided);
  EXPECT_EQ(target.type, kVariableTextureBuf);
  EXPECT_NE(target.texture.GetGLTexture(), 0u);
  EXPECT_EQ(target.texture.GetGLTexture(), target.framebuffer.GetColorTexture(0));
  target.framebuffer.Swap();  // readers follow the current side
  EXPECT_EQ(target.texture.GetGLTexture(), target.framebuffer.GetColorTexture(0));

  VariableTextureCube cube("Sky", 32, 16, kFbColor | kFbTwoSided);
  EXPECT_EQ(cube.type, kVariableTextureCube);
  EXPECT_GE(cube.texture.GetKind(), 4);  // binds as a cube map
  EXPECT_EQ(cube.texture.GetWidth(), 32);
  EXPECT_EQ(cube.texture.GetHeight(), 32);
  const GLuint id = cube.texture.GetGLTexture();
  ASSERT_NE(id, 0u);
  glBindTexture(GL_TEXTURE_CUBE_MAP, id);
  for (int face = 0; face < 6; ++face) {
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 32) << face;
  }
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  cube.RebuildCubemap(8);
  EXPECT_EQ(cube.texture.GetWidth(), 8);
  EXPECT_EQ(cube.GetTexturePixels(), nullptr);  // a cube map is not one picture
}

TEST_F(TextureVariables, PixelsAreReadBackOnce) {
  VariableTextureBuf target("Target", 4, 2, kFbColor);
  FramebufferBinding binding;
  auto fill = [&](float r, float g) {
    target.framebuffer.Bind(binding);
    glClearColor(r, g, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    Framebuffer::RestoreBinding(binding);
  };
  fill(1.0f, 0.5f);
  const uint8_t* pixels = target.GetTexturePixels();
  ASSERT_NE(pixels, nullptr);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(pixels[i * 4], 255);
    EXPECT_NEAR(pixels[i * 4 + 1], 128, 1);
    EXPECT_EQ(pixels[i * 4 + 2], 0);
  }
  fill(0.0f, 0.0f);
  const uint8_t* again = target.GetTexturePixels();
  EXPECT_EQ(again, pixels);  // the same cache, not read again
  EXPECT_EQ(again[0], 255);

  VariableTexture empty("Empty", 2, nullptr);
  EXPECT_EQ(empty.GetTexturePixels(), nullptr);  // no GL texture
  VariableFloat floats("F", "");
  EXPECT_EQ(floats.GetTexturePixels(), nullptr);  // no textures at all
}

TEST_F(TextureVariables, CopyValuesFromTexturesTakesNamesSamplingAndSetup) {
  VariableTexture source("Source", 2, nullptr);
  source.textures[0].settings.bufferName = "Elsewhere";
  source.textures[0].settings.filter = 4;
  source.textures[1].settings.fileName = "img/b.png";
  source.textures[1].SetupUV = glm::vec4(2.0f);
  source.textures[1].SetupMat = glm::vec4(0.5f);
  VariableTexture dest("Dest", 3, nullptr);
  dest.textures[0].SetRawTexture(77);
  dest.textures[2].settings.fileName = "img/keep.png";
  dest.CopyValuesFrom(&source);
  EXPECT_EQ(dest.textures[0].rawId, 0u);  // the old source is released
  EXPECT_EQ(dest.textures[0].settings.bufferName, "Elsewhere");
  EXPECT_EQ(dest.textures[0].settings.filter, 4);
  EXPECT_EQ(dest.textures[1].settings.fileName, "img/b.png");
  EXPECT_EQ(dest.textures[1].SetupUV, glm::vec4(2.0f));
  EXPECT_EQ(dest.textures[1].SetupMat, glm::vec4(0.5f));
  EXPECT_EQ(dest.textures[2].settings.fileName, "img/keep.png");  // past the source's textures

  VariableFloat floats("F", "");
  floats.values[0] = 0.5f;
  dest.CopyValuesFrom(&floats);  // no common storage: nothing
  EXPECT_EQ(dest.textures[1].settings.fileName, "img/b.png");
}

TEST_F(TextureVariables, FileSeedChoosesOneImageFromTheSeedNumber) {
  SeedTexFile* rock = CreateSeedTexFile("Rock", 3, nullptr);
  SeedTexFile* single = CreateSeedTexFile("Single", 1, nullptr);
  SeedTexFilePbr* ground = CreateSeedTexFilePbr("Ground", 2);
  for (int i = 0; i < 3; ++i) rock->textures[static_cast<size_t>(i)].settings.fileName = "rock" + std::to_string(i);
  single->textures[0].settings.fileName = "only";
  ground->textures[0].settings.fileName = "g0_RGBH";
  ground->textures[2].settings.fileName = "g1_RGBH";

  // The choice against the seed step written out independently, over numbers that reach every index.
  bool seen[3] = {false, false, false};
  for (uint32_t g = 0; g < 40; ++g) {
    const float r = ReferenceFloat(ReferenceNext(g));
    const int32_t expected = std::min(static_cast<int32_t>(r * 3.0f), 2);
    seen[expected] = true;
    EXPECT_EQ(SeedTextureChoice(g, 3), expected) << g;
    EXPECT_EQ(SeedTextureChoice(g, 1), 0);
  }
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]);

  // Stepping the seeds steps the choice: after each step the readers see the image of the new number.
  std::vector<std::string> chosen;
  for (int step = 0; step < 8; ++step) {
    SCOPED_TRACE(step);
    SeedManager::NextSeed();
    const uint32_t g = static_cast<uint32_t>(rock->seedNumber);
    const int32_t expected = std::min(static_cast<int32_t>(ReferenceFloat(ReferenceNext(g)) * 3.0f), 2);
    int32_t component = -1;
    ASSERT_EQ(FindVariable("Rock[0]", &component), rock);
    EXPECT_EQ(component, 0);
    EXPECT_EQ(rock->selected, expected);
    EXPECT_EQ(rock->valueSize, 1u);  // readers see the chosen image alone
    EXPECT_EQ(rock->textureValues[component].settings.fileName, "rock" + std::to_string(expected));
    chosen.push_back(rock->textureValues[0].settings.fileName);
    EXPECT_EQ(single->textureValues[0].settings.fileName, "only");
    EXPECT_EQ(ground->valueSize, 2u);
    EXPECT_EQ(ground->textureValues, &ground->textures[static_cast<size_t>(ground->selected) * 2]);
  }
  EXPECT_NE(std::count(chosen.begin(), chosen.end(), chosen.front()), static_cast<long>(chosen.size()));
}

}  // namespace

// The editors of the texture kinds in off-screen UI frames: their rows, the component chooser,
// the setup resets and the render target's size line.
TEST_F(TextureVariables, EditorsDrawTheirRowsAndEditTheSelection) {
  ImGuiTestFrame ui;
  VariableTexture list("List", 3, nullptr);
  list.textures[2].settings.fileName = "img/third.png";
  list.textures[0].SetupUV = glm::vec4(0.5f);
  VariableTexturePbr pairs("Pairs", 1);
  pairs.textures[0].settings.fileName = "img/rock_RGBH.png";
  VariableTextureBuf target("Target", 32, 16, kFbColor | kFbTwoSided);
  VariableTextureCube cube("Sky", 8, 8, kFbColor | kFbTwoSided);
  VariableTexture empty("Empty", 0, nullptr);
  empty.textures.clear();
  auto body = [&] {
    ImGui::PushID("list");
    list.DrawEditor();
    ImGui::PopID();
  };
  ui.Frame(body);
  for (const char* label : {"List##view", "Texture :", "##id", "UV##reset", "UV", "MAT##reset", "MAT"})
    EXPECT_TRUE(ui.Has(label)) << label;
  // The UV reset button puts (1, 1, 1, 1) back.
  ASSERT_TRUE(ui.Click("UV##reset", body));
  EXPECT_EQ(list.textures[0].SetupUV, glm::vec4(1.0f));
  // The chooser at its right end selects the last component, whose name shows from then on.
  ASSERT_TRUE(ui.Click("##id", body, 0.999f));
  EXPECT_EQ(list.selected, 2);
  EXPECT_TRUE(ui.Has("img/third.png"));

  ui.Frame([&] {
    pairs.DrawEditor();
    target.DrawEditor();
    cube.DrawEditor();
    empty.DrawEditor();
  });
  EXPECT_TRUE(ui.Has("TexturePbr :"));
  EXPECT_FALSE(ui.Has("##id")) << "one pair: no chooser";
  EXPECT_EQ(pairs.textures[1].settings.fileName, "img/rock_NNOK.png") << "the editor derives the second map";
  EXPECT_TRUE(ui.Has("Target##view"));
  EXPECT_TRUE(ui.Has("Size=32x16 Bpp=32 Bpc=8"));
  EXPECT_TRUE(ui.Has("Sky##view"));
  EXPECT_TRUE(ui.Has("Size=8x8 Bpp=32 Bpc=8"));
  EXPECT_FALSE(ui.Has("Empty##view")) << "a variable without textures draws nothing";

  // A file seed edits with the list kind's editor; its chooser leaves the chosen texture alone visible.
  SeedTexFile* seed = CreateSeedTexFile("Rocks", 2, nullptr);
  auto seedBody = [&] { seed->DrawEditor(); };
  ASSERT_TRUE(ui.Click("##id", seedBody, 0.999f));
  EXPECT_EQ(seed->selected, 1);
  EXPECT_EQ(seed->textureValues, &seed->textures[1]);
  EXPECT_EQ(seed->valueSize, 1u);
}

// With its viewer open, a variable's refresh shows the newly selected texture in it.
TEST_F(TextureVariables, OpenViewerFollowsTheSelection) {
  VariableTexture list("List", 3, nullptr);
  VariableTextureBuf target("Target", 8, 8, kFbColor);
  TexturePreview& viewer = TexturePreview::Get();
  list.RefreshTexture(1);
  EXPECT_EQ(viewer.texture, nullptr) << "closed, the viewer stays closed";
  list.preview = true;
  list.RefreshTexture(2);
  EXPECT_EQ(viewer.texture, &list.textures[2]);
  EXPECT_EQ(viewer.name, "List");
  EXPECT_TRUE(list.preview);
  target.preview = true;
  target.RefreshTexture(0);
  EXPECT_EQ(viewer.texture, &target.texture);
  EXPECT_FALSE(list.preview) << "opening another texture clears the previous flag";
  viewer.Clear();
  EXPECT_FALSE(target.preview);
}
