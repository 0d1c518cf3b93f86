// The GLSL program classes: shShader (stages, dialect assembly, compile and link, constants),
// shShader2D (screen-space passes over the shared quad) and shShader3D (one MVP matrix).
// Every shader of the engine, the built-ins and the effects' own passes derive from these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shaders/ShaderStage.h"
#include "shaders/ShaderVariables.h"

class InstanceClassDesc;
class fxBase;

// Where a shader's time comes from; the shader-file effect exposes it as "TimeMode".
enum TimeSource : int32_t { TIME_FX = 0, TIME_SEQUENCE = 1, TIME_DEMO = 2, TIME_SYSTEM = 3 };

// Time of the effect being drawn for sources 0..2; registered by the effect layer (it sits above
// shaders). Without one, those sources read 0, as when no effect is current.
using ShaderEffectTimeFn = float (*)(int32_t timeSource);
void SetShaderEffectTimeSource(ShaderEffectTimeFn source);
// Fade of the effect being drawn, for FADE uniforms; without one they read 1.
using ShaderFadeFn = float (*)();
void SetShaderFadeSource(ShaderFadeFn source);

// Changes the text of a line while keeping every newline: CR dropped, tabs as spaces, block comments
// removed, and spaces removed where they carry no meaning. Returns the line count (newlines + 1).
int32_t NormalizeShaderText(std::string& text);

class shShader {
 public:
  shShader();
  virtual ~shShader();
  shShader(const shShader&) = delete;
  shShader& operator=(const shShader&) = delete;

  // Rebuilds every stage and links the program; false (errors logged once) leaves no program.
  virtual bool Compile();
  virtual void Bind();
  virtual void Unbind();
  // Deletes the program (unbinding first when current); the next bind compiles again.
  virtual void Release();

  bool CompileStage(SHADER_ID stage);
  // Reads a stage file through the data archive unless the stage already has a text (or force).
  void SetStageFile(SHADER_ID stage, const char* path, bool force);
  // Gives a stage an embedded literal unless it already has a text.
  void SetStageSource(SHADER_ID stage, const char* literal, const char* name);
  // Assembles the stage's text in its dialect into StageSourceText; false when errors were added.
  bool BuildStageSource(SHADER_ID stage);
  bool ExpandIncludes(SHADER_ID stage);
  void RewriteCompileLog(std::string& log, SHADER_ID stage) const;
  // What the compile line names: the fragment stage's file, else the first named stage's (a
  // compute shader's source), else "(no stage)".
  std::string CompileName() const;

  // Uniform annotations: a shader without a block registers nothing.
  bool ParseUniforms();
  int32_t AddVariable(const char* name, UniformType type, UniformKind kind, uint32_t flags, int32_t count,
                      const char* binding);
  // Records the parameter fields of a variable and adds its parameter to the owner's descriptor;
  // true when a parameter was made.
  bool SetVariableAttribute(int32_t index, int32_t attributeType, const std::string& attributeName, float min,
                            float max);
  void UploadVariable(ShaderVariable& variable);
  bool SetVariableFloat(const char* name, float value);
  // The current value of the first uniform named exactly `name` (constants skipped): at most
  // `count` of its value words, never more than it keeps nor past the value block, into dest. True
  // when the name was found, even when nothing was copied; false for a null name or dest.
  bool GetVariableFloats(const char* name, float* dest, int32_t count) const;
  bool GetVariableFloat(const char* name, float* dest) const { return GetVariableFloats(name, dest, 1); }
  bool GetVariableVec2(const char* name, float* dest) const { return GetVariableFloats(name, dest, 2); }
  bool GetVariableVec3(const char* name, float* dest) const { return GetVariableFloats(name, dest, 3); }
  // The variables of a pre-assembled fragment stage, from the ".json" beside its file.
  void LoadShaderFinalVariables(SHADER_ID stage);

  // Constant declarations put in every stage header; true when the declaration changed.
  bool EmitConstBool(const char* name, bool value, ShaderVariable* variable = nullptr);
  bool EmitConstInt(const char* name, int32_t value, ShaderVariable* variable = nullptr);
  bool EmitConstFloat(const char* name, float value, ShaderVariable* variable = nullptr);
  void EmitConstant(ShaderVariable& variable);
  void EmitAllConstants();

  bool HasProgram() const { return program != 0; }

  uint32_t program = 0;
  ShaderStage stages[kShaderStageCount];
  std::vector<ConstDeclaration> constants;
  std::vector<std::string> attributeNames;  // bound to locations 0, 1, 2 ... before linking
  uint8_t dirtyStages = 0x3f;
  bool fullDemo = false;
  float timeStep = 0.0f;
  float timeOffset = 0.0f;
  int32_t timeSource = TIME_FX;
  int32_t iTimeLocation = -1;
  float time = 0.0f;
  int32_t viewport[4] = {0, 0, 0, 0};
  int32_t iResolutionLocation = -1;
  float resolution[2] = {0.0f, 0.0f};
  int32_t viewportOutputVariable = -1;
  InstanceClassDesc* ownerDescriptor = nullptr;
  fxBase* owner = nullptr;
  std::vector<ShaderVariable> variables;
  int32_t constantCount = 0;
  uint32_t* block = nullptr;
  uint64_t blockOffset = 0;
  int32_t blockCapacity = 0;
  int32_t wordsInUse = 0;
  // Samplers that a live-coding stage declares beyond the ones its dialect registers: each has a
  // unit of its own (from kFirstSpareSamplerUnit) holding an empty texture of its type, so that
  // samplers of different types never share a unit.
  struct SpareSampler {
    std::string name;
    uint32_t target = 0;  // GL texture target
    int32_t unit = 0;
    int32_t location = -1;
  };
  std::vector<SpareSampler> spareSamplers;

 private:
  // Finds the sampler declarations of StageSourceText that no variable names.
  void CollectSpareSamplers();
  void BindSpareSamplers();
  bool EmitConst(ConstKind kind, const char* name, uint32_t bits, const std::string& text, ShaderVariable* variable);
  void UploadInt(const ShaderVariable& variable) const;
};

// Flags of shShader2D::DrawRect and DrawQuad.
enum DrawRectFlags : int32_t {
  RECT_KEEP_RATIO_Y = 1,  // shCopyColor2D: width from the height and the texture's aspect
  RECT_KEEP_RATIO_X = 2,  // shCopyColor2D: height from the width and the texture's aspect
  RECT_LEFT = 4,          // x is the left edge (else the centre)
  RECT_RIGHT = 8,         // x is the right edge
  RECT_TOP = 0x10,        // y is the top edge (else the centre)
  RECT_BOTTOM = 0x20,     // y is the bottom edge
  RECT_STRETCH = 0x40,    // cover the whole viewport, coordinates extrapolated
};

class shShader2D : public shShader {
 public:
  bool Compile() override;
  void Bind() override;
  void Unbind() override;
  virtual void DrawQuad(int32_t flags);
  virtual void DrawRectPixels(int32_t flags, int32_t x, int32_t y, int32_t width, int32_t height);
  // Fractions of the viewport, x to the right and y down from the top-left corner.
  virtual void DrawRect(int32_t flags, float x, float y, float width, float height);

  // Sets vTexLod, binds through the 2D bind (also for classes whose Bind slot is empty), depth test
  // off, texture on unit 0.
  static void BindWithTexture(shShader2D& shader, uint32_t glTexture, float texLodU, float texLodV);

  // The base operations, reachable when a subclass leaves its own slot empty.
  void Bind2D() { shShader2D::Bind(); }
  void Unbind2D() { shShader2D::Unbind(); }

  int32_t vAddColorLocation = -1;
  float vAddColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t vMulColorLocation = -1;
  float vMulColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  int32_t vMaxColorLocation = -1;
  float vMaxColor[4] = {9999.0f, 9999.0f, 9999.0f, 1.0f};
  int32_t vTexLodLocation = -1;
  float vTexLod[2] = {1.0f, 1.0f};
  float uvRotation = 0.0f;
  float uvScale[2] = {1.0f, 1.0f};
  float uvOffset[2] = {0.0f, 0.0f};
  int32_t savedDepthTest = 0;
  int32_t savedBlend = 0;
  int32_t savedCullFace = 0;

 private:
  // The colour terms and the texture lod from the fields, to the uniforms the program has.
  void SendBaseUniforms() const;
};

// The 24 floats (x, y, u, v) of the two triangles covering the viewport; drawn by DrawQuad.
void ComputeRectVertices(float out[24], int32_t flags, float x, float y, float width, float height, float uvRotation,
                         const float uvScale[2], const float uvOffset[2]);

class shShader3D : public shShader {
 public:
  bool Compile() override;
  void Bind() override;
  void Unbind() override;

  int32_t mvpLocation = -1;
  float mvp[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// The first texture unit given to spare samplers: units 0..24 are the texture slots of effects.
constexpr int32_t kFirstSpareSamplerUnit = kTextureSlotCount;
// An empty (1 texel, opaque black) texture of a GL target, made on first use; 0 for unknown targets.
uint32_t EmptyTextureOf(uint32_t target);

// Deletes what the shader layer keeps of the current context: every live shader's program and its
// stages, the cached stage objects and the empty textures. Run while the context is still current,
// before it goes: a later context (a second start-up in the process) then compiles its own instead
// of linking names that died with this one. Without a live context the names are only forgotten.
void ReleaseContextShaders();

// The shader whose program is in use through shShader::Bind, or null.
extern shShader* CurrentShader;
