// Glyph atlas over stb_truetype (outlines, metrics, kerning) and stb_rect_pack (a skyline packer
// fed one glyph at a time). The stb implementations come from the system's libstb.
#include "support/fontatlas/FontAtlas.h"

#include <stb/stb_rect_pack.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

namespace {

// Larger atlases than this are refused rather than allocated.
constexpr int kMaxAtlasSide = 8192;
// Vertices gathered before the back end is called (a multiple of 6: whole glyphs).
constexpr int kVertexBatch = 1024 * 6;
constexpr int kMaxBlur = 20;
constexpr uint32_t kReplacementChar = 0xFFFD;
// Sizes are kept in tenths of a pixel, so that nearby sizes share glyphs.
constexpr int64_t kMaxRasterSize10 = static_cast<int64_t>(FONS_MAX_RASTER_SIZE * 10.0f);
// Above this a size is held: a glyph a hundred thousand billion pixels high shows nothing more.
constexpr int64_t kMaxSize10 = int64_t{1000000000000000};
// Glyph records kept between draws (a few dozen bytes each): a size animated above the raster size
// makes new records every frame (over the same rasters); past this many they are all let go and
// made again as drawn.
constexpr size_t kMaxGlyphRecords = size_t{1} << 16;
// Fonts in one context: the raster key holds the font id in its high bits.
constexpr size_t kMaxFonts = size_t{1} << 20;
// What the rasters kept aside for the frame hold, for all contexts together.
constexpr int64_t kRasterStoreBudget = int64_t{64} << 20;

struct Font {
  std::string name;
  std::vector<unsigned char> data;  // stbtt_fontinfo points into it
  stbtt_fontinfo info{};
  int ascent = 0;
  int descent = 0;
  int lineGap = 0;
  int numGlyphs = 0;
  // The lowest and highest ink of all its glyphs, font units, y up (what their boxes say).
  int inkBottom = 0, inkTop = 0;
};

// A glyph of a code point at a drawn size, and the raster it is drawn from: the glyph at that size
// up to FONS_MAX_RASTER_SIZE, else at the raster size, its quad scaled to the drawn size.
struct Glyph {
  int index = 0;  // glyph index in the font
  // The raster: its size in tenths of a pixel, its blur radius, its ink box relative to the pen on
  // the baseline, y down (stb_truetype's bitmap box at the raster's scales) and the raster's scales
  // (the same across and down, but for a squeezed raster: SqueezeRaster).
  int64_t rasterSize10 = 0;
  int rasterBlur = 0;
  int boxX0 = 0, boxY0 = 0, boxX1 = 0, boxY1 = 0;
  float rasterScaleX = 0.0f, rasterScaleY = 0.0f;
  // The ink box in drawn pixels (the raster's box times the drawn scale over the raster's; the same
  // numbers when the glyph is drawn at its raster's size) and the blur's border around it.
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  float growX = 0.0f, growY = 0.0f;
  // Drawn area in the atlas: the ink box grown by the blur, inside a one-pixel clean border.
  int atlasX0 = 0, atlasY0 = 0, atlasX1 = 0, atlasY1 = 0;
  bool inAtlas = false;

  bool HasInk() const { return boxX1 > boxX0 && boxY1 > boxY0; }
  int Pad() const { return 1 + rasterBlur; }
};

// A glyph record's key: the code point of a font at a size (tenths of a pixel) and blur.
struct GlyphKey {
  uint32_t codepoint = 0;
  int font = 0;
  int64_t size10 = 0;
  int blur = 0;
  bool operator==(const GlyphKey& o) const {
    return codepoint == o.codepoint && font == o.font && size10 == o.size10 && blur == o.blur;
  }
};

struct GlyphKeyHash {
  size_t operator()(const GlyphKey& k) const {
    uint64_t h = (static_cast<uint64_t>(k.codepoint) << 5) ^ static_cast<uint64_t>(k.blur);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(k.size10);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(static_cast<uint32_t>(k.font));
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

// Where a raster lies in the atlas, and the frame it was put there in.
struct PlacedRaster {
  int atlasX0 = 0, atlasY0 = 0, atlasX1 = 0, atlasY1 = 0;
  int frame = 0;
};

}  // namespace

struct FONSatlasState {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;
  std::vector<stbrp_node> nodes;
  stbrp_context packer{};
  std::vector<std::unique_ptr<Font>> fonts;
  // Records of the glyphs placed in the atlas, and the rasters there, by RasterKey: code points
  // that share a glyph, and sizes that share a raster, share it.
  std::unordered_map<GlyphKey, Glyph, GlyphKeyHash> glyphs;
  std::unordered_map<uint64_t, PlacedRaster> rasters;
  int rasterised = 0;
  int dropped = 0;
  int resets = 0;      // times the atlas was emptied
  int textResets = 0;  // resets when the text being drawn began
  int frame = 0;       // fonsSetFrame
  int64_t rasterCount = 0;
  int64_t rasterTexels = 0;
  Glyph scratch;                // a glyph looked up but not kept
  int dirty[4] = {0, 0, 0, 0};  // x0, y0, x1, y1; empty when x0 >= x1
  std::vector<float> verts;
  std::vector<float> tcoords;
  std::vector<unsigned int> colors;
};

namespace {

uint64_t RasterKey(int font, const Glyph& glyph) {
  return (static_cast<uint64_t>(font) << 40) | (static_cast<uint64_t>(glyph.rasterSize10) << 24) |
         (static_cast<uint64_t>(glyph.rasterBlur) << 16) | static_cast<uint64_t>(glyph.index & 0xFFFF);
}

// Rasters of the current frame kept aside when an atlas that holds them is emptied, so that a text
// drawn in pieces rasterises each glyph once; by atlas and RasterKey. One for all contexts: it
// holds one frame's, and goes at the next. Never destroyed (contexts may go after the statics).
struct StoredRaster {
  int width = 0, height = 0;
  std::vector<unsigned char> texels;
};

struct RasterStore {
  struct Key {
    const FONSatlasState* atlas;
    uint64_t raster;
    bool operator==(const Key& o) const { return atlas == o.atlas && raster == o.raster; }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return std::hash<const void*>()(k.atlas) ^ static_cast<size_t>(k.raster * 0x9E3779B97F4A7C15ull);
    }
  };
  int frame = 0;
  int64_t bytes = 0;
  std::unordered_map<Key, StoredRaster, KeyHash> entries;

  void Clear() {
    std::unordered_map<Key, StoredRaster, KeyHash>().swap(entries);
    bytes = 0;
  }
  void Forget(const FONSatlasState* atlas) {
    for (auto it = entries.begin(); it != entries.end();) {
      if (it->first.atlas == atlas) {
        bytes -= static_cast<int64_t>(it->second.texels.size());
        it = entries.erase(it);
      } else {
        ++it;
      }
    }
  }
};

RasterStore& Store() {
  static auto* store = new RasterStore;
  return *store;
}

// The rasters this frame put into the atlas, copied aside before it is emptied (within the
// store's budget).
void KeepFrameRasters(const FONSatlasState& atlas) {
  RasterStore& store = Store();
  if (store.frame != atlas.frame) return;
  for (const auto& [key, placed] : atlas.rasters) {
    if (placed.frame != atlas.frame) continue;
    const RasterStore::Key storeKey{&atlas, key};
    const int w = placed.atlasX1 - placed.atlasX0, h = placed.atlasY1 - placed.atlasY0;
    const int64_t bytes = static_cast<int64_t>(w) * h;
    if (store.bytes + bytes > kRasterStoreBudget || store.entries.count(storeKey)) continue;
    StoredRaster& stored = store.entries[storeKey];
    stored.width = w;
    stored.height = h;
    stored.texels.resize(static_cast<size_t>(bytes));
    for (int y = 0; y < h; ++y)
      std::memcpy(stored.texels.data() + static_cast<size_t>(y) * w,
                  atlas.pixels.data() + static_cast<size_t>(placed.atlasY0 + y) * atlas.width + placed.atlasX0,
                  static_cast<size_t>(w));
    store.bytes += bytes;
  }
}

void ResetAtlas(FONSatlasState& atlas, int width, int height) {
  KeepFrameRasters(atlas);
  atlas.width = width;
  atlas.height = height;
  atlas.pixels.assign(static_cast<size_t>(width) * height, 0);
  atlas.nodes.assign(static_cast<size_t>(width), stbrp_node{});
  stbrp_init_target(&atlas.packer, width, height, atlas.nodes.data(), width);
  atlas.glyphs.clear();
  atlas.rasters.clear();
  atlas.rasterised = 0;
  atlas.dropped = 0;
  ++atlas.resets;
  // The back end's texture starts undefined: the first flush uploads the whole (empty) atlas.
  atlas.dirty[0] = 0;
  atlas.dirty[1] = 0;
  atlas.dirty[2] = width;
  atlas.dirty[3] = height;
}

void MarkDirty(FONSatlasState& atlas, int x0, int y0, int x1, int y1) {
  if (atlas.dirty[0] >= atlas.dirty[2]) {
    atlas.dirty[0] = x0;
    atlas.dirty[1] = y0;
    atlas.dirty[2] = x1;
    atlas.dirty[3] = y1;
    return;
  }
  atlas.dirty[0] = std::min(atlas.dirty[0], x0);
  atlas.dirty[1] = std::min(atlas.dirty[1], y0);
  atlas.dirty[2] = std::max(atlas.dirty[2], x1);
  atlas.dirty[3] = std::max(atlas.dirty[3], y1);
}

// Two passes of a separable box blur (a tent filter) over a w × h area of the atlas.
void BlurArea(unsigned char* origin, int stride, int w, int h, int radius) {
  if (radius <= 0 || w <= 0 || h <= 0) return;
  std::vector<unsigned char> line(static_cast<size_t>(std::max(w, h)));
  const int window = 2 * radius + 1;
  auto blurLine = [&](unsigned char* first, int count, int step) {
    for (int i = 0; i < count; ++i) line[i] = first[i * step];
    int sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < count) ? line[i] : 0;
    for (int i = 0; i < count; ++i) {
      first[i * step] = static_cast<unsigned char>(sum / window);
      const int leaving = i - radius;
      const int entering = i + radius + 1;
      if (leaving >= 0) sum -= line[leaving];
      if (entering < count) sum += line[entering];
    }
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (int y = 0; y < h; ++y) blurLine(origin + static_cast<size_t>(y) * stride, w, 1);
    for (int x = 0; x < w; ++x) blurLine(origin + x, h, stride);
  }
}

float ScaleFor(const Font& font, int64_t size10) {
  return stbtt_ScaleForPixelHeight(&font.info, static_cast<float>(static_cast<double>(size10) / 10.0));
}

int64_t QuantisedSize(float size) {
  if (!(size > 0.0f)) return 0;
  const double tenths = std::min(static_cast<double>(size) * 10.0 + 0.5, static_cast<double>(kMaxSize10));
  return static_cast<int64_t>(tenths);
}

int QuantisedBlur(float blur) {
  if (!(blur > 0.0f)) return 0;
  return std::min(static_cast<int>(blur + 0.5f), kMaxBlur);
}

// Gives the glyph's raster these scales across and down: its box at them, and its ink box in drawn
// pixels for the drawn scale (the raster's own box when it is drawn as it was rasterised).
void ScaleRaster(const Font& font, Glyph& glyph, float scaleX, float scaleY, float drawnScale, bool asRasterised) {
  glyph.rasterScaleX = scaleX;
  glyph.rasterScaleY = scaleY;
  stbtt_GetGlyphBitmapBox(&font.info, glyph.index, scaleX, scaleY, &glyph.boxX0, &glyph.boxY0, &glyph.boxX1,
                          &glyph.boxY1);
  const float ratioX = asRasterised ? 1.0f : drawnScale / scaleX;
  const float ratioY = asRasterised ? 1.0f : drawnScale / scaleY;
  glyph.x0 = static_cast<float>(glyph.boxX0) * ratioX;
  glyph.y0 = static_cast<float>(glyph.boxY0) * ratioY;
  glyph.x1 = static_cast<float>(glyph.boxX1) * ratioX;
  glyph.y1 = static_cast<float>(glyph.boxY1) * ratioY;
  glyph.growX = static_cast<float>(glyph.rasterBlur) * ratioX;
  glyph.growY = static_cast<float>(glyph.rasterBlur) * ratioY;
}

// Gives the glyph the raster of that size (tenths of a pixel) with its blur scaled to it, and its
// ink box in drawn pixels for the drawn scale.
void SetRaster(const Font& font, Glyph& glyph, int64_t rasterSize10, int64_t size10, int blur, float drawnScale) {
  glyph.rasterSize10 = rasterSize10;
  glyph.rasterBlur = static_cast<int>((blur * rasterSize10 + size10 / 2) / std::max<int64_t>(size10, 1));
  const float scale = ScaleFor(font, rasterSize10);
  ScaleRaster(font, glyph, scale, scale, drawnScale, rasterSize10 == size10);
}

// The raster's width and height in the atlas, with its blur and clean border.
int64_t RasterWidth(const Glyph& glyph) { return static_cast<int64_t>(glyph.boxX1) - glyph.boxX0 + 2 * glyph.Pad(); }
int64_t RasterHeight(const Glyph& glyph) { return static_cast<int64_t>(glyph.boxY1) - glyph.boxY0 + 2 * glyph.Pad(); }

// A raster of the smallest size that is still larger than limitW × limitH with its border: a glyph
// thousands of times its font's line height, which no sane font has and a crafted one may. It is
// squeezed across or down, the side that does not fit, and its quad keeps the drawn size; false
// when the limit cannot hold even the border and a few texels. The squeeze follows from the glyph
// and the limit alone, which one atlas keeps, so RasterKey need not name it (a raster kept aside
// is copied back only at its own size).
bool SqueezeRaster(const Font& font, Glyph& glyph, float drawnScale, int64_t limitW, int64_t limitH) {
  int unitsX0 = 0, unitsY0 = 0, unitsX1 = 0, unitsY1 = 0;
  stbtt_GetGlyphBox(&font.info, glyph.index, &unitsX0, &unitsY0, &unitsX1, &unitsY1);
  // The box rounds outwards by under a texel a side: half a texel is left to spare.
  const auto fitted = [&](float scale, int64_t extent, int64_t limit, int units) {
    const int64_t room = limit - 2 * glyph.Pad();
    if (extent <= limit || room < 3) return scale;
    return static_cast<float>((static_cast<double>(room) - 2.5) / std::max(units, 1));
  };
  const float scaleX = fitted(glyph.rasterScaleX, RasterWidth(glyph), limitW, unitsX1 - unitsX0);
  const float scaleY = fitted(glyph.rasterScaleY, RasterHeight(glyph), limitH, unitsY1 - unitsY0);
  ScaleRaster(font, glyph, scaleX, scaleY, drawnScale, false);
  return RasterWidth(glyph) <= limitW && RasterHeight(glyph) <= limitH;
}

// Makes the glyph's raster smaller until it is at most limitW × limitH with its border, squeezed
// when even the smallest one is larger; false when that does not fit either.
bool ShrinkRaster(const Font& font, Glyph& glyph, int64_t size10, int blur, float drawnScale, int64_t limitW,
                  int64_t limitH) {
  while (RasterWidth(glyph) > limitW || RasterHeight(glyph) > limitH) {
    if (glyph.rasterSize10 <= 1) return SqueezeRaster(font, glyph, drawnScale, limitW, limitH);
    // The ink shrinks with the size; the border does not.
    const double inkW = static_cast<double>(std::max(glyph.boxX1 - glyph.boxX0, 1));
    const double inkH = static_cast<double>(std::max(glyph.boxY1 - glyph.boxY0, 1));
    const double fit = std::min((static_cast<double>(limitW) - 2 * glyph.Pad()) / inkW,
                                (static_cast<double>(limitH) - 2 * glyph.Pad()) / inkH);
    int64_t next = static_cast<int64_t>(static_cast<double>(glyph.rasterSize10) * std::clamp(fit, 0.0, 1.0));
    next = std::clamp<int64_t>(next, 1, glyph.rasterSize10 - 1);
    SetRaster(font, glyph, next, size10, blur, drawnScale);
  }
  return true;
}

int GlyphIndex(const Font& font, uint32_t codepoint) {
  const int index = stbtt_FindGlyphIndex(&font.info, static_cast<int>(codepoint));
  // A character map may name glyphs the font does not have: those are the missing glyph.
  return index < 0 || index >= font.numGlyphs ? 0 : index;
}

// The glyph of a code point at a size, laid out (not placed in the atlas).
void LayOutGlyph(const Font& font, const GlyphKey& key, Glyph& glyph) {
  glyph = Glyph{};
  glyph.index = GlyphIndex(font, key.codepoint);
  const float scale = ScaleFor(font, key.size10);
  SetRaster(font, glyph, std::min(key.size10, kMaxRasterSize10), key.size10, key.blur, scale);
  ShrinkRaster(font, glyph, key.size10, key.blur, scale, FONS_MAX_RASTER_EXTENT, FONS_MAX_RASTER_EXTENT);
}

void Flush(FONScontext* context);

// The glyph record of a key: the one kept when the glyph was placed in the atlas, else the glyph
// laid out into the scratch record (glyphs left out of the clip rectangle, or without ink, are not
// kept). The reference is valid until the next lookup or placement.
const Glyph& LookUpGlyph(FONScontext* context, const GlyphKey& key) {
  FONSatlasState& atlas = *context->atlas;
  const auto found = atlas.glyphs.find(key);
  if (found != atlas.glyphs.end()) return found->second;
  LayOutGlyph(*atlas.fonts[key.font], key, atlas.scratch);
  return atlas.scratch;
}

// Packs the glyph's raster, with its blur and a one-pixel clean border (which keeps linear
// filtering from reading a neighbour), into the atlas and fills it there: copied from the rasters
// kept aside this frame, else rasterised. False without room.
bool PutRaster(FONSatlasState& atlas, int fontId, Glyph& glyph) {
  const Font& font = *atlas.fonts[fontId];
  stbrp_rect rect{};
  rect.w = static_cast<stbrp_coord>(RasterWidth(glyph));
  rect.h = static_cast<stbrp_coord>(RasterHeight(glyph));
  if (stbrp_pack_rects(&atlas.packer, &rect, 1) != 1 || !rect.was_packed) return false;
  const uint64_t key = RasterKey(fontId, glyph);
  glyph.atlasX0 = rect.x + 1;
  glyph.atlasY0 = rect.y + 1;
  glyph.atlasX1 = rect.x + rect.w - 1;
  glyph.atlasY1 = rect.y + rect.h - 1;
  glyph.inAtlas = true;
  const int w = glyph.atlasX1 - glyph.atlasX0, h = glyph.atlasY1 - glyph.atlasY0;
  unsigned char* area = atlas.pixels.data() + static_cast<size_t>(glyph.atlasY0) * atlas.width + glyph.atlasX0;
  RasterStore& store = Store();
  const auto stored = store.frame == atlas.frame ? store.entries.find({&atlas, key}) : store.entries.end();
  if (stored != store.entries.end() && stored->second.width == w && stored->second.height == h) {
    for (int y = 0; y < h; ++y)
      std::memcpy(area + static_cast<size_t>(y) * atlas.width, stored->second.texels.data() + static_cast<size_t>(y) * w,
                  static_cast<size_t>(w));
  } else {
    const int pad = glyph.rasterBlur;
    stbtt_MakeGlyphBitmap(&font.info, area + static_cast<size_t>(pad) * atlas.width + pad, glyph.boxX1 - glyph.boxX0,
                          glyph.boxY1 - glyph.boxY0, atlas.width, glyph.rasterScaleX, glyph.rasterScaleY, glyph.index);
    BlurArea(area, atlas.width, w, h, glyph.rasterBlur);
    ++atlas.rasterCount;
    atlas.rasterTexels += static_cast<int64_t>(w) * h;
  }
  atlas.rasters[key] = PlacedRaster{glyph.atlasX0, glyph.atlasY0, glyph.atlasX1, glyph.atlasY1, atlas.frame};
  ++atlas.rasterised;
  MarkDirty(atlas, rect.x, rect.y, rect.x + rect.w, rect.y + rect.h);
  return true;
}

// Tells the error callback that the atlas is full (why), after drawing what was laid out from the
// atlas as it is; true when the callback emptied or resized it.
bool TellFull(FONScontext* context, int why) {
  if (!context->handleError) return false;
  Flush(context);
  const int resets = context->atlas->resets;
  context->handleError(context->errorUptr, FONS_ATLAS_FULL, why);
  return context->atlas->resets != resets;
}

// Puts a glyph that has ink into the atlas, making room through the error callback: a raster
// larger than the atlas is first offered to the callback (which may make the atlas larger), then
// made smaller until it fits; a full atlas is offered once (which may empty it). Returns the kept
// record, or null when the glyph found no room (it is then tried again when next drawn).
const Glyph* PlaceGlyph(FONScontext* context, const GlyphKey& key, Glyph glyph) {
  FONSatlasState& atlas = *context->atlas;
  const Font& font = *atlas.fonts[key.font];
  const float scale = ScaleFor(font, key.size10);
  bool toldGlyph = false, toldFull = false;
  for (;;) {
    if (RasterWidth(glyph) > atlas.width || RasterHeight(glyph) > atlas.height) {
      if (!toldGlyph) {
        toldGlyph = true;
        if (TellFull(context, FONS_FULL_GLYPH)) continue;
      }
      if (!ShrinkRaster(font, glyph, key.size10, key.blur, scale, atlas.width, atlas.height)) break;
    }
    const auto raster = atlas.rasters.find(RasterKey(key.font, glyph));
    if (raster != atlas.rasters.end()) {
      glyph.atlasX0 = raster->second.atlasX0, glyph.atlasY0 = raster->second.atlasY0;
      glyph.atlasX1 = raster->second.atlasX1, glyph.atlasY1 = raster->second.atlasY1;
      glyph.inAtlas = true;
    } else if (!PutRaster(atlas, key.font, glyph)) {
      if (toldFull) break;
      toldFull = true;
      if (TellFull(context, atlas.resets != atlas.textResets ? FONS_FULL_TEXT : FONS_FULL_FILLED)) continue;
      break;
    }
    if (atlas.glyphs.size() >= kMaxGlyphRecords) atlas.glyphs.clear();
    return &(atlas.glyphs[key] = glyph);
  }
  ++atlas.dropped;
  return nullptr;
}

// Decodes one UTF-8 sequence starting at *cursor (before end) and moves past it. Malformed,
// overlong, surrogate or truncated sequences give U+FFFD and consume one byte.
uint32_t NextCodepoint(const unsigned char*& cursor, const unsigned char* end) {
  const unsigned char lead = *cursor;
  if (lead < 0x80) {
    ++cursor;
    return lead;
  }
  int length = 0;
  uint32_t value = 0;
  uint32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    ++cursor;
    return kReplacementChar;
  }
  if (end - cursor < length) {
    ++cursor;
    return kReplacementChar;
  }
  for (int i = 1; i < length; ++i) {
    if ((cursor[i] & 0xC0) != 0x80) {
      ++cursor;
      return kReplacementChar;
    }
    value = (value << 6) | (cursor[i] & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++cursor;
    return kReplacementChar;
  }
  cursor += length;
  return value;
}

// stb_truetype trusts every offset and count inside a font; a truncated or crafted file would make
// it read past the data. Everything it reads is checked here first: the table directory, the
// tables it needs and their internal counts and offsets, every glyph's outline, the character map
// it picks and the kerning data (a GPOS table that does not check out is hidden from it instead).
class FontBytes {
 public:
  explicit FontBytes(const std::vector<unsigned char>& data) : data_(data) {}
  size_t size() const { return data_.size(); }
  bool Has(uint64_t at, uint64_t length) const { return at <= data_.size() && length <= data_.size() - at; }
  // Big-endian reads; false (and 0) outside the data.
  uint32_t U16(uint64_t at, bool& ok) const { return Read(at, 2, ok); }
  uint32_t U32(uint64_t at, bool& ok) const { return Read(at, 4, ok); }

 private:
  uint32_t Read(uint64_t at, int bytes, bool& ok) const {
    if (!Has(at, static_cast<uint64_t>(bytes))) {
      ok = false;
      return 0;
    }
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | data_[static_cast<size_t>(at) + i];
    return value;
  }
  const std::vector<unsigned char>& data_;
};

struct TableSpan {
  uint64_t offset = 0;
  uint64_t length = 0;
  bool found = false;
};

TableSpan FindTable(const FontBytes& font, uint64_t start, const char* tag) {
  bool ok = true;
  const uint32_t tables = font.U16(start + 4, ok);
  for (uint32_t i = 0; ok && i < tables; ++i) {
    const uint64_t record = start + 12 + 16ull * i;
    const uint32_t name = font.U32(record, ok);
    const uint32_t want = (uint32_t(uint8_t(tag[0])) << 24) | (uint32_t(uint8_t(tag[1])) << 16) |
                          (uint32_t(uint8_t(tag[2])) << 8) | uint8_t(tag[3]);
    if (ok && name == want) return {font.U32(record + 8, ok), font.U32(record + 12, ok), ok};
  }
  return {};
}

// The glyph outlines: each glyph's bytes inside glyf, its simple outline or its components whole,
// and no component chain that loops or runs deep (stb_truetype follows them recursively).
bool CheckGlyphs(const FontBytes& font, const TableSpan& loca, const TableSpan& glyf, uint32_t numGlyphs,
                 uint32_t locaFormat) {
  bool ok = true;
  std::vector<std::pair<uint64_t, uint64_t>> spans(numGlyphs);
  for (uint32_t g = 0; g < numGlyphs && ok; ++g) {
    uint64_t a = 0, b = 0;
    if (locaFormat == 0) {
      a = 2ull * font.U16(loca.offset + 2ull * g, ok);
      b = 2ull * font.U16(loca.offset + 2ull * g + 2, ok);
    } else {
      a = font.U32(loca.offset + 4ull * g, ok);
      b = font.U32(loca.offset + 4ull * g + 4, ok);
    }
    if (a < b && b > glyf.length) return false;
    spans[g] = a < b ? std::make_pair(glyf.offset + a, glyf.offset + b) : std::make_pair(uint64_t{0}, uint64_t{0});
  }
  if (!ok) return false;
  // Component lists, then a depth walk over them.
  std::vector<std::vector<uint32_t>> components(numGlyphs);
  for (uint32_t g = 0; g < numGlyphs; ++g) {
    const auto [start, end] = spans[g];
    if (start == end) continue;
    if (end - start < 10) return false;
    const auto contours = static_cast<int16_t>(font.U16(start, ok));
    uint64_t at = start + 10;
    if (contours > 0) {
      uint32_t previousEnd = 0;
      for (int c = 0; c < contours; ++c) {
        const uint32_t endPoint = font.U16(at + 2ull * c, ok);
        if (c > 0 && endPoint <= previousEnd) return false;  // contour ends must rise
        previousEnd = endPoint;
      }
      at += 2ull * contours;
      const uint32_t instructions = font.U16(at, ok);
      at += 2ull + instructions;
      const uint32_t points = previousEnd + 1;
      uint64_t coordinateBytes = 0;
      for (uint32_t p = 0; p < points && ok;) {
        const uint32_t flag = at < end ? font.U16(at, ok) >> 8 : (ok = false, 0u);
        ++at;
        uint32_t repeat = 1;
        if (flag & 8) {
          repeat += at < end ? font.U16(at, ok) >> 8 : (ok = false, 0u);
          ++at;
        }
        const uint64_t perPoint = ((flag & 2) ? 1 : (flag & 16) ? 0 : 2) + ((flag & 4) ? 1 : (flag & 32) ? 0 : 2);
        const uint32_t taken = std::min(repeat, points - p);
        coordinateBytes += perPoint * taken;
        p += taken;
      }
      if (!ok || at + coordinateBytes > end) return false;
    } else if (contours < 0) {
      for (bool more = true; more;) {
        const uint32_t flags = font.U16(at, ok);
        const uint32_t index = font.U16(at + 2, ok);
        at += 4 + ((flags & 1) ? 4 : 2) + ((flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0);
        if (!ok || at > end) return false;
        if (index >= numGlyphs) return false;
        components[g].push_back(index);
        more = (flags & 0x20) != 0;
      }
    }
    if (!ok) return false;
  }
  // Depth of every composite (0 = not visited, -1 = on the current path).
  constexpr int kMaxDepth = 8;
  std::vector<int> depth(numGlyphs, 0);
  std::function<int(uint32_t)> depthOf = [&](uint32_t g) -> int {
    if (depth[g] == -1) return kMaxDepth + 1;  // a loop
    if (depth[g] > 0) return depth[g];
    depth[g] = -1;
    int deepest = 0;
    for (uint32_t child : components[g]) {
      deepest = std::max(deepest, depthOf(child));
      if (deepest > kMaxDepth) break;
    }
    depth[g] = deepest + 1;
    return depth[g];
  };
  for (uint32_t g = 0; g < numGlyphs; ++g)
    if (!components[g].empty() && depthOf(g) > kMaxDepth) return false;
  return true;
}

// The character map stb_truetype picks (the last Unicode one listed) and what its format reads.
bool CheckCharacterMap(const FontBytes& font, const TableSpan& cmap) {
  bool ok = true;
  const uint32_t tables = font.U16(cmap.offset + 2, ok);
  if (!ok || !font.Has(cmap.offset + 4, 8ull * tables)) return false;
  uint64_t map = 0;
  for (uint32_t i = 0; i < tables; ++i) {
    const uint64_t record = cmap.offset + 4 + 8ull * i;
    const uint32_t platform = font.U16(record, ok), encoding = font.U16(record + 2, ok);
    if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10)))
      map = cmap.offset + font.U32(record + 4, ok);
  }
  if (!ok || map == 0) return false;
  const uint32_t format = font.U16(map, ok);
  switch (format) {
    case 0: {
      const uint32_t bytes = font.U16(map + 2, ok);
      return ok && bytes >= 6 && font.Has(map, bytes);
    }
    case 6: {
      const uint32_t count = font.U16(map + 8, ok);
      return ok && font.Has(map + 10, 2ull * count);
    }
    case 4: {
      const uint32_t segments = font.U16(map + 6, ok) >> 1;
      const uint32_t searchRange = font.U16(map + 8, ok) >> 1, selector = font.U16(map + 10, ok);
      const uint32_t rangeShift = font.U16(map + 12, ok) >> 1;
      if (!ok || segments == 0 || !font.Has(map + 14, 8ull * segments + 2)) return false;
      // The binary search steps by these: they must be the ones the segment count gives.
      uint32_t power = 1, log = 0;
      while (power * 2 <= segments) power *= 2, ++log;
      if (searchRange != power || selector != log || rangeShift != segments - power) return false;
      const uint64_t ends = map + 14, starts = ends + 2ull * segments + 2;
      const uint64_t rangeOffsets = starts + 4ull * segments;
      for (uint32_t s = 0; s < segments; ++s) {
        const uint32_t last = font.U16(ends + 2ull * s, ok), first = font.U16(starts + 2ull * s, ok);
        const uint32_t offset = font.U16(rangeOffsets + 2ull * s, ok);
        if (offset != 0 && last >= first && !font.Has(rangeOffsets + 2ull * s + offset, 2ull * (last - first) + 2))
          return false;
      }
      return ok;
    }
    case 12:
    case 13: {
      const uint32_t groups = font.U32(map + 12, ok);
      return ok && font.Has(map + 16, 12ull * groups);
    }
    case 2:
      return false;  // stb_truetype asserts on it
    default:
      return true;  // maps nothing
  }
}

// Coverage and class tables of GPOS pair adjustments, as stb_truetype reads them. Returns the
// largest coverage index (or -1 on a fault).
int64_t CoverageExtent(const FontBytes& font, uint64_t at) {
  bool ok = true;
  const uint32_t format = font.U16(at, ok), count = font.U16(at + 2, ok);
  if (!ok) return -1;
  if (format == 1) return font.Has(at + 4, 2ull * count) ? static_cast<int64_t>(count) - 1 : -1;
  if (format != 2 || !font.Has(at + 4, 6ull * count)) return format == 2 ? -1 : 0;
  int64_t extent = 0;
  for (uint32_t r = 0; r < count; ++r) {
    const uint64_t record = at + 4 + 6ull * r;
    const int64_t first = font.U16(record, ok), last = font.U16(record + 2, ok), index = font.U16(record + 4, ok);
    if (last >= first) extent = std::max(extent, index + last - first);
  }
  return ok ? extent : -1;
}

bool ClassTableFits(const FontBytes& font, uint64_t at) {
  bool ok = true;
  const uint32_t format = font.U16(at, ok);
  if (format == 1) return font.Has(at + 6, 2ull * font.U16(at + 4, ok)) && ok;
  if (format == 2) return font.Has(at + 4, 6ull * font.U16(at + 2, ok)) && ok;
  return ok;
}

bool CheckPairAdjustments(const FontBytes& font, const TableSpan& gpos) {
  bool ok = true;
  if (!font.Has(gpos.offset, 10)) return false;
  if (font.U16(gpos.offset, ok) != 1 || font.U16(gpos.offset + 2, ok) != 0) return ok;  // stb reads no further
  const uint64_t list = gpos.offset + font.U16(gpos.offset + 8, ok);
  const uint32_t lookups = font.U16(list, ok);
  if (!ok || !font.Has(list + 2, 2ull * lookups)) return false;
  for (uint32_t i = 0; i < lookups; ++i) {
    const uint64_t lookup = list + font.U16(list + 2 + 2ull * i, ok);
    const uint32_t type = font.U16(lookup, ok), subtables = font.U16(lookup + 4, ok);
    if (!ok) return false;
    if (type != 2) continue;
    if (!font.Has(lookup + 6, 2ull * subtables)) return false;
    for (uint32_t s = 0; s < subtables; ++s) {
      const uint64_t table = lookup + font.U16(lookup + 6 + 2ull * s, ok);
      const uint32_t posFormat = font.U16(table, ok);
      const int64_t extent = CoverageExtent(font, table + font.U16(table + 2, ok));
      if (!ok || extent < 0) return false;
      const uint32_t format1 = font.U16(table + 4, ok), format2 = font.U16(table + 6, ok);
      if (!ok) return false;
      if (format1 != 4 || format2 != 0) continue;
      if (posFormat == 1) {
        if (!font.Has(table + 10, 2ull * (static_cast<uint64_t>(extent) + 1))) return false;
        for (int64_t c = 0; c <= extent; ++c) {
          const uint64_t pairs = table + font.U16(table + 10 + 2ull * c, ok);
          if (!ok || !font.Has(pairs + 2, 4ull * font.U16(pairs, ok)) || !ok) return false;
        }
      } else if (posFormat == 2) {
        const uint32_t class1 = font.U16(table + 12, ok), class2 = font.U16(table + 14, ok);
        if (!ok || !ClassTableFits(font, table + font.U16(table + 8, ok)) ||
            !ClassTableFits(font, table + font.U16(table + 10, ok)) || !font.Has(table + 16, 2ull * class1 * class2))
          return false;
      }
    }
  }
  return ok;
}

// Whether stb_truetype may be handed the font at start; hideGpos says to drop a GPOS table that
// does not check out (kerning then comes from the kern table alone).
bool IsSafeTrueType(const std::vector<unsigned char>& data, uint64_t start, bool& hideGpos) {
  const FontBytes font(data);
  bool ok = true;
  const uint32_t tables = font.U16(start + 4, ok);
  if (!ok || tables == 0 || !font.Has(start + 12, 16ull * tables)) return false;
  for (uint32_t i = 0; i < tables; ++i) {
    const uint64_t record = start + 12 + 16ull * i;
    if (!font.Has(font.U32(record + 8, ok), font.U32(record + 12, ok)) || !ok) return false;
  }
  const TableSpan cmap = FindTable(font, start, "cmap"), loca = FindTable(font, start, "loca");
  const TableSpan head = FindTable(font, start, "head"), glyf = FindTable(font, start, "glyf");
  const TableSpan hhea = FindTable(font, start, "hhea"), hmtx = FindTable(font, start, "hmtx");
  const TableSpan maxp = FindTable(font, start, "maxp"), kern = FindTable(font, start, "kern");
  // TrueType outlines only: the CFF reader of stb_truetype is not checked here.
  if (!cmap.found || !loca.found || !head.found || !glyf.found || !hhea.found || !hmtx.found || !maxp.found)
    return false;
  if (head.length < 54 || hhea.length < 36 || maxp.length < 6 || cmap.length < 4) return false;
  const uint32_t numGlyphs = font.U16(maxp.offset + 4, ok);
  const uint32_t locaFormat = font.U16(head.offset + 50, ok);
  const uint32_t longMetrics = font.U16(hhea.offset + 34, ok);
  if (!ok || numGlyphs == 0 || locaFormat > 1 || longMetrics == 0) return false;
  if (loca.length < (locaFormat == 0 ? 2ull : 4ull) * (numGlyphs + 1ull)) return false;
  const uint64_t shortMetrics = numGlyphs > longMetrics ? numGlyphs - longMetrics : 0;
  if (hmtx.length < 4ull * longMetrics + 2ull * shortMetrics) return false;
  if (kern.found) {
    if (kern.length < 4) return false;
    if (font.U16(kern.offset + 2, ok) >= 1 && kern.length < 18) return false;
    if (kern.length >= 18 && font.U16(kern.offset + 8, ok) == 1 &&
        kern.length < 18 + 6ull * font.U16(kern.offset + 10, ok))
      return false;
  }
  if (!ok || !CheckCharacterMap(font, cmap) || !CheckGlyphs(font, loca, glyf, numGlyphs, locaFormat)) return false;
  const TableSpan gpos = FindTable(font, start, "GPOS");
  hideGpos = gpos.found && !CheckPairAdjustments(font, gpos);
  return true;
}

// The offset of the first font of the data (a collection's first member), or -1 when the header
// or the collection's offset list does not fit.
int64_t FirstFontOffset(const std::vector<unsigned char>& data) {
  const FontBytes font(data);
  bool ok = true;
  const uint32_t tag = font.U32(0, ok);
  if (!ok) return -1;
  if (tag != 0x74746366u) return 0;  // "ttcf"
  const uint32_t version = font.U32(4, ok), count = font.U32(8, ok);
  if (!ok || (version != 0x00010000u && version != 0x00020000u) || count == 0) return -1;
  const uint32_t first = font.U32(12, ok);
  return ok ? first : -1;
}

// Copies the data into the font and reads it; false when it is not a TrueType font that checks out.
bool ReadFont(Font& font, const unsigned char* data, int dataSize) {
  if (!data || dataSize < 12) return false;
  font.data.assign(data, data + dataSize);
  // The collection header is read here, not by stb_truetype: it trusts the offsets in it.
  const int64_t offset = FirstFontOffset(font.data);
  bool hideGpos = false;
  if (offset < 0 || offset > INT32_MAX || !IsSafeTrueType(font.data, static_cast<uint64_t>(offset), hideGpos) ||
      !stbtt_InitFont(&font.info, font.data.data(), static_cast<int>(offset)))
    return false;
  if (hideGpos) font.info.gpos = 0;
  font.numGlyphs = font.info.numGlyphs;
  stbtt_GetFontVMetrics(&font.info, &font.ascent, &font.descent, &font.lineGap);
  return font.ascent - font.descent > 0;
}

// The font's lowest and highest ink over all its glyphs (read once, when it is added: a check of
// the font needs none of it).
void ReadInkBounds(Font& font) {
  for (int g = 0; g < font.numGlyphs; ++g) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!stbtt_GetGlyphBox(&font.info, g, &x0, &y0, &x1, &y1)) continue;
    font.inkBottom = std::min(font.inkBottom, y0);
    font.inkTop = std::max(font.inkTop, y1);
  }
}

bool HasFont(const FONScontext* context, int font) {
  return context && context->atlas && font >= 0 && font < static_cast<int>(context->atlas->fonts.size());
}

const char* TextEnd(const char* str, const char* end) { return end ? end : str + std::strlen(str); }

// Walks the pen over a text at the current state from penX: kerning and spacing go between glyphs,
// visit(codepoint, penX) sees each glyph where it is drawn. Returns the pen after the last glyph.
// Only the fonts' metrics are read: no glyph box, no record.
template <typename Visit>
float WalkPen(FONScontext* context, const char* str, const char* end, float penX, Visit&& visit) {
  const FONSstate& state = *fonsGetState(context);
  const Font& font = *context->atlas->fonts[state.font];
  const float scale = ScaleFor(font, QuantisedSize(state.size));
  int previous = -1;
  const auto* cursor = reinterpret_cast<const unsigned char*>(str);
  const auto* last = reinterpret_cast<const unsigned char*>(end);
  while (cursor < last) {
    const uint32_t codepoint = NextCodepoint(cursor, last);
    const int index = GlyphIndex(font, codepoint);
    if (previous >= 0) penX += stbtt_GetGlyphKernAdvance(&font.info, previous, index) * scale + state.spacing;
    visit(codepoint, penX);
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&font.info, index, &advance, &bearing);
    penX += static_cast<float>(advance) * scale;
    previous = index;
  }
  return penX;
}

// WalkPen with each glyph's record: visit(glyph, key, penX) may place the glyph, which can empty
// the atlas and its records.
template <typename Visit>
float WalkGlyphs(FONScontext* context, const char* str, const char* end, float penX, Visit&& visit) {
  const FONSstate& state = *fonsGetState(context);
  GlyphKey key;
  key.font = state.font;
  key.size10 = QuantisedSize(state.size);
  key.blur = QuantisedBlur(state.blur);
  return WalkPen(context, str, end, penX, [&](uint32_t codepoint, float pen) {
    key.codepoint = codepoint;
    visit(LookUpGlyph(context, key), key, pen);
  });
}

// The pen after a text that starts at penX (0: its advance).
float MeasureAdvance(FONScontext* context, const char* str, const char* end, float penX = 0.0f) {
  return WalkPen(context, str, end, penX, [](uint32_t, float) {});
}

// Baseline offset from the given y for the vertical alignment, in the context's y direction.
float VerticalOffset(FONScontext* context) {
  const FONSstate& state = *fonsGetState(context);
  float ascender = 0.0f, descender = 0.0f, lineHeight = 0.0f;
  fonsVertMetrics(context, &ascender, &descender, &lineHeight);
  float down = 0.0f;  // how far below y the baseline lies, y down
  if (state.align & FONS_ALIGN_TOP) {
    down = ascender;
  } else if (state.align & FONS_ALIGN_MIDDLE) {
    down = (ascender + descender) * 0.5f;
  } else if (state.align & FONS_ALIGN_BOTTOM) {
    down = descender;
  }
  return (context->params.flags & FONS_ZERO_BOTTOMLEFT) ? -down : down;
}

float HorizontalOffset(FONScontext* context, const char* str, const char* end) {
  const int align = fonsGetState(context)->align;
  if (align & FONS_ALIGN_CENTER) return -MeasureAdvance(context, str, end) * 0.5f;
  if (align & FONS_ALIGN_RIGHT) return -MeasureAdvance(context, str, end);
  return 0.0f;
}

void Flush(FONScontext* context) {
  FONSatlasState& atlas = *context->atlas;
  if (atlas.dirty[0] < atlas.dirty[2]) {
    if (context->params.renderUpdate)
      context->params.renderUpdate(context->params.userPtr, atlas.dirty, atlas.pixels.data());
    atlas.dirty[0] = atlas.dirty[1] = atlas.dirty[2] = atlas.dirty[3] = 0;
  }
  const int count = static_cast<int>(atlas.colors.size());
  if (count > 0 && context->params.renderDraw)
    context->params.renderDraw(context->params.userPtr, atlas.verts.data(), atlas.tcoords.data(), atlas.colors.data(),
                               count);
  atlas.verts.clear();
  atlas.tcoords.clear();
  atlas.colors.clear();
}

void AddVertex(FONSatlasState& atlas, float x, float y, float s, float t, unsigned int color) {
  atlas.verts.push_back(x);
  atlas.verts.push_back(y);
  atlas.tcoords.push_back(s);
  atlas.tcoords.push_back(t);
  atlas.colors.push_back(color);
}

// Screen rectangle of a glyph whose pen sits at (penX, baseline); top < bottom in y-down terms.
struct Quad {
  float x0, y0, x1, y1;
};

Quad GlyphQuad(const FONScontext* context, const Glyph& glyph, float penX, float baseline, bool atlasArea) {
  const float left = std::floor(penX + 0.5f);
  const float base = std::floor(baseline + 0.5f);
  const float growX = atlasArea ? glyph.growX : 0.0f;
  const float growY = atlasArea ? glyph.growY : 0.0f;
  Quad quad{left + glyph.x0 - growX, glyph.y0 - growY, left + glyph.x1 + growX, glyph.y1 + growY};
  if (context->params.flags & FONS_ZERO_BOTTOMLEFT) {
    const float top = base - quad.y0;
    quad.y0 = base - quad.y1;
    quad.y1 = top;
  } else {
    quad.y0 += base;
    quad.y1 += base;
  }
  return quad;
}

// Whether a quad lies wholly outside the clip rectangle.
bool Clipped(const FONScontext* context, const Quad& q) {
  if (!context->clipOn) return false;
  const float* clip = context->clip;
  return !(q.x1 > clip[0] && q.x0 < clip[2] && q.y1 > clip[1] && q.y0 < clip[3]);
}

// Whether a line on that baseline lies wholly above or below the clip rectangle, whatever its
// glyphs: the font's highest and lowest ink, with a margin of the size itself for the blur and for a
// raster's rounding scaled up.
bool LineClipped(const FONScontext* context, float baseline) {
  if (!context->clipOn) return false;
  const FONSstate& state = context->states[context->nstates - 1];
  const Font& font = *context->atlas->fonts[state.font];
  const int64_t size10 = QuantisedSize(state.size);
  const float scale = ScaleFor(font, size10);
  const float margin = 2.0f * kMaxBlur + static_cast<float>(static_cast<double>(size10) / 10.0);
  const float base = std::floor(baseline + 0.5f);
  const float top = static_cast<float>(font.inkTop) * scale + margin;         // above the baseline
  const float bottom = static_cast<float>(-font.inkBottom) * scale + margin;  // below it
  const bool up = (context->params.flags & FONS_ZERO_BOTTOMLEFT) != 0;
  const float low = up ? base - bottom : base - top;
  const float high = up ? base + top : base + bottom;
  return high <= context->clip[1] || low >= context->clip[3];
}

void EmitGlyph(FONScontext* context, const Glyph& glyph, const Quad& q, unsigned int color) {
  FONSatlasState& atlas = *context->atlas;
  const float s0 = static_cast<float>(glyph.atlasX0) / atlas.width;
  const float s1 = static_cast<float>(glyph.atlasX1) / atlas.width;
  float t0 = static_cast<float>(glyph.atlasY0) / atlas.height;  // the glyph's top row
  float t1 = static_cast<float>(glyph.atlasY1) / atlas.height;
  // With y up, the quad's smaller y is the glyph's bottom.
  if (context->params.flags & FONS_ZERO_BOTTOMLEFT) std::swap(t0, t1);
  if (static_cast<int>(atlas.colors.size()) + 6 > kVertexBatch) Flush(context);
  AddVertex(atlas, q.x0, q.y0, s0, t0, color);
  AddVertex(atlas, q.x1, q.y1, s1, t1, color);
  AddVertex(atlas, q.x1, q.y0, s1, t0, color);
  AddVertex(atlas, q.x0, q.y0, s0, t0, color);
  AddVertex(atlas, q.x0, q.y1, s0, t1, color);
  AddVertex(atlas, q.x1, q.y1, s1, t1, color);
}

}  // namespace

FONScontext* fonsCreateInternal(const FONSparams* params) {
  if (!params) return nullptr;
  auto* context = new FONScontext;
  context->params = *params;
  const bool sizeOk =
      params->width > 0 && params->height > 0 && params->width <= kMaxAtlasSide && params->height <= kMaxAtlasSide;
  bool created = sizeOk;
  if (created && params->renderCreate)
    created = params->renderCreate(params->userPtr, params->width, params->height) != 0;
  if (!created) {
    fonsDeleteInternal(context);  // hands the user record back to its back end
    return nullptr;
  }
  context->atlas = new FONSatlasState;
  ResetAtlas(*context->atlas, params->width, params->height);
  fonsClearState(context);
  return context;
}

void fonsDeleteInternal(FONScontext* context) {
  if (!context) return;
  if (context->params.renderDelete) context->params.renderDelete(context->params.userPtr);
  // Another atlas may come at the same address.
  if (context->atlas) Store().Forget(context->atlas);
  delete context->atlas;
  delete context;
}

int fonsAddFontMem(FONScontext* context, const char* name, const unsigned char* data, int dataSize) {
  if (!context || !context->atlas || context->atlas->fonts.size() >= kMaxFonts) return FONS_INVALID;
  auto font = std::make_unique<Font>();
  if (!ReadFont(*font, data, dataSize)) return FONS_INVALID;
  ReadInkBounds(*font);
  font->name = name ? name : "";
  context->atlas->fonts.push_back(std::move(font));
  return static_cast<int>(context->atlas->fonts.size()) - 1;
}

bool fonsIsFontMem(const unsigned char* data, int dataSize) {
  Font font;
  return ReadFont(font, data, dataSize);
}

int fonsGetFontByName(FONScontext* context, const char* name) {
  if (!context || !context->atlas || !name) return FONS_INVALID;
  const auto& fonts = context->atlas->fonts;
  for (size_t i = 0; i < fonts.size(); ++i)
    if (fonts[i]->name == name) return static_cast<int>(i);
  return FONS_INVALID;
}

FONSstate* fonsGetState(FONScontext* context) {
  if (!context) return nullptr;
  // Callers may write nstates too; keep reads inside the stack whatever they wrote.
  context->nstates = std::clamp(context->nstates, 1, FONS_MAX_STATES);
  return &context->states[context->nstates - 1];
}

bool fonsPushState(FONScontext* context) {
  if (!context) return false;
  const FONSstate current = *fonsGetState(context);
  if (context->nstates >= FONS_MAX_STATES) return false;
  context->states[context->nstates++] = current;
  return true;
}

bool fonsPopState(FONScontext* context) {
  if (!context) return false;
  fonsGetState(context);
  if (context->nstates <= 1) return false;
  --context->nstates;
  return true;
}

void fonsClearState(FONScontext* context) {
  if (FONSstate* state = fonsGetState(context)) *state = FONSstate{};
}

void fonsSetFont(FONScontext* context, int font) {
  if (FONSstate* state = fonsGetState(context)) state->font = font;
}
void fonsSetSize(FONScontext* context, float size) {
  if (FONSstate* state = fonsGetState(context)) state->size = size;
}
void fonsSetColor(FONScontext* context, unsigned int color) {
  if (FONSstate* state = fonsGetState(context)) state->color = color;
}
void fonsSetAlign(FONScontext* context, int align) {
  if (FONSstate* state = fonsGetState(context)) state->align = align;
}
void fonsSetSpacing(FONScontext* context, float spacing) {
  if (FONSstate* state = fonsGetState(context)) state->spacing = spacing;
}
void fonsSetBlur(FONScontext* context, float blur) {
  if (FONSstate* state = fonsGetState(context)) state->blur = blur;
}

void fonsSetErrorCallback(FONScontext* context, void (*callback)(void* uptr, int error, int val), void* uptr) {
  if (!context) return;
  context->handleError = callback;
  context->errorUptr = uptr;
}

namespace {
// Whether the context's current state can lay text out: an atlas, a valid font and a size above 0.
bool CanLayOut(FONScontext* context) {
  if (!context || !context->atlas) return false;
  const FONSstate& state = *fonsGetState(context);
  return HasFont(context, state.font) && QuantisedSize(state.size) > 0;
}
}  // namespace

float fonsDrawText(FONScontext* context, float x, float y, const char* str, const char* end) {
  if (!str || !CanLayOut(context)) return x;
  const FONSstate& state = *fonsGetState(context);
  end = TextEnd(str, end);
  const float baseline = y + VerticalOffset(context);
  x += HorizontalOffset(context, str, end);
  // No glyph of the line can reach the clip rectangle: only the pen moves.
  if (LineClipped(context, baseline)) return MeasureAdvance(context, str, end, x);
  context->atlas->textResets = context->atlas->resets;
  const unsigned int color = state.color;
  x = WalkGlyphs(context, str, end, x, [&](const Glyph& glyph, const GlyphKey& key, float penX) {
    if (!glyph.HasInk()) return;
    // Off the clip rectangle: neither rasterised nor drawn.
    if (Clipped(context, GlyphQuad(context, glyph, penX, baseline, true))) return;
    const Glyph* placed = glyph.inAtlas ? &glyph : PlaceGlyph(context, key, glyph);
    // A raster made smaller to fit the atlas has its own quad.
    if (placed) EmitGlyph(context, *placed, GlyphQuad(context, *placed, penX, baseline, true), color);
  });
  Flush(context);
  return x;
}

bool fonsLineClipped(FONScontext* context, float y) {
  return CanLayOut(context) && LineClipped(context, y + VerticalOffset(context));
}

float fonsTextBounds(FONScontext* context, float x, float y, const char* str, const char* end, float* bounds) {
  if (bounds) bounds[0] = bounds[2] = x, bounds[1] = bounds[3] = y;
  if (!str || !CanLayOut(context)) return 0.0f;
  end = TextEnd(str, end);
  const float baseline = y + VerticalOffset(context);
  const float start = x + HorizontalOffset(context, str, end);
  bool hasInk = false;
  const float penEnd = WalkGlyphs(context, str, end, start, [&](const Glyph& glyph, const GlyphKey&, float penX) {
    if (!bounds || !glyph.HasInk()) return;
    const Quad q = GlyphQuad(context, glyph, penX, baseline, false);
    if (!hasInk) {
      bounds[0] = q.x0, bounds[1] = q.y0, bounds[2] = q.x1, bounds[3] = q.y1;
      hasInk = true;
    } else {
      bounds[0] = std::min(bounds[0], q.x0);
      bounds[1] = std::min(bounds[1], q.y0);
      bounds[2] = std::max(bounds[2], q.x1);
      bounds[3] = std::max(bounds[3], q.y1);
    }
  });
  return penEnd - start;
}

void fonsVertMetrics(FONScontext* context, float* ascender, float* descender, float* lineHeight) {
  float values[3] = {0.0f, 0.0f, 0.0f};
  if (context && HasFont(context, fonsGetState(context)->font)) {
    const FONSstate& state = *fonsGetState(context);
    const Font& font = *context->atlas->fonts[state.font];
    const float scale = ScaleFor(font, QuantisedSize(state.size));
    values[0] = font.ascent * scale;
    values[1] = font.descent * scale;
    values[2] = (font.ascent - font.descent + font.lineGap) * scale;
  }
  if (ascender) *ascender = values[0];
  if (descender) *descender = values[1];
  if (lineHeight) *lineHeight = values[2];
}

bool fonsResetAtlas(FONScontext* context, int width, int height) {
  if (!context || !context->atlas) return false;
  if (width <= 0 || height <= 0 || width > kMaxAtlasSide || height > kMaxAtlasSide) return false;
  if (context->params.renderResize && !context->params.renderResize(context->params.userPtr, width, height))
    return false;
  context->params.width = width;
  context->params.height = height;
  ResetAtlas(*context->atlas, width, height);
  return true;
}

int fonsGlyphCount(FONScontext* context) { return context && context->atlas ? context->atlas->rasterised : 0; }

int fonsDroppedGlyphCount(FONScontext* context) { return context && context->atlas ? context->atlas->dropped : 0; }

void fonsRasterStats(FONScontext* context, int64_t* rasters, int64_t* texels) {
  const bool has = context && context->atlas;
  if (rasters) *rasters = has ? context->atlas->rasterCount : 0;
  if (texels) *texels = has ? context->atlas->rasterTexels : 0;
}

void fonsSetClip(FONScontext* context, float x0, float y0, float x1, float y1) {
  if (!context) return;
  context->clipOn = true;
  context->clip[0] = x0, context->clip[1] = y0, context->clip[2] = x1, context->clip[3] = y1;
}

void fonsSetFrame(FONScontext* context, int frame) {
  if (!context || !context->atlas) return;
  context->atlas->frame = frame;
  RasterStore& store = Store();
  if (store.frame != frame) {
    store.Clear();
    store.frame = frame;
  }
}

const unsigned char* fonsGetTextureData(FONScontext* context, int* width, int* height) {
  if (!context || !context->atlas) return nullptr;
  if (width) *width = context->atlas->width;
  if (height) *height = context->atlas->height;
  return context->atlas->pixels.data();
}
