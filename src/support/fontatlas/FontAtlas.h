// A small glyph-atlas text library: TrueType fonts from memory, a single-channel glyph atlas packed
// on demand, and UTF-8 text turned into textured triangles handed to a render back end.
// Used by the bitmap text renderer (assets/FontStashRenderer) and the text effects.
#pragma once

#include <cstdint>

constexpr int FONS_MAX_STATES = 20;
constexpr int FONS_INVALID = -1;
// Glyphs are rasterised at this size at most (pixels from ascent to descent); larger text is drawn
// by scaling the quads of that raster, so a glyph costs the same at any size above it.
constexpr float FONS_MAX_RASTER_SIZE = 384.0f;
// The larger side of a glyph's raster, at most (a font's tallest or widest glyphs at the raster
// size, or a font whose glyphs are large for their size, get a smaller raster; a glyph still larger
// a tenth of a pixel high, thousands of times its line height, gets one squeezed across or down).
constexpr int FONS_MAX_RASTER_EXTENT = 768;

// Alignment flags: one horizontal and one vertical, or-ed together.
enum FONSalign {
  FONS_ALIGN_LEFT = 1,
  FONS_ALIGN_CENTER = 2,
  FONS_ALIGN_RIGHT = 4,
  FONS_ALIGN_TOP = 8,
  FONS_ALIGN_MIDDLE = 16,
  FONS_ALIGN_BOTTOM = 32,
  FONS_ALIGN_BASELINE = 64,
};

// Origin of text coordinates: y grows downwards from the top, or upwards from the bottom.
enum FONSflags {
  FONS_ZERO_TOPLEFT = 1,
  FONS_ZERO_BOTTOMLEFT = 2,
};

// The render back end. The context owns userPtr from fonsCreateInternal on: renderDelete is called
// exactly once, by fonsDeleteInternal or by a failed fonsCreateInternal.
struct FONSparams {
  int width = 512;  // atlas size in pixels
  int height = 512;
  unsigned char flags = FONS_ZERO_TOPLEFT;
  void* userPtr = nullptr;
  // 1 on success, 0 on failure (creation then fails).
  int (*renderCreate)(void* uptr, int width, int height) = nullptr;
  // Called by fonsResetAtlas with the new size; same result as renderCreate.
  int (*renderResize)(void* uptr, int width, int height) = nullptr;
  // rect = x0, y0, x1, y1 (x1, y1 exclusive) of the changed area; data is the whole atlas,
  // width bytes per row.
  void (*renderUpdate)(void* uptr, int* rect, const unsigned char* data) = nullptr;
  // nverts vertices, three per triangle, in three planar arrays: positions (x, y), atlas
  // coordinates (s, t in 0..1) and colours (RGBA bytes, red in the low byte).
  void (*renderDraw)(void* uptr, const float* verts, const float* tcoords, const unsigned int* colors,
                     int nverts) = nullptr;
  void (*renderDelete)(void* uptr) = nullptr;
};

// One entry of the state stack. Callers may write the entries directly (for example the alignment
// of all of them, so that it survives any push and pop).
struct FONSstate {
  int font = 0;
  int align = FONS_ALIGN_LEFT | FONS_ALIGN_BASELINE;
  float size = 12.0f;                // pixel height from the font's ascent to its descent
  unsigned int color = 0xffffffffu;  // packed ABGR: red in the low byte
  float spacing = 0.0f;              // extra pixels between glyphs
  float blur = 0.0f;                 // blur radius in pixels, 0..20
};

// Errors handed to the callback of fonsSetErrorCallback.
enum FONSerrorCode {
  // A glyph of the text being drawn found no room in the atlas; val says why (FONSatlasFull).
  FONS_ATLAS_FULL = 1,
};

// Why a glyph found no room: the val of FONS_ATLAS_FULL.
enum FONSatlasFull {
  FONS_FULL_FILLED = 0,  // the glyphs drawn since the atlas was last emptied filled it
  FONS_FULL_TEXT = 1,    // it was emptied during this text already: the text alone outgrows it
  FONS_FULL_GLYPH = 2,   // the glyph's raster is larger than the whole atlas
};

struct FONSatlasState;  // fonts, glyph cache, atlas pixels and packer (FontAtlas.cpp)

struct FONScontext {
  FONSparams params;
  FONSstate states[FONS_MAX_STATES];
  int nstates = 1;  // the current state is states[nstates - 1]
  FONSatlasState* atlas = nullptr;
  void (*handleError)(void* uptr, int error, int val) = nullptr;
  void* errorUptr = nullptr;
  // Glyphs wholly outside this rectangle (x0, y0, x1, y1, in the context's coordinates) are neither
  // rasterised nor drawn; none is left out while clipOn is false.
  bool clipOn = false;
  float clip[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// Null when the size is not positive or the back end's create fails.
FONScontext* fonsCreateInternal(const FONSparams* params);
// Null is allowed. Calls renderDelete.
void fonsDeleteInternal(FONScontext* context);

// Copies the font data; returns the font id, or FONS_INVALID when the data is not a TrueType font
// (fonsIsFontMem).
int fonsAddFontMem(FONScontext* context, const char* name, const unsigned char* data, int dataSize);
// Whether fonsAddFontMem would take the data, without a context: a TrueType-outline font (or a
// collection's first) whose tables check out.
bool fonsIsFontMem(const unsigned char* data, int dataSize);
// The id of the font added under that name, or FONS_INVALID.
int fonsGetFontByName(FONScontext* context, const char* name);

// The current state; never null for a valid context.
FONSstate* fonsGetState(FONScontext* context);
// Push copies the current state; both refuse (false) at the stack's limits: 20 entries, 1 entry.
bool fonsPushState(FONScontext* context);
bool fonsPopState(FONScontext* context);
void fonsClearState(FONScontext* context);
void fonsSetFont(FONScontext* context, int font);
void fonsSetSize(FONScontext* context, float size);
void fonsSetColor(FONScontext* context, unsigned int color);
void fonsSetAlign(FONScontext* context, int align);
void fonsSetSpacing(FONScontext* context, float spacing);
void fonsSetBlur(FONScontext* context, float blur);

// The callback told when the atlas is full (null: none). It may empty or resize the atlas with
// fonsResetAtlas, and nothing else of the context.
void fonsSetErrorCallback(FONScontext* context, void (*callback)(void* uptr, int error, int val), void* uptr);

// Sets the clip rectangle (see FONScontext::clip); an empty one leaves every glyph out.
void fonsSetClip(FONScontext* context, float x0, float y0, float x1, float y1);
// The frame the following draws belong to. Within one frame a glyph is rasterised once at most:
// when the atlas is emptied while the frame draws (its text is drawn in pieces), the rasters made
// in that frame are kept aside and copied back when drawn again (up to 64 MiB for all contexts
// together, dropped when a context moves on to another frame). Contexts that never set it share
// frame 0. Main thread only, as the contexts.
void fonsSetFrame(FONScontext* context, int frame);

// Draws UTF-8 text from str to end (null: to the terminating zero) at (x, y) with the current state;
// returns the pen x after the text; malformed UTF-8 bytes draw U+FFFD. A glyph that finds no room
// in the atlas: what was laid out before it is drawn, then the error callback is told
// (FONS_ATLAS_FULL); when it emptied or resized the atlas, the glyph is packed again and the text
// goes on in the new atlas. A glyph whose raster is larger than the atlas is drawn from a smaller
// raster that fits, unless the callback (told FONS_FULL_GLYPH) makes the atlas larger. A glyph
// that still finds no room is skipped this time (the pen still advances) and tried again when next
// drawn.
float fonsDrawText(FONScontext* context, float x, float y, const char* str, const char* end);
// Whether a line drawn at y with the current state lies wholly above or below the clip rectangle,
// whatever its text: fonsDrawText would then draw nothing of it. False without a valid font or clip.
bool fonsLineClipped(FONScontext* context, float y);
// Lays the text out like fonsDrawText without drawing or packing glyphs; returns its advance and,
// when bounds is given, fills it with the ink box (minx, miny, maxx, maxy) in the context's
// coordinates.
float fonsTextBounds(FONScontext* context, float x, float y, const char* str, const char* end, float* bounds);
// Ascender (above the baseline, positive), descender (negative) and line height of the current
// font and size, in pixels; zeros without a valid font.
void fonsVertMetrics(FONScontext* context, float* ascender, float* descender, float* lineHeight);

// Empties the glyph cache and gives the atlas a new size (renderResize is called); false when the
// size is not positive or the back end refuses, the old atlas then staying as it was.
bool fonsResetAtlas(FONScontext* context, int width, int height);
// Glyph rasters put into the atlas, and glyph draws refused for lack of room since the last reset.
int fonsGlyphCount(FONScontext* context);
int fonsDroppedGlyphCount(FONScontext* context);
// Glyph rasters made by the rasteriser since the context was made, and their texels (copies of
// rasters kept aside are not counted); zeros without a context.
void fonsRasterStats(FONScontext* context, int64_t* rasters, int64_t* texels);
// The atlas pixels (width × height bytes); null without a context.
const unsigned char* fonsGetTextureData(FONScontext* context, int* width, int* height);
