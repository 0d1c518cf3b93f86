// The editors' font: Dear ImGui's default font with the Debian icon fonts merged in. Every icon
// that the editor panels draw has a glyph of its own, an icon button draws that glyph (not the
// missing-glyph box), the icons stand on the text's line, and a missing or damaged icon font leaves
// a working atlas with the default font and a log line.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/EditorUi.h"
#include "core/LogConsole.h"
#include "support/ImGuiTestFrame.h"
#include "support/ArchiveFixture.h"

namespace {

// The icons the editor panels draw (the ship editor's, the HUD editor's, the property panel's, the
// texture and variable editors', the driver types', the line expansion's reset button, the log's display
// creation line); U+F15F, the triangle wave driver's, is the editor font's own drawn glyph. The driver
// types' icons are drawn from their own table in the model's tests.
const uint32_t kPanelIcons[] = {0xE5CD, 0xE5CB, 0xE5CC, 0xE166, 0xF090, 0xE161, 0xEA18, 0xE41A, 0xE145,
                                0xE872, 0xE028, 0xE8B8, 0xE14C, 0xE2C0, 0xE5D8, 0xE5DB, 0xE895, 0xE5CF,
                                0xE2C8, 0xE2C7, 0xF230, 0xE8F4, 0xE836, 0xF112, 0xE24A, 0xE0D9, 0xF15D,
                                0xF159, 0xF145, 0xF188, 0xF118, 0xE9D9, 0xE002, 0xF15F};

// How many atlas pixels of the glyph are not blank.
int32_t InkedPixels(ImFontAtlas* atlas, const ImFontGlyph& glyph) {
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  atlas->GetTexDataAsAlpha8(&pixels, &w, &h);
  int32_t inked = 0;
  for (int y = static_cast<int>(glyph.V0 * h); y < static_cast<int>(glyph.V1 * h); ++y)
    for (int x = static_cast<int>(glyph.U0 * w); x < static_cast<int>(glyph.U1 * w); ++x) inked += pixels[y * w + x] > 0;
  return inked;
}

// True when the frame's draw data holds a quad with exactly the glyph's texture corners.
bool DrawsGlyph(const ImFontGlyph& glyph) {
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; data && l < data->CmdListsCount; ++l) {
    const ImVector<ImDrawVert>& vertices = data->CmdLists[l]->VtxBuffer;
    for (int i = 0; i + 3 < vertices.Size; ++i)
      if (vertices[i].uv.x == glyph.U0 && vertices[i].uv.y == glyph.V0 && vertices[i + 2].uv.x == glyph.U1 &&
          vertices[i + 2].uv.y == glyph.V1)
        return true;
  }
  return false;
}

// An atlas of its own, in a context of its own, built from the given icon font paths.
struct OwnAtlas {
  OwnAtlas(const char* material, const char* awesome) : previous(ImGui::GetCurrentContext()) {
    context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    merged = AddEditorFonts(ImGui::GetIO().Fonts, material, awesome);
  }
  ~OwnAtlas() {
    ImGui::DestroyContext(context);
    ImGui::SetCurrentContext(previous);
  }
  ImFont* Font() { return ImGui::GetIO().Fonts->Fonts.empty() ? nullptr : ImGui::GetIO().Fonts->Fonts[0]; }
  ImGuiContext* previous = nullptr;
  ImGuiContext* context = nullptr;
  int32_t merged = 0;
};

}  // namespace

TEST(EditorFont, EveryPanelIconHasAGlyphOfItsOwnOnTheTextLine) {
  ImGuiTestFrame ui;
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  ASSERT_EQ(atlas->Fonts.Size, 1) << "the icons are merged into the one font";
  ImFont* font = atlas->Fonts[0];
  const ImFontGlyph* letter = font->FindGlyphNoFallback('H');
  ASSERT_NE(letter, nullptr);
  const float letterMiddle = (letter->Y0 + letter->Y1) * 0.5f;
  for (uint32_t icon : kPanelIcons) {
    const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(icon));
    ASSERT_NE(glyph, nullptr) << std::hex << icon;
    EXPECT_NE(glyph, font->FallbackGlyph) << std::hex << icon;
    EXPECT_GT(InkedPixels(atlas, *glyph), 10) << std::hex << icon;
    // Within the line, centred on the capital letters within two pixels.
    EXPECT_GE(glyph->Y0, -0.5f) << std::hex << icon;
    EXPECT_LE(glyph->Y1, font->FontSize + 0.5f) << std::hex << icon;
    EXPECT_NEAR((glyph->Y0 + glyph->Y1) * 0.5f, letterMiddle, 2.0f) << std::hex << icon;
    EXPECT_GE(glyph->AdvanceX, 13.0f) << std::hex << icon;
  }
  // Where both fonts have a code point, the first (Material Icons) keeps it.
  const ImFontGlyph both = *font->FindGlyphNoFallback(0xF090);
  OwnAtlas material(kEditorIconFonts[0].path, nullptr);
  const ImFontGlyph first = *material.Font()->FindGlyphNoFallback(0xF090);
  OwnAtlas awesome(nullptr, kEditorIconFonts[1].path);
  const ImFontGlyph second = *awesome.Font()->FindGlyphNoFallback(0xF090);
  auto box = [](const ImFontGlyph& g) { return std::vector<float>{g.X0, g.Y0, g.X1, g.Y1, g.AdvanceX}; };
  EXPECT_EQ(box(both), box(first));
  EXPECT_NE(box(both), box(second));
}

TEST(EditorFont, AnIconButtonDrawsTheIconGlyphNotTheMissingGlyph) {
  ImGuiTestFrame ui;
  ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
  const ImFontGlyph* icon = font->FindGlyphNoFallback(0xE5CD);
  ASSERT_NE(icon, nullptr);
  ui.Frame([&] { ImGui::Button((Utf8Icon(0xE5CD) + " close").c_str()); });
  EXPECT_TRUE(DrawsGlyph(*icon));
  EXPECT_FALSE(DrawsGlyph(*font->FallbackGlyph));

  // Without the icon fonts the same text draws the missing glyph.
  OwnAtlas plain("/nonexistent/icons.ttf", nullptr);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(400, 300);
  io.DeltaTime = 1.0f / 60.0f;
  ImGui::NewFrame();
  // A window of a given size draws in its first frame.
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(400, 300));
  ImGui::Begin("plain");
  ImGui::Button((Utf8Icon(0xE5CD) + " close").c_str());
  ImGui::End();
  ImGui::Render();
  EXPECT_EQ(plain.Font()->FindGlyphNoFallback(0xE5CD), nullptr);
  EXPECT_TRUE(DrawsGlyph(*plain.Font()->FallbackGlyph));
}

TEST(EditorFont, MissingOrDamagedIconFontsLeaveTheDefaultFontAndSaySo) {
  ScratchDir scratch;
  // A font's tag with a table directory running past the end, the real icon font cut in half, and
  // a text: the font reader would stop or read past the buffer on the first two.
  std::string damaged("\x00\x01\x00\x00", 4);
  damaged += std::string(200, '\x7f');
  scratch.Write("damaged.ttf", damaged);
  std::ifstream real(kEditorIconFonts[0].path, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(real)), {});
  ASSERT_GT(whole.size(), 1000u);
  scratch.Write("cut.ttf", whole.substr(0, whole.size() / 2));
  scratch.Write("text.ttf", "not a font at all, just words");
  const std::string damagedPath = scratch.path() + "/damaged.ttf";
  const std::string cutPath = scratch.path() + "/cut.ttf";
  const std::string textPath = scratch.path() + "/text.ttf";

  struct Case {
    const char* what;
    const char* material;
    const char* awesome;
    int32_t merged;
    bool hasMaterial;
    const char* logged;
  };
  const Case cases[] = {
      {"both", kEditorIconFonts[0].path, kEditorIconFonts[1].path, 2, true, nullptr},
      {"missing second", kEditorIconFonts[0].path, "/nonexistent/awesome.ttf", 1, true, "/nonexistent/awesome.ttf"},
      {"missing first", "/nonexistent/material.ttf", kEditorIconFonts[1].path, 1, false, "/nonexistent/material.ttf"},
      {"not a font", textPath.c_str(), nullptr, 0, false, "text.ttf not found or not a font"},
      {"damaged", damagedPath.c_str(), kEditorIconFonts[1].path, 1, false, "damaged.ttf not found or not a font"},
      {"cut", cutPath.c_str(), nullptr, 0, false, "cut.ttf not found or not a font"},
  };
  for (const Case& c : cases) {
    const std::string logBefore = CopyLogText(GetLog());
    OwnAtlas atlas(c.material, c.awesome);
    EXPECT_EQ(atlas.merged, c.merged) << c.what;
    ASSERT_NE(atlas.Font(), nullptr) << c.what;
    EXPECT_TRUE(ImGui::GetIO().Fonts->IsBuilt()) << c.what;
    EXPECT_NE(atlas.Font()->FindGlyphNoFallback('A'), nullptr) << c.what;
    EXPECT_EQ(atlas.Font()->FindGlyphNoFallback(0xE5CD) != nullptr, c.hasMaterial) << c.what;
    const std::string logged = CopyLogText(GetLog()).substr(logBefore.size());
    if (c.logged)
      EXPECT_NE(logged.find(c.logged), std::string::npos) << c.what << ": " << logged;
    else
      EXPECT_TRUE(logged.empty()) << c.what << ": " << logged;
  }
}
