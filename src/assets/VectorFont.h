// Vector fonts: a text becomes a shape tree with one child node per character. The built-in stroke
// font "Simplex" draws the Hershey simplex pen strokes; TrueType fonts from the data archive draw
// flattened glyph outlines, bitmap dashes (dots) or bitmap scanline runs (lines). Fonts are loaded
// once and shared through the cache, keyed by their normalised data path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

class VectorShape;
struct stbtt_fontinfo;

// The stroke font: 95 records (' ' to '~') of vertex count, advance and 55 (x, y) pairs; (-1, -1)
// lifts the pen. Glyph units, baseline 0, capitals 21 high, y up.
extern const int32_t kSimplexFont[95][112];

struct TextLayout {
  float size = 20.0f;      // character size in world units
  std::string text;        // bytes, rendered one by one
  float density = 1.0f;    // pixels per world unit of the bitmap renderings
  float dotLength = 0.1f;  // dash length of the dots rendering
  bool renderOutline = true;
  bool renderDots = false;
  bool renderLines = false;
  float cursorX = 0.0f;  // output: pen position
  float cursorY = 0.0f;
  float scale = 1.0f;  // output: font (or glyph) units to world units
};

class VectorFont {
 public:
  VectorFont();
  ~VectorFont();
  VectorFont(const VectorFont&) = delete;
  VectorFont& operator=(const VectorFont&) = delete;

  // Appends one child per rendered character to the node; every stroke gets the colour.
  void RenderText(TextLayout& layout, VectorShape* node, const glm::vec4& color);
  void RenderStrokeText(TextLayout& layout, VectorShape* node, const glm::vec4& color);
  void RenderOutlines(TextLayout& layout, VectorShape* node, const glm::vec4& color);
  void RenderDots(TextLayout& layout, VectorShape* node, const glm::vec4& color);
  void RenderLines(TextLayout& layout, VectorShape* node, const glm::vec4& color);

  bool strokeFont = false;
  std::string key;                       // lower-cased normalised data path
  std::unique_ptr<stbtt_fontinfo> info;  // null for the stroke font
  std::vector<unsigned char> data;       // the font file, kept for info
  float unitsHeight = 0.0f;              // ascent - descent of the horizontal header

 private:
  // Glyph index, advance in font units; index 0 = no glyph.
  int32_t GlyphIndex(unsigned char c) const;
  float Advance(int32_t glyph) const;
};

class FontCache {
 public:
  // The process-wide cache, made on first use with "Simplex" as its first font.
  static FontCache& Get();
  // The cached font of the path, loading it on first use; null (nothing cached, logged) when the
  // file cannot be read or is not a usable TrueType font.
  static VectorFont* Get(const std::string& path);
  // A font under the path's key, appended.
  VectorFont* Add(const std::string& path, std::unique_ptr<stbtt_fontinfo> info, std::vector<unsigned char> data);
  static std::string MakeKey(const std::string& path);

  std::vector<std::unique_ptr<VectorFont>> fonts;
};
