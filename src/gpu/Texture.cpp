// Texture references: name resolution, the GL id of the source, sizes, kinds and pixel read-back.
#include "gpu/Texture.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <utility>

#include "core/LogConsole.h"
#include "core/StringUtils.h"
#include "gpu/Framebuffer.h"
#include "gpu/GlContext.h"
#include "gpu/Images.h"
#include "gpu/RenderBuffer.h"
#include "gpu/TexturePreview.h"

// VariableTextureOf falls back to this object, so a variable without a texture at a component ends
// the chain here rather than at null.
Texture DefaultTexture;

namespace {
// A function-local static is built on first call, so any texture that resolves a name, even during
// static initialization, finds the lookups constructed.
TextureNameLookups& Lookups() {
  static TextureNameLookups lookups;
  return lookups;
}

// These two names are matched in ResolveBufferName before any effect or variable lookup, so no
// effect or variable with either name is ever reached.
constexpr char kCopyColorName[] = "#CopyColor#";
constexpr char kBufferDefaultName[] = "#BufferDefault#";
constexpr char kDepthSuffix[] = "#Depth";

// A variable's texture may itself name a variable; a name that leads back to itself must not
// recurse without end.
constexpr int32_t kMaxVariableNesting = 8;
// Counts the variable hops on the current call chain, shared by GetGLTexture, GetKind, GetWidth
// and GetHeight; NestingGuard raises it for one hop and lowers it on every exit from that scope.
int32_t variableNesting = 0;

struct NestingGuard {
  NestingGuard() { ++variableNesting; }
  ~NestingGuard() { --variableNesting; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
};

// Yields DefaultTexture when no lookup is installed or the variable has nothing at that component,
// so callers always get an object to call.
Texture* VariableTextureOf(VariableItem* variable, int32_t component) {
  Texture* texture = Lookups().variableTexture ? Lookups().variableTexture(variable, component) : nullptr;
  return texture ? texture : &DefaultTexture;
}

// Slot i's flag is kRenderBufferVectorLayer << i: slot 1 gives 0x2000000, the fluid bit. A buffer
// that asks for a layer it does not yet hold counts as not ready.
bool AllDisplaysPresent(const RenderBuffer& buffer) {
  for (int32_t i = 0; i < kDisplaySlotCount; ++i) {
    if ((buffer.flags & (kRenderBufferVectorLayer << i)) && !buffer.displays[i]) return false;
  }
  return true;
}

// Makes the GL objects on first use and returns 0 if that fails. A two-sided framebuffer picks
// depth[0] or depth[1] by the low bit of currentSide; a one-sided one always uses depth[0].
uint32_t CurrentDepthTexture(Framebuffer& framebuffer) {
  if (!framebuffer.glObjects) framebuffer.CreateGLObjects();
  if (!framebuffer.glObjects) return 0;
  const int32_t side = framebuffer.IsTwoSided() ? (framebuffer.currentSide & 1) : 0;
  return framebuffer.glObjects->depth[side];
}
}  // namespace

void SetTextureNameLookups(const TextureNameLookups& lookups) { Lookups() = lookups; }
const TextureNameLookups& GetTextureNameLookups() { return Lookups(); }

// "Blur#Depth" gives 4; "Blur" gives -1.
int32_t FindLastHash(const std::string& text) {
  const size_t at = text.rfind('#');
  return at == std::string::npos ? -1 : static_cast<int32_t>(at);
}

Texture::Texture(const Texture& other) : Dependency(other) { CopySourcesFrom(other); }

// Releasing first makes this texture leave its old image's user list and drop its effect link
// before it takes the other's sources.
Texture& Texture::operator=(const Texture& other) {
  if (this == &other) return *this;
  ReleaseSource();
  CopySourcesFrom(other);
  return *this;
}

// Members start at their defaults, so TakeFrom's swaps leave the moved-from object with null
// sources.
Texture::Texture(Texture&& other) noexcept { TakeFrom(other); }

Texture& Texture::operator=(Texture&& other) noexcept {
  if (this == &other) return *this;
  ReleaseSource();
  TakeFrom(other);
  return *this;
}

Texture::~Texture() {
  // The viewer must not keep showing a texture that is gone.
  if (TexturePreview* preview = TexturePreview::Existing(); preview && preview->texture == this) preview->Clear();
  ReleaseSource();
}

// Pointer sources are swapped, not copied, so the moved-from object gets this one's values, which
// are null after construction or ReleaseSource and so cannot be released twice.
void Texture::TakeFrom(Texture& other) {
  settings = std::move(other.settings);
  other.settings = TextureSettings();
  SetupUV = other.SetupUV;
  SetupMat = other.SetupMat;
  component = other.component;
  depth = other.depth;
  std::swap(framebuffer, other.framebuffer);
  std::swap(variable, other.variable);
  std::swap(rawId, other.rawId);
  std::swap(renderBuffer, other.renderBuffer);
  std::swap(renderBufferOwner, other.renderBufferOwner);
  std::swap(image, other.image);
  std::swap(cubemap, other.cubemap);
  // Image records list their users by address; without this replacement they would still list the
  // moved-from object.
  for (ImageRecord* record : {image, cubemap}) {
    if (!record) continue;
    std::replace(record->users.begin(), record->users.end(), static_cast<Texture*>(&other), this);
  }
  // Links are moved one at a time from the back until none remain, so each link ends up registered
  // on this object only.
  while (!other.dependencies.empty()) {
    Dependency* source = other.dependencies.back();
    other.RemoveDependency(source);
    AddDependency(source);
  }
  readBack.swap(other.readBack);
  std::swap(readBackId, other.readBackId);
  std::swap(readBackWidth, other.readBackWidth);
  std::swap(readBackHeight, other.readBackHeight);
  previewShown = other.previewShown;
  other.previewShown = false;
  if (TexturePreview* preview = TexturePreview::Existing()) preview->Retarget(&other, this);
}

// The read-back copy and previewShown are not copied, so a copy reads its pixels again on its
// first ReadPixels.
void Texture::CopySourcesFrom(const Texture& other) {
  settings = other.settings;
  SetupUV = other.SetupUV;
  SetupMat = other.SetupMat;
  framebuffer = other.framebuffer;
  variable = other.variable;
  component = other.component;
  rawId = other.rawId;
  depth = other.depth;
  if (other.image) {
    image = other.image;
    image->users.push_back(this);
  }
}

// Only the loss of the render buffer's owner matters here; other lost links leave the sources as
// they are.
void Texture::OnDependencyLost(Dependency* lost) {
  if (lost == renderBufferOwner) {
    renderBuffer = nullptr;
    renderBufferOwner = nullptr;
  }
}

void Texture::ClearRenderBufferSource() {
  renderBuffer = nullptr;
  // A texture that moved to another source no longer reads from that effect.
  if (renderBufferOwner) RemoveDependency(renderBufferOwner);
  renderBufferOwner = nullptr;
}

void Texture::ClearNameSources() {
  ClearRenderBufferSource();
  framebuffer = nullptr;
  variable = nullptr;
  rawId = 0;
}

// A file name wins over a buffer name: the buffer name is cleared and the image is allocated again
// unless the current image already has equal settings, so repeated GetGLTexture calls do not
// reload it.
void Texture::ResolveTextureName(Sequence* sequence) {
  if (!settings.fileName.empty()) {
    if (image && image->settings.Equals(settings)) return;
    settings.bufferName.clear();
    ClearNameSources();
    ReleaseCubemap();
    AllocImage();
    return;
  }
  if (!settings.bufferName.empty()) {
    ResolveBufferName(sequence);
    // When the buffer name finds no source, it falls through to SettleWithoutName just as an empty
    // name does.
    if (renderBuffer || variable || rawId || framebuffer) return;
  }
  SettleWithoutName();
}

void Texture::ResolveBufferName(Sequence* sequence) {
  const std::string& name = settings.bufferName;
  const bool isCopyName = name == kCopyColorName || name == kBufferDefaultName;
  // An unchanged source skips the lookup: a render buffer named "Blur" matches both "Blur" and
  // "Blur#Depth". A raw id is kept unless the name is a copy name, so the copy names are copied
  // again on every resolve.
  if (!image) {
    if (renderBuffer && (name == renderBuffer->name || name == renderBuffer->name + kDepthSuffix)) return;
    if (variable && Lookups().variableName) {
      const std::string* variableName = Lookups().variableName(variable);
      if (variableName && *variableName == name) return;
    }
    if (rawId != 0 && !isCopyName) return;
  }

  // Every old source is dropped before the lookups, so a name that finds nothing leaves the
  // texture with no source.
  ReleaseImage();
  ClearNameSources();
  ReleaseCubemap();

  // With no current buffer, or one without a framebuffer, rawId stays 0.
  if (name == kCopyColorName) {
    RenderBuffer* current = RenderBuffer::Current;
    if (current && current->framebuffer) rawId = current->framebuffer->CopyColor({1.0f, 1.0f}, {1.0f, 1.0f});
    return;
  }
  if (name == kBufferDefaultName) {
    if (!MainRenderBuffer.framebuffer) return;
    // When "Default" is the current target, a copy of its colour is taken; otherwise its colour
    // texture is sampled directly.
    if (RenderBuffer::Current == &MainRenderBuffer)
      rawId = MainRenderBuffer.framebuffer->CopyColor({1.0f, 1.0f}, {1.0f, 1.0f});
    else
      rawId = MainRenderBuffer.framebuffer->GetColorTexture(0);
    return;
  }

  // Effects are found only when a sequence is given; GetGLTexture passes null, so it never reaches
  // this lookup. The effect name is the text before the last '#': "Blur#Depth" gives "Blur" with
  // depth set, and "Blur" stays "Blur".
  if (sequence && Lookups().findEffectBuffer) {
    const int32_t hash = FindLastHash(name);
    const std::string effectName = hash < 0 ? name : name.substr(0, static_cast<size_t>(hash));
    RenderBuffer* buffer = nullptr;
    Dependency* owner = nullptr;
    // Without a link nothing would clear the pointer when the effect goes, so such a buffer is not
    // taken (the lookup reports it).
    if (Lookups().findEffectBuffer(sequence, effectName, &buffer, &owner) && buffer && owner) {
      renderBuffer = buffer;
      renderBufferOwner = owner;
      depth = EndsWith(name, kDepthSuffix);
      AddDependency(owner);
      return;
    }
  }

  // The variable lookup is reached both when no effect matched and when no sequence was given.
  if (Lookups().findTextureVariable) {
    int32_t index = 0;
    if (VariableItem* found = Lookups().findTextureVariable(name, &index)) {
      variable = found;
      component = index;
    }
  }
}

// With no name, a framebuffer handed over is kept (rawId dropped), or else a raw id, or else a
// cube map; without any of these everything is cleared. The image is always released.
void Texture::SettleWithoutName() {
  ReleaseImage();
  if (framebuffer) {
    rawId = 0;
  } else if (rawId != 0) {
    framebuffer = nullptr;
  } else if (cubemap) {
    ClearNameSources();
    return;
  } else {
    framebuffer = nullptr;
    rawId = 0;
  }
  ClearRenderBufferSource();
  variable = nullptr;
  ReleaseCubemap();
}

// Sources are tried in this order: render buffer, framebuffer, image, cube map, variable, raw id.
// Because resolving a render buffer clears the other sources, a buffer without a size, a
// framebuffer or its display layers yields 0.
uint32_t Texture::GetGLTexture(float* uvScale) {
  ResolveTextureName(nullptr);
  if (uvScale) uvScale[0] = uvScale[1] = 1.0f;
  if (renderBuffer && renderBuffer->width != 0 && renderBuffer->height != 0 && renderBuffer->framebuffer &&
      AllDisplaysPresent(*renderBuffer)) {
    if (uvScale) {
      uvScale[0] = renderBuffer->viewportScale.x;
      uvScale[1] = renderBuffer->viewportScale.y;
    }
    Framebuffer& target = *renderBuffer->framebuffer;
    return depth ? CurrentDepthTexture(target) : target.GetColorTexture(0);
  }
  if (framebuffer) return framebuffer->GetColorTexture(0);
  if (image) return image->glId;
  if (cubemap) return cubemap->glId;
  if (variable) {
    // At eight nested variable hops the chain stops and yields 0, so a name that leads back to
    // itself ends.
    if (variableNesting >= kMaxVariableNesting) return 0;
    NestingGuard guard;
    return VariableTextureOf(variable, component)->GetGLTexture(uvScale);
  }
  return rawId;
}

// Render-buffer, framebuffer and raw-id sources report kind 0, so they bind as GL_TEXTURE_2D.
int32_t Texture::GetKind() {
  if (image) return image->kind;
  if (cubemap) return cubemap->kind;
  if (variable && variableNesting < kMaxVariableNesting) {
    NestingGuard guard;
    return VariableTextureOf(variable, component)->GetKind();
  }
  return 0;
}

// Sizes are read without resolving, so they reflect the last resolve; a render buffer reports its
// size even while GetGLTexture would yield 0 for it.
int32_t Texture::GetWidth() {
  if (image) return image->width;
  if (cubemap) return cubemap->width;
  if (renderBuffer) return renderBuffer->width;
  if (framebuffer) return framebuffer->width;
  if (variable && variableNesting < kMaxVariableNesting) {
    NestingGuard guard;
    return VariableTextureOf(variable, component)->GetWidth();
  }
  return 0;
}

int32_t Texture::GetHeight() {
  if (image) return image->height;
  if (cubemap) return cubemap->height;
  if (renderBuffer) return renderBuffer->height;
  if (framebuffer) return framebuffer->height;
  if (variable && variableNesting < kMaxVariableNesting) {
    NestingGuard guard;
    return VariableTextureOf(variable, component)->GetHeight();
  }
  return 0;
}

bool Texture::HasSource() const { return image || renderBuffer || variable || framebuffer || rawId != 0 || cubemap; }

std::string Texture::GetDisplayName() const {
  if (renderBuffer) return renderBuffer->name;
  if (framebuffer) return framebuffer->name;
  if (image) return image->settings.fileName.empty() ? image->settings.bufferName : image->settings.fileName;
  if (cubemap) return cubemap->settings.fileName.empty() ? cubemap->settings.bufferName : cubemap->settings.fileName;
  if (!settings.fileName.empty()) return settings.fileName;
  return settings.bufferName;
}

// shrink_to_fit frees the read-back memory too, not just its contents.
void Texture::ReleaseSource() {
  if (image) ReleaseImage();
  if (cubemap) ReleaseCubemap();
  ClearNameSources();
  settings.fileName.clear();
  settings.bufferName.clear();
  readBack.clear();
  readBack.shrink_to_fit();
  readBackId = 0;
  readBackWidth = readBackHeight = 0;
}

// GetGLTexture resolves first, so the id and sizes checked below belong to the current source.
const uint8_t* Texture::ReadPixels() {
  const uint32_t id = GetGLTexture(nullptr);
  if (id == 0) return nullptr;
  const int32_t width = GetWidth(), height = GetHeight();
  if (width <= 0 || height <= 0) return nullptr;
  // A cube map cannot be read as one 2D picture.
  if (GetKind() >= 4) return nullptr;
  // The cached copy is keyed on id, width and height; a 256 x 128 texture is read once into 131072
  // bytes and is then returned until one of the three changes.
  if (!readBack.empty() && readBackId == id && readBackWidth == width && readBackHeight == height)
    return readBack.data();
  readBack.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u, 0);
  readBackId = id;
  readBackWidth = width;
  readBackHeight = height;
  // Whoever drew the texture last may still be drawing it (see WaitForGpuCommands); the read-back
  // stalls anyway.
  WaitForGpuCommands();
  glBindTexture(GL_TEXTURE_2D, id);
  // RGBA8 rows are always a multiple of 4 bytes, so an alignment of 4 adds no row padding to the
  // copy.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, readBack.data());
  return readBack.data();
}
