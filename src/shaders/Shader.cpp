// shShader: registration, per-stage compile through the registry, program link, bind and release.
#include "shaders/Shader.h"

#include <epoxy/gl.h>

#include "core/LogConsole.h"
#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"

#include <map>

// Set by shShader::Bind and cleared by Unbind, Release and the destructor of the shader it points
// to.
shShader* CurrentShader = nullptr;

namespace {
ShaderEffectTimeFn effectTimeSource = nullptr;

constexpr const char* kDefaultVertexStage = "shader/_lumicraft/_Default.vs";

// TIME_SYSTEM reads the frame clock, and sources 0..2 ask the registered effect callback. Any
// other value, such as 5, gives 0.
float TimeSourceValue(int32_t source) {
  if (source == TIME_SYSTEM) return static_cast<float>(FrameTotalTime);
  if (source >= TIME_FX && source <= TIME_DEMO) return effectTimeSource ? effectTimeSource(source) : 0.0f;
  return 0.0f;
}
}  // namespace

void SetShaderEffectTimeSource(ShaderEffectTimeFn source) { effectTimeSource = source; }

namespace {
// By GL target; made on first use with the context of the main thread, dropped with that context.
std::map<uint32_t, GLuint>& EmptyTextures() {
  static std::map<uint32_t, GLuint> made;
  return made;
}
}  // namespace

// Returns the cached texture when there is one. An unknown target returns 0 without caching, so
// each such call falls through again.
uint32_t EmptyTextureOf(uint32_t target) {
  std::map<uint32_t, GLuint>& made = EmptyTextures();
  const auto found = made.find(target);
  if (found != made.end()) return found->second;
  // Opaque black, what GL gives a sampler with nothing bound: live-coding files read its alpha
  // (a previous frame that has none yet is opaque).
  uint8_t zero[4 * 6] = {};
  // Sets the alpha byte of each of the six texels (bytes 3, 7, … 23). A one-texel upload reads
  // only the first four bytes, including each cube face.
  for (int texel = 0; texel < 6; ++texel) zero[texel * 4 + 3] = 255;
  GLuint texture = 0;
  GLint previous = 0;
  switch (target) {
    case GL_TEXTURE_1D:
      glGetIntegerv(GL_TEXTURE_BINDING_1D, &previous);
      glGenTextures(1, &texture);
      glBindTexture(target, texture);
      glTexImage1D(target, 0, GL_RGBA8, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero);
      break;
    case GL_TEXTURE_2D:
    case GL_TEXTURE_1D_ARRAY:
      glGetIntegerv(target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_1D_ARRAY, &previous);
      glGenTextures(1, &texture);
      glBindTexture(target, texture);
      glTexImage2D(target, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero);
      break;
    case GL_TEXTURE_3D:
    case GL_TEXTURE_2D_ARRAY:
      glGetIntegerv(target == GL_TEXTURE_3D ? GL_TEXTURE_BINDING_3D : GL_TEXTURE_BINDING_2D_ARRAY, &previous);
      glGenTextures(1, &texture);
      glBindTexture(target, texture);
      glTexImage3D(target, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero);
      break;
    case GL_TEXTURE_CUBE_MAP:
      glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &previous);
      glGenTextures(1, &texture);
      glBindTexture(target, texture);
      for (int face = 0; face < 6; ++face) {
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero);
      }
      break;
    default:
      return 0;
  }
  // GL's default minifying filter uses mipmaps, which would leave this single-level texture
  // incomplete. Nearest filtering makes it sample as opaque black.
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Restores the target's previous binding on the active unit, so making a texture mid-bind does
  // not disturb the caller's textures.
  glBindTexture(target, static_cast<GLuint>(previous));
  made[target] = texture;
  return texture;
}

// Gives each spare sampler its unit and an empty texture of its target. Samplers with no location,
// or whose unit is past the driver's combined unit count, are skipped.
void shShader::BindSpareSamplers() {
  if (spareSamplers.empty()) return;
  GLint units = 0;
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
  GLint active = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  for (const SpareSampler& spare : spareSamplers) {
    if (spare.location < 0 || spare.unit >= units) continue;
    glUniform1i(spare.location, spare.unit);
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + spare.unit));
    glBindTexture(spare.target, EmptyTextureOf(spare.target));
  }
  // Restoring the active unit keeps later binds, such as those on unit 0, landing where their
  // callers expect.
  glActiveTexture(static_cast<GLenum>(active));
}

// Programs go first and each stage's name is zeroed. A later CompileStage then does not hand a
// dead name to ReleaseCachedStage, and the cache deletes each stage object exactly once.
void ReleaseContextShaders() {
  const bool alive = IsGlContextAlive();
  ShaderRegistry& registry = GetShaderRegistry();
  for (shShader* shader : registry.liveShaders) {
    shader->Release();
    // The cache below owns the stage objects: each is deleted once, whoever shares it.
    for (ShaderStage& stage : shader->stages) stage.glShader = 0;
  }
  for (auto& cache : registry.caches) {
    for (const auto& entry : cache)
      if (alive && entry->glShader != 0) glDeleteShader(entry->glShader);
    cache.clear();
  }
  for (const auto& [target, texture] : EmptyTextures())
    if (alive) glDeleteTextures(1, &texture);
  // Clearing the map makes EmptyTextureOf create fresh textures in the next context.
  EmptyTextures().clear();
}

shShader::shShader() { RegisterShader(GetShaderRegistry(), this); }

shShader::~shShader() {
  UnregisterShader(GetShaderRegistry(), this);
  // The program dies with the context; without one, only the record is forgotten.
  if (CurrentShader == this) CurrentShader = nullptr;
  if (program != 0 && IsGlContextAlive()) glDeleteProgram(program);
  program = 0;
}

// Returns true without work for SHADER_NONE, and also when the stage already has an object and its
// dirty bit is clear. An index past the stage count returns false.
bool shShader::CompileStage(SHADER_ID stage) {
  if (stage == SHADER_NONE) return true;
  if (stage >= kShaderStageCount) return false;
  ShaderStage& s = stages[stage];
  const uint8_t bit = static_cast<uint8_t>(1u << stage);
  if (s.glShader != 0 && !(dirtyStages & bit)) return true;

  // The stage's own bit is cleared before any early return, so a stage that failed to read or has
  // no text is not retried until it is marked dirty again.
  dirtyStages &= static_cast<uint8_t>(~bit);
  ShaderRegistry& registry = GetShaderRegistry();
  // The old object is released through the registry cache, which may share it with other shaders.
  if (s.glShader != 0) {
    ReleaseCachedStage(registry, stage, s.glShader);
    s.glShader = 0;
  }
  s.includes.clear();
  if (!s.readFailure.empty()) {
    // A stage whose file could not be read would otherwise leave the program without it, unsaid.
    AppendShaderMessage("ERROR: shader file %s can't be read: %s\n", s.path.c_str(), s.readFailure.c_str());
    ShaderErrorLog += StageHeading(stage);
    ShaderErrorLog += "\n";
    dirtyStages &= static_cast<uint8_t>(~((bit << 1) - 1));
    return false;
  }
  // With no text the stage is simply left out of the program, and the result is true.
  if (!s.textPointer || !*s.textPointer) return true;

  std::string error;
  bool compiled = false;
  // When BuildStageSource returns false, its errors are already recorded, so the compile is
  // skipped and only the heading is added.
  if (BuildStageSource(stage)) {
    compiled = CompileShaderStage(registry, &s.glShader, stage, error);
    if (!compiled) RewriteCompileLog(error, stage);
  }
  if (!compiled) {
    ShaderErrorLog += StageHeading(stage);
    ShaderErrorLog += error;
    ShaderErrorLog += "\n";
  }
  // A stage clears its own bit and those of the stages before it.
  dirtyStages &= static_cast<uint8_t>(~((bit << 1) - 1));
  // This is true only when an object exists and the compiler gave no message at all.
  return s.glShader != 0 && error.empty();
}

std::string shShader::CompileName() const {
  if (!stages[SHADER_FRAGMENT].path.empty()) return stages[SHADER_FRAGMENT].path;
  for (const ShaderStage& s : stages) {
    if (!s.path.empty()) return s.path;
  }
  return "(no stage)";
}

bool shShader::Compile() {
  // Marks every stage bit dirty (0x3f covers six bits), so each stage is rebuilt even if it was
  // compiled before.
  dirtyStages |= 0x3f;
  // ShaderErrorLog is shared, so it holds only this compile's messages; an empty log is the
  // success test below.
  ShaderErrorLog.clear();
  // Found again by the assembly of every stage.
  spareSamplers.clear();
  if (program != 0) {
    glDeleteProgram(program);
    program = 0;
  }
  // A fragment stage alone gets the default vertex stage; a force of false keeps any vertex text
  // already set.
  if (stages[SHADER_FRAGMENT].origin != StageOrigin::None && stages[SHADER_VERTEX].origin == StageOrigin::None) {
    SetStageFile(SHADER_VERTEX, kDefaultVertexStage, false);
  }
  LogPrintf(GetLog(), "[Shader] compile %s\n", CompileName().c_str());

  // Every stage is attempted even after a failure, so one compile reports the errors of all
  // stages.
  for (int i = 0; i < kShaderStageCount; ++i) CompileStage(static_cast<SHADER_ID>(i));

  if (ShaderErrorLog.empty()) {
    program = glCreateProgram();
    for (const ShaderStage& s : stages) {
      if (s.glShader != 0) glAttachShader(program, s.glShader);
    }
    // glBindAttribLocation takes effect only at link time, so the names must be bound before
    // glLinkProgram.
    for (size_t i = 0; i < attributeNames.size(); ++i) {
      glBindAttribLocation(program, static_cast<GLuint>(i), attributeNames[i].c_str());
    }
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
      GLint length = 0;
      glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
      std::string log;
      if (length > 0) {
        log.assign(static_cast<size_t>(length), '\0');
        GLsizei written = 0;
        glGetProgramInfoLog(program, length, &written, log.data());
        // The written count excludes the terminating NUL that the buffer length included.
        log.resize(static_cast<size_t>(written > 0 ? written : 0));
      }
      // The heading alone already marks the failure when the driver gives no text.
      ShaderErrorLog += "Program Link:\n";
      ShaderErrorLog += log;
      glDeleteProgram(program);
      program = 0;
    }
  }

  if (ShaderErrorLog.empty()) {
    // The program is left in use because glUniform calls apply to the current program. Subclass
    // Compile methods rely on this when they send their uniforms afterwards.
    glUseProgram(program);
    for (ShaderVariable& v : variables) v.location = glGetUniformLocation(program, v.name.c_str());
    for (SpareSampler& spare : spareSamplers) spare.location = glGetUniformLocation(program, spare.name.c_str());
    iResolutionLocation = glGetUniformLocation(program, "iResolution");
    if (iResolutionLocation >= 0) glUniform2f(iResolutionLocation, resolution[0], resolution[1]);
    iTimeLocation = glGetUniformLocation(program, "iTime");
    if (iTimeLocation >= 0) glUniform1f(iTimeLocation, time);
    return true;
  }

  // Locations of a failed compile are -1, so that every upload is skipped.
  for (ShaderVariable& v : variables) v.location = -1;
  iResolutionLocation = -1;
  iTimeLocation = -1;
  if (program != 0) {
    glDeleteProgram(program);
    program = 0;
  }
  // As plain text: driver messages may hold '%'.
  LogPrintf(GetLog(), "%s", ShaderErrorLog.c_str());
  return false;
}

void shShader::Bind() {
  // Constants are emitted before the dirty test, so a changed declaration is in place when the
  // stages are rebuilt. When compiling fails, program stays 0 and glUseProgram(0) follows.
  if (constantCount != 0) EmitAllConstants();
  if (program == 0 || (dirtyStages & 0x3f) != 0) Compile();
  glUseProgram(program);
  CurrentShader = this;

  // The viewport is read on each bind, so iResolution follows whatever target is bound at the
  // time.
  glGetIntegerv(GL_VIEWPORT, viewport);
  resolution[0] = static_cast<float>(viewport[2]);
  resolution[1] = static_cast<float>(viewport[3]);
  if (iResolutionLocation >= 0) glUniform2f(iResolutionLocation, resolution[0], resolution[1]);

  // timeStep is the change since the previous bind: 2.0 then 2.5 gives 0.5. On the first bind it
  // equals the whole new time.
  const float newTime = TimeSourceValue(timeSource) + timeOffset;
  timeStep = newTime - time;
  time = newTime;
  if (iTimeLocation >= 0) glUniform1f(iTimeLocation, time);

  for (ShaderVariable& v : variables) {
    // Variables with a nonzero constantState are not uploaded here.
    if (v.constantState == 0) UploadVariable(v);
  }
  // Spare samplers are bound last, once the program is in use and its uniforms are sent.
  BindSpareSamplers();
}

void shShader::Unbind() {
  glUseProgram(0);
  CurrentShader = nullptr;
}

void shShader::Release() {
  // Without a context the program died with it: only the record is forgotten.
  const bool alive = IsGlContextAlive();
  if (CurrentShader == this) {
    if (alive)
      Unbind();
    else
      CurrentShader = nullptr;
  }
  if (program != 0 && alive) glDeleteProgram(program);
  program = 0;
  // Clearing the names lets a subclass such as shImage3d push them again on its next compile. The
  // zero program makes the next Bind compile.
  attributeNames.clear();
}
