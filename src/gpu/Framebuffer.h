// Framebuffer: the one render-target type (colour / depth / depth-stencil textures chosen by a flag
// word, optionally two sides for ping-pong). Used by render buffers, display layers, texture
// variables, seed textures and effects. GL objects are made on demand and listed globally so that
// teardown can release whatever is still alive while the context is current.
#pragma once

#include <cstdint>
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

// Flag bits of the framebuffer word.
enum FramebufferFlag : uint32_t {
  kFbColor = 0x1u,
  kFbDepth = 0x2u,
  kFbDepthStencil = 0x4u,
  kFbRepeat = 0x100u,
  kFbNearest = 0x200u,
  kFbUint8 = 0x400u,
  kFbFloat16 = 0x800u,
  kFbFloat32 = 0x1000u,
  kFbTypeMask = 0x1c00u,
  kFbChannels1 = 0x2000u,
  kFbChannels2 = 0x4000u,
  kFbChannels3 = 0x6000u,
  kFbChannelMask = 0x6000u,
  kFbDepthOnly = 0x10000000u,
  kFbTwoSided = 0x20000000u,
  kFbMainBuffer = 0x40000000u,
};

// GL state saved by Framebuffer::Bind and restored by RestoreBinding.
struct FramebufferBinding {
  int32_t framebuffer = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

class Framebuffer;

// The GL objects of one framebuffer; entry [s] belongs to side s.
struct FramebufferGLObjects {
  Framebuffer* owner = nullptr;
  uint32_t fbo[2] = {0, 0};
  uint32_t color[2] = {0, 0};
  uint32_t depth[2] = {0, 0};  // aliases depthStencil[s] when that exists
  uint32_t depthStencil[2] = {0, 0};
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t bitsPerPixel = 0;
  uint16_t bitsPerChannel = 0;
  uint32_t flags = 0;

  void CreateSide(int32_t side);
  void CreateColorTexture(int32_t side);
  void CreateDepthTexture(int32_t side);
  void CreateDepthStencilTexture(int32_t side);
  // Deletes the GL objects (one or two of each as the two-sided flag says).
  void FreeGLObjects();
};

class Framebuffer {
 public:
  Framebuffer() = default;
  // Runs Destroy while the context is alive; otherwise only forgets its (dead) GL names.
  ~Framebuffer();
  Framebuffer(const Framebuffer&) = delete;
  Framebuffer& operator=(const Framebuffer&) = delete;

  // No-op for a zero size or when size and normalised flags are unchanged. Without makeGLObjects
  // the record is described and its GL objects wait for the first call that needs them (an owner
  // that may never draw into it then allocates and clears nothing).
  void Create(const std::string& framebufferName, int32_t w, int32_t h, uint32_t framebufferFlags,
              bool makeGLObjects = true);
  void Destroy();
  void CreateGLObjects();
  void ReleaseGLObjects();

  // Colour texture of side (current + side) mod 2; 0 without a colour attachment.
  uint32_t GetColorTexture(int32_t side = 0);
  // FBO of side (current + side) mod 2, GL objects made on demand; 0 when there is none.
  uint32_t GetFramebufferObject(int32_t side = 0);
  // Saves FBO binding and viewport into `binding`, sets the scaled viewport and binds the side.
  void Bind(FramebufferBinding& binding, int32_t side = 0, glm::vec2 scale = glm::vec2(1.0f, 1.0f));
  // Restores this record's saved binding (filled by Bind(savedBinding, ...)).
  void RestoreBinding();
  static void RestoreBinding(FramebufferBinding& binding);
  // Clears whatever framebuffer is bound with the attachments this one has.
  void Clear();
  void EnableSwap();
  void Swap();
  // Copies the current side's colour into the other side (UV-scaled, into the scaled viewport) and
  // returns the other side's colour texture. Needs the copy drawer of the shader layer.
  uint32_t CopyColor(glm::vec2 uvScale, glm::vec2 viewportScale);
  void AddStencilBuffer();
  bool IsComplete() const;
  // Makes the GL objects of a described target now; true when it is complete.
  bool EnsureGLObjects();

  bool IsTwoSided() const { return (flags & kFbTwoSided) != 0; }

  std::string name;
  int32_t width = 0;
  int32_t height = 0;
  int32_t currentSide = 0;
  uint32_t flags = 0;
  FramebufferGLObjects* glObjects = nullptr;
  glm::vec4 clearColor = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
  FramebufferBinding savedBinding;
  bool created = false;

 private:
  // Restores the binding saved before a build, unless RenderBuffer::Current owns this framebuffer:
  // then keptSide's FBO stays bound.
  void RestoreAfterBuild(int32_t savedFramebuffer, int32_t keptSide);
};

// Normalises a flag word the way Framebuffer::Create stores it.
uint32_t NormalizeFramebufferFlags(uint32_t flags);

// Number of GL object sets alive (tests and teardown checks).
int32_t LiveFramebufferGLObjectCount();
// Teardown: releases every GL object set still alive and unlinks it from its framebuffer.
// Call while the context is current, before the window is destroyed.
void ReleaseAllFramebufferGLObjects();

// Seam to the shader layer: draws `texture` (already bound on unit 0) over the current viewport
// with the built-in copy shader, UVs scaled by uvScale and colour clamped to maxColor.
// Returns false when the shader is not available (nothing drawn).
using CopyColorDrawer = bool (*)(uint32_t texture, glm::vec2 uvScale, glm::vec4 maxColor);
void SetCopyColorDrawer(CopyColorDrawer drawer);
CopyColorDrawer GetCopyColorDrawer();
