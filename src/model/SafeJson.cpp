// Safe JSON access: kind checks in front of every jsoncpp call that could throw, and a catch
// around the reader for the few failures (nesting limit, allocation) that cannot be checked first.
#include "model/SafeJson.h"

#include <json/reader.h>

#include <json/writer.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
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
  // Reset before anything else, so an earlier document never survives into the result, whatever
  // path returns.
  root = Json::Value();
  std::string clean;
  clean.reserve(text.size());
  // Every raw carriage return is dropped, including any inside string values, so CRLF and LF files
  // parse alike.
  for (char c : text)
    if (c != '\r') clean.push_back(c);
  try {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    std::string errors;
    // Parsed into a local and swapped in afterwards, so `root` changes only once the reader has
    // returned; on a throw the handler below resets it.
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
  // Binary mode keeps the bytes as they are; carriage returns are removed by JsonParse, so a file
  // and a text parse alike.
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream text;
  // The whole file is read at once. A read that stops early still reaches the parser with what was
  // read.
  text << file.rdbuf();
  return JsonParse(text.str(), root);
}

const Json::Value& JsonMember(const Json::Value& object, std::string_view key) {
  if (!object.isObject()) return NullValue();
  // Looked up by begin and end pointers because a string_view need not be null-terminated; the key
  // is matched by its length.
  const Json::Value* member = object.find(key.data(), key.data() + key.size());
  return member ? *member : NullValue();
}

const Json::Value& JsonElement(const Json::Value& value, uint32_t index) {
  // Both checks come before indexing, so the const operator[] is reached only for an existing
  // element.
  if (!value.isArray() || index >= value.size()) return NullValue();
  return value[static_cast<Json::ArrayIndex>(index)];
}

// A member holding an explicit JSON null counts as absent, the same as a missing key.
bool JsonHas(const Json::Value& object, std::string_view key) { return !JsonMember(object, key).isNull(); }

// The array check keeps objects at 0; size() alone would count their members.
uint32_t JsonArraySize(const Json::Value& value) { return value.isArray() ? value.size() : 0u; }

std::vector<std::string> JsonMemberNames(const Json::Value& value) {
  if (!value.isObject()) return {};
  return value.getMemberNames();
}

std::vector<const Json::Value*> JsonListElements(const Json::Value& value) {
  std::vector<const Json::Value*> out;
  if (value.isArray()) {
    out.reserve(value.size());
    // The pointers point into `value` and stay usable only while it lives unchanged.
    for (Json::ArrayIndex i = 0; i < value.size(); ++i) out.push_back(&value[i]);
  } else if (value.isObject()) {
    out.reserve(value.size());
    for (auto it = value.begin(); it != value.end(); ++it) out.push_back(&*it);
  }
  return out;
}

int32_t JsonToInt(const Json::Value& value, int32_t fallback) {
  // Null is refused first because jsoncpp counts null as convertible (to 0). So JsonToInt(null, 7)
  // gives 7, not 0.
  if (value.isNull() || !value.isConvertibleTo(Json::intValue)) return fallback;
  try {
    return value.asInt();
  } catch (...) {
    return fallback;
  }
}

uint32_t JsonToUInt(const Json::Value& value, uint32_t fallback) {
  // A negative integer fails the convertibility check. For example, -1 with fallback 5 gives 5.
  if (value.isNull() || !value.isConvertibleTo(Json::uintValue)) return fallback;
  try {
    return value.asUInt();
  } catch (...) {
    return fallback;
  }
}

double JsonToDouble(const Json::Value& value, double fallback) {
  // Booleans convert to 0 or 1; null, strings, arrays and objects give the fallback.
  if (!value.isNumeric() && !value.isBool()) return fallback;
  try {
    const double d = value.asDouble();
    return std::isfinite(d) ? d : fallback;
  } catch (...) {
    return fallback;
  }
}

float JsonToFloat(const Json::Value& value, float fallback) {
  // NaN serves as the fallback because JsonToDouble never returns a non-finite converted value, so
  // a NaN result can only mean nothing was converted.
  const double d = JsonToDouble(value, std::nan(""));
  // Magnitudes beyond FLT_MAX are refused rather than cast. For example, 1e39 gives the fallback
  // instead of an infinity.
  if (std::isnan(d) || std::fabs(d) > static_cast<double>(FLT_MAX)) return fallback;
  return static_cast<float>(d);
}

bool JsonToBool(const Json::Value& value, bool fallback) {
  if (!value.isNumeric() && !value.isBool()) return fallback;
  // A NaN real is refused here before asBool is reached.
  if (value.isDouble() && std::isnan(value.asDouble())) return fallback;
  try {
    return value.asBool();
  } catch (...) {
    return fallback;
  }
}

std::string JsonToString(const Json::Value& value, const std::string& fallback) {
  // Numbers and booleans become text through jsoncpp; null, arrays and objects give the fallback.
  if (!value.isString() && !value.isNumeric() && !value.isBool()) return fallback;
  try {
    return value.asString();
  } catch (...) {
    return fallback;
  }
}

namespace {

// The innermost JsonRejectScope's observer on this thread, null when none is installed, so loads
// on other threads report nothing.
thread_local JsonRejectObserver* rejectObserver = nullptr;

std::string UsedText(int32_t v) { return std::to_string(v); }
std::string UsedText(uint32_t v) { return std::to_string(v); }
std::string UsedText(double v) {
  char text[32];
  // %g gives six significant digits; 32 bytes hold any %g double.
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}
std::string UsedText(float v) { return UsedText(static_cast<double>(v)); }
std::string UsedText(bool v) { return v ? "true" : "false"; }
std::string UsedText(const std::string& v) {
  // Built by appending: GCC 12 warns falsely (-Wrestrict) on a literal + a temporary string.
  std::string text(1, '"');
  text += v;
  text += '"';
  return text;
}

// Converted with two different fallbacks: a value that gives the fallback both times was not
// converted (only a present value can be rejected).
template <typename T, typename Convert>
bool Rejected(const Json::Value& value, T a, T b, Convert convert) {
  // A value that converts gives the same real result both times, and that result can equal at most
  // one of two distinct probes. For example, the string "x" as an int gives 0 with a=0 and 1 with
  // b=1, so it is rejected; the number 1 gives 1 both times, which differs from a, so it is
  // accepted.
  return !value.isNull() && convert(value, a) == a && convert(value, b) == b;
}

template <typename T>
void TellRejected(std::string_view key, const Json::Value& value, const char* wanted, const T& used) {
  // Also silent when a scope was installed with an empty function.
  if (rejectObserver && *rejectObserver) (*rejectObserver)(key, value, wanted, UsedText(used));
}

template <typename T, typename Convert>
T GetMember(const Json::Value& object, std::string_view key, T fallback, T a, T b, Convert convert,
            const char* wanted) {
  const Json::Value& value = JsonMember(object, key);
  // The caller's fallback gives the result; the two extra probe conversions run only while an
  // observer is installed.
  const T result = convert(value, fallback);
  if (rejectObserver && Rejected(value, a, b, convert)) TellRejected(key, value, wanted, result);
  return result;
}

// Keeps the in-place forms free of a second code path: rejected values leave the field as it is.
template <typename T, typename Convert>
bool ReadInPlace(const Json::Value& object, std::string_view key, T& field, T a, T b, Convert convert,
                 const char* wanted) {
  const Json::Value& value = JsonMember(object, key);
  // Absent and null members return false without telling the observer.
  if (value.isNull()) return false;
  if (Rejected(value, a, b, convert)) {
    // The reported text is the field's current value, which is kept.
    TellRejected(key, value, wanted, field);
    return false;
  }
  // A value that is not rejected converts to its real result even when that result equals `a`
  // (such as a stored 0), so converting with `a` here is exact.
  field = convert(value, a);
  return true;
}

// These texts reach the observer as `wanted`.
constexpr const char* kInteger = "an integer";
constexpr const char* kUnsigned = "an integer of 0 or more";
constexpr const char* kNumber = "a finite number";
constexpr const char* kBoolean = "a boolean";
constexpr const char* kText = "a text";

}  // namespace

JsonRejectScope::JsonRejectScope(JsonRejectObserver observer)
    : observer_(std::move(observer)), previous_(rejectObserver) {
  // Scopes nest. Each one saves the pointer it replaces and restores it on destruction, so scopes
  // must end in reverse order on the thread that made them. The observer is moved into the member,
  // so the installed pointer stays valid for the scope's lifetime.
  rejectObserver = &observer_;
}
JsonRejectScope::~JsonRejectScope() { rejectObserver = previous_; }

std::string JsonShortText(const Json::Value& value, size_t maxBytes) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  // Nine significant digits.
  builder["precision"] = 9;  // enough to tell a float apart, short enough for a log line
  std::string text;
  try {
    text = Json::writeString(builder, value);
  } catch (...) {
    text.assign(1, '?');  // not a literal assigned: GCC 12 warns falsely (-Wrestrict) on that here
  }
  // The "..." is appended after the cut, so the result can be up to maxBytes + 3 bytes long.
  if (text.size() > maxBytes) text = text.substr(0, maxBytes) + "...";
  return text;
}

int32_t JsonGetInt(const Json::Value& object, std::string_view key, int32_t fallback) {
  // 0 and 1 are only the two distinct probes Rejected needs; the caller's fallback is what gets
  // returned.
  return GetMember<int32_t>(object, key, fallback, 0, 1, JsonToInt, kInteger);
}
uint32_t JsonGetUInt(const Json::Value& object, std::string_view key, uint32_t fallback) {
  return GetMember<uint32_t>(object, key, fallback, 0u, 1u, JsonToUInt, kUnsigned);
}
float JsonGetFloat(const Json::Value& object, std::string_view key, float fallback) {
  return GetMember<float>(object, key, fallback, 0.0f, 1.0f, JsonToFloat, kNumber);
}
double JsonGetDouble(const Json::Value& object, std::string_view key, double fallback) {
  return GetMember<double>(object, key, fallback, 0.0, 1.0, JsonToDouble, kNumber);
}
bool JsonGetBool(const Json::Value& object, std::string_view key, bool fallback) {
  return GetMember<bool>(object, key, fallback, false, true, JsonToBool, kBoolean);
}
std::string JsonGetString(const Json::Value& object, std::string_view key, const std::string& fallback) {
  // Two distinct strings serve as the probes.
  return GetMember<std::string>(object, key, fallback, std::string(), std::string("\x01"), JsonToString, kText);
}

bool JsonReadInt(const Json::Value& object, std::string_view key, int32_t& field) {
  return ReadInPlace<int32_t>(object, key, field, 0, 1, JsonToInt, kInteger);
}
bool JsonReadUInt(const Json::Value& object, std::string_view key, uint32_t& field) {
  return ReadInPlace<uint32_t>(object, key, field, 0u, 1u, JsonToUInt, kUnsigned);
}
bool JsonReadFloat(const Json::Value& object, std::string_view key, float& field) {
  return ReadInPlace<float>(object, key, field, 0.0f, 1.0f, JsonToFloat, kNumber);
}
bool JsonReadBool(const Json::Value& object, std::string_view key, bool& field) {
  return ReadInPlace<bool>(object, key, field, false, true, JsonToBool, kBoolean);
}
bool JsonReadString(const Json::Value& object, std::string_view key, std::string& field) {
  return ReadInPlace<std::string>(object, key, field, std::string(), std::string("\x01"), JsonToString, kText);
}

bool JsonSetMember(Json::Value& object, std::string_view key, Json::Value value) {
  if (object.isNull()) object = Json::Value(Json::objectValue);
  if (!object.isObject()) return false;
  // Creates the member or replaces it; the key is copied into a std::string because the view need
  // not be null-terminated.
  object[std::string(key)] = std::move(value);
  return true;
}
