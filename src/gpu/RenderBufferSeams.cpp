// Storage of the seams that the display, assets and application layers fill at start-up.
#include "gpu/RenderBufferSeams.h"

namespace {
// Stays null until the display layer registers a factory, and until then CreateDisplayLayer yields
// null for every type.
DisplayFactory displayFactory = nullptr;
// Held by value: GetOverlayText returns a reference to this copy, so a later SetOverlayText
// changes what that reference reads.
OverlayText overlayText;
FrameWindowRects frameWindowRects;
}  // namespace

// Any value other than the three slot types gives an empty string.
const char* DisplayTypeName(int32_t type) {
  switch (type) {
    case kDisplayVector:
      return "Vector";
    case kDisplayFluid:
      return "Fluid";
    case kDisplayParticles:
      return "Particles";
    default:
      return "";
  }
}

void SetDisplayFactory(DisplayFactory factory) { displayFactory = factory; }

DisplayLayer* CreateDisplayLayer(int32_t type) { return displayFactory ? displayFactory(type) : nullptr; }

void SetOverlayText(const OverlayText& overlay) { overlayText = overlay; }
const OverlayText& GetOverlayText() { return overlayText; }

void SetFrameWindowRects(const FrameWindowRects& rects) { frameWindowRects = rects; }
const FrameWindowRects& GetFrameWindowRects() { return frameWindowRects; }
