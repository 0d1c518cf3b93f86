// Vector fonts: the built-in stroke font's metrics and layout rules, a TrueType glyph's outline
// against stb_truetype, the bitmap renderings' children, and the cache's keys and refusals.
#include <gtest/gtest.h>

#include <stb/stb_truetype.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "assets/VectorFont.h"
#include "core/DataArchive.h"
#include "display/VectorShape.h"
#include "support/ArchiveFixture.h"

namespace {

// A fixed system path; tests that need the font fail their ASSERT_NE when it is not installed.
const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// An unopenable file gives an empty vector, which callers check.
std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The cache's first entry is the built-in stroke font, as the next test checks.
VectorFont* Simplex() { return FontCache::Get().fonts.front().get(); }

// DejaVu Sans read from the system, added to the cache under a test key.
VectorFont* DejaVu() {
  // Loaded once per process. The data vector is moved into the cache, so the buffer stbtt_InitFont
  // points into keeps its address. Null when the file is missing or is not a font.
  static VectorFont* font = [] {
    std::vector<unsigned char> data = ReadBytes(kDejaVu);
    auto info = std::make_unique<stbtt_fontinfo>();
    if (data.empty() || !stbtt_InitFont(info.get(), data.data(), 0)) return static_cast<VectorFont*>(nullptr);
    return FontCache::Get().Add("test/dejavu-direct.ttf", std::move(info), std::move(data));
  }();
  return font;
}

}  // namespace

TEST(VectorFontTest, SimplexIsFirstAndHoldsTheHersheyA) {
  VectorFont* f = Simplex();
  ASSERT_TRUE(f->strokeFont);
  EXPECT_EQ(f->key, "Simplex");
  // The table starts at character 32. After the vertex count (8) and the advance width (18) come
  // x,y pairs, with -1,-1 lifting the pen, which splits 'A' into three strokes.
  const int32_t* a = kSimplexFont['A' - 32];
  EXPECT_EQ(a[0], 8);
  EXPECT_EQ(a[1], 18);
  const std::vector<int32_t> pairs(a + 2, a + 18);
  EXPECT_EQ(pairs, (std::vector<int32_t>{9, 21, 1, 0, -1, -1, 9, 21, 17, 0, -1, -1, 4, 7, 14, 7}));
}

TEST(VectorFontTest, StrokeTextLayout) {
  struct Case {
    const char* text;
    int children;
    float cursorX, cursorY;
  };
  // Size 10: scale 0.3.
  const std::vector<Case> cases = {
      {"A", 1, 5.4f, 0.0f},      {"A\nB", 2, 21 * 0.3f, -10.5f},
      {"\t", 0, 12.0f, 0.0f},    {"A\x01\x7f\xc3", 1, 5.4f, 0.0f},  // control and high bytes: no child, no advance
      {" ", 1, 16 * 0.3f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    VectorShape root;
    TextLayout layout;
    layout.size = 10.0f;
    layout.text = c.text;
    Simplex()->RenderText(layout, &root, glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(static_cast<int>(root.children.size()), c.children);
    EXPECT_NEAR(layout.cursorX, c.cursorX, 1e-5f);
    EXPECT_NEAR(layout.cursorY, c.cursorY, 1e-5f);
  }
  VectorShape root;
  TextLayout layout;
  layout.size = 10.0f;
  layout.text = "A\nB";
  Simplex()->RenderText(layout, &root, glm::vec4(1, 0, 0, 1));
  // 'A' spans units 1 to 17 across and 0 to 21 up; times 0.3 that is 0.3 to 5.1 and 0 to 6.3. The
  // stroke width equals the scale.
  VectorRect r = kEmptyVectorRect;
  root.children[0]->GetBounds(r);
  EXPECT_NEAR(r.x, 0.3f, 1e-5f);
  EXPECT_NEAR(r.y, 0.0f, 1e-5f);
  EXPECT_NEAR(r.z, 5.1f, 1e-5f);
  EXPECT_NEAR(r.w, 6.3f, 1e-5f);
  EXPECT_EQ(root.children[0]->strokes.size(), 3u);
  EXPECT_EQ(root.children[0]->strokes[0]->color, glm::vec4(1, 0, 0, 1));
  EXPECT_FLOAT_EQ(root.children[0]->strokes[0]->width, 0.3f);
  VectorRect b = kEmptyVectorRect;
  root.children[1]->GetBounds(b);
  EXPECT_LT(b.w, 0.0f);  // 'B' sits one line (10.5) lower
  // A tab at exactly 40 glyph units goes on to 80.
  TextLayout tabs;
  tabs.size = 10.0f;
  tabs.text = "\t\t";
  VectorShape none;
  Simplex()->RenderText(tabs, &none, glm::vec4(1));
  EXPECT_NEAR(tabs.cursorX, 24.0f, 1e-4f);
}

TEST(VectorFontTest, OutlinesFollowTheGlyphShape) {
  VectorFont* f = DejaVu();
  ASSERT_NE(f, nullptr);
  // 'H' has only straight edges: the outline holds exactly stb_truetype's vertices.
  const int glyph = stbtt_FindGlyphIndex(f->info.get(), 'H');
  stbtt_vertex* v = nullptr;
  // Each STBTT_vmove starts a contour, so the move count should equal the outline's stroke count,
  // and with only straight vertices each vertex becomes one point.
  const int n = stbtt_GetGlyphShape(f->info.get(), glyph, &v);
  int moves = 0;
  for (int i = 0; i < n; ++i) moves += v[i].type == STBTT_vmove;
  stbtt_FreeShape(f->info.get(), v);

  VectorShape root;
  TextLayout layout;
  layout.size = 20.0f;
  layout.text = "H \xe9";  // 'é' is in DejaVu's Latin-1 range
  f->RenderText(layout, &root, glm::vec4(1));
  ASSERT_EQ(root.children.size(), 3u);
  size_t points = 0;
  for (auto& s : root.children[0]->strokes) points += s->points.size();
  EXPECT_EQ(static_cast<int>(root.children[0]->strokes.size()), moves);
  EXPECT_EQ(static_cast<int>(points), n);
  EXPECT_TRUE(root.children[1]->strokes.empty());  // the space: a child without contours
  EXPECT_FALSE(root.children[2]->strokes.empty());
  VectorRect r = kEmptyVectorRect;
  root.children[0]->GetBounds(r);
  EXPECT_GT(r.w, 10.0f);  // a capital stands most of the size high
  EXPECT_LT(r.w, 20.0f);
}

TEST(VectorFontTest, BitmapRenderingsMakeOneChildPerGlyph) {
  VectorFont* f = DejaVu();
  ASSERT_NE(f, nullptr);
  TextLayout layout;
  layout.size = 20.0f;
  // Dot mode draws each glyph as dashes of dotLength, and the newline makes no child in this mode.
  layout.density = 2.0f;
  layout.dotLength = 0.2f;
  layout.renderOutline = false;
  layout.renderDots = true;
  layout.text = "ab\n";
  VectorShape dots;
  f->RenderText(layout, &dots, glm::vec4(1));
  ASSERT_EQ(dots.children.size(), 2u);
  ASSERT_FALSE(dots.children[0]->strokes.empty());
  const VectorStroke& dash = *dots.children[0]->strokes[0];
  EXPECT_NEAR(dash.length, 0.2f, 1e-5f);
  layout.renderDots = false;
  layout.renderLines = true;
  VectorShape lines;
  f->RenderText(layout, &lines, glm::vec4(1));
  EXPECT_EQ(lines.children.size(), 3u);  // the newline is a glyph here
  EXPECT_FALSE(lines.children[1]->strokes.empty());
}

TEST(VectorFontTest, CacheKeysAndRefusedFiles) {
  ScratchDir scratch;
  const std::vector<unsigned char> good = ReadBytes(kDejaVu);
  ASSERT_FALSE(good.empty());
  scratch.Write("pack/Data/Font/Good.ttf", std::string(good.begin(), good.end()));
  scratch.Write("pack/Data/Font/bad.ttf", "this is not a font at all, only words");
  // Only the first 64 bytes of a real font, to be refused like the text file.
  std::string cut(good.begin(), good.begin() + 64);
  scratch.Write("pack/Data/Font/cut.ttf", cut);
  const std::string zip = scratch.path() + "/fonts.sts";
  ASSERT_TRUE(PackEncryptedArchive(scratch.path() + "/pack", zip, kDataArchivePassword));
  DataArchiveScope scope;
  scope.Enter("Data", zip);
  // Refused files must not grow the cache, which is checked against this count.
  const size_t before = FontCache::Get().fonts.size();
  EXPECT_EQ(FontCache::Get("Font/missing.ttf"), nullptr);
  EXPECT_EQ(FontCache::Get("Font/bad.ttf"), nullptr);
  EXPECT_EQ(FontCache::Get("Font/cut.ttf"), nullptr);
  EXPECT_EQ(FontCache::Get().fonts.size(), before);  // nothing cached for them
  VectorFont* a = FontCache::Get("Font/Good.ttf");
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->strokeFont);
  EXPECT_GT(a->unitsHeight, 0.0f);
  // Cached: found by key, also when written in capitals.
  EXPECT_EQ(FontCache::Get("FONT/GOOD.TTF"), a);
  scope.Leave();
}
