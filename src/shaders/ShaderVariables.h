// Uniform records of a shader: the variables the dialects register, their kinds and types, and the
// constant declarations compiled into stage headers. Used by shShader and its subclasses.
#pragma once

#include <cstdint>
#include <string>

class VariableItem;
class InstanceClassDesc;

enum UniformType : int32_t {
  UNIFORM_BOOL = 0,
  UNIFORM_INT = 1,
  UNIFORM_FLOAT = 2,
  UNIFORM_VEC2 = 3,
  UNIFORM_VEC3 = 4,
  UNIFORM_VEC4 = 5,
  UNIFORM_SAMPLER2D = 6,
  UNIFORM_SAMPLERCUBE = 7,
  UNIFORM_MAT4 = 8,
  UNIFORM_INT_ARRAY = 9,
  UNIFORM_FLOAT_ARRAY = 10,
  UNIFORM_VEC2_ARRAY = 11,
  UNIFORM_VEC3_ARRAY = 12,
  UNIFORM_VEC4_ARRAY = 13,
};

enum UniformKind : int32_t {
  KIND_PLAIN = 0,
  KIND_VIEW_PROJECTION = 1,
  KIND_VIEW = 2,
  KIND_PROJECTION = 3,
  KIND_INVERSE_VIEW_PROJECTION = 4,
  KIND_INVERSE_PROJECTION = 5,
  KIND_INVERSE_VIEW = 6,
  KIND_RESOLUTION = 7,
  KIND_MOUSE = 8,
  KIND_TIME = 9,
  KIND_FADE = 10,
  KIND_TIME_STEP = 11,
  KIND_FRAME_RATE = 12,
  KIND_FRAME = 13,
  KIND_BOUND = 14,
  KIND_COLOR = 15,
  KIND_COLOR_STRENGTH = 16,
  KIND_TEXTURE = 17,         // + slot 0..24
  KIND_TEXTURE_LOD = 43,     // + slot
  KIND_TEXTURE_UV = 69,      // + slot
  KIND_TEXTURE_MATRIX = 95,  // + slot
};
constexpr int32_t kTextureSlotCount = 25;

constexpr uint32_t kUniformFlagConstant = 1u;
constexpr uint32_t kUniformFlagViewportOut = 2u;

struct ShaderVariable {
  std::string name;
  UniformType type = UNIFORM_BOOL;
  UniformKind kind = KIND_PLAIN;
  uint32_t flags = 0;
  int32_t count = 1;
  std::string binding;
  std::string attributeName;
  int32_t attributeType = -1;
  float attributeMin = -1e10f;
  float attributeMax = 1e10f;
  int32_t location = -1;
  int32_t countSlot = 0;
  int32_t dataSlot = 0;
  uint32_t size = 0;
  uint32_t elementCount = 0;
  VariableItem* boundVariable = nullptr;
  int32_t component = 0;
  int32_t constantState = 0;  // 0 uniform; else 1-based index of its ConstDeclaration
};

enum class ConstKind : uint8_t { Bool = 0, Int = 1, Float = 2 };

struct ConstDeclaration {
  ConstKind kind = ConstKind::Int;
  std::string name;
  std::string text;        // the whole GLSL line, newline included
  uint32_t lastValue = 0;  // bits of the value of its kind
};

// Per texture slot of the shader-file effect, written each time it draws, read by the TEXTURELOD,
// TEXTUREUV and TEXTUREMAT uniforms.
extern float TextureSlotLod[kTextureSlotCount][2];
extern float TextureSlotUV[kTextureSlotCount][4];
extern float TextureSlotMatrix[kTextureSlotCount][4];

// Storage in words of a new variable (0 for kinds that keep no value of their own).
uint32_t UniformStorageSize(UniformType type, UniformKind kind, int32_t count);

// Storage of a variable's values: the value words, for arrays preceded by their count word.
bool IsArrayUniform(UniformType type);

// The values of a bound variable as uploads and constants read them: ints and floats (either may be
// null) and the byte size that each of them covers.
struct BoundValues {
  const int32_t* ints = nullptr;
  const float* floats = nullptr;
  uint64_t bytes = 0;
};

// What an annotated uniform asks of its owner's descriptor.
struct ShaderParamRequest {
  const char* name = nullptr;
  int32_t paramType = 0;     // parameter type of a scalar; the element type of an array
  uint64_t offset = 0;       // of the first value word, in the owner
  uint64_t bytes = 0;        // the value words the parameter may address
  bool array = false;        // an array parameter with a ".size" child
  uint64_t stride = 0;       // array element stride in bytes
  uint64_t countOffset = 0;  // offset of the array's count word
  int32_t count = 0;         // declared element count
  bool hasRange = false;
  bool intRange = false;
  float min = 0.0f;
  float max = 0.0f;
};

// Variables, seeds and effect descriptors live in the demo model above this layer; it installs
// these. Without them, bindings find nothing and annotated uniforms make no parameter.
struct ShaderModelSeams {
  // A variable or seed by "name", "name.component" or "name[index]", with its component index.
  VariableItem* (*findBinding)(const char* name, int32_t* component) = nullptr;
  BoundValues (*boundValues)(const VariableItem* variable) = nullptr;
  // True when the descriptor or one of its parents has a parameter of that name.
  bool (*hasParam)(InstanceClassDesc* descriptor, const char* name) = nullptr;
  // Adds the parameter; false when none was made.
  bool (*addParam)(InstanceClassDesc* descriptor, const ShaderParamRequest& request) = nullptr;
};
void SetShaderModelSeams(const ShaderModelSeams& seams);
const ShaderModelSeams& GetShaderModelSeams();
