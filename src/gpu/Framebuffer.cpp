// Framebuffer creation, binding, clearing, ping-pong and copy; the global list of GL object sets.
#include "gpu/Framebuffer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/LogConsole.h"
#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"

namespace {

// Every GL object set alive, so that teardown can release those whose owners outlive the window.
std::vector<FramebufferGLObjects*>& LiveSets() {
  static std::vector<FramebufferGLObjects*> sets;
  return sets;
}

void Unlist(FramebufferGLObjects* set) {
  auto& sets = LiveSets();
  sets.erase(std::remove(sets.begin(), sets.end(), set), sets.end());
}

CopyColorDrawer copyColorDrawer = nullptr;

// True when a blit writes what the copy shader's draw would: a blit skips the stencil test, the
// colour mask and the logic op, which the draw obeys (its 2D bind turns blending off itself).
bool BlitWritesLikeADraw() {
  if (glIsEnabled(GL_STENCIL_TEST) || glIsEnabled(GL_COLOR_LOGIC_OP)) return false;
  GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  return mask[0] && mask[1] && mask[2] && mask[3];
}

GLint CurrentFramebufferBinding() {
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  return bound;
}

constexpr int32_t kMaxFramebufferSize = 65535;  // sizes are kept as 16-bit values

// Sampling of the texture bound to GL_TEXTURE_2D.
void SetSampling(GLint filter, GLint wrap) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

// Attaches a texture to fbo and keeps the caller's framebuffer bound; drawNothing turns the draw
// buffer off (a depth-only target).
void AttachTexture(GLuint fbo, GLenum attachment, GLuint texture, bool drawNothing = false) {
  const GLint saved = CurrentFramebufferBinding();
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture, 0);
  if (drawNothing) glDrawBuffer(GL_NONE);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved));
}

}  // namespace

uint32_t NormalizeFramebufferFlags(uint32_t flags) {
  if (flags & 0x7e00u) flags |= kFbColor;
  if (flags & kFbDepthOnly) flags &= ~0x7e0du;
  return flags;
}

int32_t LiveFramebufferGLObjectCount() { return static_cast<int32_t>(LiveSets().size()); }

void ReleaseAllFramebufferGLObjects() {
  std::vector<FramebufferGLObjects*> sets;
  sets.swap(LiveSets());
  for (FramebufferGLObjects* set : sets) {
    set->FreeGLObjects();
    // The owner may live on (a static); it must not keep a pointer to the freed set.
    if (set->owner && set->owner->glObjects == set) set->owner->glObjects = nullptr;
    delete set;
  }
}

void SetCopyColorDrawer(CopyColorDrawer drawer) { copyColorDrawer = drawer; }
CopyColorDrawer GetCopyColorDrawer() { return copyColorDrawer; }

// ---- FramebufferGLObjects ----

void FramebufferGLObjects::CreateSide(int32_t side) {
  glGenFramebuffers(1, &fbo[side]);
  if (flags & kFbColor) CreateColorTexture(side);
  if ((flags & (kFbDepth | kFbDepthStencil)) == kFbDepth) CreateDepthTexture(side);
  if (flags & kFbDepthStencil) CreateDepthStencilTexture(side);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo[side]);
  // The status is informative only: IsComplete checks the attachments that were asked for.
  (void)glCheckFramebufferStatus(GL_FRAMEBUFFER);
}

void FramebufferGLObjects::CreateColorTexture(int32_t side) {
  if (flags & kFbDepthOnly) return;
  glGenTextures(1, &color[side]);
  glBindTexture(GL_TEXTURE_2D, color[side]);
  SetSampling((flags & kFbNearest) ? GL_NEAREST : GL_LINEAR, (flags & kFbRepeat) ? GL_REPEAT : GL_CLAMP_TO_EDGE);

  int32_t channels = 4;
  GLenum format = GL_RGBA;
  switch (flags & kFbChannelMask) {
    case kFbChannels1:
      channels = 1;
      format = GL_RED;
      break;
    case kFbChannels2:
      channels = 2;
      format = GL_RG;
      break;
    case kFbChannels3:
      channels = 3;
      format = GL_RGB;
      break;
    default:
      break;
  }
  uint32_t type = flags & kFbTypeMask;
  if (type == 0) type = kFbUint8;
  int32_t bits = 8;
  if (type & kFbUint8) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, format, GL_UNSIGNED_BYTE, nullptr);
  } else {
    const bool half = (type & kFbFloat16) != 0;
    bits = half ? 16 : 32;
    glTexImage2D(GL_TEXTURE_2D, 0, half ? GL_RGBA16F : GL_RGBA32F, width, height, 0, format, GL_FLOAT, nullptr);
  }
  bitsPerChannel = static_cast<uint16_t>(bits);
  bitsPerPixel = static_cast<uint16_t>(channels * bits);

  AttachTexture(fbo[side], GL_COLOR_ATTACHMENT0, color[side]);
}

void FramebufferGLObjects::CreateDepthTexture(int32_t side) {
  const bool depthOnly = (flags & kFbDepthOnly) != 0;
  glGenTextures(1, &depth[side]);
  glBindTexture(GL_TEXTURE_2D, depth[side]);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, width, height, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
  SetSampling(depthOnly ? GL_LINEAR : GL_NEAREST, GL_CLAMP_TO_EDGE);
  AttachTexture(fbo[side], GL_DEPTH_ATTACHMENT, depth[side], depthOnly);
}

void FramebufferGLObjects::CreateDepthStencilTexture(int32_t side) {
  if (flags & kFbDepthOnly) return;
  if (depth[side] != 0 && depth[side] != depthStencil[side]) glDeleteTextures(1, &depth[side]);
  depth[side] = 0;
  glGenTextures(1, &depthStencil[side]);
  glBindTexture(GL_TEXTURE_2D, depthStencil[side]);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, width, height, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
               nullptr);
  SetSampling(GL_NEAREST, GL_CLAMP_TO_EDGE);
  AttachTexture(fbo[side], GL_DEPTH_STENCIL_ATTACHMENT, depthStencil[side]);
  depth[side] = depthStencil[side];
}

void FramebufferGLObjects::FreeGLObjects() {
  const GLsizei n = (flags & kFbTwoSided) ? 2 : 1;
  if (fbo[0] != 0) glDeleteFramebuffers(n, fbo);
  if (color[0] != 0) glDeleteTextures(n, color);
  if (depthStencil[0] != 0) {
    glDeleteTextures(n, depthStencil);
    // The depth entries alias the depth-stencil textures: never delete a name twice.
    for (int s = 0; s < 2; ++s) {
      if (depth[s] == depthStencil[s]) depth[s] = 0;
    }
  }
  if (depth[0] != 0 || depth[1] != 0) glDeleteTextures(n, depth);
  for (int s = 0; s < 2; ++s) fbo[s] = color[s] = depth[s] = depthStencil[s] = 0;
}

// ---- Framebuffer ----

Framebuffer::~Framebuffer() {
  if (IsGlContextAlive()) {
    Destroy();
    ReleaseGLObjects();
    return;
  }
  // No context any more: its GL names died with it; only the record is ours to free.
  if (glObjects) {
    Unlist(glObjects);
    delete glObjects;
    glObjects = nullptr;
  }
}

void Framebuffer::Create(const std::string& framebufferName, int32_t w, int32_t h, uint32_t framebufferFlags,
                         bool makeGLObjects) {
  if (w == 0 || h == 0) return;
  if (w < 0 || h < 0 || w > kMaxFramebufferSize || h > kMaxFramebufferSize) {
    LogPrintf(GetLog(), "[error] Framebuffer %s: invalid size %dx%d\n", framebufferName.c_str(), w, h);
    return;
  }
  const uint32_t normalized = NormalizeFramebufferFlags(framebufferFlags);
  if (w == width && h == height && normalized == flags) return;
  ReleaseGLObjects();
  LogPrintf(GetLog(), "[Framebuffer] create %s %dx%d\n", framebufferName.c_str(), w, h);
  name = framebufferName;
  width = w;
  height = h;
  flags = normalized;
  // A one-sided target has only side 0; a side left at 1 would address textures that do not exist.
  if (!IsTwoSided()) currentSide = 0;
  if (makeGLObjects) CreateGLObjects();
  created = true;
}

void Framebuffer::Destroy() {
  if (!created || width == 0 || height == 0) return;
  LogPrintf(GetLog(), "[Framebuffer] destroy %s %dx%d\n", name.c_str(), width, height);
  ReleaseGLObjects();
  width = height = 0;
  name.clear();
  created = false;
}

void Framebuffer::RestoreAfterBuild(int32_t savedFramebuffer, int32_t keptSide) {
  const bool ownedByCurrent = RenderBuffer::Current && RenderBuffer::Current->framebuffer.get() == this;
  if (ownedByCurrent && glObjects) {
    // The current render buffer goes on drawing into this framebuffer.
    glBindFramebuffer(GL_FRAMEBUFFER, glObjects->fbo[keptSide & 1]);
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(savedFramebuffer));
  }
}

void Framebuffer::CreateGLObjects() {
  ReleaseGLObjects();
  if (width <= 0 || height <= 0) return;
  auto* set = new FramebufferGLObjects;
  set->owner = this;
  set->width = static_cast<uint16_t>(width);
  set->height = static_cast<uint16_t>(height);
  set->flags = flags;
  glObjects = set;
  LiveSets().push_back(set);
  const GLint saved = CurrentFramebufferBinding();
  set->CreateSide(0);
  if (IsTwoSided()) set->CreateSide(1);
  // The current side, not the side built last: drawing and reading must meet on the same side.
  RestoreAfterBuild(saved, IsTwoSided() ? currentSide : 0);
}

void Framebuffer::ReleaseGLObjects() {
  if (!glObjects) return;
  glObjects->FreeGLObjects();
  Unlist(glObjects);
  delete glObjects;
  glObjects = nullptr;
}

uint32_t Framebuffer::GetColorTexture(int32_t side) {
  if (!glObjects) CreateGLObjects();
  if (!glObjects) return 0;
  const int32_t index = IsTwoSided() ? ((currentSide + side) & 1) : 0;
  return glObjects->color[index];
}

uint32_t Framebuffer::GetFramebufferObject(int32_t side) {
  if (!glObjects) CreateGLObjects();
  if (!glObjects) return 0;
  const int32_t index = IsTwoSided() ? ((currentSide + side) & 1) : 0;
  return glObjects->fbo[index];
}

void Framebuffer::Bind(FramebufferBinding& binding, int32_t side, glm::vec2 scale) {
  GLint viewport[4] = {0, 0, 0, 0};
  binding.framebuffer = CurrentFramebufferBinding();
  glGetIntegerv(GL_VIEWPORT, viewport);
  binding.x = viewport[0];
  binding.y = viewport[1];
  binding.width = viewport[2];
  binding.height = viewport[3];
  glViewport(0, 0, std::max(1, static_cast<int>(std::roundf(static_cast<float>(width) * scale.x))),
             std::max(1, static_cast<int>(std::roundf(static_cast<float>(height) * scale.y))));
  if (!glObjects) CreateGLObjects();
  const int32_t index = IsTwoSided() ? ((currentSide + side) & 1) : 0;
  glBindFramebuffer(GL_FRAMEBUFFER, glObjects ? glObjects->fbo[index] : 0);
}

void Framebuffer::RestoreBinding() { RestoreBinding(savedBinding); }

void Framebuffer::RestoreBinding(FramebufferBinding& binding) {
  glViewport(binding.x, binding.y, binding.width, binding.height);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(binding.framebuffer));
  binding.framebuffer = 0;
}

void Framebuffer::Clear() {
  glClearColor(clearColor.r, clearColor.g, clearColor.b, clearColor.a);
  glClearDepth(1.0);
  glClearStencil(0);
  GLbitfield mask = 0;
  if (glObjects) {
    if (flags & kFbColor) mask |= GL_COLOR_BUFFER_BIT;
    if (flags & kFbDepth) mask |= GL_DEPTH_BUFFER_BIT;
    if (flags & kFbDepthStencil) mask |= GL_STENCIL_BUFFER_BIT;
  }
  glClear(mask);
}

void Framebuffer::EnableSwap() {
  if (IsTwoSided()) return;
  flags |= kFbTwoSided;
  if (!glObjects) return;
  glObjects->flags = flags;
  const GLint saved = CurrentFramebufferBinding();
  glObjects->CreateSide(1);
  // Side 1 stays bound: the Swap that usually follows makes it the current side.
  RestoreAfterBuild(saved, 1);
}

void Framebuffer::Swap() {
  if (!IsTwoSided()) {
    LogPrintf(GetLog(), "[WARNING] %s : dynamic creation of swap buffers. Consider flag it at creation.", name.c_str());
    EnableSwap();
  }
  currentSide = 1 - currentSide;
}

uint32_t Framebuffer::CopyColor(glm::vec2 uvScale, glm::vec2 viewportScale) {
  EnableSwap();
  const uint32_t source = GetColorTexture(0);
  if (source == 0) return 0;
  FramebufferBinding local;
  Bind(local, 1, viewportScale);
  glDisable(GL_DEPTH_TEST);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, source);
  // Whole picture to whole picture in 8 bits: the copy shader's sampling lands on texel centres and
  // its clamp to 0..1 changes no 8-bit value, so a blit gives the same pixels; between two sides of
  // one framebuffer it is a plain memory copy on the software rasteriser, where the shader is a
  // full-screen pass (about 100 times the instructions). Float targets keep the shader's clamp, and
  // a caller's stencil test, colour mask or logic op keeps the draw that obeys them.
  const uint32_t type = flags & kFbTypeMask;
  const bool eightBit = type == 0 || (type & kFbUint8) != 0;
  if (eightBit && uvScale == glm::vec2(1.0f) && viewportScale == glm::vec2(1.0f) && BlitWritesLikeADraw()) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GetFramebufferObject(0));
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  } else if (!copyColorDrawer || !copyColorDrawer(source, uvScale, glm::vec4(1.0f))) {
    // No copy shader yet (early start-up, tests of this layer): a filtered blit scales the same way.
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GetFramebufferObject(0));
    glBlitFramebuffer(0, 0, std::max(1, static_cast<int>(std::roundf(w * uvScale.x))),
                      std::max(1, static_cast<int>(std::roundf(h * uvScale.y))), 0, 0,
                      std::max(1, static_cast<int>(std::roundf(w * viewportScale.x))),
                      std::max(1, static_cast<int>(std::roundf(h * viewportScale.y))), GL_COLOR_BUFFER_BIT, GL_LINEAR);
  }
  RestoreBinding(local);
  return GetColorTexture(1);
}

void Framebuffer::AddStencilBuffer() {
  if (flags & kFbDepthStencil) return;
  flags |= kFbDepthStencil;
  if (!glObjects) return;
  glObjects->flags = flags;
  if (flags & kFbDepthOnly) return;
  const int32_t sides = IsTwoSided() ? 2 : 1;
  for (int32_t s = 0; s < sides; ++s) {
    if (glObjects->fbo[s] == 0) continue;
    glObjects->CreateDepthStencilTexture(s);
  }
}

bool Framebuffer::EnsureGLObjects() {
  if (!glObjects && created) CreateGLObjects();
  return IsComplete();
}

bool Framebuffer::IsComplete() const {
  if (width == 0 || height == 0 || !glObjects) return false;
  const int32_t sides = IsTwoSided() ? 2 : 1;
  for (int32_t s = 0; s < sides; ++s) {
    if ((flags & kFbColor) && glObjects->color[s] == 0) return false;
    if ((flags & kFbDepth) && glObjects->depth[s] == 0) return false;
    if ((flags & kFbDepthStencil) && glObjects->depthStencil[s] == 0) return false;
  }
  return true;
}
