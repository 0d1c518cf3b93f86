// The SVG reader: one pass over the text into shapes made of cubic Bézier paths in pixels, each
// with its paint, stroke style, id and class. Written for untrusted files: it never reads past the
// buffer or the tag it is in, and anything it does not understand is skipped or takes a default.
#pragma once

#include <cstdint>
#include <string>

// Paint types.
constexpr int8_t SVG_PAINT_NONE = 0;
constexpr int8_t SVG_PAINT_COLOR = 1;
constexpr int8_t SVG_PAINT_LINEAR_GRADIENT = 2;
constexpr int8_t SVG_PAINT_RADIAL_GRADIENT = 3;

constexpr uint8_t SVG_FLAGS_VISIBLE = 1;

struct SvgGradientStop {
  uint32_t color = 0;  // red in bits 0-7, alpha in 24-31
  float offset = 0.0f;
};

struct SvgGradient {
  float xform[6] = {1, 0, 0, 1, 0, 0};  // pixels into the gradient's own space
  int8_t spread = 0;                    // 0 pad, 1 reflect, 2 repeat
  float fx = 0.0f, fy = 0.0f;           // focal point in units of the radius (radial)
  int32_t nstops = 0;
  SvgGradientStop* stops = nullptr;  // nstops, sorted by offset; owned
};

struct SvgPaint {
  int8_t type = SVG_PAINT_NONE;
  union {
    uint32_t color;
    SvgGradient* gradient;  // owned by the shape for the gradient types
  };
  SvgPaint() : color(0) {}
};

struct SvgPath {
  char id[64] = {};
  float* pts = nullptr;  // x, y pairs: the first point, then 3 per cubic (control 1, control 2, end)
  int32_t npts = 0;      // 0, 1 or 1 + 3k
  int8_t closed = 0;
  float bounds[4] = {0, 0, 0, 0};  // min x, min y, max x, max y
  SvgPath* next = nullptr;
};

struct SvgShape {
  char id[64] = {};
  char className[20] = {};
  SvgPaint fill;
  SvgPaint stroke;
  float opacity = 1.0f;
  float strokeWidth = 1.0f;
  float strokeDashOffset = 0.0f;
  float strokeDashArray[8] = {};
  int8_t strokeDashCount = 0;
  int8_t strokeLineJoin = 0;  // 0 miter, 1 round, 2 bevel
  int8_t strokeLineCap = 0;   // 0 butt, 1 round, 2 square
  float miterLimit = 4.0f;
  int8_t fillRule = 0;  // 0 nonzero, 1 evenodd
  uint8_t flags = 0;    // bit 0 visible
  float bounds[4] = {0, 0, 0, 0};
  SvgPath* paths = nullptr;  // last-made first
  SvgShape* next = nullptr;
  void* owner = nullptr;     // for the consumer; null after parsing
  uint8_t consumerFlag = 0;  // for the consumer; 0 after parsing
};

struct SvgImage {
  float width = 0.0f;
  float height = 0.0f;
  SvgShape* shapes = nullptr;  // document order
};

// Reads the whole file through the shared data archive; null for a missing or empty file.
SvgImage* SvgParseFromFile(const std::string& path, float dpi);
// Parses a NUL-terminated, writable text (the tokenizer writes terminators into it). Null only when
// nothing could be allocated.
SvgImage* SvgParse(char* text, float dpi);
// Convenience for a text held elsewhere: parses a private copy.
SvgImage* SvgParseText(const std::string& text, float dpi);
// Frees the image with every shape, path and gradient; null is accepted.
void SvgDelete(SvgImage* image);

// Number of shapes of an image (0 for null).
int32_t SvgShapeCount(const SvgImage* image);
