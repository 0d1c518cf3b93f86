// Uniform variables of a shader: the annotation parse, the records in the uniform block, their
// upload, and the constant declarations that stage headers carry.
#include "shaders/ShaderVariables.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/RenderBuffer.h"
#include "shaders/Shader.h"

// Per-slot values sent to vec2 uniforms annotated TEXTURELOD<n>. The aggregate initializer sets
// only slot 0 to {1, 1}; every other slot starts at {0, 0}.
float TextureSlotLod[kTextureSlotCount][2] = {{1.0f, 1.0f}};
// Per-slot values sent to vec4 uniforms annotated TEXTUREUV<n>. They start at zero.
float TextureSlotUV[kTextureSlotCount][4] = {};
// Per-slot values sent to vec4 uniforms annotated TEXTUREMAT<n>. They start at zero.
float TextureSlotMatrix[kTextureSlotCount][4] = {};

namespace {
// Called when each FADE float is uploaded. While it is null, the uniform gets 1.0.
ShaderFadeFn fadeSource = nullptr;
// Callbacks into the model. Each one is tested for null before use, so any of them may stay unset,
// and the code then behaves as if nothing is bound or owned.
ShaderModelSeams modelSeams;

// The five array types must be contiguous, from UNIFORM_INT_ARRAY to UNIFORM_VEC4_ARRAY. The
// kComponents and kElement tables below are indexed by that same order.
bool IsArrayType(UniformType type) { return type >= UNIFORM_INT_ARRAY && type <= UNIFORM_VEC4_ARRAY; }

// Each array type lies 8 above its scalar type, because AddVariable adds 8 to turn a scalar into
// an array. For example, UNIFORM_VEC3_ARRAY maps back to UNIFORM_VEC3.
UniformType BaseType(UniformType type) { return IsArrayType(type) ? static_cast<UniformType>(type - 8) : type; }

// Copies the bit pattern through memcpy instead of converting the value, so a float can sit in the
// uint32 block unchanged. Constants are then compared bit for bit, which means 0.0 and -0.0 count
// as different values.
uint32_t FloatBits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

float BitsFloat(uint32_t bits) {
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

// n from one or two digits after a numbered word, limited to the last slot.
int32_t SlotNumber(const std::string& token, size_t prefixLength) {
  int32_t n = 0;
  // Reads at most two digits and stops at the first non-digit. "TEXTURE3" with prefix 7 gives 3.
  // "TEXTUREx" gives 0.
  for (size_t i = prefixLength; i < token.size() && i < prefixLength + 2; ++i) {
    if (token[i] < '0' || token[i] > '9') break;
    n = n * 10 + (token[i] - '0');
  }
  // Larger numbers are clamped to the last slot, so "TEXTURE99" uses slot kTextureSlotCount - 1.
  return std::min(n, kTextureSlotCount - 1);
}

// The word followed by at least one more character (a slot number or a value).
bool IsNumberedWord(const std::string& token, const char* word) {
  const size_t n = std::strlen(word);
  return token.size() > n && token.compare(0, n, word) == 0;
}
}  // namespace

void SetShaderFadeSource(ShaderFadeFn source) { fadeSource = source; }
// Stores a copy of the callbacks. Later calls test each member before calling it.
void SetShaderModelSeams(const ShaderModelSeams& seams) { modelSeams = seams; }
const ShaderModelSeams& GetShaderModelSeams() { return modelSeams; }
bool IsArrayUniform(UniformType type) { return IsArrayType(type); }

namespace {
BoundValues ValuesOf(const ShaderVariable& v) {
  // An unbound variable, or a missing boundValues callback, yields empty values. Callers read
  // these as null pointers with zero bytes, so they fall back to 0.
  if (!v.boundVariable || !modelSeams.boundValues) return {};
  return modelSeams.boundValues(v.boundVariable);
}

// Number of 4-byte values that a bound variable holds from the component on (0 when none).
uint64_t ValuesFrom(const BoundValues& values, int32_t component) {
  if (component < 0) return 0;
  // Example: with 12 bytes and component 1, start is 4, so (12 - 4) / 4 gives 2 values. With
  // component 3, start is 12, which is not below 12, so the result is 0.
  const uint64_t start = static_cast<uint64_t>(component) * 4;
  return start < values.bytes ? (values.bytes - start) / 4 : 0;
}

bool OwnerHasParam(InstanceClassDesc* descriptor, const char* name) {
  // False when there is no owner or no hasParam callback, so name clashes are only detected when
  // both exist.
  return descriptor && modelSeams.hasParam && modelSeams.hasParam(descriptor, name);
}
}  // namespace

uint32_t UniformStorageSize(UniformType type, UniformKind kind, int32_t count) {
  // The result is a size in 4-byte words. Only plain and color kinds keep stored values. Every
  // other kind (time, camera, texture and so on) gets 0 words, so its record reserves nothing in
  // the block.
  if (kind != KIND_PLAIN && kind != KIND_COLOR && kind != KIND_COLOR_STRENGTH) return 0;
  const uint32_t c = static_cast<uint32_t>(std::max(count, 1));
  switch (BaseType(type)) {
    case UNIFORM_BOOL:
      return 4;
    case UNIFORM_INT:
    case UNIFORM_FLOAT:
      // At least 4 words, even for a scalar or a short array. EmitConstant needs the second word
      // to remember the last emitted value. Example: float[3] takes max(3, 4) = 4 words.
      return std::max(c, 4u);
    case UNIFORM_VEC2:
      // A single vec2 takes 4 words, not 2. Arrays take 2 words per element, so vec2[3] takes 6.
      return 2 * c < 3 ? 4 : 2 * c;
    case UNIFORM_VEC3:
      // A single vec3 takes 4 words, and its fourth word holds the COLORS strength. Arrays are
      // packed at 3 words per element, so vec3[2] takes 6.
      return 3 * c < 4 ? 4 : 3 * c;
    case UNIFORM_VEC4:
      return 4 * c;
    case UNIFORM_MAT4:
      // A mat4 always takes 16 words, whatever count was declared.
      return 16;
    case UNIFORM_SAMPLER2D:
    case UNIFORM_SAMPLERCUBE:
      return 4;
    default:
      return 0;
  }
}

// Creates the record on the first call for a name. Later calls reuse the record and update only
// its kind, flags, binding and constant state. Returns the record's index, or -1 when it fails.
int32_t shShader::AddVariable(const char* name, UniformType type, UniformKind kind, uint32_t flags, int32_t count,
                              const char* binding) {
  if (!name) return -1;
  const bool scalar = count <= 1;
  // A count of 0, 1 or less keeps a scalar type. Larger counts switch int through vec4 to their
  // array types. Bool, samplers and mat4 stay as they are.
  if (!scalar && type >= UNIFORM_INT && type <= UNIFORM_VEC4) type = static_cast<UniformType>(type + 8);
  const uint32_t size = UniformStorageSize(type, kind, count);

  int32_t index = -1;
  for (size_t i = 0; i < variables.size(); ++i) {
    if (variables[i].name == name) {
      index = static_cast<int32_t>(i);
      break;
    }
  }

  const bool created = index < 0;
  if (created) {
    // The extra word covers an array's count word. A scalar must still leave one word spare. With
    // no block at all the check also fails, and the message reports the capacity.
    const int64_t needed = static_cast<int64_t>(wordsInUse) + size + 1;
    if (!block || blockCapacity < needed) {
      AppendShaderMessage("ERROR: two many uniform variables with %s (max %d dword cumulated)\n", name, blockCapacity);
      return -1;
    }
    // A new uniform may not reuse a name that the owner's parameters already have.
    if (OwnerHasParam(ownerDescriptor, name)) {
      AppendShaderMessage("ERROR: variable %s already set in the fx attributes. use another name\n", name);
      return -1;
    }
    ShaderVariable v;
    v.name = name;
    v.type = type;
    v.count = count;
    v.elementCount = static_cast<uint32_t>(std::max(count, 0));
    v.binding = binding ? binding : "";
    v.size = size;
    // Layout: an array puts its count word first and its data after it. For a scalar, countSlot
    // equals dataSlot. Example: with wordsInUse at 10, float[3] gets its count at 10 and data at
    // 11 to 14, and wordsInUse becomes 15.
    v.countSlot = wordsInUse;
    if (!scalar) ++wordsInUse;
    v.dataSlot = wordsInUse;
    wordsInUse += static_cast<int32_t>(size);
    if (!scalar) block[v.countSlot] = static_cast<uint32_t>(count);
    std::fill(block + v.dataSlot, block + v.dataSlot + size, 0u);
    // Grows in steps of 128 records. push_back may still move the vector, so callers keep indices
    // rather than references.
    if (variables.size() == variables.capacity()) variables.reserve(variables.size() + 128);
    variables.push_back(v);
    index = static_cast<int32_t>(variables.size()) - 1;
  }

  // For an existing record, the type, size and slots stay as they were first created. A
  // redeclaration never moves the record's storage.
  ShaderVariable& v = variables[static_cast<size_t>(index)];
  v.kind = kind;
  v.flags = flags;
  // Drops the record's constant status so the next step re-evaluates it. EmitConstant then finds
  // the existing declaration again by name.
  if (v.constantState != 0) {
    --constantCount;
    v.constantState = 0;
  }
  // Only scalar uniforms can become compile-time constants.
  if ((flags & kUniformFlagConstant) && scalar) {
    EmitConstant(v);
    ++constantCount;
  }
  v.binding = binding ? binding : "";
  // A binding that names nothing leaves the uniform with its own value.
  v.boundVariable = nullptr;
  v.component = 0;
  // A binding that resolves turns the uniform into KIND_BOUND, overriding any kind from its
  // annotation. Its values then come from the bound variable, starting at the returned component.
  if (!v.binding.empty() && modelSeams.findBinding) {
    int32_t component = 0;
    if (VariableItem* found = modelSeams.findBinding(v.binding.c_str(), &component)) {
      v.kind = KIND_BOUND;
      v.boundVariable = found;
      v.component = component;
    }
  }
  // If several uniforms carry the flag, the last one added wins.
  if (flags & kUniformFlagViewportOut) viewportOutputVariable = index;

  // Growing an existing scalar or vector into a mat4 or later type is refused, because its storage
  // cannot grow in place. By this point the record has already taken the new kind, flags and
  // binding.
  if (!created && v.type != type && v.type < UNIFORM_MAT4 && type >= UNIFORM_MAT4) {
    AppendShaderMessage(
        "ERROR: you increased variable size (uniform %s) drastically. save and reload shader make change effective\n",
        name);
    return -1;
  }
  return index;
}

// Scans StageSourceText one line at a time. Each uniform declaration becomes a record, with its
// trailing comment read as annotations. Returns true only when the pass appended nothing to
// ShaderErrorLog.
bool shShader::ParseUniforms() {
  if (!block || blockCapacity == 0) return true;
  const size_t errorLength = ShaderErrorLog.size();
  struct TypeText {
    const char* text;
    UniformType type;
  };
  // Each entry ends in a space, so a type must be followed by exactly one space. "uniform  float"
  // with two spaces, or an unknown type, is skipped.
  static const TypeText kTypes[] = {
      {"bool ", UNIFORM_BOOL},           {"int ", UNIFORM_INT},
      {"float ", UNIFORM_FLOAT},         {"vec2 ", UNIFORM_VEC2},
      {"vec3 ", UNIFORM_VEC3},           {"vec4 ", UNIFORM_VEC4},
      {"sampler2D ", UNIFORM_SAMPLER2D}, {"samplerCube ", UNIFORM_SAMPLERCUBE},
      {"mat4 ", UNIFORM_MAT4},
  };

  const std::string& text = StageSourceText;
  size_t lineStart = 0;
  while (lineStart < text.size()) {
    size_t lineEnd = text.find('\n', lineStart);
    // The line keeps its newline. A last line without a newline runs to the end of the text.
    lineEnd = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
    const std::string line = text.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd;

    const size_t commentAt = line.find("//");
    const std::string code = line.substr(0, commentAt);
    std::string comment = commentAt == std::string::npos ? std::string() : line.substr(commentAt + 2);
    // Removes every further "//", so "// COLOR // MIN=0" reads as one annotation list.
    for (size_t at = comment.find("//"); at != std::string::npos; at = comment.find("//", at)) comment.erase(at, 2);
    // Only declarations that start in the first column with "uniform " count. Indented or
    // qualified declarations are not parsed.
    if (code.compare(0, 8, "uniform ") != 0) continue;

    UniformType type = UNIFORM_BOOL;
    size_t nameStart = std::string::npos;
    for (const TypeText& t : kTypes) {
      if (code.compare(8, std::strlen(t.text), t.text) == 0) {
        type = t.type;
        nameStart = 8 + std::strlen(t.text);
        break;
      }
    }
    if (nameStart == std::string::npos) continue;

    UniformKind kind = KIND_PLAIN;
    uint32_t flags = 0;
    std::string binding, attributeName;
    int32_t attributeType = -1;
    // These defaults lie outside the ±1e9 test in SetVariableAttribute. No range is requested
    // unless both MIN= and MAX= are given.
    float attributeMin = -1e10f, attributeMax = 1e10f;
    // Up to 16 initial words, enough for a mat4.
    uint32_t values[16] = {};
    int valueCount = 0;

    size_t tokenStart = 0;
    while (tokenStart < comment.size()) {
      // Tokens split only at , ( ) ; and newline, and are never trimmed. "//COLOR" is a keyword,
      // but "// COLOR" starts with a space, so it parses as the number 0.
      const size_t tokenEnd = comment.find_first_of(",();\n", tokenStart);
      const size_t stop = tokenEnd == std::string::npos ? comment.size() : tokenEnd;
      const std::string token = comment.substr(tokenStart, stop - tokenStart);
      tokenStart = stop + 1;
      if (token.empty()) continue;
      // A token starting with a capital letter is a keyword. Which keywords apply depends on the
      // scalar type, even for arrays. Unknown keywords are ignored without a message.
      if (token[0] >= 'A' && token[0] <= 'Z') {
        bool taken = true;
        switch (type) {
          case UNIFORM_BOOL:
          case UNIFORM_INT:
            if (token == "FRAME")
              kind = KIND_FRAME;
            else if (token == "CONST" || token == "DEFINE")
              flags |= kUniformFlagConstant;
            else
              taken = false;
            break;
          case UNIFORM_FLOAT:
            if (token == "TIME")
              kind = KIND_TIME;
            else if (token == "FADE")
              kind = KIND_FADE;
            else if (token == "DELTATIME")
              kind = KIND_TIME_STEP;
            else if (token == "FRAMERATE")
              kind = KIND_FRAME_RATE;
            else if (token == "CONST" || token == "DEFINE")
              flags |= kUniformFlagConstant;
            else
              taken = false;
            break;
          case UNIFORM_VEC2:
            // Example: "TEXTURELOD2" gives KIND_TEXTURE_LOD + 2.
            if (IsNumberedWord(token, "TEXTURELOD"))
              kind = static_cast<UniformKind>(KIND_TEXTURE_LOD + SlotNumber(token, 10));
            else
              taken = false;
            break;
          case UNIFORM_VEC3:
            if (token == "COLOR")
              kind = KIND_COLOR, attributeType = 10;
            else if (token == "COLORS")
              kind = KIND_COLOR_STRENGTH, attributeType = 12;
            else if (token == "RESOLUTION")
              kind = KIND_RESOLUTION;
            else
              taken = false;
            break;
          case UNIFORM_VEC4:
            if (token == "VIEWPORTOUT")
              flags |= kUniformFlagViewportOut;
            else if (token == "COLOR")
              kind = KIND_COLOR, attributeType = 11;
            else if (token == "COLORS")
              kind = KIND_COLOR_STRENGTH, attributeType = 12;
            else if (token == "RESOLUTION")
              kind = KIND_RESOLUTION;
            else if (IsNumberedWord(token, "TEXTUREUV"))
              kind = static_cast<UniformKind>(KIND_TEXTURE_UV + SlotNumber(token, 9));
            else if (IsNumberedWord(token, "TEXTUREMAT"))
              kind = static_cast<UniformKind>(KIND_TEXTURE_MATRIX + SlotNumber(token, 10));
            else
              taken = false;
            break;
          case UNIFORM_MAT4:
            if (token == "CAMERA" || token == "CAMVIEWINV")
              kind = KIND_INVERSE_VIEW;
            else if (token == "CAMMVP")
              kind = KIND_VIEW_PROJECTION;
            else if (token == "CAMVIEW")
              kind = KIND_VIEW;
            else if (token == "CAMPROJ")
              kind = KIND_PROJECTION;
            else if (token == "CAMMVPINV")
              kind = KIND_INVERSE_VIEW_PROJECTION;
            else if (token == "CAMPROJINV")
              kind = KIND_INVERSE_PROJECTION;
            else
              taken = false;
            break;
          case UNIFORM_SAMPLER2D:
          case UNIFORM_SAMPLERCUBE:
            // Example: "TEXTURE1" selects slot 1, and UploadVariable sends 1 as the sampler's
            // unit.
            if (IsNumberedWord(token, "TEXTURE"))
              kind = static_cast<UniformKind>(KIND_TEXTURE + SlotNumber(token, 7));
            else
              taken = false;
            break;
          default:
            taken = false;
        }
        if (taken) continue;
        // Key=value keywords apply to every type. SEED= and VAR= both set the binding, and the
        // later one wins.
        if (IsNumberedWord(token, "ATTR="))
          attributeName = token.substr(5);
        else if (IsNumberedWord(token, "MIN="))
          attributeMin = std::strtof(token.c_str() + 4, nullptr);
        else if (IsNumberedWord(token, "MAX="))
          attributeMax = std::strtof(token.c_str() + 4, nullptr);
        else if (IsNumberedWord(token, "SEED="))
          binding = token.substr(5);
        else if (IsNumberedWord(token, "VAR="))
          binding = token.substr(4);
        continue;
      }
      // Numeric tokens beyond the sixteenth are dropped. A non-numeric lowercase token still uses
      // a slot, with value 0.
      if (valueCount >= 16) continue;
      if (type == UNIFORM_BOOL || type == UNIFORM_INT) {
        // Bool and int values are parsed in base 10 and stored as int32 bits. All other types
        // store float bits.
        values[valueCount++] = static_cast<uint32_t>(static_cast<int32_t>(std::strtol(token.c_str(), nullptr, 10)));
      } else {
        values[valueCount++] = FloatBits(static_cast<float>(std::strtod(token.c_str(), nullptr)));
      }
    }

    // The name ends at the first ';', space or '['. Example: "uniform float t[4];" gives name "t"
    // and count 4. An unnumbered size such as "[N]" gives atoi 0, so the uniform stays scalar.
    const size_t nameEnd = std::min(code.find_first_of("; [", nameStart), code.size());
    const std::string name = code.substr(nameStart, nameEnd - nameStart);
    int32_t count = 1;
    if (nameEnd < code.size() && code[nameEnd] == '[') count = std::atoi(code.c_str() + nameEnd + 1);

    const size_t before = variables.size();
    const int32_t index = AddVariable(name.c_str(), type, kind, flags, count, binding.c_str());
    if (index < 0) continue;
    // Only a newly created record takes the annotation's attribute and initial values. A
    // redeclared name keeps the words it already holds.
    if (variables.size() > before) {
      ShaderVariable& v = variables[static_cast<size_t>(index)];
      // Recorded even without an owner, which then makes no parameter of it.
      v.attributeName = attributeName;
      v.attributeType = attributeType;
      v.attributeMin = attributeMin;
      v.attributeMax = attributeMax;
      // The parameter is made only when there is an owner that does not already have that name.
      if (!attributeName.empty() && ownerDescriptor && !OwnerHasParam(ownerDescriptor, attributeName.c_str())) {
        SetVariableAttribute(index, attributeType, attributeName, attributeMin, attributeMax);
      }
      // Initial values are clipped to the storage size, so kinds without storage take none.
      // Example: vec3 COLORS "1,0.5,0,2" fills all four words and uploads (2, 1, 0).
      const uint32_t n = std::min(static_cast<uint32_t>(valueCount), v.size);
      std::copy(values, values + n, block + v.dataSlot);
      // The value is sent now only while this shader is current. Otherwise it is sent when the
      // variable is uploaded later.
      if (CurrentShader == this) UploadVariable(v);
    }
  }

  // For each constant scalar, the first exact "uniform <type> <name>;" in the text has "un"
  // replaced by "//". For example, "uniform float speed;" becomes "//iform float speed;", which
  // leaves the emitted const declaration as the only definition. Any other spacing is not matched.
  for (const ShaderVariable& v : variables) {
    if (v.constantState == 0) continue;
    const char* typeText = v.type == UNIFORM_BOOL    ? "bool "
                           : v.type == UNIFORM_INT   ? "int "
                           : v.type == UNIFORM_FLOAT ? "float "
                                                     : nullptr;
    if (!typeText) continue;
    // ShaderMessageBuffer serves as scratch space here and overwrites any message it held.
    std::snprintf(ShaderMessageBuffer, sizeof(ShaderMessageBuffer), "uniform %s%s;", typeText, v.name.c_str());
    const size_t at = StageSourceText.find(ShaderMessageBuffer);
    if (at != std::string::npos) StageSourceText.replace(at, 2, "//");
  }
  return ShaderErrorLog.size() == errorLength;
}

bool shShader::SetVariableAttribute(int32_t index, int32_t attributeType, const std::string& attributeName, float min,
                                    float max) {
  if (index < 0 || static_cast<size_t>(index) >= variables.size()) return false;
  ShaderVariable& v = variables[static_cast<size_t>(index)];
  v.attributeName = attributeName;
  v.attributeMin = min;
  v.attributeMax = max;
  v.attributeType = attributeType;
  if (!ownerDescriptor || !modelSeams.addParam || attributeName.empty()) return false;
  if (OwnerHasParam(ownerDescriptor, attributeName.c_str())) return false;

  ShaderParamRequest request;
  request.name = attributeName.c_str();
  // Byte offset of the data words. Example: blockOffset 64, dataSlot 10 and size 4 give offset 104
  // and 16 bytes.
  request.offset = blockOffset + 4u * static_cast<uint64_t>(v.dataSlot);
  request.bytes = 4u * static_cast<uint64_t>(v.size);
  if (IsArrayType(v.type)) {
    // Per array type, in array-type order: the parameter type and the stride in bytes. The stride
    // is 4 bytes per component, matching the packed words. vec3 elements take 12 bytes.
    static const int32_t kElement[5][2] = {{1, 4}, {3, 4}, {16, 8}, {17, 12}, {18, 16}};
    const int32_t* element = kElement[v.type - UNIFORM_INT_ARRAY];
    request.array = true;
    request.paramType = element[0];
    request.stride = static_cast<uint64_t>(element[1]);
    request.countOffset = blockOffset + 4u * static_cast<uint64_t>(v.countSlot);
    request.count = static_cast<int32_t>(v.elementCount);
  } else {
    static const int32_t kDefaultType[] = {0, 1, 3, 16, 17, 18, -1, -1, 22};
    if (v.type == UNIFORM_SAMPLER2D || v.type == UNIFORM_SAMPLERCUBE) return false;
    // The attribute type set by COLOR or COLORS wins over the default for the scalar type.
    // Samplers never get a parameter.
    request.paramType = attributeType >= 0 ? attributeType : kDefaultType[v.type];
  }
  // A range is requested only when both bounds were given, and never for bool. Reversed bounds are
  // swapped, so MIN=5 with MAX=1 gives 1..5.
  if (min > -1e9f && max < 1e9f && BaseType(v.type) != UNIFORM_BOOL) {
    request.hasRange = true;
    request.intRange = BaseType(v.type) == UNIFORM_INT;
    request.min = std::min(min, max);
    request.max = std::max(min, max);
  }
  return modelSeams.addParam(ownerDescriptor, request);
}

void shShader::UploadInt(const ShaderVariable& v) const {
  if (v.kind == KIND_BOUND) {
    const BoundValues values = ValuesOf(v);
    // A bound int reads the bound variable's int at its component, or 0 when the component lies
    // past its values.
    const bool present = values.ints && ValuesFrom(values, v.component) > 0;
    glUniform1i(v.location, present ? values.ints[v.component] : 0);
    return;
  }
  // A record with no storage words sends 0.
  glUniform1i(v.location, static_cast<GLint>(block && v.size > 0 ? block[v.dataSlot] : 0));
}

void shShader::UploadVariable(ShaderVariable& v) {
  // A location below 0 means the program has no such active uniform, so nothing is sent.
  if (v.location < 0 || v.type > UNIFORM_VEC4_ARRAY) return;
  // The value words, read through a local copy so that a variable with fewer words than its type
  // has components (a kind that keeps no value) reads zeros, never a neighbour's words.
  float value[16] = {};
  // At most 16 words are read, and fewer when the record is smaller. The rest of value stays zero.
  const uint32_t words = block ? std::min<uint32_t>(v.size, 16u) : 0u;
  if (words > 0) std::memcpy(value, block + v.dataSlot, words * 4u);
  const float width = static_cast<float>(viewport[2]);
  const float height = static_cast<float>(viewport[3]);
  // Example: a 1920×1080 viewport gives an aspect of about 1.778. A zero height gives 0 instead of
  // dividing by zero.
  const float aspect = height != 0.0f ? width / height : 0.0f;
  const int32_t kind = v.kind;

  // A bound vector takes the variable's floats at its component into its words first.
  auto copyBound = [&](uint32_t components) {
    const BoundValues values = ValuesOf(v);
    if (!values.floats) return;
    const uint64_t available = ValuesFrom(values, v.component);
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(components, available));
    if (n == 0) return;
    std::memcpy(value, values.floats + v.component, n * 4u);
    // The copied floats are also written back into the block, so stored values and
    // GetVariableFloats follow the binding.
    if (block) std::memcpy(block + v.dataSlot, value, std::min(n, v.size) * 4u);
  };

  switch (v.type) {
    case UNIFORM_BOOL:
    case UNIFORM_INT:
      // FRAME ints always send 0.
      if (kind == KIND_FRAME)
        glUniform1i(v.location, 0);
      else
        UploadInt(v);
      return;
    case UNIFORM_FLOAT:
      if (kind == KIND_TIME) {
        glUniform1f(v.location, time);
      } else if (kind == KIND_FADE) {
        glUniform1f(v.location, fadeSource ? fadeSource() : 1.0f);
      } else if (kind == KIND_TIME_STEP) {
        glUniform1f(v.location, timeStep);
      } else if (kind == KIND_FRAME_RATE || kind == KIND_FRAME) {
        glUniform1f(v.location, 0.0f);
      } else if (kind == KIND_BOUND) {
        const BoundValues values = ValuesOf(v);
        const bool present = values.floats && ValuesFrom(values, v.component) > 0;
        glUniform1f(v.location, present ? values.floats[v.component] : 0.0f);
      } else {
        glUniform1f(v.location, value[0]);
      }
      return;
    case UNIFORM_VEC2:
      if (kind == KIND_RESOLUTION) {
        glUniform2f(v.location, width, height);
      } else if (kind == KIND_MOUSE) {
        glUniform2f(v.location, 0.0f, 0.0f);
      } else if (kind >= KIND_TEXTURE_LOD && kind < KIND_TEXTURE_LOD + kTextureSlotCount) {
        glUniform2fv(v.location, 1, TextureSlotLod[kind - KIND_TEXTURE_LOD]);
      } else {
        if (kind == KIND_BOUND) copyBound(2);
        glUniform2f(v.location, value[0], value[1]);
      }
      return;
    case UNIFORM_VEC3:
      if (kind == KIND_RESOLUTION) {
        glUniform3f(v.location, width, height, aspect);
      } else if (kind == KIND_MOUSE) {
        glUniform3f(v.location, 0.0f, 0.0f, 0.0f);
      } else if (kind == KIND_COLOR_STRENGTH) {
        // The fourth word scales the colour. Example: (1, 0.5, 0, 2) sends (2, 1, 0).
        glUniform3f(v.location, value[0] * value[3], value[1] * value[3], value[2] * value[3]);
      } else {
        if (kind == KIND_BOUND) copyBound(3);
        glUniform3f(v.location, value[0], value[1], value[2]);
      }
      return;
    case UNIFORM_VEC4:
      if (kind == KIND_RESOLUTION) {
        glUniform4f(v.location, width, height, aspect, 0.0f);
      } else if (kind == KIND_MOUSE) {
        glUniform4f(v.location, 0.0f, 0.0f, 0.0f, 0.0f);
      } else if (kind == KIND_COLOR_STRENGTH) {
        // Alpha is sent as the strength itself, unscaled.
        glUniform4f(v.location, value[0] * value[3], value[1] * value[3], value[2] * value[3], value[3]);
      } else if (kind >= KIND_TEXTURE_UV && kind < KIND_TEXTURE_UV + kTextureSlotCount) {
        glUniform4fv(v.location, 1, TextureSlotUV[kind - KIND_TEXTURE_UV]);
      } else if (kind >= KIND_TEXTURE_MATRIX && kind < KIND_TEXTURE_MATRIX + kTextureSlotCount) {
        glUniform4fv(v.location, 1, TextureSlotMatrix[kind - KIND_TEXTURE_MATRIX]);
      } else {
        if (kind == KIND_BOUND) copyBound(4);
        glUniform4f(v.location, value[0], value[1], value[2], value[3]);
      }
      return;
    case UNIFORM_SAMPLER2D:
    case UNIFORM_SAMPLERCUBE:
      // A sampler without a TEXTURE annotation keeps the driver's unit 0.
      if (kind >= KIND_TEXTURE && kind < KIND_TEXTURE + kTextureSlotCount) glUniform1i(v.location, kind - KIND_TEXTURE);
      return;
    case UNIFORM_MAT4:
      if (kind >= KIND_VIEW_PROJECTION && kind <= KIND_INVERSE_VIEW) {
        const RenderBuffer* buffer = RenderBuffer::Current;
        if (!buffer) return;  // no camera to send: the uniform keeps its last value
        // Indexed by kind - KIND_VIEW_PROJECTION, so this order must match the kind enum from
        // KIND_VIEW_PROJECTION through KIND_INVERSE_VIEW.
        const glm::mat4* matrices[] = {&buffer->viewProjection,    &buffer->view,
                                       &buffer->projection,        &buffer->inverseViewProjection,
                                       &buffer->inverseProjection, &buffer->inverseView};
        glUniformMatrix4fv(v.location, 1, GL_FALSE, &(*matrices[kind - KIND_VIEW_PROJECTION])[0][0]);
      } else {
        // A plain mat4 sends its 16 stored words, column-major, untransposed.
        glUniformMatrix4fv(v.location, 1, GL_FALSE, value);
      }
      return;
    default:
      break;
  }
  if (!block) return;
  // The count word may have been edited: never more elements than were declared.
  const uint32_t count = std::min(block[v.countSlot], v.elementCount);
  static const uint32_t kComponents[5] = {1, 1, 2, 3, 4};
  const uint32_t components = kComponents[v.type - UNIFORM_INT_ARRAY];
  // The length in words, capped at the storage size. Example: vec3[5] has 15 words and count 5,
  // giving 5 elements. If the count word is edited to 2, 6 words give 2 elements. float[2] has 4
  // words and count 2, giving 2 elements.
  const uint64_t wanted = std::min<uint64_t>(static_cast<uint64_t>(count) * components, v.size);
  // A bound array first copies ints (for int arrays) or floats into the block, at most the wanted
  // words.
  if (v.boundVariable) {
    const BoundValues values = ValuesOf(v);
    const void* source =
        v.type == UNIFORM_INT_ARRAY ? static_cast<const void*>(values.ints) : static_cast<const void*>(values.floats);
    const uint64_t n = std::min(wanted, ValuesFrom(values, v.component));
    if (source && n > 0) {
      std::memcpy(block + v.dataSlot, static_cast<const uint32_t*>(source) + v.component, n * 4u);
    }
  }
  const GLsizei elements = static_cast<GLsizei>(wanted / components);
  const void* data = block + v.dataSlot;
  switch (v.type) {
    case UNIFORM_INT_ARRAY:
      glUniform1iv(v.location, elements, static_cast<const GLint*>(data));
      break;
    case UNIFORM_FLOAT_ARRAY:
      glUniform1fv(v.location, elements, static_cast<const GLfloat*>(data));
      break;
    case UNIFORM_VEC2_ARRAY:
      glUniform2fv(v.location, elements, static_cast<const GLfloat*>(data));
      break;
    case UNIFORM_VEC3_ARRAY:
      glUniform3fv(v.location, elements, static_cast<const GLfloat*>(data));
      break;
    case UNIFORM_VEC4_ARRAY:
      glUniform4fv(v.location, elements, static_cast<const GLfloat*>(data));
      break;
    default:
      break;
  }
}

// Writes only the first word of the first non-constant record with this name. Constants are
// excluded, so setting one returns false. A record with no storage still returns true, but nothing
// is written.
bool shShader::SetVariableFloat(const char* name, float value) {
  if (!name) return false;
  for (ShaderVariable& v : variables) {
    if (v.constantState != 0 || v.name != name) continue;
    if (v.size >= 1 && block) std::memcpy(block + v.dataSlot, &value, sizeof(value));
    if (CurrentShader == this) UploadVariable(v);
    return true;
  }
  return false;
}

bool shShader::GetVariableFloats(const char* name, float* dest, int32_t count) const {
  if (!name || !dest) return false;
  for (const ShaderVariable& v : variables) {
    if (v.constantState != 0 || v.name != name) continue;
    // Copies min(size, count) words. A negative count copies nothing. A found name returns true
    // even when 0 words were copied.
    int64_t n = std::min<int64_t>(std::max<int64_t>(static_cast<int64_t>(v.size), 0), std::max(count, 0));
    // A record whose words would run past the block keeps only what lies inside it.
    if (!block || v.dataSlot < 0) n = 0;
    else n = std::min<int64_t>(n, static_cast<int64_t>(blockCapacity) - v.dataSlot);
    if (n > 0) std::memcpy(dest, block + v.dataSlot, static_cast<size_t>(n) * sizeof(float));
    return true;
  }
  return false;
}

bool shShader::EmitConst(ConstKind kind, const char* name, uint32_t bits, const std::string& text,
                         ShaderVariable* variable) {
  if (!name) return false;
  size_t index = constants.size();
  // constantState is the declaration's index plus one. It is a fast path when that declaration
  // still has the same name; otherwise the list is searched by name, and a missing name appends a
  // new entry.
  if (variable && variable->constantState > 0 && static_cast<size_t>(variable->constantState) <= constants.size() &&
      constants[static_cast<size_t>(variable->constantState) - 1].name == name) {
    index = static_cast<size_t>(variable->constantState) - 1;
  } else {
    for (size_t i = 0; i < constants.size(); ++i) {
      if (constants[i].name == name) {
        index = i;
        break;
      }
    }
  }
  if (variable) variable->constantState = static_cast<int32_t>(index) + 1;
  // Unchanged kind and bits return false without touching the declaration, so stages are
  // recompiled only when a value really changes.
  if (index < constants.size() && constants[index].kind == kind && constants[index].lastValue == bits) return false;
  if (index == constants.size()) {
    constants.emplace_back();
    constants.back().name = name;
  }
  ConstDeclaration& declaration = constants[index];
  declaration.kind = kind;
  declaration.lastValue = bits;
  declaration.text = text;
  // Sets the low six bits of dirtyStages, one for each of the kShaderStageCount stages.
  dirtyStages |= 0x3f;
  return true;
}

bool shShader::EmitConstBool(const char* name, bool value, ShaderVariable* variable) {
  if (!name) return false;
  // Example: name "debug" with true gives "const bool debug = true;\n".
  const std::string text = std::string("const bool ") + name + " = " + (value ? "true;\n" : "false;\n");
  return EmitConst(ConstKind::Bool, name, value ? 1u : 0u, text, variable);
}

bool shShader::EmitConstInt(const char* name, int32_t value, ShaderVariable* variable) {
  if (!name) return false;
  char formatted[32];
  std::snprintf(formatted, sizeof(formatted), " = %d;\n", value);
  return EmitConst(ConstKind::Int, name, static_cast<uint32_t>(value), std::string("const int ") + name + formatted,
                   variable);
}

bool shShader::EmitConstFloat(const char* name, float value, ShaderVariable* variable) {
  if (!name) return false;
  char formatted[80];
  // %f keeps six decimals: 0.1f becomes "0.100000". A value such as 1e-7 prints as 0.000000, even
  // though its bits count as a change.
  std::snprintf(formatted, sizeof(formatted), " = %f;\n", static_cast<double>(value));
  return EmitConst(ConstKind::Float, name, FloatBits(value), std::string("const float ") + name + formatted, variable);
}

void shShader::EmitConstant(ShaderVariable& v) {
  // Needs at least 2 words, because the word after the value remembers the last value emitted.
  if (!block || v.size < 2) return;
  if (v.boundVariable) {
    // The bound value replaces the word: an int (bool: nonzero) or a float, 0 when missing.
    const BoundValues values = ValuesOf(v);
    const bool present = ValuesFrom(values, v.component) > 0;
    uint32_t bits = 0;
    if (v.type == UNIFORM_FLOAT) {
      if (present && values.floats) bits = FloatBits(values.floats[v.component]);
    } else if (present && values.ints) {
      bits = static_cast<uint32_t>(values.ints[v.component]);
      if (v.type == UNIFORM_BOOL) bits = bits != 0 ? 1u : 0u;
    }
    block[v.dataSlot] = bits;
  }
  const uint32_t value = block[v.dataSlot];
  uint32_t& lastWritten = block[v.dataSlot + 1];
  // Skips work when the value is unchanged and a declaration exists. AddVariable clears
  // constantState first, so re-adding always reaches EmitConst, which then skips if the value is
  // unchanged.
  if (value == lastWritten && v.constantState > 0) return;
  switch (v.type) {
    case UNIFORM_BOOL:
      EmitConstBool(v.name.c_str(), value != 0, &v);
      break;
    case UNIFORM_INT:
      EmitConstInt(v.name.c_str(), static_cast<int32_t>(value), &v);
      break;
    case UNIFORM_FLOAT:
      EmitConstFloat(v.name.c_str(), BitsFloat(value), &v);
      break;
    default:
      return;
  }
  // Updated even when EmitConst found the declaration unchanged.
  lastWritten = value;
}

void shShader::EmitAllConstants() {
  // Re-evaluates every registered constant from its block word or binding. Only changed values
  // mark stages dirty.
  for (ShaderVariable& v : variables) {
    if (v.constantState != 0) EmitConstant(v);
  }
}
