// Render buffers (create, bind with layer compositing, scaled bind, cameras), viewport helpers and
// the frame bracket that scales "Default" into the window's letterbox.
#include "gpu/RenderBuffer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <glm/common.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat3x3.hpp>

#include "core/LogConsole.h"
#include "core/RangeNotes.h"
#include "gpu/BufferObjects.h"
#include "gpu/GlContext.h"

RenderBuffer* RenderBuffer::Current = nullptr;
RenderBuffer MainRenderBuffer;

namespace {
glm::ivec2 mainRenderSize(0, 0);
}

void SetMainRenderSize(int32_t width, int32_t height) { mainRenderSize = glm::ivec2(width, height); }

glm::ivec2 MainRenderSize() {
  if (mainRenderSize.x > 0 && mainRenderSize.y > 0) return mainRenderSize;
  return glm::ivec2(MainRenderBuffer.width, MainRenderBuffer.height);
}

int32_t FrameCounter = 0;
double FrameTotalTime = 0.0;
float FrameDelta = 0.0f;
float FrameStep = 0.0f;
int32_t VectorHistoryIndex = 0;
float SmoothedFrameTime = -1.0f;

namespace {

constexpr int32_t kVectorHistorySize = 32;
constexpr float kOrbitFieldOfView = 1.0471976f;
constexpr float kOverlayLineStep = 16.0f;
constexpr uint32_t kOverlayGreen = 0xff00ff00u;
constexpr uint32_t kOverlayOrange = 0xff007fffu;
constexpr uint32_t kOverlayRed = 0xff0000ffu;

// Colour mask, depth test and depth writes saved by SetStencilWriteMode(true).
struct StencilWriteSaved {
  GLboolean colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  GLboolean depthTest = GL_FALSE;
  GLboolean depthMask = GL_TRUE;
  bool saved = false;
};
StencilWriteSaved stencilWriteSaved;

void DrawnSize(float& sw, float& sh) {
  const RenderBuffer* rb = RenderBuffer::Current;
  sw = rb ? std::max(1.0f, static_cast<float>(rb->width) * rb->viewportScale.x) : 1.0f;
  sh = rb ? std::max(1.0f, static_cast<float>(rb->height) * rb->viewportScale.y) : 1.0f;
}

void ReleaseLayer(std::unique_ptr<DisplayLayer>& layer) {
  if (!layer) return;
  if (IsGlContextAlive()) layer->Release();
  layer.reset();
}

}  // namespace

// ---- RenderBuffer ----

RenderBuffer::~RenderBuffer() {
  ForgetRangeNotes(this);
  if (IsGlContextAlive()) Destroy();
  if (Current == this) Current = nullptr;
  // Without a context the members' destructors only free records (their GL names are gone).
}

void RenderBuffer::Create(const std::string& bufferName, int32_t w, int32_t h, uint32_t bufferFlags,
                          uint32_t framebufferFlags) {
  if (w <= 0 || h <= 0) return;
  if (w == width && h == height && bufferFlags == flags) return;
  Destroy();
  name = bufferName;
  width = w;
  height = h;
  flags = bufferFlags;
  if (framebufferFlags != 0) {
    // Described only: its storage is made when it is first bound or read, so a buffer the show
    // reaches later (or never) allocates and clears nothing at load.
    framebuffer = std::make_unique<Framebuffer>();
    framebuffer->Create(bufferName, w, h, framebufferFlags, false);
  }
  for (int32_t type = 0; type < kDisplaySlotCount; ++type) {
    if (!(flags & (kRenderBufferVectorLayer << type))) continue;
    displays[type].reset(CreateDisplayLayer(type));
    if (displays[type]) displays[type]->Create(name, width, height, nullptr);
  }
  SetCamera(glm::mat4(1.0f));
  // Still current (the main buffer re-created mid-frame): the old framebuffer went with Destroy and
  // left GL drawing into the window, so the new one is bound at once, over its whole size.
  if (Current == this) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer ? framebuffer->GetFramebufferObject(0) : 0);
    SetViewport();
  }
}

void RenderBuffer::CreateFromSettings(RenderBuffer& buffer, const std::string& bufferName,
                                      const RenderBufferSettings& settings) {
  const glm::ivec2 main = MainRenderSize();
  const int32_t W = main.x, H = main.y;
  uint32_t fbFlags = kFbColor | kFbDepth;
  if (settings.RepeatUV) fbFlags |= kFbRepeat;
  if (!settings.InterpColor) fbFlags |= kFbNearest;
  if (settings.ShadowMap) fbFlags |= kFbDepthOnly;
  if (settings.ColorFormat == 1) fbFlags |= kFbUint8;
  if (settings.ColorFormat == 2) fbFlags |= kFbFloat16;
  if (settings.ColorFormat == 3) fbFlags |= kFbFloat32;

  // Sizes are held to what a GL 4.5 driver can make (beyond it the conversion to int overflows and
  // the buffer would not be made), then to what one buffer may take in memory. Not a number counts
  // as unset; zero and below already mean unset, and stay so silently.
  const std::string owner = "render buffer \"" + bufferName + "\"";
  static const char* const kPixelKeys[2] = {"SizePixel.x", "SizePixel.y"};
  static const char* const kUnitKeys[2] = {"SizeUnit.x", "SizeUnit.y"};
  auto number = [&](float value, const char* property) {
    if (!std::isnan(value)) return value;
    NoteValueOutOfRange(&buffer, owner, property, value, 0.0);
    return 0.0f;
  };
  enum Source { kFromMain, kFromPixel, kFromUnit, kFromRatio };
  Source source[2] = {kFromMain, kFromMain};
  glm::ivec2 size(0);
  for (int a = 0; a < 2; ++a) {
    const float pixel = std::min(number(settings.SizePixel[a], kPixelKeys[a]), kRenderBufferHeldPixelSize);
    const float unit = std::min(number(settings.SizeUnit[a], kUnitKeys[a]), kRenderBufferHeldUnitSize);
    if (pixel >= 1.0f) {
      size[a] = static_cast<int32_t>(pixel);
      source[a] = kFromPixel;
    } else if (unit > 0.0f) {
      size[a] = static_cast<int32_t>(unit * static_cast<float>(H));
      source[a] = kFromUnit;
    }
  }
  if (settings.KeepRatio && H > 0) {
    size.x = static_cast<int32_t>(static_cast<float>(size.y) * static_cast<float>(W) / static_cast<float>(H));
    source[0] = kFromRatio;
  }
  if (size.x == 0 || size.y == 0) {
    size = glm::ivec2(W, H);
    source[0] = source[1] = kFromMain;
  }
  const int32_t largest = static_cast<int32_t>(kRenderBufferHeldPixelSize);
  size = glm::min(size, glm::ivec2(largest));
  size = SizeWithinBudget(size, main, RenderBufferBytesPerPixel(fbFlags), kRenderBufferHeldBytes);

  // One line for each property whose size is not the one asked for, saying what is used in its unit.
  for (int a = 0; a < 2; ++a) {
    if (source[a] == kFromPixel) {
      const double given = settings.SizePixel[a];
      if (std::trunc(given) != size[a]) NoteValueOutOfRange(&buffer, owner, kPixelKeys[a], given, size[a]);
    } else if (source[a] == kFromUnit && H > 0) {
      const float given = settings.SizeUnit[a];
      const bool asked =
          given <= kRenderBufferHeldUnitSize && static_cast<int32_t>(given * static_cast<float>(H)) == size[a];
      if (!asked) NoteValueOutOfRange(&buffer, owner, kUnitKeys[a], given, static_cast<double>(size[a]) / H);
    }
  }
  buffer.Create(bufferName, size.x, size.y, kRenderBufferHasFramebuffer | kRenderBufferVectorLayer, fbFlags);
}

glm::ivec2 SizeWithinArea(glm::ivec2 size, int64_t maxPixels) {
  const double area = static_cast<double>(size.x) * static_cast<double>(size.y);
  if (size.x <= 0 || size.y <= 0 || area <= static_cast<double>(maxPixels)) return size;
  const double scale = std::sqrt(static_cast<double>(maxPixels) / area);
  return glm::ivec2(std::max(1, static_cast<int32_t>(size.x * scale)),
                    std::max(1, static_cast<int32_t>(size.y * scale)));
}

glm::ivec2 SizeWithinBudget(glm::ivec2 size, glm::ivec2 main, double bytesPerPixel, int64_t maxBytes) {
  const auto budget = static_cast<int64_t>(static_cast<double>(maxBytes) / bytesPerPixel);
  const int64_t mainArea = int64_t(std::max(main.x, 0)) * int64_t(std::max(main.y, 0));
  return SizeWithinArea(size, std::max(budget, mainArea));
}

double RenderBufferBytesPerPixel(uint32_t framebufferFlags) {
  const double color = (framebufferFlags & kFbFloat32) ? 16.0 : (framebufferFlags & kFbFloat16) ? 8.0 : 4.0;
  constexpr double kDepth = 4.0;
  // RGBA8 colour and depth-stencil, and two RGBA8 glow targets a third of a side.
  constexpr double kVectorLayer = 4.0 + 4.0 + 2.0 * 4.0 / 9.0;
  return color + kDepth + kVectorLayer;
}

void RenderBuffer::Destroy() {
  if (width == 0 && height == 0) return;
  if (Current == this) Bind(nullptr);
  if (width != 0 && height != 0 && framebuffer) {
    framebuffer->Destroy();
    framebuffer.reset();
  }
  // Every layer goes, also those made on first access: a layer sized for the old buffer must not
  // survive into the next one.
  for (auto& layer : displays) ReleaseLayer(layer);
  pendingMask = 0;
  width = height = 0;
  name.clear();
}

void RenderBuffer::CompositePending() {
  if (pendingMask == 0) return;
  for (int32_t type = 0; type < kDisplaySlotCount; ++type) {
    if ((pendingMask & (1u << type)) && displays[type]) displays[type]->Render(nullptr, false);
  }
  pendingMask = 0;
}

RenderBuffer* RenderBuffer::Bind(RenderBuffer* buffer) {
  RenderBuffer* previousBuffer = Current;
  RenderBuffer* next = buffer ? buffer : &MainRenderBuffer;
  if (previousBuffer) {
    previousBuffer->CompositePending();
    glGetIntegerv(GL_VIEWPORT, previousBuffer->savedViewport);
  }
  // A viewport saved this frame is restored; an empty one (never left yet) is never restored.
  if (next->frameBound == FrameCounter && next->savedViewport[2] > 0 && next->savedViewport[3] > 0) {
    glViewport(next->savedViewport[0], next->savedViewport[1], next->savedViewport[2], next->savedViewport[3]);
  } else {
    next->frameBound = FrameCounter;
    next->SetViewport();
    next->savedViewport[2] = next->savedViewport[3] = 0;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, next->framebuffer ? next->framebuffer->GetFramebufferObject(0) : 0);
  Current = next;
  return previousBuffer;
}

void RenderBuffer::BindScaled(RenderBuffer& buffer, const RenderBufferSettings& settings, float fade) {
  float s = settings.LodViewport * (settings.LodModuloFade ? fade : 1.0f);
  // Below 0 the scaled size overflows the int; the buffer gets its smallest fraction instead.
  if (s < 0.0f) {
    s = 0.0f;
    if (settings.LodViewport < 0.0f)
      NoteValueOutOfRange(&buffer, "render buffer \"" + buffer.name + "\"", "LodViewport", settings.LodViewport, 0.0);
  }
  glm::vec2 scale(1.0f, 1.0f);
  const int32_t fbw = buffer.framebuffer ? buffer.framebuffer->width : buffer.width;
  const int32_t fbh = buffer.framebuffer ? buffer.framebuffer->height : buffer.height;
  if (s < 1.0f && fbw > 0 && fbh > 0) {
    scale.x = static_cast<float>(std::max(16, static_cast<int>(static_cast<float>(fbw) * s))) / static_cast<float>(fbw);
    scale.y = static_cast<float>(std::max(9, static_cast<int>(static_cast<float>(fbh) * s))) / static_cast<float>(fbh);
  }
  if (scale != buffer.viewportScale) {
    if (!settings.Clear && buffer.framebuffer) {
      // Carry the picture over to the new fraction; swap only when something was copied.
      if (buffer.framebuffer->CopyColor(buffer.viewportScale, scale) != 0) buffer.framebuffer->Swap();
    }
    buffer.viewportScale = scale;
  }
  buffer.previous = Bind(&buffer);
  buffer.SetViewport();
  if (settings.Clear && buffer.framebuffer) {
    buffer.framebuffer->clearColor = settings.BackColor;
    buffer.framebuffer->Clear();
  }
}

void RenderBuffer::SetViewport() {
  glViewport(0, 0, std::max(1, static_cast<int>(std::roundf(static_cast<float>(width) * viewportScale.x))),
             std::max(1, static_cast<int>(std::roundf(static_cast<float>(height) * viewportScale.y))));
}

DisplayLayer* RenderBuffer::GetDisplay(int32_t type, bool create) {
  if (type < 0 || type >= kDisplaySlotCount) return nullptr;
  if (create) {
    if (!displays[type]) {
      LogPrintf(GetLog(),
                "\xee\x80\x82"
                "Display %s creation on first access in framebuffer %s",
                DisplayTypeName(type), name.c_str());
      displays[type].reset(CreateDisplayLayer(type));
      if (displays[type]) displays[type]->Create(name, width, height, displaySetups[type]);
    }
    pendingMask |= 1u << type;
  }
  return displays[type].get();
}

uint32_t RenderBuffer::GetColorTexture() { return framebuffer ? framebuffer->GetColorTexture(0) : 0; }

void RenderBuffer::SetCamera(const glm::mat4& model) {
  // A buffer without a size still gets finite matrices.
  const float w = static_cast<float>(std::max(1, width));
  const float h = static_cast<float>(std::max(1, height));
  if (orbitMode) {
    const glm::vec3 dir(std::sin(orbitPolar) * std::cos(orbitAzimuth), std::cos(orbitPolar),
                        std::sin(orbitPolar) * std::sin(orbitAzimuth));
    const float a = orbitAzimuth - glm::half_pi<float>();
    const glm::vec3 right(std::cos(a), 0.0f, std::sin(a));
    const glm::vec3 up = glm::cross(dir, right);
    const glm::vec3 pan = orbitPanY * up - orbitPanX * right;
    const glm::vec3 eye = orbitDistance * dir + pan;
    const glm::vec3 target = glm::vec3(0.0f, 1.0f, 0.0f) + pan;
    view = glm::lookAt(eye, target, up);
    projection = glm::perspective(kOrbitFieldOfView, w / h, nearPlane, farPlane);
  } else {
    projection = glm::perspectiveFov(fieldOfView, w, h, nearPlane, farPlane);
    const glm::mat4 rz = glm::rotate(glm::mat4(1.0f), angles.z, glm::vec3(0.0f, 0.0f, 1.0f));
    const glm::mat4 rx = glm::rotate(glm::mat4(1.0f), angles.x, glm::vec3(1.0f, 0.0f, 0.0f));
    const glm::mat4 ry = glm::rotate(glm::mat4(1.0f), angles.y, glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 r = rz * rx * ry;
    view = glm::lookAt(eyePosition, eyePosition - glm::vec3(r[2]), glm::vec3(r[1]));
  }
  viewProjection = projection * view * model;
  inverseProjection = glm::inverse(projection);
  inverseView = glm::inverse(view);
  inverseViewProjection = glm::inverse(viewProjection);
}

void RenderBuffer::ExtractCameraAngles(RenderBuffer& buffer) {
  buffer.eyePosition = glm::vec3(buffer.inverseView[3]);
  // The inverse view's rotation is the R = Rz(z) Rx(x) Ry(y) that SetCamera builds; these are its
  // angles, so that SetCamera rebuilds the same view (a yaw-pitch-roll split of another axis order
  // would not, as soon as two angles are non-zero). m[col][row].
  const glm::mat4& m = buffer.inverseView;
  buffer.angles.x = std::asin(std::clamp(m[1][2], -1.0f, 1.0f));
  buffer.angles.y = std::atan2(-m[0][2], m[2][2]);
  buffer.angles.z = std::atan2(-m[1][0], m[1][1]);
}

// ---- Viewport and camera helpers ----

void SetViewMatrix(const glm::mat4& viewMatrix) {
  RenderBuffer* rb = RenderBuffer::Current;
  if (!rb) return;
  rb->view = viewMatrix;
  rb->viewProjection = rb->projection * viewMatrix;
  rb->inverseView = glm::inverse(viewMatrix);
  rb->inverseViewProjection = glm::inverse(rb->viewProjection);
  if (!rb->orbitMode) RenderBuffer::ExtractCameraAngles(*rb);
}

void SetStencilWriteMode(bool enter, Framebuffer* framebuffer) {
  if (enter) {
    if (framebuffer) {
      framebuffer->AddStencilBuffer();
      framebuffer->EnsureGLObjects();
      const FramebufferGLObjects* set = framebuffer->glObjects;
      const int32_t side = framebuffer->IsTwoSided() ? (framebuffer->currentSide & 1) : 0;
      if (!set || set->depthStencil[side] == 0) return;
    }
    glGetBooleanv(GL_COLOR_WRITEMASK, stencilWriteSaved.colorMask);
    stencilWriteSaved.depthTest = glIsEnabled(GL_DEPTH_TEST);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &stencilWriteSaved.depthMask);
    stencilWriteSaved.saved = true;
    glStencilMask(0xFF);
    glStencilFunc(GL_ALWAYS, 2, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    return;
  }
  // Only restore what an enter saved; the stencil is switched off either way.
  if (stencilWriteSaved.saved) {
    const GLboolean* m = stencilWriteSaved.colorMask;
    glColorMask(m[0], m[1], m[2], m[3]);
    if (stencilWriteSaved.depthTest)
      glEnable(GL_DEPTH_TEST);
    else
      glDisable(GL_DEPTH_TEST);
    glDepthMask(stencilWriteSaved.depthMask);
    stencilWriteSaved.saved = false;
  }
  glDisable(GL_STENCIL_TEST);
  glStencilMask(0);
}

void SetStencilTestMode(bool enter) {
  if (enter) {
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, 2, 0xFF);
  } else {
    glDisable(GL_STENCIL_TEST);
  }
  glStencilMask(0);
}

void GetNormalizedViewport(glm::vec4& out, bool yUp) {
  GLint vp[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, vp);
  float sw = 1.0f, sh = 1.0f;
  DrawnSize(sw, sh);
  const float x = static_cast<float>(vp[0]), y = static_cast<float>(vp[1]);
  const float w = static_cast<float>(vp[2]), h = static_cast<float>(vp[3]);
  if (yUp)
    out = glm::vec4(x / sw, y / sh, (x + w) / sw, (y + h) / sh);
  else
    out = glm::vec4(x / sw, 1.0f - (y + h) / sh, (x + w) / sw, 1.0f - y / sh);
}

void RemapRect(glm::vec4& out, const glm::vec4& outer, const glm::vec4& inner, const glm::vec4* fallback) {
  if (fallback && inner == glm::vec4(0.0f)) {
    out = *fallback;
  } else if (inner == glm::vec4(1.0f)) {
    out = glm::vec4(0.0f, 0.0f, 1.0f, 1.0f);
  } else {
    const float ow = outer.z - outer.x, oh = outer.w - outer.y;
    out = glm::vec4(outer.x + inner.x * ow, outer.y + inner.y * oh, outer.x + inner.z * ow, outer.y + inner.w * oh);
  }
}

void SetViewportNormalized(const glm::vec4& rect) {
  float sw = 1.0f, sh = 1.0f;
  DrawnSize(sw, sh);
  const int maxX = static_cast<int>(sw + 0.5f), maxY = static_cast<int>(sh + 0.5f);
  // Clamped while still float: a huge or non-finite value has no int to convert to.
  auto pixel = [](float value, int low, int high) {
    high = std::max(high, low);
    if (!std::isfinite(value)) return low;
    return static_cast<int>(std::clamp(value, static_cast<float>(low), static_cast<float>(high)));
  };
  const int left = pixel(rect.x * sw + 0.5f, 0, maxX - 1);
  const int bottom = pixel((1.0f - rect.w) * sh + 0.5f, 0, maxY - 1);
  const int right = pixel(rect.z * sw + 0.5f, left + 1, maxX);
  const int top = pixel((1.0f - rect.y) * sh + 0.5f, bottom + 1, maxY);
  glViewport(left, bottom, right - left, top - bottom);
}

// ---- Frame bracket ----

uint32_t FpsOverlayColor(float fps) {
  if (fps >= 59.5f) return kOverlayGreen;
  if (fps > 29.5f) return kOverlayOrange;
  return kOverlayRed;
}

void BeginFrame(double totalTime, float delta, bool paused) {
  ++FrameCounter;
  FrameTotalTime = totalTime;
  FrameStep = paused ? 0.0f : delta;
  FrameDelta = delta;
  RenderBuffer::Bind(&MainRenderBuffer);
  RenderBuffer::Current->SetViewport();
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_BLEND);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClearDepth(1.0);
  // Depth and stencil together: a depth-only clear of a depth-stencil buffer has to keep every
  // stencil value (a read-modify-write of each pixel), while clearing both just fills it. No
  // frame reads the stencil that the previous one left: each mask is written before it is tested.
  glClearStencil(0);
  glStencilMask(0xFF);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glStencilMask(0);
  RenderBuffer::Current->SetCamera(glm::mat4(1.0f));
}

namespace {

void DrawOverlay(int32_t flags) {
  float y = kOverlayLineStep;
  const OverlayText& overlay = GetOverlayText();
  RenderBuffer* rb = RenderBuffer::Current;
  char line[64];
  if (flags & 1) {
    SmoothedFrameTime = SmoothedFrameTime < 0.0f ? FrameDelta : SmoothedFrameTime * 0.95f + FrameDelta * 0.05f;
    const float fps = 1.0f / SmoothedFrameTime;
    std::snprintf(line, sizeof line, "%.1f FPS", fps);
    if (overlay.drawLine) overlay.drawLine(kOverlayLineStep, y, FpsOverlayColor(fps), line, rb->width, rb->height);
    y += kOverlayLineStep;
  }
  if (flags & 2) {
    std::snprintf(line, sizeof line, "Scene: %dx%d", rb->width, rb->height);
    if (overlay.drawLine) overlay.drawLine(kOverlayLineStep, y, kOverlayGreen, line, rb->width, rb->height);
  }
}

// "Default" into the letterbox of the window's framebuffer (bound by the caller).
void PresentMainBuffer(const FrameWindowRects& rects) {
  glViewport(rects.letterboxX, rects.letterboxY, rects.letterboxWidth, rects.letterboxHeight);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  // The copy must replace the window's pixels, whatever blending the last effect left on.
  glDisable(GL_BLEND);
  Framebuffer* fb = MainRenderBuffer.framebuffer.get();
  if (!fb) return;
  // Same size: nothing to filter, a plain copy gives the same pixels for far less work than the
  // full-window quad of the copy shader.
  if (fb->width == rects.letterboxWidth && fb->height == rects.letterboxHeight) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fb->GetFramebufferObject(0));
    glBlitFramebuffer(0, 0, fb->width, fb->height, rects.letterboxX, rects.letterboxY,
                      rects.letterboxX + rects.letterboxWidth, rects.letterboxY + rects.letterboxHeight,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return;
  }
  const uint32_t texture = fb->GetColorTexture(0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  const CopyColorDrawer drawer = GetCopyColorDrawer();
  if (drawer && drawer(texture, glm::vec2(1.0f), glm::vec4(1.0f))) return;
  // Without the copy shader a filtered blit scales the same picture into the same rectangle.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fb->GetFramebufferObject(0));
  glBlitFramebuffer(0, 0, fb->width, fb->height, rects.letterboxX, rects.letterboxY,
                    rects.letterboxX + rects.letterboxWidth, rects.letterboxY + rects.letterboxHeight,
                    GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace

void EndFrame(int32_t flags) {
  glDisable(GL_STENCIL_TEST);
  glStencilMask(0);
  RenderBuffer::Bind(nullptr);
  RenderBuffer::Current->SetViewport();
  if (flags != 0) DrawOverlay(flags);
  if (FrameStep != 0.0f) VectorHistoryIndex = (VectorHistoryIndex + 1) % kVectorHistorySize;

  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  const FrameWindowRects& rects = GetFrameWindowRects();
  if (rects.letterboxWidth != rects.clientWidth || rects.letterboxHeight != rects.clientHeight) {
    glViewport(rects.clientX, rects.clientY, rects.clientWidth, rects.clientHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // A minimised window (or no rectangle handed down yet) has nothing to show.
  if (rects.letterboxWidth > 0 && rects.letterboxHeight > 0) PresentMainBuffer(rects);
  glFlush();
}

void ReleaseGpuObjects() {
  RenderBuffer::Current = nullptr;
  MainRenderBuffer.Destroy();
  ReleaseAllFramebufferGLObjects();
  const OverlayText& overlay = GetOverlayText();
  if (overlay.release) overlay.release();
  ReleaseSharedQuad();
}
