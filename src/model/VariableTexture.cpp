// Texture variables: construction, selection of the component, the PBR map pairs, the read-back of
// the first texture and the configuration keys of the four kinds.
#include "model/VariableTexture.h"

#include <algorithm>

#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "core/StringUtils.h"
#include "gpu/TexturePreview.h"
#include "model/SafeJson.h"

namespace {

// Reads the four members of a group when its first key is present (a missing member then reads 0).
void ReadVec4Group(const Json::Value& object, const char* const keys[4], glm::vec4& field) {
  // The group is read only if its first key exists, so an entry holding only "uvx": 2 yields (2,
  // 0, 0, 0).
  if (!JsonHas(object, keys[0])) return;
  for (int i = 0; i < 4; ++i) field[i] = JsonGetFloat(object, keys[i], 0.0f);
}

void WriteVec4Group(Json::Value& object, const char* const keys[4], const glm::vec4& field) {
  // The default (1, 1, 1, 1) is not written; on load the missing first key then leaves the field
  // at its default.
  if (field == glm::vec4(1.0f)) return;
  for (int i = 0; i < 4; ++i) JsonSetMember(object, keys[i], static_cast<double>(field[i]));
}

const char* const kUvKeys[4] = {"uvx", "uvy", "uvz", "uvw"};
const char* const kMatKeys[4] = {"matx", "maty", "matz", "matw"};

void ResolveIfUnset(Texture& texture) {
  // Only textures that have a file name but no source yet are resolved, so repeated calls do not
  // reload.
  if (!texture.HasSource() && !texture.settings.fileName.empty()) texture.ResolveTextureName(nullptr);
}

}  // namespace

int32_t InitTextureComponents(VariableItem& variable, int32_t count) {
  // Appended, not "=" + to_string(n): g++ 12 warns of an overlap that cannot happen in that sum.
  std::string spec = "=";
  // For example, a count of 3 gives "=3" and a negative count gives "=0".
  spec += std::to_string(std::max(count, 0));
  return variable.ParseComponents(spec);
}

const uint8_t* VariableItem::GetTexturePixels() {
  // For texture variables valueSize counts textures, not bytes.
  if (!textureValues || valueSize == 0) return nullptr;
  // Read once: the read-back stalls the GPU, and the callers sample a map that is generated once.
  if (!pixelCache.empty()) return pixelCache.data();
  Texture& first = textureValues[0];
  // Only the first texture is read back.
  const uint8_t* pixels = first.ReadPixels();
  if (!pixels) return nullptr;
  // Four bytes per texel: a 256x128 image copies 131072 bytes into the cache.
  const size_t bytes = static_cast<size_t>(first.GetWidth()) * static_cast<size_t>(first.GetHeight()) * 4u;
  // A zero size leaves the cache empty, so the next call tries the read-back again.
  if (bytes == 0) return nullptr;
  pixelCache.assign(pixels, pixels + bytes);
  return pixelCache.data();
}

void LoadTextureRecords(const Json::Value& entry, VariableItem& variable, std::vector<Texture>& textures,
                        VariableTexturePbr* pairs) {
  // The first record for a slot wins; later records naming the same slot are skipped.
  std::vector<bool> loaded(textures.size(), false);
  for (const Json::Value* record : JsonListElements(JsonMember(entry, "Texs"))) {
    const Json::Value& file = JsonMember(*record, "file");
    if (!file.isString()) {
      LogPrintf(GetLog(), "[Variable] %s: a texture record without a \"file\" text is skipped\n",
                variable.name.c_str());
      continue;
    }
    const std::string fileName = file.asString();
    // A component whose name matches the file takes precedence; otherwise the record's "slot" is
    // used, defaulting to 0.
    int32_t slot = variable.FindComponent(fileName);
    if (slot < 0) slot = JsonGetInt(*record, "slot", 0);
    if (slot < 0 || static_cast<size_t>(slot) >= textures.size() || loaded[static_cast<size_t>(slot)]) continue;
    // For pairs, odd slots hold the derived second maps and are never loaded from records.
    if (pairs && (slot & 1) != 0) continue;
    loaded[static_cast<size_t>(slot)] = true;
    Texture& texture = textures[static_cast<size_t>(slot)];
    texture.settings.fileName = fileName;
    texture.ResolveTextureName(nullptr);
    DataFileExists(fileName);
    ReadVec4Group(*record, kUvKeys, texture.SetupUV);
    ReadVec4Group(*record, kMatKeys, texture.SetupMat);
    // This runs after the UV and matrix groups are read, so the second map copies the loaded
    // values.
    if (pairs) pairs->SyncMapPair(&texture);
  }
}

void SaveTextureRecords(Json::Value& entry, std::vector<Texture>& textures, int32_t elementsPerComponent) {
  Json::Value records(Json::arrayValue);
  // With a step of 2 only first maps are written, and the slot stays the texture index, so pair k
  // is saved as slot 2k.
  const size_t step = static_cast<size_t>(std::max(elementsPerComponent, 1));
  for (size_t i = 0; i < textures.size(); i += step) {
    Texture& texture = textures[i];
    // Textures without a source are not saved; "Texs" is written even when no record remains.
    if (!texture.HasSource()) continue;
    Json::Value record(Json::objectValue);
    JsonSetMember(record, "file", texture.settings.fileName);
    JsonSetMember(record, "slot", static_cast<int32_t>(i));
    WriteVec4Group(record, kUvKeys, texture.SetupUV);
    WriteVec4Group(record, kMatKeys, texture.SetupMat);
    records.append(record);
  }
  JsonSetMember(entry, "Texs", records);
}

VariableTexture::VariableTexture(const char* name, int32_t textureCount, const TextureSettings* settings)
    : VariableItem(kVariableTexture, name) {
  componentCount = InitTextureComponents(*this, textureCount);
  textures.resize(static_cast<size_t>(componentCount));
  if (settings) {
    for (Texture& texture : textures) texture.settings = *settings;
  }
  // textureValues points into the vector, which is sized only here, so the pointer stays valid for
  // the variable's life.
  textureValues = textures.data();
  valueSize = textures.size();
  ResolveIfUnset(textures[0]);
}

void VariableTexture::LoadJson(const Json::Value& entry) { LoadTextureRecords(entry, *this, textures, nullptr); }

void VariableTexture::SaveJson(Json::Value& entry) { SaveTextureRecords(entry, textures, 1); }

void VariableTexture::RefreshTexture(int32_t component) {
  // For example, component 5 on a variable of three textures selects 2; a negative component
  // selects 0.
  selected = std::clamp(component, 0, componentCount - 1);
  Texture& texture = textures[static_cast<size_t>(selected)];
  ResolveIfUnset(texture);
  // An open viewer follows the selection.
  if (preview) TexturePreview::Get().Draw(&texture, name, &preview, nullptr);
}

VariableTexturePbr::VariableTexturePbr(const char* name, int32_t pairCount) : VariableItem(kVariableTexture, name) {
  componentCount = InitTextureComponents(*this, pairCount);
  elementsPerComponent = 2;
  // Pair k occupies indices 2k and 2k+1.
  textures.resize(static_cast<size_t>(componentCount) * 2);
  textureValues = textures.data();
  valueSize = textures.size();
  // Both maps are resolved whenever the first has a file name but no source.
  if (!textures[0].HasSource() && !textures[0].settings.fileName.empty()) {
    textures[0].ResolveTextureName(nullptr);
    textures[1].ResolveTextureName(nullptr);
  }
}

void VariableTexturePbr::LoadJson(const Json::Value& entry) { LoadTextureRecords(entry, *this, textures, this); }

void VariableTexturePbr::SaveJson(Json::Value& entry) { SaveTextureRecords(entry, textures, 2); }

void VariableTexturePbr::RefreshTexture(int32_t component) {
  selected = std::clamp(component, 0, componentCount - 1);
  // Both maps of the selected pair are resolved, in case the pair was never loaded.
  ResolveIfUnset(textures[static_cast<size_t>(selected) * 2]);
  ResolveIfUnset(textures[static_cast<size_t>(selected) * 2 + 1]);
  if (preview) TexturePreview::Get().Draw(&textures[static_cast<size_t>(selected) * 2], name, &preview, kPbrFilter);
}

std::string SecondMapName(const std::string& first) {
  // For example, "rock_RGBH.png" gives "rock_NNOK.png", and a name without "RGBH." gives an empty
  // string.
  if (first.find("RGBH.") == std::string::npos) return std::string();
  std::string second = first;
  ReplaceAll(second, "RGBH.", "NNOK.");
  return second;
}

void VariableTexturePbr::SyncMapPair(Texture* first) {
  if (!first || textures.empty()) return;
  // The index is taken by pointer difference into this variable's vector; odd indices and the last
  // element are rejected.
  const ptrdiff_t index = first - textures.data();
  // Only the first map of a pair of this variable has a second map after it.
  if (index < 0 || static_cast<size_t>(index) + 1 >= textures.size() || (index & 1) != 0) return;
  const std::string second = SecondMapName(first->settings.fileName);
  if (second.empty()) return;
  Texture& pair = textures[static_cast<size_t>(index) + 1];
  // The settings are copied first, and the file name is then overwritten with the derived one.
  pair.settings.Assign(first->settings);
  pair.settings.fileName = second;
  pair.SetupUV = first->SetupUV;
  pair.SetupMat = first->SetupMat;
  DataFileExists(second);
  // The second map is loaded only when the first has a source and the second has none, so a loaded
  // pair is not reloaded.
  if (first->HasSource() && !pair.HasSource()) pair.ResolveTextureName(nullptr);
}

VariableTextureBuf::VariableTextureBuf(const char* name, int32_t width, int32_t height, uint32_t framebufferFlags)
    : VariableTextureBuf(kVariableTextureBuf, name, width, height, framebufferFlags) {
  // After delegation, the texture's source is replaced by the framebuffer created there.
  texture.ReleaseSource();
  texture.SetFramebufferSource(&framebuffer);
}

VariableTextureBuf::VariableTextureBuf(int32_t type, const char* name, int32_t width, int32_t height,
                                       uint32_t framebufferFlags, bool makeGLObjects)
    : VariableItem(type, name) {
  componentCount = InitTextureComponents(*this, 1);
  // The single texture member is the variable's only value, so valueSize is 1.
  textureValues = &texture;
  valueSize = 1;
  framebuffer.Create(this->name, width, height, framebufferFlags, makeGLObjects);
}

void VariableTextureBuf::LoadJson(const Json::Value& entry) {
  ReadVec4Group(entry, kUvKeys, texture.SetupUV);
  ReadVec4Group(entry, kMatKeys, texture.SetupMat);
}

void VariableTextureBuf::SaveJson(Json::Value& entry) {
  WriteVec4Group(entry, kUvKeys, texture.SetupUV);
  WriteVec4Group(entry, kMatKeys, texture.SetupMat);
}

void VariableTextureBuf::RefreshTexture(int32_t /*component*/) {
  if (preview) TexturePreview::Get().Draw(&texture, name, &preview, nullptr);
}

VariableTextureCube::VariableTextureCube(const char* name, int32_t width, int32_t height, uint32_t framebufferFlags,
                                         bool allocate)
    : VariableTextureBuf(kVariableTextureCube, name, width, height, framebufferFlags, allocate) {
  texture.ReleaseSource();
  // Without allocate, neither GL objects nor a cube map exist until RebuildCubemap.
  if (!allocate) return;
  framebuffer.CreateGLObjects();
  texture.AllocCubemap(&framebuffer);
}

void VariableTextureCube::RebuildCubemap(int32_t size) {
  // A framebuffer never created (size 0 at construction) renders colour on two sides.
  const uint32_t flags = framebuffer.flags != 0 ? framebuffer.flags : (kFbColor | kFbTwoSided);
  // The framebuffer keeps its own name when it has one; otherwise it takes the variable's.
  framebuffer.Create(framebuffer.name.empty() ? name : framebuffer.name, size, size, flags);
  // The old source is released before the new cube map is allocated from the re-created
  // framebuffer.
  texture.ReleaseSource();
  framebuffer.CreateGLObjects();
  texture.AllocCubemap(&framebuffer);
  // A failed allocation is only logged, and the texture is left without a cube map.
  if (!texture.cubemap) {
    LogPrintf(GetLog(), "[Variable] %s: no cube map of %dx%d (the framebuffer is not complete)\n", name.c_str(), size,
              size);
  }
}
