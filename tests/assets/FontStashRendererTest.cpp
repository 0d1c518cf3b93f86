// FontStashRenderer under Xvfb: text drawn into a small target lands where its alignment says, in
// the colour given; fonts load through the data archive; the back end leaves GL unpack state alone;
// a full shared atlas is emptied for the texts after it; atlases keep within their budget; text of
// any size is drawn from a bounded raster; a file that is no font is refused once.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/FontStashRenderer.h"
#include "assets/OverlayText.h"
#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"
#include "gpu/RenderBufferSeams.h"
#include "support/ArchiveFixture.h"
#include "support/AtlasBudgetScope.h"
#include "support/GlTestWindow.h"
#include "support/TestPaths.h"

namespace {

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

const std::vector<uint8_t>& SansBytes() {
  static const std::vector<uint8_t> bytes = ReadBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  return bytes;
}

// The overlay font of the data folder, DejaVu Sans (font/Sans.ttf, thousands of code points) and a
// file that is no font (font/NotAFont.ttf), packed into an encrypted archive the way the build packs
// the show's data, and mounted once for the whole test program (the mount is process-wide).
bool MountFontArchive() {
  static bool tried = false;
  static bool mounted = false;
  static ScratchDir scratch;
  if (tried) return mounted;
  tried = true;
  const std::vector<uint8_t> overlay = ReadBytes(SourceDir() + "/data/DataFarvoyage/font/PIXEARG_.TTF");
  if (overlay.empty() || SansBytes().empty()) return false;
  scratch.Write("pack/DataFarvoyage/font/PIXEARG_.TTF", std::string(overlay.begin(), overlay.end()));
  // Named as a font, but text.
  scratch.Write("pack/DataFarvoyage/font/NotAFont.ttf", std::string(4096, 'x'));
  scratch.Write("pack/DataFarvoyage/font/Sans.ttf", std::string(SansBytes().begin(), SansBytes().end()));
  const std::string zip = scratch.path() + "/fonts.sts";
  if (!PackEncryptedArchive(scratch.path() + "/pack", zip, kDataArchivePassword)) return false;
  DataFolder = "DataFarvoyage";
  ArchivePath = zip;
  mounted = !GetDataArchive().password.empty();
  return mounted;
}

constexpr int kTargetW = 160;
constexpr int kTargetH = 64;

// A small RGBA8 colour target, bound and cleared black with its full viewport.
class TextTarget {
 public:
  explicit TextTarget(int w = kTargetW, int h = kTargetH) : width(w), height(h) {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    Bind();
    Clear();
  }
  ~TextTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &texture);
  }
  // Makes it the target drawn to and read from again, with its viewport (a test may have several).
  void Bind() {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, width, height);
  }
  void Clear() {
    glDisable(GL_BLEND);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  bool IsComplete() const { return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }

  int width, height;
  GLuint fbo = 0;
  GLuint texture = 0;
};

// Lit pixels of the target in top-down coordinates, and the colour of the brightest one.
struct Ink {
  int count = 0;
  int minX = 1 << 20, minY = 1 << 20, maxX = -1, maxY = -1;
  uint8_t brightest[4] = {0, 0, 0, 0};
  bool onlyChannel[3] = {true, true, true};  // no other channel lit anywhere
};

Ink ReadInk(const std::vector<uint8_t>& pixels, int channel, int width = kTargetW, int height = kTargetH) {
  Ink ink;
  int best = -1;
  for (int row = 0; row < height; ++row) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &pixels[(static_cast<size_t>(row) * width + x) * 4];
      for (int c = 0; c < 3; ++c)
        if (c != channel && p[c] > 8) ink.onlyChannel[channel] = false;
      if (p[channel] <= 64) continue;
      const int y = height - 1 - row;
      ++ink.count;
      ink.minX = std::min(ink.minX, x), ink.maxX = std::max(ink.maxX, x);
      ink.minY = std::min(ink.minY, y), ink.maxY = std::max(ink.maxY, y);
      if (p[channel] > best) {
        best = p[channel];
        std::copy(p, p + 4, ink.brightest);
      }
    }
  }
  return ink;
}

// The UTF-8 text of the code points [first, last).
std::string CodepointRun(uint32_t first, uint32_t last) {
  std::string text;
  for (uint32_t c = first; c < last; ++c) {
    if (c < 0x800) {
      text += static_cast<char>(0xC0 | (c >> 6));
    } else {
      text += static_cast<char>(0xE0 | (c >> 12));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  return text;
}

// The largest difference of one channel between two pictures of one size (256 for sizes that differ):
// atlases of other sizes sample a glyph's texels at coordinates rounded otherwise.
int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return 256;
  int most = 0;
  for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(a[i] - b[i]));
  return most;
}

// The side of a renderer's atlas (0 without one).
int AtlasSideOf(const FontStashRenderer& renderer) {
  int w = 0, h = 0;
  if (!fonsGetTextureData(renderer.context, &w, &h)) return 0;
  EXPECT_EQ(w, h);
  return w;
}

TEST(FontStashProjectionTest, PixelCornersMapToClipCorners) {
  struct Case {
    float x, y;
    float clipX, clipY;
  };
  const Case cases[] = {{0, 0, -1, 1}, {1920, 1080, 1, -1}, {960, 540, 0, 0}, {1920, 0, 1, 1}};
  float m[16];
  FontStashPixelProjection(1920, 1080, m);
  for (const Case& c : cases) {
    // m × (x, y, 1, 1), column-major.
    float clip[4];
    for (int row = 0; row < 4; ++row) clip[row] = m[row] * c.x + m[4 + row] * c.y + m[8 + row] + m[12 + row];
    EXPECT_FLOAT_EQ(clip[0], c.clipX) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(clip[1], c.clipY) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(clip[2], 1.0f);
    EXPECT_FLOAT_EQ(clip[3], 1.0f);
  }
}

class FontStashRendererTest : public GlTest {
 protected:
  // Mesa keeps a few blocks reachable only from the driver module, which closing the window unloads;
  // checking for leaks while it is still loaded sees ours and not those.
  static void TearDownTestSuite() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    GlTest::TearDownTestSuite();
  }
  void SetUp() override {
    GlTest::SetUp();
    SetGlContextAlive(true);
    ASSERT_FALSE(SansBytes().empty()) << "needs fonts-dejavu-core";
  }
  void TearDown() override { renderer.Release(); }
  static Ink ReadTargetInk(int channel) { return ReadInk(ReadPixels(0, 0, kTargetW, kTargetH), channel); }
  // Clears the target and begins a frame of its own for white text at a size.
  static void BeginWhite(FontStashRenderer& with, TextTarget& target, float size) {
    target.Bind();
    target.Clear();
    ++FrameCounter;
    with.Begin();
    fonsSetSize(with.context, size);
    fonsSetColor(with.context, 0xffffffffu);
  }
  // A text drawn in white at a size over a cleared target, in a frame of its own; the target's
  // pixels.
  static std::vector<uint8_t> DrawWhite(FontStashRenderer& with, TextTarget& target, const std::string& text,
                                        float size) {
    BeginWhite(with, target, size);
    with.DrawText(4, 40, text.data(), text.data() + text.size());
    glFinish();
    return ReadPixels(0, 0, target.width, target.height);
  }
  // The code points [first, last) in white at a size over a cleared target, broken into lines that
  // lie wholly inside it (nothing is left out for lying outside the viewport), drawn `passes` times
  // over in one frame of their own; the target's pixels.
  static std::vector<uint8_t> DrawRunInLines(FontStashRenderer& with, TextTarget& target, uint32_t first, uint32_t last,
                                             float size, int passes = 1) {
    BeginWhite(with, target, size);
    float ascender = 0, descender = 0, lineHeight = 0;
    fonsVertMetrics(with.context, &ascender, &descender, &lineHeight);
    const float left = 4, top = 4;
    std::vector<std::string> lines(1);
    for (uint32_t c = first; c < last; ++c) {
      const std::string longer = lines.back() + CodepointRun(c, c + 1);
      float box[4];
      fonsTextBounds(with.context, left, top + ascender, longer.data(), longer.data() + longer.size(), box);
      if (box[2] > target.width - 4 && !lines.back().empty())
        lines.push_back(CodepointRun(c, c + 1));
      else
        lines.back() = longer;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
      float box[4];
      const std::string& line = lines[i];
      fonsTextBounds(with.context, left, top + ascender + static_cast<float>(i) * lineHeight, line.data(),
                     line.data() + line.size(), box);
      if (box[0] < 0 || box[1] < 0 || box[2] > target.width || box[3] > target.height)
        ADD_FAILURE() << "line " << i << " of " << lines.size() << " at size " << size << " leaves the target";
    }
    for (int pass = 0; pass < passes; ++pass)
      for (size_t i = 0; i < lines.size(); ++i)
        with.DrawText(left, top + ascender + static_cast<float>(i) * lineHeight, lines[i].data(),
                      lines[i].data() + lines[i].size());
    glFinish();
    return ReadPixels(0, 0, target.width, target.height);
  }
  // The rasters a context has made since it was made.
  static int64_t RasterCount(const FontStashRenderer& of) {
    int64_t rasters = 0;
    fonsRasterStats(of.context, &rasters, nullptr);
    return rasters;
  }

  FontStashRenderer renderer;
};

TEST_F(FontStashRendererTest, BeginWithoutContextMakesA512Atlas) {
  TextTarget target;
  renderer.SetAlignAll(FONS_ALIGN_RIGHT);  // no context: nothing to write, nothing made
  EXPECT_EQ(renderer.context, nullptr);
  renderer.Begin();
  ASSERT_NE(renderer.context, nullptr);
  int w = 0, h = 0;
  fonsGetTextureData(renderer.context, &w, &h);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 512);
  EXPECT_TRUE(renderer.begun);
  EXPECT_EQ(renderer.viewport[2], kTargetW);
  EXPECT_EQ(renderer.viewport[3], kTargetH);
  EXPECT_EQ(fonsGetState(renderer.context)->font, -1);  // no font loaded yet
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  GLint alphaEquation = 0;
  glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &alphaEquation);
  EXPECT_EQ(alphaEquation, GL_MAX);
}

TEST_F(FontStashRendererTest, TextLandsWhereItsAlignmentSaysInItsColour) {
  TextTarget target;
  ASSERT_TRUE(target.IsComplete());
  ASSERT_TRUE(renderer.Create(256, 256));
  ASSERT_TRUE(renderer.LoadFontFromMemory("sans", SansBytes()));
  EXPECT_EQ(renderer.fontId, 0);

  struct Case {
    int align;
    float x, y;
    unsigned int color;  // ABGR
    int channel;         // the one channel lit
  };
  const Case cases[] = {
      {FONS_ALIGN_LEFT | FONS_ALIGN_TOP, 4, 4, 0xff0000ffu, 0},                             // red, top-left
      {FONS_ALIGN_RIGHT | FONS_ALIGN_BOTTOM, kTargetW - 4, kTargetH - 4, 0xff00ff00u, 1},   // green, bottom-right
      {FONS_ALIGN_CENTER | FONS_ALIGN_MIDDLE, kTargetW / 2, kTargetH / 2, 0xffff0000u, 2},  // blue, centre
  };
  for (const Case& c : cases) {
    target.Clear();
    renderer.SetAlignAll(c.align);
    renderer.Begin();
    fonsSetSize(renderer.context, 28.0f);
    fonsSetColor(renderer.context, c.color);
    float box[4];
    fonsTextBounds(renderer.context, c.x, c.y, "HEX", nullptr, box);
    fonsDrawText(renderer.context, c.x, c.y, "HEX", nullptr);
    glFinish();
    const Ink ink = ReadTargetInk(c.channel);
    SCOPED_TRACE(testing::Message() << "align " << c.align);
    ASSERT_GT(ink.count, 60);
    // The lit pixels fill the laid-out ink box (within a pixel of filtering).
    EXPECT_NEAR(ink.minX, box[0], 1.0);
    EXPECT_NEAR(ink.maxX + 1, box[2], 1.0);
    EXPECT_NEAR(ink.minY, box[1], 1.0);
    EXPECT_NEAR(ink.maxY + 1, box[3], 1.0);
    EXPECT_TRUE(ink.onlyChannel[c.channel]);
    EXPECT_EQ(ink.brightest[c.channel], 255);  // a fully covered pixel shows the colour itself
  }
  // The boxes themselves sit where the anchors say: top-left text starts right of and below (4, 4).
  renderer.SetAlignAll(FONS_ALIGN_LEFT | FONS_ALIGN_TOP);
  float box[4];
  fonsTextBounds(renderer.context, 4, 4, "HEX", nullptr, box);
  EXPECT_GE(box[0], 4.0f);
  EXPECT_GE(box[1], 4.0f);
  EXPECT_LT(box[1], 12.0f);
}

TEST_F(FontStashRendererTest, AtlasUploadsLeaveTheDefaultUnpackState) {
  TextTarget target;
  ASSERT_TRUE(renderer.LoadFontFromMemory("sans", SansBytes()));
  renderer.Begin();
  fonsSetSize(renderer.context, 20.0f);
  fonsDrawText(renderer.context, 2, 30, "unpack", nullptr);
  const GLenum names[] = {GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SKIP_ROWS};
  const GLint expected[] = {4, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    GLint value = -1;
    glGetIntegerv(names[i], &value);
    EXPECT_EQ(value, expected[i]) << "unpack parameter " << i;
  }
  GLint program = -1, vertexArray = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
  EXPECT_EQ(program, 0);
  EXPECT_EQ(vertexArray, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FontStashRendererTest, CreateAgainReplacesTheContextAndReleaseEmptiesIt) {
  ASSERT_TRUE(renderer.Create(128, 64));
  ASSERT_TRUE(renderer.LoadFontFromMemory("sans", SansBytes()));
  ASSERT_TRUE(renderer.Create(64, 64));
  int w = 0, h = 0;
  fonsGetTextureData(renderer.context, &w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(renderer.fontId, -1);  // the font went with the old context
  EXPECT_FALSE(renderer.Create(0, 64));
  EXPECT_EQ(renderer.context, nullptr);
  ASSERT_TRUE(renderer.Create(64, 64));
  renderer.SetAlignAll(FONS_ALIGN_CENTER | FONS_ALIGN_BASELINE);
  for (const FONSstate& state : renderer.context->states)
    EXPECT_EQ(state.align, FONS_ALIGN_CENTER | FONS_ALIGN_BASELINE);
  renderer.Release();
  EXPECT_EQ(renderer.context, nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FontStashRendererTest, LoadFontReadsTheDataArchive) {
  ASSERT_TRUE(MountFontArchive());
  // A renderer without an atlas whose font is refused makes none.
  EXPECT_FALSE(renderer.LoadFont("font/missing.ttf"));
  EXPECT_EQ(renderer.context, nullptr);
  EXPECT_FALSE(renderer.LoadFontFromMemory("bytes", {'n', 'o', ' ', 'f', 'o', 'n', 't', ' ', 'a', 't', ' ', 'a', 'l', 'l'}));
  EXPECT_EQ(renderer.context, nullptr);

  EXPECT_TRUE(renderer.LoadFont("font/PIXEARG_.TTF"));
  EXPECT_EQ(renderer.fontId, 0);
  EXPECT_NE(renderer.context, nullptr);  // made on demand, 512 x 512

  ClearLog();
  EXPECT_FALSE(renderer.LoadFont("font/missing.ttf"));
  EXPECT_EQ(renderer.fontId, -1);
  EXPECT_NE(CopyLogText(GetLog()).find("font/missing.ttf"), std::string::npos);
  // Drawing without a font shows nothing and does not fail.
  TextTarget target;
  renderer.Begin();
  fonsDrawText(renderer.context, 10, 30, "none", nullptr);
  glFinish();
  EXPECT_EQ(ReadTargetInk(0).count + ReadTargetInk(1).count + ReadTargetInk(2).count, 0);
}

TEST_F(FontStashRendererTest, OverlayLinesDrawInTheTopLeftCornerInTheirColour) {
  ASSERT_TRUE(MountFontArchive());
  InstallOverlayText();
  ASSERT_EQ(GetOverlayText().drawLine, &DrawOverlayLine);
  TextTarget target;
  // The two lines of EndFrame: green at y 16, then the next line 16 pixels lower.
  ASSERT_TRUE(GetOverlayText().drawLine(16, 16, 0xff00ff00u, "60.0 FPS", kTargetW, kTargetH));
  ASSERT_TRUE(GetOverlayText().drawLine(16, 32, 0xff00ff00u, "Scene: 64x64", kTargetW, kTargetH));
  glFinish();
  const Ink ink = ReadTargetInk(1);
  EXPECT_GT(ink.count, 80);
  EXPECT_TRUE(ink.onlyChannel[1]);
  // Size 16 on baselines 16 and 32: ink from just below the top to the second baseline.
  EXPECT_GE(ink.minX, 16);
  EXPECT_LT(ink.minX, 20);
  EXPECT_LT(ink.maxX, 16 + 12 * 10);
  EXPECT_GE(ink.minY, 2);
  EXPECT_LE(ink.minY, 6);
  EXPECT_GE(ink.maxY, 28);
  EXPECT_LE(ink.maxY, 36);
  // Released at teardown, loaded again by the next line.
  GetOverlayText().release();
  target.Clear();
  EXPECT_TRUE(DrawOverlayLine(16, 16, 0xff0000ffu, "30.0 FPS", kTargetW, kTargetH));
  glFinish();
  EXPECT_GT(ReadTargetInk(0).count, 40);
  ReleaseOverlayText();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Texts of many code points and sizes, drawn where they show, fill the atlas the items of a font
// share, which is emptied for them again and again; a text of that font drawn later from it draws
// what an atlas of its own draws.
TEST_F(FontStashRendererTest, ATextDrawnAfterItsSharedAtlasFilledDrawsWhole) {
  ASSERT_TRUE(MountFontArchive());
  TextTarget target;
  const int64_t before = FontAtlasBytes();
  const AtlasBudgetScope budget(2 * 256 * 256 * 2);  // two atlases of 256 texels a side
  const std::string late = "LATE NAME Kepler-7b";
  ASSERT_TRUE(renderer.Open("font/Sans.ttf", 256));
  const std::vector<uint8_t> alone = DrawWhite(renderer, target, late, 16);
  ASSERT_GT(ReadInk(alone, 0).count, 100);
  renderer.Release();

  FontStashRenderer filler;
  ASSERT_TRUE(filler.Share("font/Sans.ttf", 256));
  TextTarget page(1024, 640);
  // Latin Extended-A and -B: 336 glyphs a size, far more than 256 x 256 texels hold from size 20 on.
  for (float size : {12.0f, 20.0f, 28.0f, 36.0f}) DrawRunInLines(filler, page, 0x100, 0x250, size);
  EXPECT_EQ(AtlasSideOf(filler), 256);
  // Without an emptying the atlas would hold every raster made.
  EXPECT_GT(RasterCount(filler), fonsGlyphCount(filler.context)) << "the atlas was filled and emptied";
  EXPECT_LE(FontAtlasBytes(), before + 2 * 256 * 256 * 2);

  FontStashRenderer later;
  ASSERT_TRUE(later.Share("font/Sans.ttf", 256));
  ASSERT_EQ(later.context, filler.context);
  EXPECT_EQ(MaxDifference(DrawWhite(later, target, late, 16), alone), 0) << "the later text is drawn whole";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FontStashRendererTest, AtlasesKeepWithinTheirBudgetAndAMissingFontKeepsNone) {
  ASSERT_TRUE(MountFontArchive());
  // Latin Extended-A and -B at 48 pixels, twice over in one frame, from an atlas with room for
  // them all: each glyph rasterised once, no piece.
  TextTarget page(1024, 640);
  FontStashRenderer roomy;
  ASSERT_TRUE(roomy.Open("font/Sans.ttf", 2048));
  ASSERT_EQ(AtlasSideOf(roomy), 2048);
  const std::vector<uint8_t> whole = DrawRunInLines(roomy, page, 0x100, 0x250, 48, 2);
  const int64_t glyphs = RasterCount(roomy);
  ASSERT_EQ(fonsGlyphCount(roomy.context), glyphs);
  ASSERT_GT(ReadInk(whole, 0, page.width, page.height).count, 100 * glyphs);
  roomy.Release();

  const int64_t before = FontAtlasBytes();
  const AtlasBudgetScope budget(2 * 512 * 512 * 2);  // two atlases of 512 texels a side
  ClearLog();
  // Nothing is made for a font that cannot be read, whatever side is asked for.
  EXPECT_FALSE(renderer.Share("font/missing.ttf", 8192));
  EXPECT_EQ(renderer.context, nullptr);
  EXPECT_FALSE(renderer.Open("font/missing.ttf", 8192));
  EXPECT_EQ(renderer.context, nullptr);
  EXPECT_EQ(FontAtlasBytes(), before);

  // Two atlases asked at 8192 texels are held to 512, each with its one line.
  ASSERT_TRUE(renderer.Share("font/Sans.ttf", 8192));
  FontStashRenderer own;
  ASSERT_TRUE(own.Open("font/PIXEARG_.TTF", 8192));
  EXPECT_EQ(AtlasSideOf(renderer), 512);
  EXPECT_EQ(AtlasSideOf(own), 512);
  EXPECT_EQ(FontAtlasBytes(), before + 2 * 512 * 512 * 2);
  const std::string log = CopyLogText(GetLog());
  EXPECT_NE(log.find("font/Sans.ttf is held at 512x512 (8192x8192 asked)"), std::string::npos) << log;
  EXPECT_NE(log.find("font/PIXEARG_.TTF is held at 512x512 (8192x8192 asked)"), std::string::npos) << log;
  // What a frame draws outgrows the atlas, which cannot grow: it is drawn in pieces, emptying the
  // atlas between them, and draws what the roomy atlas drew; a glyph drawn again after an emptying
  // is copied back, not rasterised again.
  const std::vector<uint8_t> pieces = DrawRunInLines(renderer, page, 0x100, 0x250, 48, 2);
  EXPECT_EQ(AtlasSideOf(renderer), 512);
  EXPECT_EQ(FontAtlasBytes(), before + 2 * 512 * 512 * 2);
  EXPECT_LT(fonsGlyphCount(renderer.context), glyphs) << "drawn in pieces";
  EXPECT_EQ(RasterCount(renderer), glyphs) << "each glyph rasterised once in the frame";
  EXPECT_LE(MaxDifference(pieces, whole), 2);
  // With the budget spent, a further atlas still gets the smallest side.
  FontStashRenderer third;
  ASSERT_TRUE(third.Open("font/PIXEARG_.TTF", 1024));
  EXPECT_EQ(AtlasSideOf(third), 256);
  third.Release();
  own.Release();
  renderer.Release();
  EXPECT_EQ(FontAtlasBytes(), before);
}

// Text from 8 to 16000 pixels high (0.05 to 100 of the target's width): what a frame rasterises is
// bounded and, above the raster size, the same whatever the size; the text is lit where it is laid
// out, as far as it reaches into the target.
TEST_F(FontStashRendererTest, TextOfAnySizeIsDrawnFromABoundedRaster) {
  TextTarget target;
  const std::string text = "HI";
  int64_t texelsAtRasterSize = -1;
  for (float fraction : {0.05f, 0.3f, 1.0f, FONS_MAX_RASTER_SIZE / kTargetW, 5.0f, 20.0f, 100.0f}) {
    const float size = kTargetW * fraction;
    SCOPED_TRACE(testing::Message() << "size " << size);
    ASSERT_TRUE(renderer.Create(1024, 1024));
    ASSERT_TRUE(renderer.LoadFontFromMemory("sans", SansBytes()));
    ++FrameCounter;
    target.Clear();
    renderer.Begin();
    fonsSetSize(renderer.context, size);
    fonsSetColor(renderer.context, 0xff0000ffu);
    // Placed so that the ink's top-left corner falls at (8, 8).
    float box[4];
    fonsTextBounds(renderer.context, 0, 0, text.c_str(), nullptr, box);
    const float x = 8 - box[0], y = 8 - box[1];
    fonsTextBounds(renderer.context, x, y, text.c_str(), nullptr, box);
    fonsDrawText(renderer.context, x, y, text.c_str(), nullptr);
    glFinish();
    int64_t rasters = 0, texels = 0;
    fonsRasterStats(renderer.context, &rasters, &texels);
    EXPECT_LE(rasters, 2);
    EXPECT_GE(rasters, 1);
    EXPECT_LE(texels, 2 * FONS_MAX_RASTER_EXTENT * FONS_MAX_RASTER_EXTENT);
    if (size >= FONS_MAX_RASTER_SIZE) {
      if (texelsAtRasterSize < 0) texelsAtRasterSize = texels;
      EXPECT_LE(texels, texelsAtRasterSize) << "no more than at the raster size";
    }
    const Ink ink = ReadTargetInk(0);
    const float right = std::min(box[2], static_cast<float>(kTargetW));
    const float bottom = std::min(box[3], static_cast<float>(kTargetH));
    EXPECT_GE(ink.minX, 7);
    EXPECT_GE(ink.minY, 7);
    EXPECT_LE(ink.maxX, right + 1);
    EXPECT_LE(ink.maxY, bottom + 1);
    EXPECT_GT(ink.count, 0.1f * (right - 8) * (bottom - 8));
  }
  EXPECT_GT(texelsAtRasterSize, 0);
}

// The budget spent by two atlases, a third one is held at 256 texels a side; a title larger than
// that draws all its letters, each from a raster that fits.
TEST_F(FontStashRendererTest, ATitleAfterTheBudgetIsSpentIsWhole) {
  ASSERT_TRUE(MountFontArchive());
  constexpr int kW = 640, kH = 400;
  TextTarget target(kW, kH);
  const AtlasBudgetScope budget(2 * 512 * 512 * 2);
  FontStashRenderer first, second;
  ASSERT_TRUE(first.Open("font/Sans.ttf", 8192));
  ASSERT_TRUE(second.Open("font/PIXEARG_.TTF", 8192));
  ASSERT_TRUE(renderer.Open("font/Sans.ttf", 1024));
  ASSERT_EQ(AtlasSideOf(renderer), 256);
  const std::string title = "W4g";
  renderer.Begin();
  fonsSetSize(renderer.context, 360.0f);
  fonsSetColor(renderer.context, 0xffffffffu);
  float edges[4] = {10, 0, 0, 0};  // the pen before each letter, and after the last
  for (size_t i = 0; i < title.size(); ++i)
    edges[i + 1] = 10 + fonsTextBounds(renderer.context, 10, 300, title.data(), title.data() + i + 1, nullptr);
  fonsDrawText(renderer.context, 10, 300, title.c_str(), nullptr);
  glFinish();
  EXPECT_EQ(fonsDroppedGlyphCount(renderer.context), 0);
  const std::vector<uint8_t> pixels = ReadPixels(0, 0, kW, kH);
  for (size_t i = 0; i < title.size(); ++i) {
    int lit = 0;
    for (int row = 0; row < kH; ++row)
      for (int x = static_cast<int>(edges[i]); x < static_cast<int>(edges[i + 1]) && x < kW; ++x)
        lit += pixels[(static_cast<size_t>(row) * kW + x) * 4] > 128 ? 1 : 0;
    EXPECT_GT(lit, 3000) << "letter '" << title[i] << "'";
  }
  EXPECT_EQ(AtlasSideOf(renderer), 256);
}

// Items naming a file that is no font: none makes an atlas, the file is read once and the refusal
// logged once; forgotten, it is read again.
TEST_F(FontStashRendererTest, AFileThatIsNoFontKeepsNoAtlasAndIsRefusedOnce) {
  ASSERT_TRUE(MountFontArchive());
  ForgetRefusedFonts();
  ClearLog();
  const int64_t bytes = FontAtlasBytes();
  const int32_t shared = SharedFontAtlasCount();
  const int32_t decryptions = GetDataArchive().decryptions.load();
  FontStashRenderer items[4];
  for (FontStashRenderer& item : items) {
    EXPECT_FALSE(item.Open("font/NotAFont.ttf", 8192));
    EXPECT_FALSE(item.Share("font/NotAFont.ttf", 8192));
    EXPECT_EQ(item.context, nullptr);
    EXPECT_EQ(item.fontId, -1);
  }
  EXPECT_EQ(FontAtlasBytes(), bytes);
  EXPECT_EQ(SharedFontAtlasCount(), shared);
  const int32_t reads = GetDataArchive().decryptions.load() - decryptions;
  EXPECT_GE(reads, 1);
  EXPECT_LE(reads, 2) << "one read (which may try twice)";
  const std::string log = CopyLogText(GetLog());
  size_t lines = 0;
  for (size_t at = log.find("font/NotAFont.ttf"); at != std::string::npos; at = log.find("font/NotAFont.ttf", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << log;
  EXPECT_NE(log.find("[WARNING] FontStash: cannot load font font/NotAFont.ttf"), std::string::npos) << log;
  ForgetRefusedFonts();
  EXPECT_FALSE(items[0].Open("font/NotAFont.ttf", 8192));
  EXPECT_GT(GetDataArchive().decryptions.load() - decryptions, reads);
}

}  // namespace
