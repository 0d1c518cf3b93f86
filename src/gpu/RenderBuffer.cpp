// Render buffers reduced to their size and the current-buffer pointer; frames clear the window.
#include "gpu/RenderBuffer.h"

#include <epoxy/gl.h>

RenderBuffer* RenderBuffer::Current = nullptr;
RenderBuffer MainRenderBuffer;

int32_t FrameCounter = 0;
double FrameTotalTime = 0.0;
float FrameDelta = 0.0f;
float FrameStep = 0.0f;

void RenderBuffer::Create(const std::string& bufferName, int32_t w, int32_t h, uint32_t bufferFlags,
                          uint32_t /*framebufferFlags*/) {
  if (w == 0 || h == 0) return;
  if (w == width && h == height && bufferFlags == flags) return;
  Destroy();
  name = bufferName;
  width = w;
  height = h;
  flags = bufferFlags;
}

void RenderBuffer::Destroy() {
  if (width == 0 && height == 0) return;
  if (Current == this) Current = nullptr;
  width = height = 0;
  name.clear();
}

RenderBuffer* RenderBuffer::Bind(RenderBuffer* buffer) {
  RenderBuffer* previous = Current;
  Current = buffer ? buffer : &MainRenderBuffer;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, Current->width > 0 ? Current->width : 1, Current->height > 0 ? Current->height : 1);
  return previous;
}

void BeginFrame(double totalTime, float delta, bool paused) {
  ++FrameCounter;
  FrameTotalTime = totalTime;
  FrameDelta = delta;
  FrameStep = paused ? 0.0f : delta;
  RenderBuffer::Bind(&MainRenderBuffer);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void EndFrame(int32_t /*flags*/) {}
