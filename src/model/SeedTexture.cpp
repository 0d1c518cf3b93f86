// File texture seeds: the choice of an image or map pair from the seed number.
#include "model/SeedTexture.h"

#include <algorithm>

// With four textures and r = 0.6, 0.6 * 4 = 2.4 gives index 2; the min keeps a float product that
// rounds up to count at count - 1.
int32_t SeedTextureChoice(uint32_t seed, int32_t count) {
  if (count < 2) return 0;
  const float r = SeedRandomFloat(SeedNextState(seed));
  return std::min(static_cast<int32_t>(r * static_cast<float>(count)), count - 1);
}

SeedTexFile::SeedTexFile(const char* name, int32_t textureCount, const TextureSettings* settings)
    : VariableTexture(name, textureCount, settings) {
  variable = this;
}

void SeedTexFile::Generate(uint32_t seed) { RefreshTexture(SeedTextureChoice(seed, componentCount)); }

void SeedTexFile::RefreshTexture(int32_t component) {
  VariableTexture::RefreshTexture(component);
  // Read after the base call so the index is the selection it just made; readers then see a
  // one-texture list.
  textureValues = &textures[static_cast<size_t>(selected)];
  valueSize = 1;
}

SeedTexFilePbr::SeedTexFilePbr(const char* name, int32_t pairCount) : VariableTexturePbr(name, pairCount) {
  variable = this;
}

void SeedTexFilePbr::Generate(uint32_t seed) { RefreshTexture(SeedTextureChoice(seed, componentCount)); }

void SeedTexFilePbr::RefreshTexture(int32_t component) {
  VariableTexturePbr::RefreshTexture(component);
  // Textures sit two per pair, so selected pair 3 reads entries 6 and 7.
  textureValues = &textures[static_cast<size_t>(selected) * 2];
  valueSize = 2;
}

namespace {

// The seed number is set before the manager receives the seed, and the same pointer comes back
// typed as its own kind for the creators below.
template <typename Kind>
Kind* RegisterSeed(Kind* seed) {
  seed->seedNumber = SeedStartNumber();
  SeedManager::Register(seed);
  return seed;
}

}  // namespace

SeedTexFile* CreateSeedTexFile(const char* name, int32_t textureCount, const TextureSettings* settings) {
  return RegisterSeed(new SeedTexFile(name, textureCount, settings));
}

SeedTexFilePbr* CreateSeedTexFilePbr(const char* name, int32_t pairCount) {
  return RegisterSeed(new SeedTexFilePbr(name, pairCount));
}
