// Texture: the one reference type for everything an effect, a variable or a vector material samples:
// an image file (shared decode), a cube map, another effect's render buffer by name (colour or
// "#Depth"), a copy of the picture so far ("#CopyColor#", "#BufferDefault#"), a texture variable, a
// framebuffer or a GL texture handed over directly. Names resolve lazily to a source; GetGLTexture
// gives the GL id. Effects and variables live above this layer: they install the name lookups.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "gpu/Dependency.h"
#include "gpu/TextureSettings.h"

class Framebuffer;
class RenderBuffer;
class Sequence;      // reached only through the installed lookups
class VariableItem;  // reached only through the installed lookups
struct ImageRecord;
class Texture;

// Lookups of names that live above this layer. The effects layer installs them at start-up; until
// then effect and variable names find nothing.
struct TextureNameLookups {
  // The render buffer of the effect named effectName in sequence or, failing that, in the sequences
  // that enclose it, outward to the root, with the link object of that effect. False when no effect
  // with a render buffer (and a link object) is found.
  bool (*findEffectBuffer)(Sequence* sequence, const std::string& effectName, RenderBuffer** buffer,
                           Dependency** effect) = nullptr;
  // A variable or seed by name ("name", "name.component", "name[index]") that holds textures, and
  // the component index; null when there is none.
  VariableItem* (*findTextureVariable)(const std::string& name, int32_t* component) = nullptr;
  // The variable's texture of a component, null when it has none there.
  Texture* (*variableTexture)(VariableItem* variable, int32_t component) = nullptr;
  // The variable's name, compared with the buffer name to skip a lookup.
  const std::string* (*variableName)(const VariableItem* variable) = nullptr;
};
void SetTextureNameLookups(const TextureNameLookups& lookups);
const TextureNameLookups& GetTextureNameLookups();

class Texture : public Dependency {
 public:
  Texture() = default;
  // Copies names, settings, setup vectors and the sources that can be shared safely: a copy of an
  // image texture is another user of the image; a framebuffer, variable or raw id is copied as is.
  // A render-buffer source (it needs its own link) and a cube map (owned by one texture) are not:
  // the copy resolves them again. Links are never copied.
  Texture(const Texture& other);
  Texture& operator=(const Texture& other);
  // A move hands everything over, cube map and links included, so that containers of textures
  // may grow: the image and the cube map list the new object as their user.
  Texture(Texture&& other) noexcept;
  Texture& operator=(Texture&& other) noexcept;
  ~Texture() override;

  // Clears the render-buffer source when the effect that owns it goes.
  void OnDependencyLost(Dependency* lost) override;

  // Settles the source from the names. Effects call it with their sequence at load and when the
  // names change; GetGLTexture calls it with null every time.
  void ResolveTextureName(Sequence* sequence);
  // Resolves, then the GL id of the source (0 when none); uvScale (two floats) receives the UV
  // scale of a render-buffer source, (1, 1) otherwise.
  uint32_t GetGLTexture(float* uvScale = nullptr);
  // Image kind (0..3 bind as GL_TEXTURE_2D, 4..6 as GL_TEXTURE_CUBE_MAP).
  int32_t GetKind();
  int32_t GetWidth();
  int32_t GetHeight();
  bool HasSource() const;
  std::string GetDisplayName() const;
  // Drops every source (image and cube map released) and empties both names.
  void ReleaseSource();
  // The texture's pixels, RGBA8 bottom row first, read back from the GPU; null when there is no GL
  // texture or no size. The copy is this texture's own and is kept while its GL id and size stay
  // the same (a second call returns it without reading again); ReleaseSource drops it.
  const uint8_t* ReadPixels();

  // Editor tools (Dear ImGui): where the texture comes from as one coloured text, and the
  // sampling editor (filter, wraps, setup vectors), which resolves the texture again on a change.
  void DrawSourceLabel() const;
  bool EditTextureSampling();
  // A small eye button that opens the texture viewer on `texture` (flag: the preview flag to set,
  // the texture's own when null; filter: the viewer's file filter, its default when null), or
  // closes the viewer when it already shows this texture. True when pressed.
  static bool DrawViewButton(Texture* texture, const std::string& name, bool* flag, const char* filter);

  // Image files (see Images.h).
  void AllocImage();
  void ReleaseImage();
  // A new, empty cube map sized for the framebuffer, which the owner renders into.
  void AllocCubemap(Framebuffer* source);
  void ReleaseCubemap();

  // Hands a framebuffer over as the source (the owner keeps it alive while set).
  void SetFramebufferSource(Framebuffer* source) { framebuffer = source; }
  // Hands a GL texture over as the source (not owned).
  void SetRawTexture(uint32_t id) { rawId = id; }

  TextureSettings settings;
  glm::vec4 SetupUV = glm::vec4(1.0f, 1.0f, 1.0f, 1.0f);
  glm::vec4 SetupMat = glm::vec4(1.0f, 1.0f, 1.0f, 1.0f);
  RenderBuffer* renderBuffer = nullptr;     // not owned: the render buffer of the named effect
  Framebuffer* framebuffer = nullptr;       // not owned
  VariableItem* variable = nullptr;         // not owned
  int32_t component = 0;                    // texture index inside the variable
  ImageRecord* image = nullptr;             // shared
  ImageRecord* cubemap = nullptr;           // this texture's own
  uint32_t rawId = 0;                       // a copy made for the two copy names, or handed over
  bool depth = false;                       // "#Depth": the render buffer's depth texture
  bool previewShown = false;                // set while the texture viewer shows this texture
  Dependency* renderBufferOwner = nullptr;  // the linked effect whose render buffer is the source

 private:
  void CopySourcesFrom(const Texture& other);
  void TakeFrom(Texture& other);
  void ClearRenderBufferSource();
  void ClearNameSources();
  void ResolveBufferName(Sequence* sequence);
  void SettleWithoutName();

  std::vector<uint8_t> readBack;
  uint32_t readBackId = 0;
  int32_t readBackWidth = 0;
  int32_t readBackHeight = 0;
};

// Stands in wherever a texture variable has no texture array; yields GL id 0.
extern Texture DefaultTexture;

// Index of the last '#' of text, or -1 when there is none.
int32_t FindLastHash(const std::string& text);
