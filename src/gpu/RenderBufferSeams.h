// The seams through which render buffers and the frame bracket reach layers above gpu:
// display layers (display/), the overlay text (assets/) and the window's letterbox (application/).
// Each is filled by the upper layer at start-up; gpu never includes those folders.
#pragma once

#include <cstdint>
#include <string>

class DisplayParams;  // display/: a kind's per-frame parameter block
class DisplaySetup;   // display/: a kind's creation setup

// What a render buffer needs of a display layer. The display layer's DisplayBase derives from it.
class DisplayLayer {
 public:
  virtual ~DisplayLayer() = default;
  virtual bool Create(const std::string& name, int32_t width, int32_t height, DisplaySetup* setup) = 0;
  virtual bool Resize(int32_t width, int32_t height) = 0;
  // Releases the layer's GL objects; the render buffer calls it before deleting the layer.
  virtual void Release() = 0;
  // Draws the layer's content into the framebuffer bound at call time.
  virtual void Render(DisplayParams* params, bool noClear) = 0;
  virtual DisplayParams* GetParams() = 0;
};

// Display types by render-buffer slot.
constexpr int32_t kDisplayVector = 0;
constexpr int32_t kDisplayFluid = 1;
constexpr int32_t kDisplayParticles = 2;
constexpr int32_t kDisplaySlotCount = 3;
const char* DisplayTypeName(int32_t type);  // "Vector", "Fluid", "Particles"

// Makes a new layer of a type (null for a type without a class). The caller owns the result.
using DisplayFactory = DisplayLayer* (*)(int32_t type);
void SetDisplayFactory(DisplayFactory factory);
// Null when no factory is registered or the type has no class.
DisplayLayer* CreateDisplayLayer(int32_t type);

// The overlay lines of EndFrame. drawLine draws one line of text at (x, y) pixels from the top-left
// of the bound target of the given size, in the overlay font at size 16, colour packed ABGR.
// release frees the font's GL objects at teardown.
struct OverlayText {
  bool (*drawLine)(float x, float y, uint32_t colorAbgr, const char* text, int32_t targetWidth,
                   int32_t targetHeight) = nullptr;
  void (*release)() = nullptr;
};
void SetOverlayText(const OverlayText& overlay);
const OverlayText& GetOverlayText();

// Where EndFrame puts "Default": the window's client rectangle and the letterbox rectangle inside it,
// in window framebuffer pixels (GL's origin, bottom-left). Handed down by the application each frame.
struct FrameWindowRects {
  int32_t clientX = 0;
  int32_t clientY = 0;
  int32_t clientWidth = 0;
  int32_t clientHeight = 0;
  int32_t letterboxX = 0;
  int32_t letterboxY = 0;
  int32_t letterboxWidth = 0;
  int32_t letterboxHeight = 0;
};
void SetFrameWindowRects(const FrameWindowRects& rects);
const FrameWindowRects& GetFrameWindowRects();
