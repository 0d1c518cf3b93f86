// Texture variables: variables whose values are textures. A list of image files chosen by
// configuration or by a seed, a list of PBR map pairs (the second map follows the first by name), a
// render target that effects draw into, and a cube map that shader passes render. Effects and
// shaders name them like any variable; a Texture takes one as its source through the lookups.
#pragma once

#include <cstdint>
#include <vector>

#include "gpu/Framebuffer.h"
#include "gpu/Texture.h"
#include "gpu/TextureSettings.h"
#include "model/Variable.h"

// Names the components "#0".."#n-1" ("#0" alone for 0) and returns the count. A negative count is
// taken as 0; counts above kMaxVariableComponents are limited to it.
int32_t InitTextureComponents(VariableItem& variable, int32_t count);

// n image files, one texture per component.
class VariableTexture : public VariableItem {
 public:
  VariableTexture(const char* name, int32_t textureCount, const TextureSettings* settings);
  void DrawEditor() override;
  // "Texs": texture records {"file", "slot", "uvx".., "matx"..}.
  void LoadJson(const Json::Value& entry) override;
  void SaveJson(Json::Value& entry) override;
  // Selects the component (clamped to the list) and loads its image when it has none yet.
  void RefreshTexture(int32_t component) override;

  int32_t selected = 0;
  bool preview = false;
  std::vector<Texture> textures;  // sized once: readers keep pointers into it
};

// The viewer's file filter for the first maps of PBR pairs.
inline constexpr char kPbrFilter[] = "RGBH.png|RGBH.jpg";

// n PBR pairs: two textures per component, the second map derived from the first.
class VariableTexturePbr : public VariableItem {
 public:
  VariableTexturePbr(const char* name, int32_t pairCount);
  void DrawEditor() override;
  // "Texs" as VariableTexture, with even slots only; each loaded pair derives its second map.
  void LoadJson(const Json::Value& entry) override;
  void SaveJson(Json::Value& entry) override;
  void RefreshTexture(int32_t component) override;
  // A first map named "..RGBH.." gives the second map the same name with "NNOK." (same sampling,
  // UV and matrix) and loads it when the first has a source and the second none.
  void SyncMapPair(Texture* first);

  int32_t selected = 0;
  bool preview = false;
  std::vector<Texture> textures;
};

// A render target: readers of the variable see the framebuffer's current colour texture.
class VariableTextureBuf : public VariableItem {
 public:
  VariableTextureBuf(const char* name, int32_t width, int32_t height, uint32_t framebufferFlags);
  void DrawEditor() override;
  // "uvx".."uvw" and "matx".."matw" in the entry itself.
  void LoadJson(const Json::Value& entry) override;
  void SaveJson(Json::Value& entry) override;
  void RefreshTexture(int32_t component) override;

  bool preview = false;
  Framebuffer framebuffer;
  Texture texture;

 protected:
  // Without makeGLObjects the framebuffer is only described (see Framebuffer::Create).
  VariableTextureBuf(int32_t type, const char* name, int32_t width, int32_t height, uint32_t framebufferFlags,
                     bool makeGLObjects = true);
};

// A cube map whose faces are max(width, height) square; the framebuffer is what its passes draw into
// before each face is copied into the cube map.
class VariableTextureCube : public VariableTextureBuf {
 public:
  // Without allocate the framebuffer is described and neither it nor the cube map gets storage
  // until RebuildCubemap: for an owner that sets its real size when its entry loads.
  VariableTextureCube(const char* name, int32_t width, int32_t height, uint32_t framebufferFlags,
                      bool allocate = true);
  void RefreshTexture(int32_t /*component*/) override {}
  // Re-creates the framebuffer at size x size and gives the texture a new cube map of that size.
  void RebuildCubemap(int32_t size);
};

// Shared by the list kinds and their seeds: applies the "Texs" records of an entry to textures
// (elementsPerSlot 2 for PBR pairs: odd slots are skipped and each pair derives its second map).
void LoadTextureRecords(const Json::Value& entry, VariableItem& variable, std::vector<Texture>& textures,
                        VariableTexturePbr* pairs);
void SaveTextureRecords(Json::Value& entry, std::vector<Texture>& textures, int32_t elementsPerComponent);
// The second map of a PBR pair: the first map's name with "RGBH." made "NNOK."; empty when the name
// is not a pair's first.
std::string SecondMapName(const std::string& first);
