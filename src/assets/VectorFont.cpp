// Vector fonts and the font cache.
#include "assets/VectorFont.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "display/VectorShape.h"

namespace {

// Maps a point from glyph units into world units: x * scale + cx. For x = 10, scale = 0.6 and cx =
// 5 the point lands at 11.
void AddPointScaled(VectorStroke* s, float x, float y, float scale, float cx, float cy) {
  s->AddPoint(glm::vec3(x * scale + cx, y * scale + cy, 0.0f));
}

// Turns curves into stroke points by halving them until each piece is flat. Only the end of each
// flat piece is added, so the curve's start point must already be in the stroke. The stroke must
// be set before Add is called.
struct Flattener {
  VectorStroke* stroke;
  float scale, cx, cy;
  void Add(const glm::vec2& p) const { AddPointScaled(stroke, p.x, p.y, scale, cx, cy); }
  void Quadratic(glm::vec2 p0, glm::vec2 p1, glm::vec2 p2, int depth) const {
    if (depth > 16) return;
    // m is the curve point at t = 0.5 and d is its offset from the chord's midpoint. For p0 =
    // (0,0), p1 = (0,4), p2 = (4,0): m = (1,2), the chord midpoint is (2,0), d = (-1,2), dot = 5 >
    // 1, so the curve is split. Flatness is judged in font units, before scaling.
    const glm::vec2 m = (p0 + 2.0f * p1 + p2) * 0.25f;
    const glm::vec2 d = m - (p0 + p2) * 0.5f;
    if (glm::dot(d, d) <= 1.0f) {
      Add(p2);
      return;
    }
    // The two halves share the midpoint m. Their control points are the midpoints of the two
    // control legs.
    Quadratic(p0, (p0 + p1) * 0.5f, m, depth + 1);
    Quadratic(m, (p1 + p2) * 0.5f, p2, depth + 1);
  }
  void Cubic(glm::vec2 p0, glm::vec2 p1, glm::vec2 p2, glm::vec2 p3, int depth) const {
    if (depth > 16) return;
    // A flat cubic has a control polygon as long as its chord. For a straight line the lengths
    // match, the difference is 0, and only p3 is added.
    const float around = glm::length(p1 - p0) + glm::length(p2 - p1) + glm::length(p3 - p2);
    const float chord = glm::length(p3 - p0);
    if (around * around - chord * chord <= 1.0f) {
      Add(p3);
      return;
    }
    // These are de Casteljau's midpoints at t = 0.5, giving two cubics that meet at m.
    const glm::vec2 a = (p0 + p1) * 0.5f, b = (p1 + p2) * 0.5f, c = (p2 + p3) * 0.5f;
    const glm::vec2 ab = (a + b) * 0.5f, bc = (b + c) * 0.5f, m = (ab + bc) * 0.5f;
    Cubic(p0, a, ab, m, depth + 1);
    Cubic(m, bc, c, p3, depth + 1);
  }
};

}  // namespace

VectorFont::VectorFont() = default;
VectorFont::~VectorFont() = default;

// Without font data (the stroke font) every byte maps to glyph 0.
int32_t VectorFont::GlyphIndex(unsigned char c) const {
  // Bytes above 127 stand for the Latin-1 characters of the same code (never a negative code).
  return info ? stbtt_FindGlyphIndex(info.get(), static_cast<int>(c)) : 0;
}

// This uses info without a null check. RenderText only reaches it after checking info.
float VectorFont::Advance(int32_t glyph) const {
  int advance = 0, bearing = 0;
  stbtt_GetGlyphHMetrics(info.get(), glyph, &advance, &bearing);
  return static_cast<float>(advance);
}

// The stroke font takes precedence. The outline, dots and lines modes can all run together. Each
// mode resets the cursor, so their output overlaps at one origin, and layout.scale ends as the
// last mode's.
void VectorFont::RenderText(TextLayout& layout, VectorShape* node, const glm::vec4& color) {
  if (!node) return;
  if (strokeFont) {
    RenderStrokeText(layout, node, color);
    return;
  }
  if (!info) return;
  if (layout.renderOutline) RenderOutlines(layout, node, color);
  if (layout.renderDots) RenderDots(layout, node, color);
  if (layout.renderLines) RenderLines(layout, node, color);
}

void VectorFont::RenderStrokeText(TextLayout& layout, VectorShape* node, const glm::vec4& color) {
  // A size of 20 gives a scale of 0.6. A newline then moves down 35 glyph units, which is 21 world
  // units.
  const float scale = layout.size * 0.03f;
  layout.scale = scale;
  layout.cursorX = layout.cursorY = 0.0f;
  for (const char ch : layout.text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == 0) break;
    if (c == '\n') {
      layout.cursorY -= 35.0f * scale;
      layout.cursorX = 0.0f;
      continue;
    }
    if (c == '\t') {
      // This moves to the next multiple of 40 glyph units. With cursorX = 30 and scale 0.6: 50
      // units / 40 = 1.25, floored to 1, plus 1 gives 2, so 80 units, or 48 in world units. The
      // 0.001 keeps a cursor a hair below a stop from landing on that same stop.
      if (scale > 0.0f) layout.cursorX = (std::floor((layout.cursorX + 0.001f) / scale / 40.0f) + 1.0f) * 40.0f * scale;
      continue;
    }
    // Only printable ASCII has records. Other bytes add no child and no advance.
    if (c < 32 || c > 126) continue;
    // Field 0 is the vertex count, field 1 the advance, and the (x, y) pairs start at index 2.
    const int32_t* glyph = kSimplexFont[c - 32];
    VectorShape* child = node->AddChild();
    VectorStroke* stroke = nullptr;
    for (int32_t i = 0; i < glyph[0]; ++i) {
      const int32_t x = glyph[2 + 2 * i], y = glyph[3 + 2 * i];
      // A pen lift, so the next pair starts a new stroke.
      if (x == -1 && y == -1) {
        stroke = nullptr;
        continue;
      }
      if (!stroke) {
        stroke = child->AddStroke();
        stroke->color = color;
      }
      AddPointScaled(stroke, static_cast<float>(x), static_cast<float>(y), scale, layout.cursorX, layout.cursorY);
    }
    layout.cursorX += static_cast<float>(glyph[1]) * scale;
  }
}

void VectorFont::RenderOutlines(TextLayout& layout, VectorShape* node, const glm::vec4& color) {
  // Scales the ascent-to-descent span to the character size.
  const float scale = layout.size / unitsHeight;
  layout.scale = scale;
  layout.cursorX = layout.cursorY = 0.0f;
  for (const char ch : layout.text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == 0) break;
    if (c == '\n') {
      layout.cursorY -= layout.size;
      layout.cursorX = 0.0f;
      continue;
    }
    const int32_t glyph = GlyphIndex(c);
    if (glyph != 0) {
      VectorShape* child = node->AddChild();
      stbtt_vertex* vertices = nullptr;
      const int n = stbtt_GetGlyphShape(info.get(), glyph, &vertices);
      // The stroke stays null until the first move, so lines and curves before it are dropped.
      Flattener f{nullptr, scale, layout.cursorX, layout.cursorY};
      glm::vec2 previous(0.0f);
      for (int i = 0; i < n; ++i) {
        const stbtt_vertex& v = vertices[i];
        const glm::vec2 p(v.x, v.y);
        switch (v.type) {
          case STBTT_vmove:
            f.stroke = child->AddStroke();
            f.stroke->color = color;
            f.Add(p);
            break;
          case STBTT_vline:
            if (f.stroke) f.Add(p);
            break;
          case STBTT_vcurve:
            if (f.stroke) f.Quadratic(previous, glm::vec2(v.cx, v.cy), p, 0);
            break;
          case STBTT_vcubic:
            if (f.stroke) f.Cubic(previous, glm::vec2(v.cx, v.cy), glm::vec2(v.cx1, v.cy1), p, 0);
            break;
          // An unknown vertex type leaves previous unchanged.
          default:
            continue;
        }
        // The end of this segment is the start of the next curve.
        previous = p;
      }
      stbtt_FreeShape(info.get(), vertices);
    }
    // Glyph 0 gets no child but still advances the pen by its own metrics.
    layout.cursorX += Advance(glyph) * scale;
  }
}

// The glyph is rasterised at size * density pixels. Each pixel with coverage of at least 128
// becomes a horizontal dash of dotLength, centred on the pixel. Pixel positions, including
// cursorX, are divided by density back into world units. A newline only returns x to 0; cursorY is
// not changed here.
void VectorFont::RenderDots(TextLayout& layout, VectorShape* node, const glm::vec4& color) {
  const float density = layout.density > 0.0f ? layout.density : 1.0f;
  const float scale = layout.size * density / unitsHeight;
  layout.scale = scale;
  const float h = layout.dotLength * 0.5f;
  layout.cursorX = layout.cursorY = 0.0f;
  for (const char ch : layout.text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == 0) break;
    if (c == '\n') {
      layout.cursorX = 0.0f;
      continue;
    }
    const int32_t glyph = GlyphIndex(c);
    int w = 0, hp = 0, xoff = 0, yoff = 0;
    unsigned char* bitmap = stbtt_GetGlyphBitmap(info.get(), scale, scale, glyph, &w, &hp, &xoff, &yoff);
    // A child is added even when the bitmap is empty (w and hp are 0).
    VectorShape* child = node->AddChild();
    for (int i = 0; i < hp; ++i) {
      for (int j = 0; j < w; ++j) {
        if (bitmap[i * w + j] < 128) continue;
        const float x = (j + 0.5f + layout.cursorX) / density;
        // Bitmap rows grow downward from yoff, so they are negated to point y up.
        const float y = -(i + 0.5f + yoff) / density;
        VectorStroke* s = child->AddStroke();
        s->color = color;
        s->AddPoint(glm::vec3(x - h, y, 0.0f));
        s->AddPoint(glm::vec3(x + h, y, 0.0f));
      }
    }
    if (bitmap) stbtt_FreeBitmap(bitmap, nullptr);
    layout.cursorX += Advance(glyph) * scale;
  }
}

// Each run of covered pixels in a row becomes one stroke, from the first pixel's left edge to the
// last one's. For a row 0, 0, 200, 220, 130, 0 that is one stroke from x = 2 to x = 4, plus the
// cursor, over density. Newlines are not special here and go through glyph lookup.
void VectorFont::RenderLines(TextLayout& layout, VectorShape* node, const glm::vec4& color) {
  const float density = layout.density > 0.0f ? layout.density : 1.0f;
  const float scale = layout.size * density / unitsHeight;
  layout.scale = scale;
  layout.cursorX = 0.0f;
  for (const char ch : layout.text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == 0) break;
    const int32_t glyph = GlyphIndex(c);
    int w = 0, hp = 0, xoff = 0, yoff = 0;
    unsigned char* bitmap = stbtt_GetGlyphBitmap(info.get(), scale, scale, glyph, &w, &hp, &xoff, &yoff);
    VectorShape* child = node->AddChild();
    for (int i = 0; i < hp; ++i) {
      const float y = -static_cast<float>(i + yoff) / density;
      for (int j = 0; j < w;) {
        if (bitmap[i * w + j] < 128) {
          ++j;
          continue;
        }
        int last = j;
        while (last + 1 < w && bitmap[i * w + last + 1] >= 128) ++last;
        VectorStroke* s = child->AddStroke();
        s->color = color;
        s->AddPoint(glm::vec3((j + layout.cursorX) / density, y, 0.0f));
        s->AddPoint(glm::vec3((last + layout.cursorX) / density, y, 0.0f));
        j = last + 1;
      }
    }
    if (bitmap) stbtt_FreeBitmap(bitmap, nullptr);
    layout.cursorX += Advance(glyph) * scale;
  }
}

// ---- cache ----

FontCache& FontCache::Get() {
  // A function-local static, so it is built once and thread-safely under C++11. It is never
  // deleted.
  static FontCache* cache = [] {
    auto* c = new FontCache();
    auto simplex = std::make_unique<VectorFont>();
    simplex->strokeFont = true;
    simplex->key = "Simplex";
    c->fonts.push_back(std::move(simplex));
    return c;
  }();
  return *cache;
}

std::string FontCache::MakeKey(const std::string& path) {
  std::string key = MakeDataPath(path);
  // Lower-casing before normalising lets paths that differ only in case share one entry.
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  NormalizeDataPath(key);
  return key;
}

// Add does not look for an existing key; Get does that before calling.
VectorFont* FontCache::Add(const std::string& path, std::unique_ptr<stbtt_fontinfo> info,
                           std::vector<unsigned char> data) {
  auto font = std::make_unique<VectorFont>();
  font->key = MakeKey(path);
  font->info = std::move(info);
  // Moving the vector keeps its heap buffer, so the tables info points into stay valid inside the
  // font.
  font->data = std::move(data);
  if (font->info) {
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(font->info.get(), &ascent, &descent, &gap);
    font->unitsHeight = static_cast<float>(ascent - descent);
  }
  fonts.push_back(std::move(font));
  return fonts.back().get();
}

VectorFont* FontCache::Get(const std::string& path) {
  FontCache& cache = Get();
  const std::string key = MakeKey(path);
  // A linear search over every cached font, including the stroke font.
  for (auto& font : cache.fonts) {
    if (font->key == key) return font.get();
  }
  int32_t size = 0;
  char* bytes = GetDataArchive().ReadFile(path, size);
  if (!bytes) {
    LogPrintf(GetLog(), "[FontCache] Could not read font \"%s\"\n", path.c_str());
    return nullptr;
  }
  // The copy is the buffer info will read from, so the archive's buffer can be freed right away.
  std::vector<unsigned char> data(bytes, bytes + size);
  std::free(bytes);
  // The font tables are read in place: a file that is not a font, or is cut short, must not be
  // cached, or every glyph lookup would read out of its bounds.
  const int offset = size >= 12 ? stbtt_GetFontOffsetForIndex(data.data(), 0) : -1;
  auto info = std::make_unique<stbtt_fontinfo>();
  // The offset must also lie inside the file before the tables are parsed.
  bool valid = offset >= 0 && offset < size && stbtt_InitFont(info.get(), data.data(), offset) != 0;
  if (valid) {
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(info.get(), &ascent, &descent, &gap);
    valid = ascent - descent > 0;  // a zero height would scale every glyph by infinity
  }
  if (!valid) {
    LogPrintf(GetLog(), "[FontCache] \"%s\" is not a usable TrueType font\n", path.c_str());
    return nullptr;
  }
  return cache.Add(path, std::move(info), std::move(data));
}
