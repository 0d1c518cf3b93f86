// Shader-file effect: properties, stage loading and compile, and the pass (texture slots, program,
// blend and depth state, sub-viewport, viewport out).
#include "effects/fxShaderBase.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "effects/BlendModes.h"
#include "effects/ValuesInRange.h"
#include "gpu/RenderBuffer.h"
#include "model/Sequence.h"

namespace {
// Each entry's index is the program.timeSource value that the TimeMode property selects.
const char* const kTimeModeItems[] = {"Fx", "Sequence", "Demo", "System"};
constexpr const char* kDefaultVertexStage = "shader/_lumicraft/_Default.vs";
// The index into stageFiles gives the stage: 0 vertex, 1 geometry, 2 fragment. Compile and
// SetFragmentShader rely on index 2 being the fragment stage.
const SHADER_ID kStageIds[3] = {SHADER_VERTEX, SHADER_GEOMETRY, SHADER_FRAGMENT};

void ForceCompile(fxBase* owner) {
  // The Compile button forces every stage to be reloaded even when no path changed.
  if (owner) static_cast<fxShaderBase*>(owner)->Compile(true);
}

// rfind from position 0 only matches the prefix at the very start.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Empties a stage so that the program is linked without it.
void RemoveStage(ShaderStage& stage) {
  stage.text.clear();
  stage.path.clear();
  stage.readFailure.clear();
  stage.textPointer = nullptr;
  stage.origin = StageOrigin::None;
  stage.dialect = ShaderDialect::None;
}
}  // namespace

bool shShaderFile::Compile() {
  // This program always links with the default vertex stage.
  SetStageFile(SHADER_VERTEX, kDefaultVertexStage, false);
  return shShader2D::Compile();
}

// The result is the sub-viewport in pixels for a rect given as fractions of the current viewport.
// With viewport (0,0,1920,1080) and rect (0.25,0.5,0.5,0.5), pw = 960 and ph = 540, left = 480 and
// bottom = 540, so the output is (480,540,960,540). With z = -0.5 and w = 0.5, both sides come to
// 540.
void ComputePassViewport(const int32_t viewport[4], const glm::vec4& rect, int32_t out[4]) {
  const double vw = viewport[2];
  const double vh = viewport[3];
  // A negative width counts heights (w × (-z × h / w) is -z × h) and a negative height widths;
  // taken directly, so that a square comes out square instead of a pixel short through rounding.
  const double pw = rect.z < 0.0f ? -static_cast<double>(rect.z) * vh : static_cast<double>(rect.z) * vw;
  const double ph = rect.w < 0.0f ? -static_cast<double>(rect.w) * vw : static_cast<double>(rect.w) * vh;
  // Both sides are at least 1, so the clamp ranges below stay valid for an empty viewport. The
  // origin lies in [0, w−1] and the width in [1, w−left], which keeps the pass inside the
  // viewport.
  const int32_t w = std::max(viewport[2], 1);
  const int32_t h = std::max(viewport[3], 1);
  // Clamped in double, so that a huge fraction saturates instead of overflowing the int; not a
  // number counts as 0.
  auto truncated = [](double value) {
    return std::isnan(value) ? 0 : static_cast<int32_t>(std::clamp(std::trunc(value), -2e9, 2e9));
  };
  const int32_t left = std::clamp(truncated(vw * rect.x), 0, w - 1);
  const int32_t bottom = std::clamp(truncated(vh * rect.y), 0, h - 1);
  const int32_t width = std::clamp(truncated(pw), 1, w - left);
  const int32_t height = std::clamp(truncated(ph), 1, h - bottom);
  out[0] = viewport[0] + left;
  out[1] = viewport[1] + bottom;
  out[2] = width;
  out[3] = height;
}

// Any component that is not a number takes the whole-viewport value (0, 0, 1 or 1) and is recorded
// through NoteEffectValue.
glm::vec4 PassRectInRange(const fxBase& fx, const glm::vec4& rect) {
  static const char* const kComponents[4] = {"Viewport.x", "Viewport.y", "Viewport.z", "Viewport.w"};
  const glm::vec4 whole(0.0f, 0.0f, 1.0f, 1.0f);
  glm::vec4 used = rect;
  for (int k = 0; k < 4; ++k) {
    if (!std::isnan(used[k])) continue;
    used[k] = whole[k];
    NoteEffectValue(fx, kComponents[k], rect[k], used[k]);
  }
  return used;
}

ClassDesc* fxShaderBase::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxShaderBase", &fxShaderBase::Create);
  return &desc;
}

fxBase* fxShaderBase::Create(ClassDesc* desc) { return CreateEffect<fxShaderBase>(desc); }

ClassDesc* fxShaderBase::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "_HIDDEN_";
  desc->color = 0xff57494au;
  desc->AddParam(ParamEnum, "BlendMode", NOCTURN_FIELD_OFFSET(fxShaderBase, BlendMode))
      ->SetEnumItems(BlendModeNames, kBlendModeCount);
  desc->AddParam(ParamBool, "DepthBuffer", NOCTURN_FIELD_OFFSET(fxShaderBase, DepthBuffer));
  // TimeMode writes straight into the program's time source.
  desc->AddParam(ParamEnum, "TimeMode", NOCTURN_FIELD_OFFSET(fxShaderBase, program.timeSource))
      ->SetEnumItems(kTimeModeItems, 4);
  desc->AddParam(ParamVec4, "Viewport", NOCTURN_FIELD_OFFSET(fxShaderBase, Viewport))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamButton, "Compile", NOCTURN_FIELD_OFFSET(fxShaderBase, CompileButton));
  desc->AddParam(ParamBool, "Shaders/AutoCompilation", NOCTURN_FIELD_OFFSET(fxShaderBase, AutoCompilation));
  const uint64_t stages = NOCTURN_FIELD_OFFSET(fxShaderBase, stageFiles);
  const char* const stageKeys[3] = {"Shaders/Vertex", "Shaders/Geometry", "Shaders/Fragment"};
  const char* const stageFilters[3] = {".vs", ".gs", ".fs|.glsl"};
  for (int i = 0; i < 3; ++i) {
    desc->AddParam(ParamFilePath, stageKeys[i],
                   stages + static_cast<uint64_t>(i) * sizeof(ShaderStageFile) + offsetof(ShaderStageFile, path))
        ->SetFileFilter(stageFilters[i])
        ->SetFileFolder("shader");
  }
  const uint64_t textures = NOCTURN_FIELD_OFFSET(fxShaderBase, textures);
  for (int i = 0; i < kTextureSlotCount; ++i) {
    desc->AddParam(ParamTexture, "Textures/Tex" + std::to_string(i),
                   textures + static_cast<uint64_t>(i) * sizeof(Texture))
        ->SetFileFilter(".png|.jpg");
  }
  desc->AddParam(ParamFloat, "PostProcess/GlowAlpha", NOCTURN_FIELD_OFFSET(fxShaderBase, GlowAlpha))
      ->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "PostProcess/BlurDepth", NOCTURN_FIELD_OFFSET(fxShaderBase, BlurDepth))
      ->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamBool, "Debug/DrawColor", NOCTURN_FIELD_OFFSET(fxShaderBase, DrawColor));
  desc->AddParam(ParamBool, "Debug/DrawAlpha", NOCTURN_FIELD_OFFSET(fxShaderBase, DrawAlpha));
  desc->AddParam(ParamBool, "Debug/DrawDepth", NOCTURN_FIELD_OFFSET(fxShaderBase, DrawDepth));
  desc->AddParam(ParamBool, "Debug/DrawGlow", NOCTURN_FIELD_OFFSET(fxShaderBase, DrawGlow));
  desc->AddParam(ParamBool, "Debug/DrawBlur", NOCTURN_FIELD_OFFSET(fxShaderBase, DrawBlur));
  return desc;
}

fxShaderBase::fxShaderBase(ClassDesc* desc) : fxBase(desc), CompileButton(&ForceCompile) {
  // The stage ids are fixed here, so Compile can index program.stages by file.stage.
  for (int i = 0; i < 3; ++i) stageFiles[i].stage = kStageIds[i];
}

fxShaderBase::~fxShaderBase() { program.Release(); }

bool fxShaderBase::Compile(bool force) {
  bool changed[3] = {false, false, false};
  bool anyChanged = false;
  // A stage counts as changed when its path differs from the last one compiled, and its change
  // time is stamped.
  for (int i = 0; i < 3; ++i) {
    ShaderStageFile& file = stageFiles[i];
    if (file.path == file.lastPath) continue;
    changed[i] = anyChanged = true;
    file.lastPath = file.path;
    file.changeTime = std::time(nullptr);
  }
  // The result is false only when no path changed and no compile was forced. Otherwise it is true,
  // even when compilation failed, because the outcome lies in errorText.
  if (!anyChanged && !force) return false;

  for (int i = 0; i < 3; ++i) {
    if (!changed[i] && !force) continue;
    const ShaderStageFile& file = stageFiles[i];
    // An empty path removes the stage from the program, and any other path reloads the stage from
    // its file.
    if (file.path.empty())
      RemoveStage(program.stages[file.stage]);
    else
      program.SetStageFile(file.stage, file.path.c_str(), true);
  }
  // The program runs as part of a full demo when its sequence is played by an effect.
  program.fullDemo = ownerSequence && ownerSequence->ownerEffect;

  if (stageFiles[2].path.empty()) {
    LogPrintf(GetLog(), "[Shader] %s empty!\n", Name.c_str());
    // With no fragment stage there is an error text, so OnUpdate draws nothing.
    errorText = "Empty shader\n";
  } else {
    program.Compile();
    // An empty error log means success, and OnUpdate draws only then.
    errorText = ShaderErrorLog;
  }
  return true;
}

// A null path counts as empty. No compile runs here; the next Compile sees the changed path.
void fxShaderBase::SetFragmentShader(const char* path) { stageFiles[2].path = MakeDataPath(path ? path : ""); }

void fxShaderBase::OnStartDemo() {
  Compile(false);
  // Texture names are resolved against the owning sequence.
  for (Texture& texture : textures) texture.ResolveTextureName(ownerSequence);
}

void fxShaderBase::OnPropertyLoaded(ParamDesc* desc) {
  if (desc && desc->name == "Shaders/Vertex") Compile(false);
}

void fxShaderBase::OnPropertiesLoaded() {
  // Items without a vertex path compile here too, so that the uniforms' properties exist before
  // the dynamic properties are read.
  Compile(false);
}

void fxShaderBase::OnPropertyChanged(ParamDesc* desc) {
  if (!desc) return;
  if (StartsWith(desc->name, "Textures/")) {
    for (Texture& texture : textures) texture.ResolveTextureName(ownerSequence);
  } else if (StartsWith(desc->name, "Shaders/")) {
    Compile(false);
  }
}

const std::string& fxShaderBase::GetPropertyLabel(const ParamDesc* desc) const {
  if (desc && StartsWith(desc->name, "Textures/Tex")) {
    // "Textures/Tex" has 12 characters, so "Textures/Tex3" gives slot 3. The label becomes the
    // name of the 2D or cube sampler uniform whose kind is KIND_TEXTURE + 3. At most two digits
    // keep stoi in range.
    const std::string number = desc->name.substr(12);
    if (!number.empty() && number.size() <= 2 && std::all_of(number.begin(), number.end(), ::isdigit)) {
      const int32_t slot = std::stoi(number);
      for (const ShaderVariable& v : program.variables) {
        if ((v.type == UNIFORM_SAMPLER2D || v.type == UNIFORM_SAMPLERCUBE) && v.kind == KIND_TEXTURE + slot)
          return v.name;
      }
    }
  }
  return fxBase::GetPropertyLabel(desc);
}

void fxShaderBase::OnUpdate() {
  // A program with errors, a disabled pass or a disabled item draws nothing.
  if (!errorText.empty() || !PassEnabled) return;
  if (item && !item->enabled) return;

  // The viewport is narrowed only when the rect differs from the whole (0,0,1,1).
  if (Viewport != glm::vec4(0.0f, 0.0f, 1.0f, 1.0f)) {
    GLint current[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, current);
    int32_t pass[4];
    ComputePassViewport(current, PassRectInRange(*this, Viewport), pass);
    glViewport(pass[0], pass[1], pass[2], pass[3]);
  }

  const TextureNameLookups& lookups = GetTextureNameLookups();
  uint32_t ids[kTextureSlotCount] = {};
  GLenum targets[kTextureSlotCount] = {};
  // Texture ids, targets and UV scales are gathered before the program is bound. A kind of 4 or
  // more binds as a cube map. Slots with id 0 are neither bound nor given UV data.
  for (int i = 0; i < kTextureSlotCount; ++i) {
    Texture& texture = textures[i];
    float uvScale[2] = {1.0f, 1.0f};
    ids[i] = texture.GetGLTexture(uvScale);
    TextureSlotLod[i][0] = uvScale[0];
    TextureSlotLod[i][1] = uvScale[1];
    targets[i] = texture.GetKind() >= 4 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    if (ids[i] == 0) continue;
    const Texture* setup = &texture;
    if (texture.variable && lookups.variableTexture) {
      // A texture driven by a variable takes its UV setup and matrix from the texture that the
      // lookup returns for that variable, when there is one.
      if (const Texture* own = lookups.variableTexture(texture.variable, texture.component)) setup = own;
    }
    std::memcpy(TextureSlotUV[i], &setup->SetupUV[0], sizeof(TextureSlotUV[i]));
    std::memcpy(TextureSlotMatrix[i], &setup->SetupMat[0], sizeof(TextureSlotMatrix[i]));
  }

  program.Bind();
  for (int i = 0; i < kTextureSlotCount; ++i) {
    if (ids[i] == 0) continue;
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + i));
    glBindTexture(targets[i], ids[i]);
  }
  ApplyBlendMode(BlendMode);
  if (DepthBuffer)
    glEnable(GL_DEPTH_TEST);
  else
    glDisable(GL_DEPTH_TEST);
  program.DrawQuad(0);
  for (int i = 0; i < kTextureSlotCount; ++i) {
    if (ids[i] == 0) continue;
    // Each used slot's UV scale returns to 1 and its unit is unbound after the draw.
    TextureSlotLod[i][0] = TextureSlotLod[i][1] = 1.0f;
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + i));
    glBindTexture(targets[i], 0);
  }
  // Texture unit 0 is left active.
  glActiveTexture(GL_TEXTURE0);
  program.Unbind();

  // The pass needs a viewport output uniform that exists and a current render buffer before it can
  // pass a viewport on.
  const int32_t out = program.viewportOutputVariable;
  if (out < 0 || static_cast<size_t>(out) >= program.variables.size() || !RenderBuffer::Current) return;
  GLint vp[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, vp);
  const RenderBuffer& buffer = *RenderBuffer::Current;
  // Both sides are kept at 1 or more, so the divisions below never divide by zero.
  const float W = std::max(static_cast<float>(buffer.width) * buffer.viewportScale.x, 1.0f);
  const float H = std::max(static_cast<float>(buffer.height) * buffer.viewportScale.y, 1.0f);
  // The current pixel viewport is turned into fractions of the buffer with y measured from the
  // top. On a 1000 × 500 buffer with viewport (0,0,1000,500), this gives x0 = 0, y0 = 0, x1 = 1
  // and y1 = 1.
  const float x0 = static_cast<float>(vp[0]) / W, y0 = 1.0f - static_cast<float>(vp[1] + vp[3]) / H;
  const float x1 = static_cast<float>(vp[0] + vp[2]) / W, y1 = 1.0f - static_cast<float>(vp[1]) / H;
  GLfloat v[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  const int32_t location = program.variables[static_cast<size_t>(out)].location;
  // Without a valid location, v stays at (0,0,1,1), so the rect becomes exactly the current pass
  // viewport.
  if (location >= 0 && program.program != 0) glGetUniformfv(program.program, location, v);
  glm::vec4 rect(0.0f, 0.0f, 1.0f, 1.0f);
  // Only an output of all ones means the whole screen. Any other value is mapped inside the
  // current viewport: v = (0.5,0,1,0.5) on the viewport above gives (0.5,0,1,0.5).
  if (!(v[0] == 1.0f && v[1] == 1.0f && v[2] == 1.0f && v[3] == 1.0f)) {
    rect = glm::vec4(x0 + (x1 - x0) * v[0], y0 + (y1 - y0) * v[1], x0 + (x1 - x0) * v[2], y0 + (y1 - y0) * v[3]);
  }
  SetViewportNormalized(rect);
}
