// Safe JSON access: kind checks in front of every jsoncpp call that could throw, and a catch
// around the reader for the few failures (nesting limit, allocation) that cannot be checked first.
#include "model/SafeJson.h"

#include <json/reader.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace {

const Json::Value& NullValue() {
  static const Json::Value null;
  return null;
}

}  // namespace

bool JsonParse(std::string_view text, Json::Value& root) {
  root = Json::Value();
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (c != '\r') clean.push_back(c);
  try {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    std::string errors;
    const bool valid = reader->parse(clean.data(), clean.data() + clean.size(), &parsed, &errors);
    // On a syntax error the reader has built the values before it: they are kept, so that a
    // truncated file still gives its complete entries.
    root.swap(parsed);
    return valid;
  } catch (...) {
    // jsoncpp reports its nesting limit by throwing; the text is then simply not JSON to us.
    root = Json::Value();
    return false;
  }
}

bool JsonParseFile(const std::string& path, Json::Value& root) {
  root = Json::Value();
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream text;
  text << file.rdbuf();
  return JsonParse(text.str(), root);
}

const Json::Value& JsonMember(const Json::Value& object, std::string_view key) {
  if (!object.isObject()) return NullValue();
  const Json::Value* member = object.find(key.data(), key.data() + key.size());
  return member ? *member : NullValue();
}

const Json::Value& JsonElement(const Json::Value& value, uint32_t index) {
  if (!value.isArray() || index >= value.size()) return NullValue();
  return value[static_cast<Json::ArrayIndex>(index)];
}

bool JsonHas(const Json::Value& object, std::string_view key) { return !JsonMember(object, key).isNull(); }

uint32_t JsonArraySize(const Json::Value& value) { return value.isArray() ? value.size() : 0u; }

std::vector<std::string> JsonMemberNames(const Json::Value& value) {
  if (!value.isObject()) return {};
  return value.getMemberNames();
}

std::vector<const Json::Value*> JsonListElements(const Json::Value& value) {
  std::vector<const Json::Value*> out;
  if (value.isArray()) {
    out.reserve(value.size());
    for (Json::ArrayIndex i = 0; i < value.size(); ++i) out.push_back(&value[i]);
  } else if (value.isObject()) {
    out.reserve(value.size());
    for (auto it = value.begin(); it != value.end(); ++it) out.push_back(&*it);
  }
  return out;
}

int32_t JsonToInt(const Json::Value& value, int32_t fallback) {
  if (value.isNull() || !value.isConvertibleTo(Json::intValue)) return fallback;
  try {
    return value.asInt();
  } catch (...) {
    return fallback;
  }
}

uint32_t JsonToUInt(const Json::Value& value, uint32_t fallback) {
  if (value.isNull() || !value.isConvertibleTo(Json::uintValue)) return fallback;
  try {
    return value.asUInt();
  } catch (...) {
    return fallback;
  }
}

double JsonToDouble(const Json::Value& value, double fallback) {
  if (!value.isNumeric() && !value.isBool()) return fallback;
  try {
    const double d = value.asDouble();
    return std::isfinite(d) ? d : fallback;
  } catch (...) {
    return fallback;
  }
}

float JsonToFloat(const Json::Value& value, float fallback) {
  const double d = JsonToDouble(value, std::nan(""));
  if (std::isnan(d) || std::fabs(d) > static_cast<double>(FLT_MAX)) return fallback;
  return static_cast<float>(d);
}

bool JsonToBool(const Json::Value& value, bool fallback) {
  if (!value.isNumeric() && !value.isBool()) return fallback;
  if (value.isDouble() && std::isnan(value.asDouble())) return fallback;
  try {
    return value.asBool();
  } catch (...) {
    return fallback;
  }
}

std::string JsonToString(const Json::Value& value, const std::string& fallback) {
  if (!value.isString() && !value.isNumeric() && !value.isBool()) return fallback;
  try {
    return value.asString();
  } catch (...) {
    return fallback;
  }
}

int32_t JsonGetInt(const Json::Value& object, std::string_view key, int32_t fallback) {
  return JsonToInt(JsonMember(object, key), fallback);
}
uint32_t JsonGetUInt(const Json::Value& object, std::string_view key, uint32_t fallback) {
  return JsonToUInt(JsonMember(object, key), fallback);
}
float JsonGetFloat(const Json::Value& object, std::string_view key, float fallback) {
  return JsonToFloat(JsonMember(object, key), fallback);
}
double JsonGetDouble(const Json::Value& object, std::string_view key, double fallback) {
  return JsonToDouble(JsonMember(object, key), fallback);
}
bool JsonGetBool(const Json::Value& object, std::string_view key, bool fallback) {
  return JsonToBool(JsonMember(object, key), fallback);
}
std::string JsonGetString(const Json::Value& object, std::string_view key, const std::string& fallback) {
  return JsonToString(JsonMember(object, key), fallback);
}

namespace {

// Converts twice with two different fallbacks: a value that gives the same answer both times was
// converted, one that does not was mistyped. Keeps the in-place forms free of a second code path.
template <typename T, typename Convert>
bool ReadInPlace(const Json::Value& value, T& field, T a, T b, Convert convert) {
  if (value.isNull()) return false;
  const T first = convert(value, a);
  if (first == a && convert(value, b) == b) return false;
  field = first;
  return true;
}

}  // namespace

bool JsonReadInt(const Json::Value& object, std::string_view key, int32_t& field) {
  return ReadInPlace<int32_t>(JsonMember(object, key), field, 0, 1, JsonToInt);
}
bool JsonReadUInt(const Json::Value& object, std::string_view key, uint32_t& field) {
  return ReadInPlace<uint32_t>(JsonMember(object, key), field, 0u, 1u, JsonToUInt);
}
bool JsonReadFloat(const Json::Value& object, std::string_view key, float& field) {
  return ReadInPlace<float>(JsonMember(object, key), field, 0.0f, 1.0f, JsonToFloat);
}
bool JsonReadBool(const Json::Value& object, std::string_view key, bool& field) {
  return ReadInPlace<bool>(JsonMember(object, key), field, false, true, JsonToBool);
}
bool JsonReadString(const Json::Value& object, std::string_view key, std::string& field) {
  return ReadInPlace<std::string>(JsonMember(object, key), field, std::string(), std::string("\x01"), JsonToString);
}

bool JsonSetMember(Json::Value& object, std::string_view key, Json::Value value) {
  if (object.isNull()) object = Json::Value(Json::objectValue);
  if (!object.isObject()) return false;
  object[std::string(key)] = std::move(value);
  return true;
}
