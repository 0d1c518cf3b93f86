// Seeds whose value is a texture chosen from image files: a SeedTexFile picks one of its images and
// a SeedTexFilePbr one of its map pairs from the seed number, so that every reader of the seed sees
// only the chosen texture. The shader-generated kinds own effects and live in the effects layer.
#pragma once

#include <cstdint>

#include "model/Seed.h"
#include "model/VariableTexture.h"

// Index of the texture a generation chooses among count textures: 0 without a draw when count < 2,
// otherwise (int)(r * count) at most count - 1, r being the first float drawn from the number.
int32_t SeedTextureChoice(uint32_t seed, int32_t count);

class SeedTexFile : public SeedItem, public VariableTexture {
 public:
  SeedTexFile(const char* name, int32_t textureCount, const TextureSettings* settings);
  void Generate(uint32_t seed) override;
  // The list kind's selection, then the values are the selected texture alone.
  void RefreshTexture(int32_t component) override;
};

class SeedTexFilePbr : public SeedItem, public VariableTexturePbr {
 public:
  SeedTexFilePbr(const char* name, int32_t pairCount);
  void Generate(uint32_t seed) override;
  // The list kind's selection, then the values are the selected pair alone.
  void RefreshTexture(int32_t component) override;
};

SeedTexFile* CreateSeedTexFile(const char* name, int32_t textureCount, const TextureSettings* settings);
SeedTexFilePbr* CreateSeedTexFilePbr(const char* name, int32_t pairCount);
