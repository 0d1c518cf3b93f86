// Screen-space bitmap text: one glyph-atlas context (support/fontatlas) with its font and an OpenGL
// back end that owns the atlas texture, program and vertex buffer. Used by the frame overlay
// (EndFrame) and the text effects. Coordinates are viewport pixels, origin at the top left.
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

  // A new context with a width × height atlas (the old one deleted first); false when the back end
  // could not be made, the context then staying null.
  bool Create(int width, int height);
  // Reads the font whole through the data archive and adds it; false (font id -1) when the file
  // cannot be read or is no font. Makes a 512 × 512 context first when there is none.
  bool LoadFont(const std::string& path);
  // The same from bytes already in memory (tests, fonts outside the archive); name is the font's name.
  bool LoadFontFromMemory(const std::string& name, const std::vector<uint8_t>& bytes);
  // Draws from the one atlas of this font that every renderer sharing the font draws from (the old
  // context released first): the first one makes it, side × side, and reads the font; a later one
  // that asks for a larger side empties it and makes it that large; the last one to release it
  // deletes it (main thread, GL context current). Glyphs draw the same wherever they sit in an
  // atlas, so the text is the same as from an atlas of its own. One atlas per font whatever the
  // sides, so that the font is read once by a load whatever the render size. A font that cannot be
  // loaded is not kept: false, font id -1 and the one warning, as LoadFont.
  bool Share(const std::string& path, int side);
  // Reads the viewport, sets the pixel projection and the blend state, turns the depth test off and
  // starts the state stack afresh: one default state with this renderer's font and alignment.
  // Makes a 512 × 512 context first when there is none.
  // Callers then set size and colour (fonsSetSize, fonsSetColor) and draw with DrawText.
  void Begin();
  // fonsDrawText at the current state, after making room for the text: a shared atlas that has to
  // drop one of its glyphs is emptied and made twice as large first (up to the library's limit),
  // so that renderers sharing it never lose glyphs an atlas of their own would have kept.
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

// The pixel projection of Begin for a viewport of w × h (column-major): pixel (0, 0) is the top-left
// corner of the viewport, (w, h) its bottom-right; z = 1 maps to 1.
void FontStashPixelProjection(int32_t w, int32_t h, float out[16]);
