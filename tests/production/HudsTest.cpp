// The HUD panel effect: the seeded mosaic (halving, the texture rectangle, the cache), the program
// set read from a fixture archive, the sub-viewport arithmetic, drawing into a 64 x 64 target read
// back for real (programs' colours, the texture rectangle and its blending, the viewport left for
// the next item), the editor's preview in a real Dear ImGui frame, the shipped programs, and the
// exit release of the class-wide objects.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/DataArchive.h"
#include "core/StaticObjects.h"
#include "effects/FxClassRegistry.h"
#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"
#include "model/Seed.h"
#include "production/DemoHooks.h"
#include "production/ProductionStaticObjects.h"
#include "production/SetupDemo.h"
#include "production/fxHuds.h"
#include "shaders/BuiltinShaders.h"
#include "shaders/ShaderFiles.h"
#include "support/ArchiveFixture.h"
#include "support/GlTestWindow.h"
#include "support/ImGuiTestFrame.h"
#include "support/TestPaths.h"

namespace {

constexpr int kSize = 64;

// A fixture program painting one flat colour (a GLSL vec4 expression).
std::string FlatProgram(const std::string& colour) {
  return "SHADER_HEADER\nin vec2 TexCoords;\nout vec4 FragColor;\nuniform vec3 vCOLOR0;\nuniform vec3 vCOLOR1;\n"
         "uniform vec3 vCOLOR2;\nuniform vec4 vSEEDS;\nuniform int bSTATIC;\n"
         "layout(binding = 10) uniform sampler2D iFont;\nvoid main() { FragColor = " +
         colour + "; }\n";
}

// Programs 00 to 03 and 05 (04 missing): 00 the main colour, 01 red, 02 blue, 03 the font's alpha
// over the whole panel, 05 never read.
const char* const kProgramColours[] = {"vec4(vCOLOR1, 1.0)", "vec4(1.0, 0.0, 0.0, 1.0)", "vec4(0.0, 0.0, 1.0, 1.0)",
                                       "vec4(vec3(texture(iFont, TexCoords).a), 1.0)"};

class HudsTest : public GlTest {
 protected:
  // One context for the process: the stage caches hold GL objects from one suite to the next.
  static void TearDownTestSuite() {}
  void SetUp() override {
    GlTest::SetUp();
    KeepGlDriverLoaded();
    SetGlContextAlive(true);
    static bool builtins = (InitBuiltinShaders(), true);
    (void)builtins;
    FxClassRegistry::Get();
    fxHuds::InitClassDesc();
    SeedManager::DeleteAllForTests();
    DemoSeed = BaseSeed = kDemoBaseSeed;
    SetShaderFileReader(nullptr);

    archiveScope.Enter("DataFarvoyage", scratch.path() + "/fixture.sts");
    for (int i = 0; i < 4; ++i)
      scratch.Write("pack/DataFarvoyage/test/huds/Hud0" + std::to_string(i) + ".fs", FlatProgram(kProgramColours[i]));
    scratch.Write("pack/DataFarvoyage/test/huds/Hud05.fs", FlatProgram("vec4(1.0)"));
    // Sets of one program: the main colour, and the font.
    scratch.Write("pack/DataFarvoyage/test/one/Hud00.fs", FlatProgram(kProgramColours[0]));
    scratch.Write("pack/DataFarvoyage/test/font/Hud00.fs", FlatProgram(kProgramColours[3]));
    const std::string font = ReadWhole(SourceDir() + "/data/DataFarvoyage/img/Shadertoy/Font1.png");
    ASSERT_FALSE(font.empty());
    scratch.Write("pack/DataFarvoyage/img/Shadertoy/Font1.png", font);
    ASSERT_TRUE(PackEncryptedArchive(scratch.path() + "/pack", scratch.path() + "/fixture.sts", kDataArchivePassword));

    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, kSize, kSize);
    target.name = "Test";
    target.width = target.height = kSize;
    RenderBuffer::Current = &target;
    Clear(0);
  }
  void TearDown() override {
    for (fxHuds* fx : effects) {
      fx->SetState(0);
      delete fx;
    }
    ReleaseHudShaderSets();
    ReleaseHudsFontTexture();
    SetShaderFileReader(nullptr);
    RenderBuffer::Current = nullptr;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &colour);
    if (!textures.empty()) glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    glDisable(GL_BLEND);
    archiveScope.Leave();
    SeedManager::DeleteAllForTests();
    DemoSeed = BaseSeed = 0;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  static std::string ReadWhole(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      char buffer[4096];
      size_t n = 0;
      while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, n);
      std::fclose(f);
    }
    return text;
  }
  static void Clear(int grey) {
    const float g = static_cast<float>(grey) / 255.0f;
    glClearColor(g, g, g, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  static std::vector<int> At(int x, int y) {
    const std::vector<uint8_t> p = ReadPixels(x, y, 1, 1);
    return {p[0], p[1], p[2]};
  }
  uint32_t SolidTexture(uint8_t r, uint8_t g, uint8_t b) {
    const std::vector<uint8_t> rgba = {r, g, b, 255, r, g, b, 255, r, g, b, 255, r, g, b, 255};
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    textures.push_back(id);
    return id;
  }
  // An effect on the fixture's programs, not started.
  fxHuds* Make() {
    auto* fx = new fxHuds(fxHuds::GetClassDesc());
    fx->HudsPath = "test/huds/Hud";
    fx->ColorSeed = false;
    effects.push_back(fx);
    return fx;
  }
  static void Start(fxHuds* fx) {
    fx->SetState(1);
    ASSERT_NE(fx->shaderSet, nullptr);
  }
  // Runs OnUpdate the way the frame update does, with the effect current.
  static void Update(fxHuds* fx) {
    fxBase::Current = fx;
    fx->OnUpdate();
    fxBase::Current = nullptr;
  }
  static int64_t CoveredArea(const std::vector<HudPanel>& panels) {
    int64_t area = 0;
    for (const HudPanel& p : panels) area += static_cast<int64_t>(p.x1 - p.x0) * (p.y1 - p.y0);
    return area;
  }
  static bool Overlap(const HudPanel& a, const HudPanel& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
  }
  static bool TilesTheGrid(const std::vector<HudPanel>& panels, int w, int h) {
    for (size_t i = 0; i < panels.size(); ++i)
      for (size_t j = i + 1; j < panels.size(); ++j)
        if (Overlap(panels[i], panels[j])) return false;
    return CoveredArea(panels) == static_cast<int64_t>(w) * h;
  }

  ScratchDir scratch;
  DataArchiveScope archiveScope;
  RenderBuffer target;
  uint32_t framebuffer = 0, colour = 0;
  std::vector<uint32_t> textures;
  std::vector<fxHuds*> effects;
};

TEST_F(HudsTest, HalvingAndTheTextureRectangleCutTheGridIntoASeededMosaic) {
  fxHuds* fx = Make();
  fx->SplitIteration = glm::ivec2(0, 0);
  fx->BufferSize = glm::ivec2(0, 0);
  fx->Layout(0.25f);
  ASSERT_EQ(fx->panels.size(), 1u);
  EXPECT_EQ(glm::ivec4(fx->panels[0].x0, fx->panels[0].y0, fx->panels[0].x1, fx->panels[0].y1),
            glm::ivec4(0, 0, 16, 9));

  // One halving of the 16 x 9 grid cuts across x in the middle; three give four panels.
  fx->SplitIteration = glm::ivec2(1, 1);
  fx->panels.clear();
  fx->Layout(0.25f);
  ASSERT_EQ(fx->panels.size(), 2u);
  EXPECT_EQ(glm::ivec4(fx->panels[0].x0, fx->panels[0].y0, fx->panels[0].x1, fx->panels[0].y1), glm::ivec4(0, 0, 8, 9));
  EXPECT_EQ(glm::ivec4(fx->panels[1].x0, fx->panels[1].y0, fx->panels[1].x1, fx->panels[1].y1),
            glm::ivec4(8, 0, 16, 9));
  fx->SplitIteration = glm::ivec2(3, 3);
  fx->panels.clear();
  fx->Layout(0.25f);
  EXPECT_EQ(fx->panels.size(), 4u);
  EXPECT_TRUE(TilesTheGrid(fx->panels, 16, 9));

  // The default texture rectangle: one panel exactly there with the texture, the rest tiled around.
  for (float v : {0.0f, 0.3f, 0.77f}) {
    fxHuds* textured = Make();
    textured->Layout(v);
    const auto withTexture = std::count_if(textured->panels.begin(), textured->panels.end(),
                                           [](const HudPanel& p) { return p.texture != nullptr; });
    ASSERT_EQ(withTexture, 1) << v;
    const HudPanel& rect = *std::find_if(textured->panels.begin(), textured->panels.end(),
                                         [](const HudPanel& p) { return p.texture != nullptr; });
    EXPECT_EQ(rect.texture, &textured->BufferTexture);
    EXPECT_EQ(glm::ivec4(rect.x0, rect.y0, rect.x1, rect.y1), glm::ivec4(4, 2, 16, 9)) << v;
    EXPECT_TRUE(TilesTheGrid(textured->panels, 16, 9)) << v;
    EXPECT_GT(textured->panels.size(), 8u) << v;
  }
}

TEST_F(HudsTest, TheSameSeedGivesTheSameMosaicAndTheLayoutIsKeptUntilItsInputsChange) {
  auto rects = [](const fxHuds* fx) {
    std::vector<glm::ivec4> out;
    for (const HudPanel& p : fx->panels) out.emplace_back(p.x0, p.y0, p.x1, p.y1);
    return out;
  };
  fxHuds* a = Make();
  fxHuds* b = Make();
  a->Layout(0.5f);
  b->Layout(0.5f);
  EXPECT_EQ(rects(a), rects(b));

  // Unchanged inputs keep the list as it is; another demo seed or texture rectangle lays out anew.
  a->panels[0].seeds[0] = 7.0f;
  a->Layout(0.5f);
  EXPECT_EQ(a->panels[0].seeds[0], 7.0f);
  DemoSeed = kDemoBaseSeed + 1;
  a->Layout(0.5f);
  EXPECT_NE(rects(a), rects(b));
  DemoSeed = kDemoBaseSeed;
  a->Layout(0.5f);
  EXPECT_EQ(rects(a), rects(b));
  a->BufferPos = glm::ivec2(0, 0);
  a->Layout(0.5f);
  EXPECT_EQ(a->panels.back().texture == nullptr ? glm::ivec4(-1) : glm::ivec4(0), glm::ivec4(-1))
      << "the texture rectangle is not the last panel when it fits exactly";
  const auto textured = std::find_if(a->panels.begin(), a->panels.end(), [](const HudPanel& p) { return p.texture; });
  ASSERT_NE(textured, a->panels.end());
  EXPECT_EQ(glm::ivec4(textured->x0, textured->y0, textured->x1, textured->y1), glm::ivec4(0, 0, 12, 7));
}

TEST_F(HudsTest, ProgramsAreReadUpToTheFirstMissingNumberAndSharedByPrefix) {
  fxHuds* a = Make();
  fxHuds* b = Make();
  Start(a);
  Start(b);
  ASSERT_EQ(a->shaderSet, b->shaderSet);
  HudShaderSet* set = a->shaderSet;
  ASSERT_EQ(set->programs.size(), 4u) << "files 00 to 03, not 05 after the missing 04";
  EXPECT_EQ(set->users, 2);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(set->programs[i]->path, "test/huds/Hud0" + std::to_string(i) + ".fs");
    EXPECT_EQ(set->programs[i]->resolvedPath, "DataFarvoyage/test/huds/Hud0" + std::to_string(i) + ".fs");
    EXPECT_TRUE(set->programs[i]->shader.HasProgram()) << i;
  }
  // Every panel without the texture gets one of the programs and four floats in [0, 1).
  for (const HudPanel& p : a->panels) {
    if (p.texture) continue;
    EXPECT_NE(std::find_if(set->programs.begin(), set->programs.end(),
                           [&](const auto& program) { return program.get() == p.program; }),
              set->programs.end());
    for (float s : p.seeds) EXPECT_TRUE(s >= 0.0f && s < 1.0f) << s;
  }
  // The last user frees the set; another prefix (with no first file) gets a set of no program.
  a->SetState(0);
  EXPECT_EQ(HudShaderSets().size(), 1u);
  b->SetState(0);
  EXPECT_TRUE(HudShaderSets().empty());
  fxHuds* none = Make();
  none->HudsPath = "test/missing/Hud";
  Start(none);
  EXPECT_TRUE(none->shaderSet->programs.empty());
  for (const HudPanel& p : none->panels) EXPECT_EQ(p.program, nullptr);
}

TEST_F(HudsTest, TheViewportParameterPicksASubRectangleInPixels) {
  struct Case {
    glm::vec4 rect;
    glm::ivec4 expected;
  };
  const glm::ivec4 screen(0, 0, 1920, 1080);
  const Case cases[] = {
      {{0.0f, 0.0f, 1.0f, 1.0f}, {0, 0, 1920, 1080}},
      {{0.0f, 0.0f, -1.0f, 1.0f}, {0, 0, 1080, 1080}},  // a width of one height: the square at the left
      {{0.5f, 0.5f, 0.5f, 0.5f}, {960, 540, 960, 540}},
      {{0.25f, 0.0f, 0.5f, -0.25f}, {480, 0, 960, 480}},    // a height of a quarter of the width
      {{0.75f, 0.75f, 0.5f, 0.5f}, {1440, 810, 480, 270}},  // kept inside
      {{2.0f, -1.0f, 0.0f, 0.0f}, {1919, 0, 1, 1}},         // at least one pixel, origin inside
  };
  for (const Case& c : cases)
    EXPECT_EQ(fxHuds::SubViewport(screen, c.rect), c.expected) << c.rect.x << "," << c.rect.y << "," << c.rect.z;
  EXPECT_EQ(fxHuds::SubViewport(glm::ivec4(10, 20, 100, 50), glm::vec4(0.5f, 0.0f, 0.5f, 1.0f)),
            glm::ivec4(60, 20, 50, 50));
}

TEST_F(HudsTest, PanelsDrawTheirProgramsColoursAndTheTextureRectangleItsTexture) {
  fxHuds* fx = Make();
  fx->Color1 = glm::vec3(0.0f, 1.0f, 0.0f);
  fx->BufferTexture.SetRawTexture(SolidTexture(255, 255, 0));
  fx->GridSize = glm::ivec2(8, 8);
  fx->BufferPos = glm::ivec2(4, 4);
  fx->BufferSize = glm::ivec2(4, 4);
  fx->SplitIteration = glm::ivec2(6, 6);
  Start(fx);
  Update(fx);

  // 8 x 8 pixels a cell: each panel's centre shows its program's colour, the rectangle its texture.
  const std::map<int, std::vector<int>> expected = {{0, {0, 255, 0}}, {1, {255, 0, 0}}, {2, {0, 0, 255}}};
  int checked = 0;
  for (const HudPanel& p : fx->panels) {
    const int x = (p.x0 + p.x1) * 4, y = (p.y0 + p.y1) * 4;
    if (p.texture) {
      EXPECT_EQ(At(x, y), (std::vector<int>{255, 255, 0}));
      continue;
    }
    const auto& programs = fx->shaderSet->programs;
    const int index = static_cast<int>(
        std::find_if(programs.begin(), programs.end(), [&](const auto& q) { return q.get() == p.program; }) -
        programs.begin());
    if (index == 3) {
      // The font texture on unit 10: glyph pixels lit, the grid's empty cells dark.
      EXPECT_NE(HudsFontTexture().GetGLTexture(), 0u);
      continue;
    }
    ASSERT_TRUE(expected.count(index)) << index;
    EXPECT_EQ(At(x, y), expected.at(index)) << p.x0 << "," << p.y0;
    ++checked;
  }
  EXPECT_GT(checked, 2);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(glm::ivec4(viewport[0], viewport[1], viewport[2], viewport[3]), glm::ivec4(0, 0, kSize, kSize));

  // With "Viewport To Buffer" the viewport stays on the texture rectangle.
  fx->ViewportToBuffer = true;
  Update(fx);
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(glm::ivec4(viewport[0], viewport[1], viewport[2], viewport[3]), glm::ivec4(32, 32, 32, 32));
  glViewport(0, 0, kSize, kSize);
}

TEST_F(HudsTest, TheFontIsBoundOnUnitTenAndTheSeedColoursReplaceTheParameters) {
  fxHuds* fx = Make();
  fx->HudsPath = "test/font/Hud";
  fx->SplitIteration = glm::ivec2(0, 0);
  fx->BufferSize = glm::ivec2(0, 0);
  Start(fx);
  Update(fx);
  // The whole atlas over the target: some pixels are glyph (white), most are not.
  const std::vector<uint8_t> pixels = ReadPixels(0, 0, kSize, kSize);
  int lit = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i] > 128 ? 1 : 0;
  EXPECT_GT(lit, kSize * kSize / 50);
  EXPECT_LT(lit, kSize * kSize / 2);

  // Hud_Color's "mid" is the main colour when ColorSeed is on; Intensity scales it.
  fxHuds* seeded = Make();
  seeded->HudsPath = "test/one/Hud";
  seeded->SplitIteration = glm::ivec2(0, 0);
  seeded->BufferSize = glm::ivec2(0, 0);
  seeded->ColorSeed = true;
  seeded->Intensity = 0.5f;
  SeedColor* colours = CreateSeedColor("Hud_Color", "low|mid|high");
  colours->rgb = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
  colours->floatValues = colours->rgb.data();
  colours->valueSize = colours->rgb.size() * sizeof(float);
  Start(seeded);
  ASSERT_FALSE(seeded->shaderSet->programs.empty());
  Clear(0);
  Update(seeded);
  const std::vector<int> pixel = At(32, 32);
  EXPECT_NEAR(pixel[0], 128, 2);
  EXPECT_EQ(pixel[1], 0);
  EXPECT_NEAR(pixel[2], 128, 2);
}

TEST_F(HudsTest, SubtractBlendingDarkensWhatLiesBehindTheTexture) {
  struct Case {
    int32_t blend;
    std::vector<int> expected;
  };
  // Behind: grey 200; texture (50, 100, 150) at full intensity.
  const Case cases[] = {{0, {50, 100, 150}}, {2, {250, 255, 255}}, {3, {200, 200, 200}}, {5, {150, 100, 50}}};
  for (const Case& c : cases) {
    fxHuds* fx = Make();
    fx->HudsPath = "test/none/Hud";  // no programs: only the texture rectangle draws
    fx->BufferTexture.SetRawTexture(SolidTexture(50, 100, 150));
    fx->BufferColorBlend = c.blend;
    Start(fx);
    Clear(200);
    Update(fx);
    // The rectangle covers cells (4, 2) to (16, 9): pixels 16..64 across, 14..64 up.
    EXPECT_EQ(At(40, 40), c.expected) << c.blend;
    EXPECT_EQ(At(4, 4), (std::vector<int>{200, 200, 200})) << c.blend;
  }
}

TEST_F(HudsTest, TheEditorPreviewsTheSelectedProgramAloneInTheMiddle) {
  fxHuds* fx = Make();
  fx->SplitIteration = glm::ivec2(8, 8);
  fx->BufferSize = glm::ivec2(0, 0);
  Start(fx);
  ASSERT_EQ(fx->shaderSet->programs.size(), 4u);
  fx->editorOpen = true;
  ImGuiTestFrame ui;
  auto body = [&] { fx->DrawEditor(); };
  ASSERT_TRUE(ui.Click("Huds.next", body));
  EXPECT_EQ(fx->selected, 0);
  ASSERT_EQ(fx->editorPanels.size(), 1u);
  const HudPanel& preview = fx->editorPanels[0];
  EXPECT_EQ(preview.program, fx->shaderSet->programs[0].get());
  EXPECT_EQ(glm::ivec4(preview.x0, preview.y0, preview.x1, preview.y1), glm::ivec4(5, 2, 10, 7));
  EXPECT_GT(fx->panels.size(), 1u) << "the layout itself is kept";

  // Previous from the first program wraps to the last; the preset resizes the preview.
  ASSERT_TRUE(ui.Click("Huds.previous", body));
  EXPECT_EQ(fx->selected, 3);
  EXPECT_EQ(fx->editorPanels[0].program, fx->shaderSet->programs[3].get());
  ASSERT_TRUE(ui.Click("Huds.Horizontal", body));
  EXPECT_EQ(glm::ivec4(fx->editorPanels[0].x0, fx->editorPanels[0].y0, fx->editorPanels[0].x1, fx->editorPanels[0].y1),
            glm::ivec4(0, 4, 16, 5));

  // Drawn with the editor open: only the preview panel, over its debug fill (program 1 is red).
  ASSERT_TRUE(ui.Click("Huds.previous", body));
  ASSERT_TRUE(ui.Click("Huds.previous", body));
  ASSERT_EQ(fx->selected, 1);
  ASSERT_TRUE(ui.Click("Huds.50%", body));
  Clear(0);
  ui.Frame([&] { Update(fx); });
  // 8 x 4 cells centred on 16 x 9: cells (4, 2) to (12, 6), pixels 16..48 across and 14..43 up.
  EXPECT_EQ(At(32, 28), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(At(4, 4), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(At(60, 60), (std::vector<int>{0, 0, 0}));

  // Clearing the selection empties the preview list: the layout draws again.
  ASSERT_TRUE(ui.Click("Huds.clear", body));
  EXPECT_EQ(fx->selected, -1);
  EXPECT_TRUE(fx->editorPanels.empty());
}

// The file on disk under the program's archive name, relative to the working folder, is watched.
std::string changedText;
void ChangedReader(const std::string& path, std::string& text, std::string& resolved) {
  text = changedText;
  resolved = "DataFarvoyage/" + path;
}

TEST_F(HudsTest, TheEditorRecompilesTheSelectedProgramWhenItsFileChanges) {
  archiveScope.Leave();
  archiveScope.Enter("DataFarvoyage", scratch.path() + "/fixture.sts", scratch.path());
  fxHuds* fx = Make();
  fx->SplitIteration = glm::ivec2(0, 0);
  fx->BufferSize = glm::ivec2(0, 0);
  Start(fx);
  fx->editorOpen = true;
  scratch.Write("DataFarvoyage/test/huds/Hud00.fs", "edited on disk");
  changedText = FlatProgram("vec4(1.0, 0.5, 0.0, 1.0)");
  SetShaderFileReader(&ChangedReader);
  ImGuiTestFrame ui;
  auto body = [&] { fx->DrawEditor(); };
  ASSERT_TRUE(ui.Click("Huds.next", body));
  ASSERT_EQ(fx->selected, 0);
  HudProgram& program = *fx->shaderSet->programs[0];
  EXPECT_EQ(program.source, changedText);
  ASSERT_TRUE(program.shader.HasProgram());
  Clear(0);
  ui.Frame([&] { Update(fx); });
  // The 5 x 5 preview in the middle of 16 x 9 cells: pixels 20..40 across, 14..50 up.
  EXPECT_EQ(At(30, 32), (std::vector<int>{255, 128, 0}));

  // Without a newer file nothing is read again.
  const std::string kept = changedText;
  changedText = FlatProgram("vec4(0.0, 0.0, 1.0, 1.0)");
  ui.Frame(body);
  ui.Frame(body);
  EXPECT_EQ(program.source, kept);
  SetShaderFileReader(nullptr);
}

TEST_F(HudsTest, ExitReleaseEmptiesTheFontAndTheSets) {
  fxHuds* fx = Make();
  Start(fx);
  ASSERT_NE(HudsFontTexture().GetGLTexture(), 0u);
  ASSERT_EQ(HudsFontTexture().settings.fileName, "img/Shadertoy/Font1.png");
  fx->SetState(0);
  Start(fx);  // a set held at exit
  ASSERT_FALSE(HudShaderSets().empty());
  fx->shaderSet = nullptr;  // the set goes with the exit release, not with the effect

  StaticObjectRegistry registry;
  RegisterProductionStaticObjects(registry);
  registry.ReleaseAll();
  const std::vector<StaticObject> expected = {StaticObject::ObjPartCatalogue, StaticObject::HudsList,
                                              StaticObject::BufferSeedNames, StaticObject::HudsTexture};
  EXPECT_EQ(registry.ReleasedOrder(), expected);
  EXPECT_TRUE(HudShaderSets().empty());
  const Texture empty;
  Texture& font = HudsFontTexture();
  EXPECT_TRUE(font.settings.fileName.empty());
  EXPECT_EQ(font.image, nullptr);
  EXPECT_EQ(font.settings.filter, empty.settings.filter);
  EXPECT_EQ(font.settings.wrapU, empty.settings.wrapU);
  EXPECT_EQ(font.GetGLTexture(), 0u);
  registry.ReleaseAll();  // a second run changes nothing
  EXPECT_TRUE(HudShaderSets().empty());
}

TEST_F(HudsTest, SetupRegistersTheTwentyClassesAtTheirIds) {
  // The engine's 37 classes only, whatever an earlier test of this process registered.
  FxClassRegistry::Get().classes.resize(37);
  SetupDemo(FxClassRegistry::Get());
  SetupDemo(FxClassRegistry::Get());  // a second start-up registers nothing twice
  const ClassDesc* desc = FxClassRegistry::Get().Find("fxHuds");
  ASSERT_NE(desc, nullptr);
  struct Row {
    const char* name;
    const char* parent;
  };
  const std::vector<Row> production = {
      {"fxHuds", "fxBase"},           {"fxObjBase", "fxBase"},         {"fxObjSpaceship", "fxObjBase"},
      {"fxObjExplorer", "fxObjBase"}, {"fxObjTerraform", "fxObjBase"}, {"fxObjTerrarium", "fxObjBase"},
      {"fxObjTrain", "fxObjBase"},    {"fxObjRoad", "fxObjBase"},      {"fxObjFlag", "fxObjBase"},
      {"fxObjSatellite", "fxObjBase"}, {"fxBufferSeedNames", "fxBufferDisplay"}, {"fxSeedChange", "fxBase"},
      {"fxSetupNocturn", "fxBase"},   {"fxBootText", "fxBase"},        {"fxVirusExpansion", "fxBase"},
      {"fxLineExpansion", "fxBase"},  {"fxVectorElectron", "fxBase"},  {"fxImageBreak", "fxBase"},
      {"fxCameraNocturn", "fxCamera"}, {"fxMotionQuads", "fxBase"}};
  const std::vector<ClassDesc*>& classes = FxClassRegistry::Get().classes;
  ASSERT_EQ(classes.size(), 57u);
  for (size_t i = 0; i < production.size(); ++i) {
    SCOPED_TRACE(production[i].name);
    EXPECT_EQ(classes[37 + i]->className, production[i].name);
    EXPECT_EQ(classes[37 + i]->index, static_cast<int32_t>(37 + i));
    ASSERT_NE(classes[37 + i]->parent, nullptr);
    EXPECT_EQ(classes[37 + i]->parent->className, production[i].parent);
  }
  // The spaceship's descriptor is completed by the setup, not by the class.
  const ClassDesc* ship = FxClassRegistry::Get().Find("fxObjSpaceship");
  EXPECT_EQ(ship->color, 0xff1c3b5au);
  ASSERT_NE(ship->FindParam("AutoOrientDelay"), nullptr);
  EXPECT_EQ(ship->FindParam("AutoOrientDelay")->type, ParamFloat);
  EXPECT_EQ(std::count(FxClassRegistry::Get().classes.begin(), FxClassRegistry::Get().classes.end(), desc), 1);
  Json::Value object;
  object["Class"] = "fxHuds";
  object["Properties"]["GridSize.x"] = 4;
  object["Properties"]["GridSize.y"] = 3;
  object["Properties"]["Buffer/ColorBlend"] = 5;
  fxBase* made = FxClassRegistry::Get().CreateFx(object, nullptr);
  ASSERT_NE(dynamic_cast<fxHuds*>(made), nullptr);
  EXPECT_EQ(static_cast<fxHuds*>(made)->GridSize, glm::ivec2(4, 3));
  EXPECT_EQ(static_cast<fxHuds*>(made)->BufferColorBlend, 5);
  delete made;
  VariableManager::DeleteAllForTests();
}

// The programs shipped with the show compile and draw something in every panel.
TEST_F(HudsTest, TheShippedProgramsCompileAndDraw) {
  archiveScope.Leave();
  archiveScope.Enter("DataFarvoyage", BinaryDir() + "/Lumicraft-Nocturn.sts");
  fxHuds* fx = Make();
  fx->HudsPath = "mood/huds/Hud";
  fx->ColorSeed = false;
  fx->Color0 = glm::vec3(0.0f);
  Start(fx);
  const auto& programs = fx->shaderSet->programs;
  ASSERT_GE(programs.size(), 8u);
  for (size_t i = 0; i < programs.size(); ++i) {
    ASSERT_TRUE(programs[i]->shader.HasProgram()) << programs[i]->path;
    // Each program alone over the target: something of the main or highlight colour shows.
    fx->editorOpen = false;
    fx->panels.assign(1, HudPanel{programs[i].get(), nullptr, 0, 0, 16, 9, {0.3f, 0.6f, 0.2f, 0.9f}});
    Clear(0);
    Update(fx);
    fx->panels.clear();
    const std::vector<uint8_t> pixels = ReadPixels(0, 0, kSize, kSize);
    int lit = 0;
    for (size_t p = 0; p < pixels.size(); p += 4) lit += pixels[p + 1] > 40 ? 1 : 0;
    EXPECT_GT(lit, 20) << programs[i]->path;
  }
}

// No shipped program floods its panel with the highlight colour at any moment of a few seconds
// (a pulsing edge that crosses its other edge turns smoothstep around and lights every pixel).
TEST_F(HudsTest, TheShippedProgramsNeverFloodTheirPanelWithTheHighlight) {
  archiveScope.Leave();
  archiveScope.Enter("DataFarvoyage", BinaryDir() + "/Lumicraft-Nocturn.sts");
  fxHuds* fx = Make();
  fx->HudsPath = "mood/huds/Hud";
  fx->ColorSeed = false;
  fx->TimeMode = TIME_SYSTEM;
  fx->Color0 = glm::vec3(0.0f);
  fx->Color1 = glm::vec3(0.0f, 0.5f, 0.0f);
  fx->Color2 = glm::vec3(0.0f, 0.0f, 1.0f);
  Start(fx);
  const auto& programs = fx->shaderSet->programs;
  ASSERT_GE(programs.size(), 8u);
  const double savedTime = FrameTotalTime;
  for (size_t i = 0; i < programs.size(); ++i) {
    int worst = 0;
    double worstTime = 0.0;
    // Steps of 1/20 s over 4.2 s: every program's cycles of a second or two come by.
    for (int step = 0; step <= 84; ++step) {
      FrameTotalTime = step * 0.05;
      fx->panels.assign(1, HudPanel{programs[i].get(), nullptr, 0, 0, 16, 9, {0.3f, 0.6f, 0.2f, 0.9f}});
      Clear(0);
      Update(fx);
      const std::vector<uint8_t> pixels = ReadPixels(0, 0, kSize, kSize);
      int highlight = 0;
      for (size_t p = 0; p < pixels.size(); p += 4) highlight += pixels[p + 2] > 200 ? 1 : 0;
      if (highlight > worst) worst = highlight, worstTime = FrameTotalTime;
    }
    EXPECT_LT(worst, kSize * kSize / 2) << programs[i]->path << " at " << worstTime << " s";
  }
  fx->panels.clear();
  FrameTotalTime = savedTime;
}

}  // namespace
