// The frame overlay's text ("%.1f FPS", "Scene: %dx%d" lines of EndFrame): the overlay font drawn
// through FontStashRenderer, handed to the render buffers through gpu's overlay seam.
#pragma once

#include <cstdint>

// The overlay's font file in the data archive.
inline constexpr char kOverlayFontPath[] = "font/PIXEARG_.TTF";

// Installs DrawOverlayLine and ReleaseOverlayText as the overlay seam. Called once at start-up.
void InstallOverlayText();

// One line at (x, y) pixels from the top-left of the viewport, size 16, colour packed ABGR.
// The font is loaded on first use (once: a missing font is reported once and draws nothing).
// False when there is no font.
bool DrawOverlayLine(float x, float y, uint32_t colorAbgr, const char* text, int32_t targetWidth, int32_t targetHeight);
// Frees the font's GL objects (teardown, context still current); the next line loads it again.
void ReleaseOverlayText();
