// Seeds whose texture is rendered by a chain of shader-file passes (fxShader effects owned by the
// seed, run outside any timeline): SeedTexShader renders a flat texture, SeedTexCubeShader the six
// faces of a cube map. Each generation draws one random float r from the seed number and hands it
// to every pass as the uniform "Seed"; a cube pass also receives its face number as "iTexture".
// Each pass reads the previous pass's picture through its texture slot 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "effects/fxShader.h"
#include "model/Seed.h"
#include "model/VariableTexture.h"

// The passes of a seed and the shared steps of running them.
class SeedShaderPasses {
 public:
  // Appends a pass drawing the fragment stage at path (compiled at once); none for an empty path.
  // A file that is missing or fails to compile leaves the pass in the list, drawing nothing.
  fxShader* AddPass(const std::string& path);
  fxShader* FindPass(const std::string& name) const;
  // Reads "Shaders": one pass record {"_Name", "_Enabled", properties} per pass.
  void LoadPasses(const Json::Value& entry);
  void SavePasses(Json::Value& entry) const;
  // Runs every enabled pass into framebuffer (swapping its sides before each); face >= 0 is also
  // given to the passes as "iTexture". The result is the framebuffer's current side.
  void Run(Framebuffer& framebuffer, float r, int32_t face);

  std::string owner;  // the seed's name, for log lines
  std::vector<std::unique_ptr<fxShader>> passes;
};

class SeedTexShader : public SeedItem, public VariableTexture {
 public:
  explicit SeedTexShader(const char* name);
  void Generate(uint32_t seed) override;
  // Appends passes, edits the size, the sampling and each pass; a change regenerates the seed.
  void DrawEditor() override;
  // "sizeX", "sizeY", the sampling keys ("TexFilter", "TexWrapU", "TexWrapV", "SetupUV.x"..,
  // "SetupMat.x"..) when "sizeX" is present, then "Shaders"; the framebuffer is rebuilt afterwards.
  void LoadJson(const Json::Value& entry) override;
  void SaveJson(Json::Value& entry) override;
  // (Re)creates the framebuffer at sizeX x sizeY (nearest filtering for filter modes 0, 2 and 4)
  // and makes it the seed texture's source.
  void RebuildFramebuffer();
  fxShader* AddPostShaderPass(const char* path);

  int32_t sizeX = 2048;
  int32_t sizeY = 2048;
  std::string framebufferName;
  Framebuffer framebuffer;
  SeedShaderPasses chain;
  bool noTargetLogged = false;  // the missing render target is logged once, not per generation
};

class SeedTexCubeShader : public SeedItem, public VariableTextureCube {
 public:
  SeedTexCubeShader(const char* name, int32_t size, uint32_t framebufferFlags);
  void Generate(uint32_t seed) override;
  // Appends passes, edits the size, the sampling and each pass; a change regenerates the seed.
  void DrawEditor() override;
  // "size" and the sampling keys when "size" is present, then "Shaders"; the cube map follows.
  void LoadJson(const Json::Value& entry) override;
  void SaveJson(Json::Value& entry) override;
  // Appends a pass for an existing, non-empty file; none otherwise (logged).
  fxShader* CreatePostShaderPass(const char* path);

  int32_t size = 0;  // the face edge
  SeedShaderPasses chain;
  bool noTargetLogged = false;  // the missing cube map is logged once, not per generation
};

SeedTexShader* CreateSeedTexShader(const char* name);
// Creates and registers a cube seed whose faces are size square (two-sided colour framebuffer).
SeedTexCubeShader* CreateSeedTexCubeShader(const char* name, int32_t size);

// Forget the open "Add Post Shader" dialog (and the path it holds) of each seed kind's editor.
void ReleaseSeedTexShaderDialog();
void ReleaseSeedTexCubeShaderDialog();
