// Scene render targets and the frame bracket. "Default" (MainRenderBuffer) has the render size;
// BeginFrame and EndFrame open and close every frame.
// Framebuffer objects and display layers are not attached yet: every buffer draws to the window.
#pragma once

#include <cstdint>
#include <string>

class RenderBuffer {
 public:
  RenderBuffer() = default;
  ~RenderBuffer() { Destroy(); }
  RenderBuffer(const RenderBuffer&) = delete;
  RenderBuffer& operator=(const RenderBuffer&) = delete;

  void Create(const std::string& bufferName, int32_t w, int32_t h, uint32_t bufferFlags,
              uint32_t framebufferFlags);
  void Destroy();
  // Makes the buffer (or MainRenderBuffer for null) current; returns the previous current one.
  static RenderBuffer* Bind(RenderBuffer* buffer);

  static RenderBuffer* Current;

  std::string name;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t flags = 0;
};

extern RenderBuffer MainRenderBuffer;

// Frame values published by BeginFrame.
extern int32_t FrameCounter;
extern double FrameTotalTime;
extern float FrameDelta;
extern float FrameStep;

void BeginFrame(double totalTime, float delta, bool paused);
// flags: 1 frame-rate overlay line, 2 render-size overlay line.
void EndFrame(int32_t flags);
