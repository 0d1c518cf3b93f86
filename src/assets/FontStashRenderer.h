// Screen-space bitmap text: one glyph-atlas context (support/fontatlas) with its font and an OpenGL
// back end that owns the atlas texture, program and vertex buffer. Used by the frame overlay
// (EndFrame) and the text effects. Coordinates are viewport pixels, origin at the top left.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/fontatlas/FontAtlas.h"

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
  // Reads the viewport, sets the pixel projection and the blend state, turns the depth test off and
  // selects the font in the current state. Makes a 512 × 512 context first when there is none.
  // Callers then set size and colour (fonsSetSize, fonsSetColor) and draw with fonsDrawText.
  void Begin();
  // Writes the alignment into every entry of the state stack; nothing without a context.
  void SetAlignAll(int align);
  // Deletes the context and its GL objects (main thread, GL context current).
  void Release();

  FONScontext* context = nullptr;
  int32_t fontId = -1;
  bool begun = false;
  int32_t viewport[4] = {0, 0, 0, 0};  // x, y, width, height at the last Begin
};

// The pixel projection of Begin for a viewport of w × h (column-major): pixel (0, 0) is the top-left
// corner of the viewport, (w, h) its bottom-right; z = 1 maps to 1.
void FontStashPixelProjection(int32_t w, int32_t h, float out[16]);
