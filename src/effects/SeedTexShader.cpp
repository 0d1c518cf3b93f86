// Shader-generated seed textures: the pass lists, their configuration and the generation that runs
// them into the seed's framebuffer (or into each face of its cube map).
#include "effects/SeedTexShader.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "effects/FxClassRegistry.h"
#include "model/SafeJson.h"
#include "shaders/ShaderFiles.h"

namespace {

// Two sides, colour; nearest or linear filtering.
constexpr uint32_t kSeedFramebufferNearest = 0x20000201u;
constexpr uint32_t kSeedFramebufferLinear = 0x20000001u;

const char* const kSetupUvKeys[4] = {"SetupUV.x", "SetupUV.y", "SetupUV.z", "SetupUV.w"};
const char* const kSetupMatKeys[4] = {"SetupMat.x", "SetupMat.y", "SetupMat.z", "SetupMat.w"};

// The group after the size keys: every member reads 0 when missing.
void LoadSampling(const Json::Value& entry, Texture& texture) {
  texture.settings.filter = JsonGetInt(entry, "TexFilter", 0);
  texture.settings.wrapU = JsonGetInt(entry, "TexWrapU", 0);
  texture.settings.wrapV = JsonGetInt(entry, "TexWrapV", 0);
  for (int i = 0; i < 4; ++i) {
    texture.SetupUV[i] = JsonGetFloat(entry, kSetupUvKeys[i], 0.0f);
    texture.SetupMat[i] = JsonGetFloat(entry, kSetupMatKeys[i], 0.0f);
  }
}

void SaveSampling(Json::Value& entry, const Texture& texture) {
  JsonSetMember(entry, "TexFilter", texture.settings.filter);
  JsonSetMember(entry, "TexWrapU", texture.settings.wrapU);
  JsonSetMember(entry, "TexWrapV", texture.settings.wrapV);
  for (int i = 0; i < 4; ++i) {
    JsonSetMember(entry, kSetupUvKeys[i], static_cast<double>(texture.SetupUV[i]));
    JsonSetMember(entry, kSetupMatKeys[i], static_cast<double>(texture.SetupMat[i]));
  }
}

// Writes one word of a uniform the way the float setter of the program does, for an int uniform.
void SetUniformInt(shShader& program, const char* name, int32_t value) {
  for (ShaderVariable& v : program.variables) {
    if (v.constantState != 0 || v.name != name) continue;
    if (v.size >= 1 && program.block) std::memcpy(program.block + v.dataSlot, &value, sizeof(value));
    if (CurrentShader == &program) program.UploadVariable(v);
    return;
  }
}

}  // namespace

fxShader* SeedShaderPasses::AddPass(const std::string& path) {
  if (path.empty()) return nullptr;
  FxClassRegistry::Get();  // the class descriptors and their properties
  std::unique_ptr<fxShader> pass(static_cast<fxShader*>(fxShader::Create(fxShader::GetClassDesc())));
  if (!pass) return nullptr;
  pass->Name = path;
  pass->PassEnabled = true;
  pass->AutoCompilation = false;
  pass->SetFragmentShader(path.c_str());
  while (FindPass(pass->Name)) pass->Name = IncrementName(pass->Name);
  std::string text, resolved;
  ReadShaderFile(pass->stageFiles[2].path, text, resolved);
  if (text.empty()) {
    // Compiling would link an empty stage that draws something: the pass stays in the list (its
    // record is kept) and draws nothing.
    LogPrintf(GetLog(), "[SeedManager] %s: shader pass %s not found, it draws nothing\n", owner.c_str(), path.c_str());
    pass->errorText = "Missing shader file\n";
    pass->stageFiles[2].lastPath = pass->stageFiles[2].path;
  } else {
    pass->Compile(true);
  }
  if (!text.empty() && !pass->errorText.empty()) {
    LogPrintf(GetLog(), "[SeedManager] %s: shader pass %s draws nothing: %s", owner.c_str(), path.c_str(),
              pass->errorText.c_str());
  }
  passes.push_back(std::move(pass));
  return passes.back().get();
}

fxShader* SeedShaderPasses::FindPass(const std::string& name) const {
  for (const auto& pass : passes) {
    if (pass->Name == name) return pass.get();
  }
  return nullptr;
}

void SeedShaderPasses::LoadPasses(const Json::Value& entry) {
  for (const Json::Value* record : JsonListElements(JsonMember(entry, "Shaders"))) {
    const Json::Value& file = JsonMember(*record, "_Name");
    if (!file.isString()) continue;  // a record without a file name makes no pass
    std::string name = file.asString();
    NormalizeDataPath(name);
    fxShader* pass = FindPass(name);
    if (!pass) pass = AddPass(name);
    if (!pass) continue;
    pass->PassEnabled = JsonGetBool(*record, "_Enabled", false);
    pass->LoadProperties(*record);
  }
}

void SeedShaderPasses::SavePasses(Json::Value& entry) const {
  Json::Value records(Json::arrayValue);
  for (const auto& pass : passes) {
    if (!pass->Saved) continue;
    Json::Value record(Json::objectValue);
    Json::Value dynamic(Json::objectValue);
    pass->SaveProperties(record, dynamic);
    for (const std::string& key : JsonMemberNames(dynamic)) JsonSetMember(record, key, dynamic[key]);
    JsonSetMember(record, "_Name", pass->Name);
    JsonSetMember(record, "_Enabled", pass->PassEnabled);
    records.append(record);
  }
  JsonSetMember(entry, "Shaders", records);
}

void SeedShaderPasses::Run(Framebuffer& framebuffer, float r, int32_t face) {
  fxBase* const previousCurrent = fxBase::Current;
  for (size_t i = 0; i < passes.size(); ++i) {
    fxShader& pass = *passes[i];
    if (!pass.PassEnabled) continue;
    framebuffer.Swap();
    FramebufferBinding binding;
    framebuffer.Bind(binding, 0, glm::vec2(1.0f, 1.0f));
    pass.program.SetVariableFloat("Seed", r);
    if (face >= 0) SetUniformInt(pass.program, "iTexture", face);
    // The previous pass's picture (for the first pass, what the other side last held).
    pass.textures[0].ReleaseSource();
    pass.textures[0].SetRawTexture(framebuffer.GetColorTexture(1));
    glDisable(GL_DEPTH_TEST);
    if (i == 0) {
      // Opaque black whatever the frame's clear colour: a chain whose passes all fail leaves an empty
      // texture, the same every time.
      GLfloat saved[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      glGetFloatv(GL_COLOR_CLEAR_VALUE, saved);
      glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      glClearColor(saved[0], saved[1], saved[2], saved[3]);
    }
    fxBase::Current = &pass;
    pass.OnUpdate();
    fxBase::Current = previousCurrent;
    Framebuffer::RestoreBinding(binding);
  }
  // No wait for the GPU here (a held seed key runs every chain every frame, a cube's six times):
  // the draws that sample the picture and the cube's face copies follow in command order; only a
  // read-back of its pixels waits, as Texture::ReadPixels does.
  glBindTexture(GL_TEXTURE_2D, 0);
}

SeedTexShader::SeedTexShader(const char* name)
    : VariableTexture(name, 1, nullptr), framebufferName(this->VariableItem::name) {
  variable = this;
  chain.owner = framebufferName;
}

void SeedTexShader::Generate(uint32_t seed) {
  if (framebuffer.width == 0 || framebuffer.height == 0) {
    // Said once: a held seed key generates every frame.
    if (!noTargetLogged) {
      LogPrintf(GetLog(), "[SeedManager] %s: no render target yet, nothing generated\n", framebufferName.c_str());
      noTargetLogged = true;
    }
    return;
  }
  chain.Run(framebuffer, SeedRandomFloat(SeedNextState(seed)), -1);
}

void SeedTexShader::LoadJson(const Json::Value& entry) {
  if (JsonHas(entry, "sizeX")) {
    sizeX = JsonGetInt(entry, "sizeX", 0);
    sizeY = JsonGetInt(entry, "sizeY", 0);
    LoadSampling(entry, textures[0]);
  }
  chain.LoadPasses(entry);
  RebuildFramebuffer();
}

void SeedTexShader::SaveJson(Json::Value& entry) {
  JsonSetMember(entry, "sizeX", sizeX);
  JsonSetMember(entry, "sizeY", sizeY);
  SaveSampling(entry, textures[0]);
  chain.SavePasses(entry);
}

void SeedTexShader::RebuildFramebuffer() {
  const int32_t filter = textures[0].settings.filter;
  const bool nearest = filter == 0 || filter == 2 || filter == 4;
  framebuffer.Create(framebufferName, sizeX, sizeY, nearest ? kSeedFramebufferNearest : kSeedFramebufferLinear);
  // The sampling settings stay: only the source changes.
  const TextureSettings sampling = textures[0].settings;
  textures[0].ReleaseSource();
  textures[0].settings = sampling;
  textures[0].SetFramebufferSource(&framebuffer);
}

fxShader* SeedTexShader::AddPostShaderPass(const char* path) { return chain.AddPass(path ? path : ""); }

SeedTexCubeShader::SeedTexCubeShader(const char* name, int32_t size, uint32_t framebufferFlags)
    // Storage waits for the entry's size (LoadJson) or the first generation: the show's entry asks
    // for far smaller faces than the default, and clearing a default-sized cube first was a
    // noticeable part of the start-up.
    : VariableTextureCube(name, size, size, framebufferFlags, false), size(size) {
  variable = this;
  chain.owner = VariableItem::name;
}

void SeedTexCubeShader::Generate(uint32_t seed) {
  if (!texture.cubemap && framebuffer.width > 0 && framebuffer.height > 0) RebuildCubemap(framebuffer.width);
  const uint32_t cube = texture.GetGLTexture();
  if (cube == 0 || framebuffer.width == 0 || framebuffer.height == 0) {
    if (!noTargetLogged) {
      LogPrintf(GetLog(), "[SeedManager] %s: no cube map to render into, nothing generated\n",
                VariableItem::name.c_str());
      noTargetLogged = true;
    }
    return;
  }
  const float r = SeedRandomFloat(SeedNextState(seed));
  const int32_t width = std::min(framebuffer.width, texture.GetWidth());
  const int32_t height = std::min(framebuffer.height, texture.GetHeight());
  for (int32_t face = 0; face < 6; ++face) {
    chain.Run(framebuffer, r, face);
    const uint32_t source = framebuffer.GetColorTexture(0);
    if (source == 0) continue;
    glCopyImageSubData(source, GL_TEXTURE_2D, 0, 0, 0, 0, cube, GL_TEXTURE_CUBE_MAP, 0, 0, 0, face, width, height, 1);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

void SeedTexCubeShader::LoadJson(const Json::Value& entry) {
  if (JsonHas(entry, "size")) {
    size = JsonGetInt(entry, "size", 0);
    LoadSampling(entry, texture);
  }
  for (const Json::Value* record : JsonListElements(JsonMember(entry, "Shaders"))) {
    const Json::Value& file = JsonMember(*record, "_Name");
    if (!file.isString()) continue;
    std::string name = file.asString();
    NormalizeDataPath(name);
    fxShader* pass = chain.FindPass(name);
    if (!pass) pass = CreatePostShaderPass(name.c_str());
    if (!pass) continue;
    pass->PassEnabled = JsonGetBool(*record, "_Enabled", false);
    pass->LoadProperties(*record);
  }
  const TextureSettings sampling = texture.settings;
  RebuildCubemap(size);
  texture.settings = sampling;
}

void SeedTexCubeShader::SaveJson(Json::Value& entry) {
  JsonSetMember(entry, "size", size);
  SaveSampling(entry, texture);
  chain.SavePasses(entry);
}

fxShader* SeedTexCubeShader::CreatePostShaderPass(const char* path) {
  const std::string file = path ? path : "";
  if (file.empty()) return nullptr;
  std::string text, resolved;
  ReadShaderFile(file, text, resolved);
  if (text.empty()) {
    LogPrintf(GetLog(), "[SeedManager] %s: shader pass %s not found, skipped\n", VariableItem::name.c_str(),
              file.c_str());
    return nullptr;
  }
  return chain.AddPass(file);
}

SeedTexShader* CreateSeedTexShader(const char* name) {
  auto* seed = new SeedTexShader(name);
  seed->seedNumber = SeedStartNumber();
  SeedManager::Register(seed);
  return seed;
}

SeedTexCubeShader* CreateSeedTexCubeShader(const char* name, int32_t size) {
  auto* seed = new SeedTexCubeShader(name, size, kSeedFramebufferLinear);
  seed->seedNumber = SeedStartNumber();
  SeedManager::Register(seed);
  return seed;
}
