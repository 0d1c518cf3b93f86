// The glyph-atlas library without GL: a recording back end checks layout against stb_truetype's own
// metrics, the atlas updates and draws, filling, dropping and emptying through the error callback,
// the state stack and UTF-8 decoding.
#include <gtest/gtest.h>

#include <cstring>

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/fontatlas/FontAtlas.h"

namespace {

const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<unsigned char> ReadFontFile() {
  std::ifstream file(kFontPath, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

const std::vector<unsigned char>& FontBytes() {
  static const std::vector<unsigned char> bytes = ReadFontFile();
  return bytes;
}

// What the library handed to its back end, in call order.
struct Recorder {
  struct Draw {
    std::vector<float> verts, tcoords;
    std::vector<unsigned int> colors;
    int width = 0, height = 0;
    std::vector<unsigned char> texture;  // the back end's texture when it was drawn
  };
  int creates = 0, resizes = 0, deletes = 0;
  int width = 0, height = 0;
  std::vector<unsigned char> texture;
  bool failCreate = false;
  std::vector<std::string> calls;  // "update" / "draw"
  std::vector<std::vector<int>> updates;
  std::vector<Draw> draws;

  std::vector<float> AllVerts() const {
    std::vector<float> all;
    for (const Draw& d : draws) all.insert(all.end(), d.verts.begin(), d.verts.end());
    return all;
  }
};

FONSparams RecordingParams(Recorder& recorder, int width, int height, unsigned char flags = FONS_ZERO_TOPLEFT) {
  FONSparams params;
  params.width = width;
  params.height = height;
  params.flags = flags;
  params.userPtr = &recorder;
  params.renderCreate = [](void* u, int w, int h) {
    auto& r = *static_cast<Recorder*>(u);
    ++r.creates;
    r.width = w, r.height = h;
    r.texture.assign(static_cast<size_t>(w) * h, 0);
    return r.failCreate ? 0 : 1;
  };
  params.renderResize = [](void* u, int w, int h) {
    auto& r = *static_cast<Recorder*>(u);
    ++r.resizes;
    r.width = w, r.height = h;
    r.texture.assign(static_cast<size_t>(w) * h, 0);
    return 1;
  };
  params.renderUpdate = [](void* u, int* rect, const unsigned char* data) {
    auto& r = *static_cast<Recorder*>(u);
    r.calls.push_back("update");
    r.updates.push_back({rect[0], rect[1], rect[2], rect[3]});
    for (int y = rect[1]; y < rect[3]; ++y)
      for (int x = rect[0]; x < rect[2]; ++x)
        r.texture[static_cast<size_t>(y) * r.width + x] = data[static_cast<size_t>(y) * r.width + x];
  };
  params.renderDraw = [](void* u, const float* v, const float* t, const unsigned int* c, int n) {
    auto& r = *static_cast<Recorder*>(u);
    r.calls.push_back("draw");
    r.draws.push_back({std::vector<float>(v, v + 2 * n), std::vector<float>(t, t + 2 * n),
                       std::vector<unsigned int>(c, c + n), r.width, r.height, r.texture});
  };
  params.renderDelete = [](void* u) { ++static_cast<Recorder*>(u)->deletes; };
  return params;
}

class FontAtlasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(FontBytes().empty()) << "needs fonts-dejavu-core";
    ASSERT_TRUE(stbtt_InitFont(&info, FontBytes().data(), stbtt_GetFontOffsetForIndex(FontBytes().data(), 0)));
  }
  void TearDown() override { fonsDeleteInternal(context); }

  void MakeContext(int width, int height, unsigned char flags = FONS_ZERO_TOPLEFT) {
    FONSparams params = RecordingParams(recorder, width, height, flags);
    context = fonsCreateInternal(&params);
    ASSERT_NE(context, nullptr);
    font = fonsAddFontMem(context, "sans", FontBytes().data(), static_cast<int>(FontBytes().size()));
    ASSERT_EQ(font, 0);
    fonsSetFont(context, font);
  }

  // The pen advance stb_truetype gives for a list of codepoints at a pixel height.
  float StbAdvance(const std::vector<int>& codepoints, float size) {
    const float scale = stbtt_ScaleForPixelHeight(&info, size);
    float x = 0.0f;
    int previous = -1;
    for (int cp : codepoints) {
      const int glyph = stbtt_FindGlyphIndex(&info, cp);
      if (previous >= 0) x += stbtt_GetGlyphKernAdvance(&info, previous, glyph) * scale;
      int advance = 0, bearing = 0;
      stbtt_GetGlyphHMetrics(&info, glyph, &advance, &bearing);
      x += advance * scale;
      previous = glyph;
    }
    return x;
  }

  stbtt_fontinfo info{};
  Recorder recorder;
  FONScontext* context = nullptr;
  int font = -1;
};

std::vector<int> Codepoints(const std::string& ascii) { return std::vector<int>(ascii.begin(), ascii.end()); }

// The texels quad q of a draw reads: its atlas rectangle in the texture as it was at the draw.
std::vector<unsigned char> QuadTexels(const Recorder::Draw& d, size_t q) {
  const float* t = &d.tcoords[q * 12];
  const auto texel = [](float c, int side) { return static_cast<int>(std::lround(c * side)); };
  const int x0 = texel(std::min({t[0], t[2], t[4]}), d.width), x1 = texel(std::max({t[0], t[2], t[4]}), d.width);
  const int y0 = texel(std::min({t[1], t[3], t[5]}), d.height), y1 = texel(std::max({t[1], t[3], t[5]}), d.height);
  std::vector<unsigned char> texels;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) texels.push_back(d.texture[static_cast<size_t>(y) * d.width + x]);
  return texels;
}

TEST_F(FontAtlasTest, TextAdvancesFollowStbMetricsIncludingKerning) {
  MakeContext(512, 512);
  // The pairs of this text are kerned in DejaVu Sans: the check below must see kerning at work.
  const std::string text = "AVATAR To Wy.";
  const float scale = stbtt_ScaleForPixelHeight(&info, 32.0f);
  ASSERT_NE(stbtt_GetCodepointKernAdvance(&info, 'A', 'V'), 0);
  fonsSetSize(context, 32.0f);
  const float expected = StbAdvance(Codepoints(text), 32.0f);
  EXPECT_NEAR(fonsTextBounds(context, 10.0f, 50.0f, text.c_str(), nullptr, nullptr), expected, 1e-3f);
  EXPECT_NEAR(fonsDrawText(context, 10.0f, 50.0f, text.c_str(), nullptr), 10.0f + expected, 1e-3f);
  const float unkerned = [&] {
    float sum = 0;
    for (char c : text) {
      int advance = 0, bearing = 0;
      stbtt_GetCodepointHMetrics(&info, c, &advance, &bearing);
      sum += advance * scale;
    }
    return sum;
  }();
  EXPECT_GT(std::fabs(expected - unkerned), 1.0f);

  // Every glyph with ink is two triangles whose left edge sits at the pen (rounded) plus the
  // glyph's bitmap offset; the space has no quad.
  const std::vector<float> verts = recorder.AllVerts();
  ASSERT_EQ(verts.size(), (text.size() - 2) * 6 * 2);
  float pen = 10.0f;
  int previous = -1;
  size_t quad = 0;
  for (char c : text) {
    const int glyph = stbtt_FindGlyphIndex(&info, c);
    if (previous >= 0) pen += stbtt_GetGlyphKernAdvance(&info, previous, glyph) * scale;
    int x0, y0, x1, y1;
    stbtt_GetGlyphBitmapBox(&info, glyph, scale, scale, &x0, &y0, &x1, &y1);
    if (x1 > x0) {
      const float* q = &verts[quad * 12];
      const float left = std::min({q[0], q[2], q[4], q[6], q[8], q[10]});
      const float right = std::max({q[0], q[2], q[4], q[6], q[8], q[10]});
      const float top = std::min({q[1], q[3], q[5], q[7], q[9], q[11]});
      EXPECT_EQ(left, std::floor(pen + 0.5f) + x0) << "glyph '" << c << "'";
      EXPECT_EQ(right - left, static_cast<float>(x1 - x0)) << "glyph '" << c << "'";
      EXPECT_EQ(top, 50.0f + y0) << "glyph '" << c << "'";
      ++quad;
    }
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&info, glyph, &advance, &bearing);
    pen += advance * scale;
    previous = glyph;
  }
}

TEST_F(FontAtlasTest, SpacingAddsBetweenGlyphsOnly) {
  MakeContext(256, 256);
  fonsSetSize(context, 20.0f);
  const float plain = fonsTextBounds(context, 0, 0, "abc", nullptr, nullptr);
  fonsSetSpacing(context, 3.0f);
  EXPECT_NEAR(fonsTextBounds(context, 0, 0, "abc", nullptr, nullptr), plain + 6.0f, 1e-3f);
  EXPECT_NEAR(fonsTextBounds(context, 0, 0, "a", nullptr, nullptr), StbAdvance({'a'}, 20.0f), 1e-3f);
}

TEST_F(FontAtlasTest, AlignmentMovesThePenAndTheBaseline) {
  MakeContext(256, 256);
  fonsSetSize(context, 24.0f);
  const float scale = stbtt_ScaleForPixelHeight(&info, 24.0f);
  int ascent, descent, gap;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
  const float asc = ascent * scale, desc = descent * scale;
  const float width = StbAdvance(Codepoints("Hi"), 24.0f);
  int hx0, hy0, hx1, hy1;
  stbtt_GetCodepointBitmapBox(&info, 'H', scale, scale, &hx0, &hy0, &hx1, &hy1);

  struct Case {
    int align;
    unsigned char flags;
    float penX;      // where the text starts for x = 100
    float baseline;  // where the baseline lies for y = 60
  };
  const Case cases[] = {
      {FONS_ALIGN_LEFT | FONS_ALIGN_BASELINE, FONS_ZERO_TOPLEFT, 100, 60},
      {FONS_ALIGN_CENTER | FONS_ALIGN_BASELINE, FONS_ZERO_TOPLEFT, 100 - width / 2, 60},
      {FONS_ALIGN_RIGHT | FONS_ALIGN_BASELINE, FONS_ZERO_TOPLEFT, 100 - width, 60},
      {FONS_ALIGN_LEFT | FONS_ALIGN_TOP, FONS_ZERO_TOPLEFT, 100, 60 + asc},
      {FONS_ALIGN_LEFT | FONS_ALIGN_MIDDLE, FONS_ZERO_TOPLEFT, 100, 60 + (asc + desc) / 2},
      {FONS_ALIGN_LEFT | FONS_ALIGN_BOTTOM, FONS_ZERO_TOPLEFT, 100, 60 + desc},
      {FONS_ALIGN_LEFT | FONS_ALIGN_TOP, FONS_ZERO_BOTTOMLEFT, 100, 60 - asc},
  };
  for (const Case& c : cases) {
    context->params.flags = c.flags;
    fonsSetAlign(context, c.align);
    recorder.draws.clear();
    const float end = fonsDrawText(context, 100.0f, 60.0f, "Hi", nullptr);
    EXPECT_NEAR(end, c.penX + width, 1e-3f) << "align " << c.align;
    ASSERT_FALSE(recorder.draws.empty());
    const std::vector<float> v = recorder.AllVerts();
    const float left = std::min({v[0], v[2], v[4], v[6], v[8], v[10]});
    EXPECT_EQ(left, std::floor(c.penX + 0.5f) + hx0) << "align " << c.align;
    const float base = std::floor(c.baseline + 0.5f);
    if (c.flags == FONS_ZERO_TOPLEFT) {
      EXPECT_EQ(std::min({v[1], v[3], v[5], v[7], v[9], v[11]}), base + hy0) << "align " << c.align;
    } else {
      // y up: the glyph's top is above the baseline.
      EXPECT_EQ(std::max({v[1], v[3], v[5], v[7], v[9], v[11]}), base - hy0) << "align " << c.align;
    }
  }
}

TEST_F(FontAtlasTest, UpdatesTheChangedRectangleBeforeEachDrawWithPackedColours) {
  MakeContext(256, 128);
  fonsSetSize(context, 18.0f);
  fonsSetColor(context, 0x80402010u);  // a = 0x80, b = 0x40, g = 0x20, r = 0x10
  fonsDrawText(context, 0, 20, "ab", nullptr);
  ASSERT_EQ(recorder.calls, (std::vector<std::string>{"update", "draw"}));
  // The first upload carries the whole atlas (the texture starts undefined).
  EXPECT_EQ(recorder.updates[0], (std::vector<int>{0, 0, 256, 128}));
  for (unsigned int color : recorder.draws[0].colors) EXPECT_EQ(color, 0x80402010u);
  const auto* bytes = reinterpret_cast<const unsigned char*>(recorder.draws[0].colors.data());
  EXPECT_EQ(bytes[0], 0x10);  // red first in memory
  EXPECT_EQ(bytes[3], 0x80);

  // Cached glyphs need no upload; a new glyph uploads only its own rectangle, before the draw.
  fonsDrawText(context, 0, 20, "ba", nullptr);
  EXPECT_EQ(recorder.calls.size(), 3u);
  EXPECT_EQ(recorder.calls[2], "draw");
  fonsDrawText(context, 0, 20, "c", nullptr);
  ASSERT_EQ(recorder.calls.size(), 5u);
  EXPECT_EQ(recorder.calls[3], "update");
  EXPECT_EQ(recorder.calls[4], "draw");
  const std::vector<int>& rect = recorder.updates[1];
  int width = 0, height = 0;
  const unsigned char* atlas = fonsGetTextureData(context, &width, &height);
  EXPECT_LT((rect[2] - rect[0]) * (rect[3] - rect[1]), 24 * 24);
  // The glyph's texture coordinates lie inside the uploaded rectangle, and its ink is there.
  const Recorder::Draw& draw = recorder.draws.back();
  int ink = 0;
  for (size_t i = 0; i < draw.tcoords.size(); i += 2) {
    EXPECT_GE(draw.tcoords[i] * width, rect[0]);
    EXPECT_LE(draw.tcoords[i] * width, rect[2]);
    EXPECT_GE(draw.tcoords[i + 1] * height, rect[1]);
    EXPECT_LE(draw.tcoords[i + 1] * height, rect[3]);
  }
  for (int y = rect[1]; y < rect[3]; ++y)
    for (int x = rect[0]; x < rect[2]; ++x) ink += atlas[y * width + x] > 0;
  EXPECT_GT(ink, 10);
  // Padding: the rectangle's border rows and columns stay empty.
  for (int x = rect[0]; x < rect[2]; ++x) {
    EXPECT_EQ(atlas[rect[1] * width + x], 0);
    EXPECT_EQ(atlas[(rect[3] - 1) * width + x], 0);
  }
}

TEST_F(FontAtlasTest, FullAtlasDropsGlyphsWithoutCorruptingOthers) {
  MakeContext(64, 64);
  fonsSetSize(context, 20.0f);
  fonsDrawText(context, 0, 20, "AB", nullptr);
  int width = 0, height = 0;
  const unsigned char* atlas = fonsGetTextureData(context, &width, &height);
  const std::vector<unsigned char> before(atlas, atlas + width * height);
  const int firstGlyphs = fonsGlyphCount(context);
  ASSERT_EQ(firstGlyphs, 2);

  const std::string many = "CDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  recorder.draws.clear();
  const float end = fonsDrawText(context, 0, 20, many.c_str(), nullptr);
  EXPECT_GT(fonsDroppedGlyphCount(context), 0);
  EXPECT_EQ(fonsGlyphCount(context) + fonsDroppedGlyphCount(context), firstGlyphs + static_cast<int>(many.size()));
  // Dropped glyphs still advance the pen, and only the glyphs in the atlas are drawn.
  EXPECT_NEAR(end, StbAdvance(Codepoints(many), 20.0f), 1e-3f);
  size_t vertices = 0;
  for (const auto& d : recorder.draws) vertices += d.colors.size();
  EXPECT_EQ(vertices, static_cast<size_t>(fonsGlyphCount(context) - firstGlyphs) * 6);
  for (const auto& d : recorder.draws)
    for (float t : d.tcoords) {
      EXPECT_GE(t, 0.0f);
      EXPECT_LE(t, 1.0f);
    }
  // The first glyphs' pixels are untouched.
  for (int i = 0; i < width * height; ++i) {
    if (before[i]) {
      ASSERT_EQ(atlas[i], before[i]) << "pixel " << i;
    }
  }

  // A glyph larger than the whole atlas finds no room in a full one either; a reset with room
  // brings them all back.
  fonsSetSize(context, 200.0f);
  const int dropped = fonsDroppedGlyphCount(context);
  fonsDrawText(context, 0, 200, "W", nullptr);
  EXPECT_EQ(fonsDroppedGlyphCount(context), dropped + 1);
  fonsSetSize(context, 20.0f);
  ASSERT_TRUE(fonsResetAtlas(context, 512, 512));
  EXPECT_EQ(recorder.resizes, 1);
  fonsDrawText(context, 0, 20, many.c_str(), nullptr);
  EXPECT_EQ(fonsDroppedGlyphCount(context), 0);
  EXPECT_EQ(fonsGlyphCount(context), static_cast<int>(many.size()));
  EXPECT_FALSE(fonsResetAtlas(context, 0, 512));
}

// The callback a caller of the library gives: empties the atlas, or makes it 256 texels a side
// for a glyph larger than it; records why it was called.
struct EmptyingCallback {
  FONScontext* context = nullptr;
  int side = 0;
  std::vector<int> whys;

  static void Full(void* user, int error, int why) {
    auto& callback = *static_cast<EmptyingCallback*>(user);
    EXPECT_EQ(error, FONS_ATLAS_FULL);
    callback.whys.push_back(why);
    const int side = why == FONS_FULL_GLYPH ? 256 : callback.side;
    fonsResetAtlas(callback.context, side, side);
  }
};

TEST_F(FontAtlasTest, AFullAtlasEmptiedByTheCallbackDrawsTheWholeTextAsARoomyOne) {
  const std::string many = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // The text from an atlas with room for it all.
  MakeContext(1024, 1024);
  fonsSetSize(context, 20.0f);
  const float roomyEnd = fonsDrawText(context, 0, 20, many.c_str(), nullptr);
  ASSERT_EQ(recorder.draws.size(), 1u);
  const Recorder::Draw roomy = recorder.draws[0];
  ASSERT_EQ(roomy.colors.size(), many.size() * 6);
  fonsDeleteInternal(context);
  recorder = Recorder{};

  // A 64 × 64 atlas holds a few of them: the first glyph without room finds it filled by the
  // glyphs before, the later ones find that the text alone outgrows it.
  MakeContext(64, 64);
  EmptyingCallback callback{context, 64, {}};
  fonsSetErrorCallback(context, EmptyingCallback::Full, &callback);
  fonsSetSize(context, 20.0f);
  fonsDrawText(context, 0, 20, "AB", nullptr);
  fonsTextBounds(context, 0, 20, many.c_str(), nullptr, nullptr);
  EXPECT_EQ(fonsGlyphCount(context), 2) << "laying text out packs nothing";
  recorder.draws.clear();
  recorder.calls.clear();
  EXPECT_EQ(fonsDrawText(context, 0, 20, many.c_str(), nullptr), roomyEnd);
  ASSERT_GE(callback.whys.size(), 2u);
  EXPECT_EQ(callback.whys[0], FONS_FULL_FILLED);
  for (size_t i = 1; i < callback.whys.size(); ++i) EXPECT_EQ(callback.whys[i], FONS_FULL_TEXT) << i;
  EXPECT_EQ(fonsDroppedGlyphCount(context), 0);
  // Drawn in pieces, one for each atlas, each uploaded before it is drawn: every glyph where the
  // roomy atlas put it, reading the same texels.
  EXPECT_EQ(recorder.draws.size(), callback.whys.size() + 1);
  for (size_t i = 0; i < recorder.calls.size(); ++i) EXPECT_EQ(recorder.calls[i], i % 2 ? "draw" : "update") << i;
  EXPECT_EQ(recorder.AllVerts(), roomy.verts);
  size_t quad = 0;
  for (const Recorder::Draw& piece : recorder.draws)
    for (size_t q = 0; q < piece.colors.size() / 6; ++q, ++quad)
      ASSERT_EQ(QuadTexels(piece, q), QuadTexels(roomy, quad)) << "glyph '" << many[quad] << "'";

  // A glyph larger than the whole atlas: a callback that makes the atlas larger has it drawn.
  callback.whys.clear();
  recorder.draws.clear();
  fonsSetSize(context, 120.0f);
  fonsDrawText(context, 0, 150, "W", nullptr);
  EXPECT_EQ(callback.whys, std::vector<int>{FONS_FULL_GLYPH});
  ASSERT_EQ(recorder.draws.size(), 1u);
  EXPECT_EQ(recorder.draws[0].colors.size(), 6u);
  EXPECT_EQ(fonsDroppedGlyphCount(context), 0);
}

// The quads of glyph q of a draw: left, top, right, bottom.
std::vector<float> QuadBox(const Recorder::Draw& d, size_t q) {
  const float* v = &d.verts[q * 12];
  return {std::min({v[0], v[2], v[4]}), std::min({v[1], v[3], v[5]}), std::max({v[0], v[2], v[4]}),
          std::max({v[1], v[3], v[5]})};
}

// Above the raster size a glyph is drawn from the raster of that size, its quad scaled: text at any
// larger size rasterises nothing more, and covers what it lays out.
TEST_F(FontAtlasTest, TextAboveTheRasterSizeScalesOneRaster) {
  MakeContext(1024, 1024);
  const std::string text = "Wag";
  fonsSetSize(context, FONS_MAX_RASTER_SIZE);
  fonsDrawText(context, 0, 0, text.c_str(), nullptr);
  ASSERT_EQ(recorder.draws.size(), 1u);
  const Recorder::Draw atRasterSize = recorder.draws[0];
  int64_t rasters = 0, texels = 0;
  fonsRasterStats(context, &rasters, &texels);
  EXPECT_EQ(rasters, 3);
  EXPECT_LE(texels, 3 * FONS_MAX_RASTER_EXTENT * FONS_MAX_RASTER_EXTENT);
  for (float scale : {1.5f, 10.0f, 1000.0f}) {
    SCOPED_TRACE(scale);
    recorder.draws.clear();
    const float size = FONS_MAX_RASTER_SIZE * scale;
    fonsSetSize(context, size);
    float bounds[4];
    fonsTextBounds(context, 0, 0, text.c_str(), nullptr, bounds);
    EXPECT_NEAR(fonsDrawText(context, 0, 0, text.c_str(), nullptr), StbAdvance(Codepoints(text), size), size * 1e-5f);
    int64_t now = 0;
    fonsRasterStats(context, &now, nullptr);
    EXPECT_EQ(now, rasters) << "nothing rasterised again";
    ASSERT_EQ(recorder.draws.size(), 1u);
    const Recorder::Draw& d = recorder.draws[0];
    ASSERT_EQ(d.colors.size(), atRasterSize.colors.size());
    EXPECT_EQ(d.tcoords, atRasterSize.tcoords) << "the same texels";
    float ink[4] = {1e30f, 1e30f, -1e30f, -1e30f};
    for (size_t q = 0; q < d.colors.size() / 6; ++q) {
      const std::vector<float> box = QuadBox(d, q), small = QuadBox(atRasterSize, q);
      EXPECT_NEAR(box[2] - box[0], (small[2] - small[0]) * scale, scale);
      EXPECT_NEAR(box[3] - box[1], (small[3] - small[1]) * scale, scale);
      ink[0] = std::min(ink[0], box[0]), ink[1] = std::min(ink[1], box[1]);
      ink[2] = std::max(ink[2], box[2]), ink[3] = std::max(ink[3], box[3]);
    }
    // The quads lie where the text is laid out (to a texel of the raster, scaled).
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(ink[i], bounds[i], 2.0f * scale) << i;
  }
}

// A text that outgrows its atlas within one frame is drawn in pieces; a glyph drawn in an earlier
// piece and again in a later one is copied back, not rasterised again, and draws the same texels.
TEST_F(FontAtlasTest, ATextDrawnInPiecesRasterisesEachGlyphOnceAFrame) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::string twice = alphabet + alphabet;
  MakeContext(64, 64);
  EmptyingCallback callback{context, 64, {}};
  fonsSetErrorCallback(context, EmptyingCallback::Full, &callback);
  fonsSetSize(context, 20.0f);
  fonsSetFrame(context, 1);
  fonsDrawText(context, 0, 20, twice.c_str(), nullptr);
  ASSERT_GE(callback.whys.size(), 4u) << "drawn in pieces";
  int64_t rasters = 0;
  fonsRasterStats(context, &rasters, nullptr);
  EXPECT_EQ(rasters, static_cast<int64_t>(alphabet.size()));
  EXPECT_EQ(fonsDroppedGlyphCount(context), 0);
  std::vector<std::vector<unsigned char>> texels;
  for (const Recorder::Draw& piece : recorder.draws)
    for (size_t q = 0; q < piece.colors.size() / 6; ++q) texels.push_back(QuadTexels(piece, q));
  ASSERT_EQ(texels.size(), twice.size());
  for (size_t i = 0; i < alphabet.size(); ++i) EXPECT_EQ(texels[i], texels[i + alphabet.size()]) << alphabet[i];

  // The next frame rasterises again what its pieces need, once each.
  fonsSetFrame(context, 2);
  fonsDrawText(context, 0, 20, twice.c_str(), nullptr);
  int64_t next = 0;
  fonsRasterStats(context, &next, nullptr);
  EXPECT_LE(next - rasters, static_cast<int64_t>(alphabet.size()));
  EXPECT_GT(next, rasters);
}

TEST_F(FontAtlasTest, GlyphsOutsideTheClipAreNeitherRasterisedNorDrawn) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  MakeContext(512, 512);
  fonsSetSize(context, 20.0f);
  fonsSetClip(context, 0, 0, 100, 40);
  // The pen goes over the whole text; only the glyphs that reach into the rectangle are made.
  EXPECT_NEAR(fonsDrawText(context, 0, 30, alphabet.c_str(), nullptr), StbAdvance(Codepoints(alphabet), 20.0f), 1e-3f);
  ASSERT_EQ(recorder.draws.size(), 1u);
  const size_t drawn = recorder.draws[0].colors.size() / 6;
  EXPECT_GE(drawn, 6u);
  EXPECT_LE(drawn, 10u);
  for (size_t q = 0; q < drawn; ++q) EXPECT_LT(QuadBox(recorder.draws[0], q)[0], 100.0f) << q;
  EXPECT_EQ(fonsGlyphCount(context), static_cast<int>(drawn));
  // A line below the rectangle: nothing at all, and the pen where it would be, whatever the
  // alignment.
  recorder.draws.clear();
  fonsDrawText(context, 0, 300, alphabet.c_str(), nullptr);
  EXPECT_TRUE(recorder.draws.empty());
  EXPECT_EQ(fonsGlyphCount(context), static_cast<int>(drawn));
  for (int align : {FONS_ALIGN_LEFT, FONS_ALIGN_CENTER, FONS_ALIGN_RIGHT}) {
    fonsSetAlign(context, align | FONS_ALIGN_BASELINE);
    context->clipOn = false;
    const float unclipped = fonsDrawText(context, 7, 300, alphabet.c_str(), nullptr);
    fonsSetClip(context, 0, 0, 100, 40);
    recorder.draws.clear();
    EXPECT_EQ(fonsDrawText(context, 7, 300, alphabet.c_str(), nullptr), unclipped) << align;
    EXPECT_TRUE(recorder.draws.empty());
  }
}

// An atlas that cannot grow (no callback here) draws a glyph larger than itself from a smaller
// raster that fits, over the glyph's whole box.
TEST_F(FontAtlasTest, AGlyphLargerThanTheAtlasIsDrawnFromARasterThatFits) {
  MakeContext(64, 64);
  fonsSetSize(context, 200.0f);
  float bounds[4];
  fonsTextBounds(context, 0, 200, "W", nullptr, bounds);
  ASSERT_GT(bounds[2] - bounds[0], 64.0f);
  fonsDrawText(context, 0, 200, "W", nullptr);
  EXPECT_EQ(fonsDroppedGlyphCount(context), 0);
  ASSERT_EQ(recorder.draws.size(), 1u);
  ASSERT_EQ(recorder.draws[0].colors.size(), 6u);
  const std::vector<float> box = QuadBox(recorder.draws[0], 0);
  // To a texel of the smaller raster, about 200 / 60 pixels.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(box[i], bounds[i], 8.0f) << i;
  const std::vector<unsigned char> texels = QuadTexels(recorder.draws[0], 0);
  EXPECT_GT(*std::max_element(texels.begin(), texels.end()), 200) << "the raster has ink";
}

TEST_F(FontAtlasTest, StateStackPushesCopiesPopsAndStopsAtItsLimits) {
  MakeContext(64, 64);
  fonsSetSize(context, 30.0f);
  fonsSetColor(context, 0xff0000ffu);
  EXPECT_FALSE(fonsPopState(context));  // the bottom entry stays
  for (int i = 1; i < FONS_MAX_STATES; ++i) {
    ASSERT_TRUE(fonsPushState(context)) << i;
    EXPECT_EQ(fonsGetState(context)->size, 30.0f + i - 1);  // a copy of the one below
    fonsSetSize(context, 30.0f + i);
  }
  EXPECT_EQ(context->nstates, FONS_MAX_STATES);
  EXPECT_FALSE(fonsPushState(context));
  EXPECT_EQ(fonsGetState(context)->size, 30.0f + FONS_MAX_STATES - 1);

  // An alignment written into every entry survives every pop.
  for (FONSstate& state : context->states) state.align = FONS_ALIGN_RIGHT | FONS_ALIGN_TOP;
  for (int i = FONS_MAX_STATES - 1; i >= 1; --i) {
    ASSERT_TRUE(fonsPopState(context));
    EXPECT_EQ(fonsGetState(context)->size, 30.0f + i - 1);
    EXPECT_EQ(fonsGetState(context)->align, FONS_ALIGN_RIGHT | FONS_ALIGN_TOP);
  }
  EXPECT_FALSE(fonsPopState(context));
  EXPECT_EQ(fonsGetState(context)->color, 0xff0000ffu);
  fonsClearState(context);
  EXPECT_EQ(fonsGetState(context)->size, 12.0f);
  EXPECT_EQ(fonsGetState(context)->align, FONS_ALIGN_LEFT | FONS_ALIGN_BASELINE);
  EXPECT_EQ(fonsGetState(context)->color, 0xffffffffu);
  // A caller that wrote a count outside the stack is held inside it.
  context->nstates = 57;
  EXPECT_EQ(fonsGetState(context), &context->states[FONS_MAX_STATES - 1]);
}

TEST_F(FontAtlasTest, Utf8IsDecodedAndMalformedBytesDrawReplacement) {
  MakeContext(512, 512);
  fonsSetSize(context, 16.0f);
  struct Case {
    const char* bytes;
    std::vector<int> codepoints;
  };
  const Case cases[] = {
      {"a\xC3\xA9z", {'a', 0xE9, 'z'}},            // two-byte sequence
      {"\xE2\x82\xAC", {0x20AC}},                  // three bytes: euro sign
      {"\xF0\x9F\x98\x80", {0x1F600}},             // four bytes
      {"a\xC3", {'a', 0xFFFD}},                    // truncated at the end
      {"\xC0\xAF!", {0xFFFD, 0xFFFD, '!'}},        // overlong
      {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // a surrogate
      {"\xFF"
       "b",
       {0xFFFD, 'b'}},  // no such lead byte
  };
  for (const Case& c : cases)
    EXPECT_NEAR(fonsTextBounds(context, 0, 0, c.bytes, nullptr, nullptr), StbAdvance(c.codepoints, 16.0f), 1e-3f)
        << c.bytes;
  // The end pointer limits the text.
  const char* text = "abcdef";
  EXPECT_NEAR(fonsTextBounds(context, 0, 0, text, text + 3, nullptr), StbAdvance(Codepoints("abc"), 16.0f), 1e-3f);
}

TEST_F(FontAtlasTest, BadInputFailsCleanly) {
  // Size refused or back end failing: null, and the user record is handed back exactly once.
  for (bool failCreate : {false, true}) {
    Recorder local;
    local.failCreate = failCreate;
    FONSparams params = RecordingParams(local, failCreate ? 64 : 0, 64);
    EXPECT_EQ(fonsCreateInternal(&params), nullptr);
    EXPECT_EQ(local.deletes, 1);
  }
  MakeContext(64, 64);
  const unsigned char garbage[64] = {1, 2, 3};
  EXPECT_EQ(fonsAddFontMem(context, "junk", garbage, sizeof(garbage)), FONS_INVALID);
  EXPECT_FALSE(fonsIsFontMem(garbage, sizeof(garbage)));
  EXPECT_FALSE(fonsIsFontMem(nullptr, 0));
  EXPECT_TRUE(fonsIsFontMem(FontBytes().data(), static_cast<int>(FontBytes().size())));
  EXPECT_EQ(fonsAddFontMem(context, "none", nullptr, 0), FONS_INVALID);
  // A font file cut short: its table directory points past the end.
  EXPECT_EQ(fonsAddFontMem(context, "cut", FontBytes().data(), static_cast<int>(FontBytes().size() / 2)), FONS_INVALID);
  EXPECT_EQ(fonsGetFontByName(context, "sans"), 0);
  EXPECT_EQ(fonsGetFontByName(context, "junk"), FONS_INVALID);
  // No font, or no size: nothing drawn, the pen stays.
  fonsSetFont(context, FONS_INVALID);
  EXPECT_EQ(fonsDrawText(context, 5.0f, 5.0f, "abc", nullptr), 5.0f);
  fonsSetFont(context, 0);
  fonsSetSize(context, 0.0f);
  EXPECT_EQ(fonsDrawText(context, 5.0f, 5.0f, "abc", nullptr), 5.0f);
  EXPECT_TRUE(recorder.draws.empty());
  float a = 1, d = 1, h = 1;
  fonsSetFont(context, 7);
  fonsVertMetrics(context, &a, &d, &h);
  EXPECT_EQ(a + d + h, 0.0f);
  EXPECT_EQ(fonsDrawText(nullptr, 3.0f, 0.0f, "x", nullptr), 3.0f);
  fonsDeleteInternal(context);
  context = nullptr;
  EXPECT_EQ(recorder.deletes, 1);
}

namespace {
uint32_t Big(const std::vector<unsigned char>& d, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | d[at + i];
  return v;
}
void PutBig(std::vector<unsigned char>& d, size_t at, int bytes, uint32_t v) {
  for (int i = bytes - 1; i >= 0; --i, v >>= 8) d[at + i] = static_cast<unsigned char>(v & 0xFF);
}
size_t TableOffset(const std::vector<unsigned char>& d, const char* tag) {
  for (uint32_t i = 0, n = Big(d, 4, 2); i < n; ++i)
    if (std::memcmp(&d[12 + 16 * i], tag, 4) == 0) return Big(d, 12 + 16 * i + 8, 4);
  return 0;
}
}  // namespace

// Damage inside the tables that a table directory check cannot see: every count and offset that
// the font library would follow is checked before it is handed the font.
TEST_F(FontAtlasTest, FontsWithDamagedTablesAreRefused) {
  MakeContext(64, 64);
  using Damage = void (*)(std::vector<unsigned char>&);
  const std::pair<const char*, Damage> cases[] = {
      {"a bare collection header",
       [](std::vector<unsigned char>& d) { d = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1}; }},
      {"a collection member past the end",
       [](std::vector<unsigned char>& d) {
         std::vector<unsigned char> header = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0x7F, 0, 0, 0};
         d.insert(d.begin(), header.begin(), header.end());
       }},
      {"more glyphs than the location table holds",
       [](std::vector<unsigned char>& d) { PutBig(d, TableOffset(d, "maxp") + 4, 2, 0xFFFF); }},
      {"more metrics than the metrics table holds",
       [](std::vector<unsigned char>& d) { PutBig(d, TableOffset(d, "hhea") + 34, 2, 0xFFFF); }},
      {"an unknown location format",
       [](std::vector<unsigned char>& d) { PutBig(d, TableOffset(d, "head") + 50, 2, 7); }},
      {"a glyph past the outline table",
       [](std::vector<unsigned char>& d) {
         const size_t loca = TableOffset(d, "loca");
         const bool longOffsets = Big(d, TableOffset(d, "head") + 50, 2) == 1;
         PutBig(d, loca + (longOffsets ? 4 : 2), longOffsets ? 4 : 2, longOffsets ? 0x7FFFFFF0u : 0xFFF0u);
       }},
      {"a character map with counts past the end",
       [](std::vector<unsigned char>& d) {
         const size_t cmap = TableOffset(d, "cmap");
         size_t map = 0;
         for (uint32_t i = 0, n = Big(d, cmap + 2, 2); i < n; ++i) {
           const size_t record = cmap + 4 + 8 * i;
           const uint32_t platform = Big(d, record, 2), encoding = Big(d, record + 2, 2);
           if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10)))
             map = cmap + Big(d, record + 4, 4);
         }
         if (Big(d, map, 2) == 4)
           PutBig(d, map + 6, 2, 0xFFFE);
         else
           PutBig(d, map + 12, 4, 0x7FFFFFFF);
       }},
  };
  for (const auto& [what, damage] : cases) {
    std::vector<unsigned char> bytes = FontBytes();
    damage(bytes);
    EXPECT_EQ(fonsAddFontMem(context, what, bytes.data(), static_cast<int>(bytes.size())), FONS_INVALID) << what;
    EXPECT_FALSE(fonsIsFontMem(bytes.data(), static_cast<int>(bytes.size()))) << what;
  }
  // The intact font still loads and draws.
  std::vector<unsigned char> intact = FontBytes();
  const int again = fonsAddFontMem(context, "again", intact.data(), static_cast<int>(intact.size()));
  ASSERT_NE(again, FONS_INVALID);
  fonsSetFont(context, again);
  fonsSetSize(context, 16.0f);
  EXPECT_GT(fonsDrawText(context, 0.0f, 20.0f, "Ab", nullptr), 0.0f);
}

TEST_F(FontAtlasTest, BlurGrowsTheGlyphQuadByItsRadius) {
  MakeContext(256, 256);
  fonsSetSize(context, 24.0f);
  fonsDrawText(context, 0, 30, "I", nullptr);
  fonsSetBlur(context, 3.0f);
  fonsDrawText(context, 0, 30, "I", nullptr);
  ASSERT_EQ(recorder.draws.size(), 2u);
  auto quadWidth = [](const Recorder::Draw& d) {
    const auto& v = d.verts;
    return std::max({v[0], v[2], v[4]}) - std::min({v[0], v[2], v[4]});
  };
  EXPECT_EQ(quadWidth(recorder.draws[1]), quadWidth(recorder.draws[0]) + 6.0f);
  EXPECT_EQ(fonsGlyphCount(context), 2);  // blurred glyphs are cached apart
}

}  // namespace

namespace {
void Append(std::vector<unsigned char>& d, int bytes, uint32_t v) {
  d.resize(d.size() + bytes);
  PutBig(d, d.size() - bytes, bytes, v);
}

// A TrueType font whose line is one font unit high (ascent 1, descent 0) and whose 'A' is a
// rectangle `length` units wide and `breadth` high, 'B' the same standing up: glyphs thousands of
// times their line height, which no sane font has and a crafted one may.
std::vector<unsigned char> LongGlyphFont(uint32_t length, uint32_t breadth) {
  std::vector<unsigned char> glyf;
  for (const auto& [w, h] : {std::pair{length, breadth}, std::pair{breadth, length}}) {
    Append(glyf, 2, 1);  // one contour
    for (uint32_t bound : {0u, 0u, w, h}) Append(glyf, 2, bound);
    Append(glyf, 2, 3);                                 // its last point
    Append(glyf, 2, 0);                                 // no instructions
    for (int p = 0; p < 4; ++p) Append(glyf, 1, 0x01);  // on the curve, 16-bit deltas
    for (uint32_t dx : {0u, w, 0u, 0x10000u - w}) Append(glyf, 2, dx);
    for (uint32_t dy : {0u, 0u, h, 0u}) Append(glyf, 2, dy);
    Append(glyf, 2, 0);  // to a four-byte boundary
  }
  std::vector<unsigned char> cmap, head(54), hhea(36), hmtx, loca, maxp;
  for (uint32_t v : {0u, 1u, 3u, 1u}) Append(cmap, 2, v);  // one Windows Unicode map
  Append(cmap, 4, 12);
  for (uint32_t v : {6u, 14u, 0u, 0x41u, 2u, 1u, 2u}) Append(cmap, 2, v);  // 'A', 'B' -> glyphs 1, 2
  PutBig(head, 0, 4, 0x00010000);
  PutBig(head, 12, 4, 0x5F0F3CF5);
  PutBig(head, 18, 2, 1000);  // units per em
  PutBig(head, 50, 2, 1);     // four-byte locations
  PutBig(hhea, 0, 4, 0x00010000);
  PutBig(hhea, 4, 2, 1);   // ascent; descent and line gap 0
  PutBig(hhea, 34, 2, 3);  // metrics for all three glyphs
  for (uint32_t advance : {0u, length, breadth}) Append(hmtx, 2, advance), Append(hmtx, 2, 0);
  for (size_t at : {size_t{0}, size_t{0}, glyf.size() / 2, glyf.size()}) Append(loca, 4, static_cast<uint32_t>(at));
  Append(maxp, 4, 0x00005000);
  Append(maxp, 2, 3);
  const std::pair<const char*, const std::vector<unsigned char>*> tables[] = {
      {"cmap", &cmap}, {"glyf", &glyf}, {"head", &head}, {"hhea", &hhea},
      {"hmtx", &hmtx}, {"loca", &loca}, {"maxp", &maxp}};
  std::vector<unsigned char> font;
  Append(font, 4, 0x00010000);
  Append(font, 2, 7);
  Append(font, 6, 0);  // search hints, unread
  size_t offset = 12 + 16 * std::size(tables);
  for (const auto& [tag, bytes] : tables) {
    for (int i = 0; i < 4; ++i) font.push_back(static_cast<unsigned char>(tag[i]));
    Append(font, 4, 0);  // checksum, unread
    Append(font, 4, static_cast<uint32_t>(offset));
    Append(font, 4, static_cast<uint32_t>(bytes->size()));
    offset += (bytes->size() + 3) & ~size_t{3};
  }
  for (const auto& [tag, bytes] : tables) {
    font.insert(font.end(), bytes->begin(), bytes->end());
    font.resize((font.size() + 3) & ~size_t{3});
  }
  return font;
}
}  // namespace

// A glyph far larger than its font's line height is larger than a raster may be even a tenth of a
// pixel high: it is squeezed on its long side into a raster within the bound (or within the atlas,
// when that is smaller) and drawn over its whole box.
TEST_F(FontAtlasTest, AGlyphTooLongForAnyRasterIsSqueezedIntoTheBound) {
  // A tenth of a pixel high, 'A' is 1,500 texels wide and 'B' as high.
  const std::vector<unsigned char> bytes = LongGlyphFont(15000, 1000);
  ASSERT_TRUE(fonsIsFontMem(bytes.data(), static_cast<int>(bytes.size())));
  struct Case {
    const char* text;
    int atlasSide;
  };
  for (const Case& c : {Case{"A", 2048}, Case{"B", 2048}, Case{"A", 256}, Case{"B", 256}}) {
    SCOPED_TRACE(testing::Message() << "'" << c.text << "' in a " << c.atlasSide << " atlas");
    fonsDeleteInternal(context);
    recorder = Recorder{};
    FONSparams params = RecordingParams(recorder, c.atlasSide, c.atlasSide);
    context = fonsCreateInternal(&params);
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(fonsAddFontMem(context, "long", bytes.data(), static_cast<int>(bytes.size())), 0);
    fonsSetFont(context, 0);
    fonsSetSize(context, 12.0f);
    float bounds[4];
    fonsTextBounds(context, 0, 0, c.text, nullptr, bounds);
    fonsDrawText(context, 0, 0, c.text, nullptr);
    EXPECT_EQ(fonsDroppedGlyphCount(context), 0);
    int64_t rasters = 0;
    fonsRasterStats(context, &rasters, nullptr);
    EXPECT_EQ(rasters, 1);
    ASSERT_EQ(recorder.draws.size(), 1u);
    const Recorder::Draw& d = recorder.draws[0];
    ASSERT_EQ(d.colors.size(), 6u);
    // The raster's area in the atlas, inside its clean border.
    const float* t = d.tcoords.data();
    const float w = (std::max({t[0], t[2], t[4]}) - std::min({t[0], t[2], t[4]})) * static_cast<float>(d.width);
    const float h = (std::max({t[1], t[3], t[5]}) - std::min({t[1], t[3], t[5]})) * static_cast<float>(d.height);
    const float bound = static_cast<float>(std::min(FONS_MAX_RASTER_EXTENT, c.atlasSide) - 2);
    EXPECT_LE(w, bound + 0.5f);
    EXPECT_LE(h, bound + 0.5f);
    const std::vector<unsigned char> texels = QuadTexels(d, 0);
    const auto inked = std::count_if(texels.begin(), texels.end(), [](unsigned char t) { return t > 128; });
    EXPECT_GT(static_cast<float>(inked), 0.9f * w * h) << "the rectangle fills its raster";
    // The quad covers the laid-out box, to two texels of the raster, stretched.
    const std::vector<float> box = QuadBox(d, 0);
    const float texelW = (bounds[2] - bounds[0]) / w, texelH = (bounds[3] - bounds[1]) / h;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(box[i], bounds[i], 2.0f * (i % 2 ? texelH : texelW)) << i;
  }
}
