// The variables of a pre-assembled ("final") fragment stage: read from the ".json" beside its file
// instead of being parsed from annotations.
#include <json/reader.h>
#include <json/value.h>

#include <algorithm>
#include <memory>
#include <string>

#include "shaders/Shader.h"
#include "shaders/ShaderFiles.h"

namespace {
// Returns the member's value only when the key exists and holds an int; a missing key or a value
// of another type yields the fallback, so a malformed field reads as if it were absent.
int32_t IntOr(const Json::Value& entry, const char* key, int32_t fallback) {
  const Json::Value* v = entry.find(key, key + std::char_traits<char>::length(key));
  return v && v->isInt() ? v->asInt() : fallback;
}

uint32_t UIntOr(const Json::Value& entry, const char* key, uint32_t fallback) {
  const Json::Value* v = entry.find(key, key + std::char_traits<char>::length(key));
  return v && v->isUInt() ? v->asUInt() : fallback;
}

// Accepts any numeric value, ints included, so "attrfmax": 1 reads as 1.0f.
float FloatOr(const Json::Value& entry, const char* key, float fallback) {
  const Json::Value* v = entry.find(key, key + std::char_traits<char>::length(key));
  return v && v->isNumeric() ? v->asFloat() : fallback;
}

// The returned pointer points into entry and stays valid only while entry does; null means the key
// is missing or is not a string.
const Json::Value* StringMember(const Json::Value& entry, const char* key) {
  const Json::Value* v = entry.find(key, key + std::char_traits<char>::length(key));
  return v && v->isString() ? v : nullptr;
}
}  // namespace

// Only the fragment stage has such a file; other stages return at once. The file is the stage path
// plus ".json", so "fx/blur.frag" reads "fx/blur.frag.json". A missing or empty file, JSON that
// does not parse, or a root that is neither an array nor an object leaves the variables as they
// were.
void shShader::LoadShaderFinalVariables(SHADER_ID stage) {
  if (stage != SHADER_FRAGMENT) return;
  std::string text, resolved;
  ReadShaderFile(stages[SHADER_FRAGMENT].path + ".json", text, resolved);
  if (text.empty()) return;
  // Carriage returns are stripped before parsing, so a file with CRLF endings parses the same as
  // one with LF.
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());

  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return;
  if (!root.isArray() && !root.isObject()) return;

  // Iterating a Json::Value visits array elements or object member values alike, so both layouts
  // of the file are read the same way.
  for (const Json::Value& entry : root) {
    if (!entry.isObject()) continue;
    // Entries without a name and a binding text are not part of the format: skipped.
    const Json::Value* name = StringMember(entry, "name");
    const Json::Value* varname = StringMember(entry, "varname");
    if (!name || !varname) continue;
    const int32_t type = IntOr(entry, "btype", 0);
    if (type < UNIFORM_BOOL || type > UNIFORM_VEC4_ARRAY) continue;  // not a type this shader knows
    const size_t before = variables.size();
    const int32_t index = AddVariable(name->asCString(), static_cast<UniformType>(type),
                                      static_cast<UniformKind>(IntOr(entry, "ktype", 0)), UIntOr(entry, "flags", 0),
                                      IntOr(entry, "icount", 0), varname->asCString());
    // A negative index or an unchanged variable count means no new variable was made; no attribute
    // is set then, so an existing variable keeps its own.
    if (index < 0 || variables.size() == before) continue;
    const Json::Value* attributeName = StringMember(entry, "attrname");
    SetVariableAttribute(index, IntOr(entry, "attrtype", 0), attributeName ? attributeName->asString() : std::string(),
                         FloatOr(entry, "attrfmin", 0.0f), FloatOr(entry, "attrfmax", 0.0f));
  }
}
