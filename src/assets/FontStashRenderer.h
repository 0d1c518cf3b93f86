// Screen-space bitmap text: one glyph-atlas context (support/fontatlas) with its font and an OpenGL
// back end that owns the atlas texture, program and vertex buffer. Used by the frame overlay
// (EndFrame) and the text effects. Coordinates are viewport pixels, origin at the top left.
// An atlas that fills is emptied and the text goes on in it (made larger when the text alone
// outgrows it), so no text is lost for good; all atlases together keep within a budget.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/fontatlas/FontAtlas.h"

// A glyph atlas with its one font that several renderers draw from (see FontStashRenderer::Share).
struct SharedFontAtlas;

struct FontStashRenderer {
  FontStashRenderer() = default;
  // Releases the context: owners that outlive the GL context (statics) call Release before the
  // window goes, so that nothing is left for the destructor to do.
  ~FontStashRenderer() { Release(); }
  FontStashRenderer(const FontStashRenderer&) = delete;
  FontStashRenderer& operator=(const FontStashRenderer&) = delete;

  // A new context with a width × height atlas (the old one deleted first), held smaller when the
  // atlases alive would pass their budget (kFontAtlasBudget), with one log line naming the font
  // it is for; false when the back end could not be made, the context then staying null.
  bool Create(int width, int height, const std::string& font = std::string());
  // Reads the font whole through the data archive and adds it; false (font id -1) when the file
  // cannot be read or is no font. Makes a 512 × 512 context first when there is none and the font
  // checks out: a font refused then leaves the renderer without one.
  bool LoadFont(const std::string& path);
  // The same from bytes already in memory (tests, fonts outside the archive); name is the font's name.
  bool LoadFontFromMemory(const std::string& name, const std::vector<uint8_t>& bytes);
  // A side × side atlas of its own with the font at path, read and checked first: a font that cannot
  // be read or is no font keeps no atlas (false, context null, font id -1), and is remembered for
  // the run: the first refusal logs the warning of LoadFont, later ones neither read it nor log.
  bool Open(const std::string& path, int side);
  // Draws from the one atlas of this font that every renderer sharing the font draws from (the old
  // context released first): the first one makes it, side × side, and reads the font; a later one
  // that asks for a larger side empties it and makes it that large (both within the budget, as
  // Create); the last one to release it
  // deletes it (main thread, GL context current). Glyphs draw the same wherever they sit in an
  // atlas, so the text is the same as from an atlas of its own. One atlas per font whatever the
  // sides, so that the font is read once by a load whatever the render size. A font that cannot be
  // loaded keeps no atlas: false, font id -1 and the one warning, as Open.
  bool Share(const std::string& path, int side);
  // Reads the viewport, sets the pixel projection and the blend state, turns the depth test off and
  // starts the state stack afresh: one default state with this renderer's font and alignment. Glyphs
  // outside the viewport are then left out, and each is rasterised at most once a frame.
  // Makes a 512 × 512 context first when there is none.
  // Callers then set size and colour (fonsSetSize, fonsSetColor) and draw with DrawText.
  void Begin();
  // fonsDrawText at the current state (nothing without a context).
  float DrawText(float x, float y, const char* str, const char* end);
  // Keeps the alignment and writes it into every entry of the state stack (nothing to write
  // without a context); Begin writes it again, since a shared context's state is also its other
  // renderers'.
  void SetAlignAll(int alignment);
  // Deletes the context and its GL objects, or lets go of the shared atlas (main thread, GL context
  // current).
  void Release();

  FONScontext* context = nullptr;  // owned, or the shared atlas's
  std::shared_ptr<SharedFontAtlas> shared;
  int32_t fontId = -1;
  int32_t align = FONS_ALIGN_LEFT | FONS_ALIGN_BASELINE;
  bool begun = false;
  int32_t viewport[4] = {0, 0, 0, 0};  // x, y, width, height at the last Begin
};

// The shared atlases alive now (one per font), for tests.
int32_t SharedFontAtlasCount();
// Forgets the font files Open refused, so that they are read (and logged) again (tests).
void ForgetRefusedFonts();

// What the glyph atlases of all renderers may hold together, in bytes: each texel is counted twice,
// in the texture and in the library's copy. An atlas is not held below 256 texels a side.
constexpr int64_t kFontAtlasBudget = int64_t{256} * 1024 * 1024;
// The bytes the glyph atlases alive hold now, counted as for the budget.
int64_t FontAtlasBytes();
// Sets the budget (tests hold it low); returns the one before.
int64_t SetFontAtlasBudget(int64_t bytes);

// The pixel projection of Begin for a viewport of w × h (column-major): pixel (0, 0) is the top-left
// corner of the viewport, (w, h) its bottom-right; z = 1 maps to 1.
void FontStashPixelProjection(int32_t w, int32_t h, float out[16]);
