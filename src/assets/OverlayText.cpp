// The overlay font: one FontStashRenderer for the whole process, loaded on the first overlay line.
#include "assets/OverlayText.h"

#include "assets/FontStashRenderer.h"
#include "gpu/RenderBufferSeams.h"

namespace {

constexpr float kOverlayTextSize = 16.0f;

// Released explicitly at teardown; its destructor at exit then has nothing left to free.
FontStashRenderer OverlayFont;
bool overlayFontLoaded = false;  // tried, whether or not the file was there

}  // namespace

bool DrawOverlayLine(float x, float y, uint32_t colorAbgr, const char* text, int32_t /*targetWidth*/,
                     int32_t /*targetHeight*/) {
  if (!overlayFontLoaded) {
    overlayFontLoaded = true;
    OverlayFont.LoadFont(kOverlayFontPath);
  }
  if (OverlayFont.fontId == -1 || !text) return false;
  OverlayFont.Begin();
  fonsSetSize(OverlayFont.context, kOverlayTextSize);
  fonsSetColor(OverlayFont.context, colorAbgr);
  fonsDrawText(OverlayFont.context, x, y, text, nullptr);
  OverlayFont.begun = false;
  return true;
}

void ReleaseOverlayText() {
  OverlayFont.Release();
  overlayFontLoaded = false;
}

void InstallOverlayText() {
  OverlayText overlay;
  overlay.drawLine = DrawOverlayLine;
  overlay.release = ReleaseOverlayText;
  SetOverlayText(overlay);
}
