// Scene render targets and the frame bracket. A RenderBuffer is a named Framebuffer with up to three
// display layers, a viewport scale and camera matrices; MainRenderBuffer ("Default") has the render
// size. BeginFrame/EndFrame open and close every frame (frame loop and loader bar).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "gpu/Framebuffer.h"
#include "gpu/RenderBufferSeams.h"

// Render-buffer flag bits.
constexpr uint32_t kRenderBufferHasFramebuffer = 0x1u;
constexpr uint32_t kRenderBufferVectorLayer = 0x1000000u;  // 0x1000000 << display type
constexpr uint32_t kRenderBufferFluidLayer = 0x2000000u;

// The largest sizes a buffer effect sets: pixels per side, and fractions of the main render height.
inline constexpr float kRenderBufferMaxPixelSize = 2000.0f;
inline constexpr float kRenderBufferMaxUnitSize = 1.0f;
// What a buffer's size is held to where it is made: every GL 4.5 driver takes textures of 16384
// texels a side; the ranges above are only what the editor offers, so stored sizes beyond them keep
// their look.
inline constexpr float kRenderBufferHeldPixelSize = 16384.0f;
inline constexpr float kRenderBufferHeldUnitSize = 8.0f;
// And what one buffer may take in memory: its colour and depth targets and its vector layer's
// targets. 256 MiB hold 3840 x 2160 in float32 and about 3986 x 3986 in the default format; a stored
// size beyond is scaled down, its aspect kept, so that no stored value asks for gigabytes. A larger
// main size raises the figure to its own area (SizeWithinBudget).
inline constexpr int64_t kRenderBufferHeldBytes = int64_t(256) << 20;

// The buffer description kept by buffer effects (defaults are the buffer effects' parameter defaults).
struct RenderBufferSettings {
  int32_t ColorFormat = 0;  // 0 default, 1 uint8, 2 float16, 3 float32
  glm::vec2 SizePixel = glm::vec2(0.0f, 0.0f);
  glm::vec2 SizeUnit = glm::vec2(1.0f, 1.0f);  // fractions of the main render height
  glm::vec4 BackColor = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
  float LodViewport = 1.0f;
  bool LodModuloFade = false;
  bool KeepRatio = true;
  bool InterpColor = true;
  bool ShadowMap = false;
  bool RepeatUV = true;
  bool Clear = false;
  bool DebugBufferDepth = false;
  bool DebugBufferAlpha = false;
  bool DebugBufferColor = false;
  bool DebugBufferSpeed = false;
};

class RenderBuffer {
 public:
  RenderBuffer() = default;
  // Destroys while the context is alive; afterwards only the records are freed (see Framebuffer).
  ~RenderBuffer();
  RenderBuffer(const RenderBuffer&) = delete;
  RenderBuffer& operator=(const RenderBuffer&) = delete;

  // Nothing for a zero size or an unchanged size and flag word (framebuffer flags not compared).
  void Create(const std::string& bufferName, int32_t w, int32_t h, uint32_t bufferFlags, uint32_t framebufferFlags);
  static void CreateFromSettings(RenderBuffer& buffer, const std::string& bufferName,
                                 const RenderBufferSettings& settings);
  void Destroy();

  // Makes the buffer (or MainRenderBuffer for null) current, compositing the pending layers of the
  // buffer that was current; returns that previous buffer.
  static RenderBuffer* Bind(RenderBuffer* buffer);
  static void BindScaled(RenderBuffer& buffer, const RenderBufferSettings& settings, float fade);
  void SetViewport();

  // The layer of a slot; with create, makes it on first access and marks it pending.
  DisplayLayer* GetDisplay(int32_t type, bool create);

  void SetCamera(const glm::mat4& model);
  static void ExtractCameraAngles(RenderBuffer& buffer);

  // Colour texture of the framebuffer's current side (0 without a framebuffer).
  uint32_t GetColorTexture();

  static RenderBuffer* Current;

  std::string name;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t flags = 0;
  uint32_t pendingMask = 0;
  RenderBuffer* previous = nullptr;
  glm::vec2 viewportScale = glm::vec2(1.0f, 1.0f);
  int32_t frameBound = 0xFEFE;
  int32_t savedViewport[4] = {0, 0, 0, 0};
  std::unique_ptr<Framebuffer> framebuffer;
  std::unique_ptr<DisplayLayer> displays[kDisplaySlotCount];
  DisplaySetup* displaySetups[kDisplaySlotCount] = {nullptr, nullptr, nullptr};
  glm::mat4 projection = glm::mat4(1.0f);
  glm::mat4 view = glm::mat4(1.0f);
  glm::mat4 viewProjection = glm::mat4(1.0f);
  glm::mat4 inverseProjection = glm::mat4(1.0f);
  glm::mat4 inverseView = glm::mat4(1.0f);
  glm::mat4 inverseViewProjection = glm::mat4(1.0f);
  float orbitDistance = 20.0f;
  float orbitPolar = 1.0f;
  float orbitAzimuth = 0.744f;
  float orbitPanX = 0.0f;
  float orbitPanY = 0.0f;
  float fieldOfView = 1.0471967f;
  glm::vec3 eyePosition = glm::vec3(0.0f, 0.0f, 100.0f);
  glm::vec3 angles = glm::vec3(0.0f, 0.0f, 0.0f);  // about X, Y, Z (radians)
  float nearPlane = 0.01f;
  float farPlane = 1000.0f;
  bool orbitMode = false;

 private:
  void CompositePending();
};

extern RenderBuffer MainRenderBuffer;

// The size the frame loop gives "Default". While the loader bar draws, "Default" has the window's
// client size instead, so buffers made during the load size themselves from this (MainRenderBuffer's
// own size while none was set).
void SetMainRenderSize(int32_t width, int32_t height);
// The size scaled down, its aspect kept, to at most maxPixels pixels (each side at least 1);
// unchanged when it fits.
glm::ivec2 SizeWithinArea(glm::ivec2 size, int64_t maxPixels);
// The size held to what maxBytes take at bytesPerPixel, but never below the main render size's area:
// the hold is for stored sizes that ask for more than the screen, so a buffer that follows the main
// size (or a part of it) stays as sharp as the screen at any main size.
glm::ivec2 SizeWithinBudget(glm::ivec2 size, glm::ivec2 main, double bytesPerPixel, int64_t maxBytes);
// Bytes a render buffer takes per pixel with these framebuffer flags: its colour and depth, and the
// targets of the vector layer that every buffer effect's buffer gets (pass and glow).
double RenderBufferBytesPerPixel(uint32_t framebufferFlags);
glm::ivec2 MainRenderSize();

// Frame values published by BeginFrame (and VectorHistoryIndex stepped by EndFrame).
extern int32_t FrameCounter;
extern double FrameTotalTime;
extern float FrameDelta;
extern float FrameStep;
extern int32_t VectorHistoryIndex;
extern float SmoothedFrameTime;

// Sets the view of RenderBuffer::Current and its products and inverses.
void SetViewMatrix(const glm::mat4& view);
// Enter: stencil writes of value 2 with colour and depth writes off; leave: restores them.
void SetStencilWriteMode(bool enter, Framebuffer* framebuffer);
// Enter: draw only where a stencil pass wrote 2; leave: stencil test off. Stencil writes stay off
// either way, so an effect drawing through the mask never changes it.
void SetStencilTestMode(bool enter);
// The GL viewport as a normalized rectangle of the current render buffer's drawn area.
void GetNormalizedViewport(glm::vec4& out, bool yUp);
// Maps the normalized rectangle inner into outer (both x0, y0, x1, y1).
void RemapRect(glm::vec4& out, const glm::vec4& outer, const glm::vec4& inner, const glm::vec4* fallback);
// Sets the GL viewport to a normalized rectangle (y down) of the current render buffer.
void SetViewportNormalized(const glm::vec4& rect);

// Overlay colours (packed ABGR) by frame rate.
uint32_t FpsOverlayColor(float fps);

void BeginFrame(double totalTime, float delta, bool paused);
// flags: 1 frame-rate overlay line, 2 render-size overlay line.
void EndFrame(int32_t flags);

// Teardown, while the context is current and before the window is destroyed: RenderBuffer::Current
// becomes null, "Default" is destroyed, every framebuffer GL object set still alive is released, then
// the overlay font and the shared quad.
void ReleaseGpuObjects();
