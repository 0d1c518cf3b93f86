// Safe access to parsed JSON: every loader of the demo model (field persistence, drivers,
// timelines, seed and variable configuration files) reads through these helpers, so that a
// malformed or mistyped file falls back to defaults instead of throwing out of jsoncpp.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Parses a whole text with carriage returns removed and comments not collected. Returns false when
// the text is not valid JSON; `root` then holds what the reader built before the error (the
// complete entries of a truncated file, at worst null), which the file loaders use as it is.
// Never throws.
bool JsonParse(std::string_view text, Json::Value& root);
// Reads a file with the standard file stream (outside the data archive) and parses it as above.
// False when the file cannot be opened (`root` is then null) or does not parse (`root` as above).
bool JsonParseFile(const std::string& path, Json::Value& root);

// The member `key` of `object`; a shared null value when `object` is not an object or the key is
// absent (jsoncpp would throw for a key looked up on an array or a number).
const Json::Value& JsonMember(const Json::Value& object, std::string_view key);
// Element `index` of an array; null when `value` is not an array or the index is out of range.
const Json::Value& JsonElement(const Json::Value& value, uint32_t index);
// True when the member exists and is not null: the usual "key present" test of the loaders.
bool JsonHas(const Json::Value& object, std::string_view key);
// Number of elements of an array, 0 for every other kind.
uint32_t JsonArraySize(const Json::Value& value);
// Member names of an object in jsoncpp's order (ascending byte order); empty for other kinds.
std::vector<std::string> JsonMemberNames(const Json::Value& value);
// The values a loader treats as a list: array elements in index order, or, where an object stands
// in place of an array, its member values in key order. Empty for every other kind.
std::vector<const Json::Value*> JsonListElements(const Json::Value& value);

// Conversions of one value. They follow jsoncpp's own rules where jsoncpp converts (numbers and
// booleans among each other, a real truncated toward zero for an integer, numbers and booleans to
// text), and return `fallback` for null and for everything jsoncpp would throw on (a string for a
// number, an array or object for a scalar, a number out of the target's range, NaN).
int32_t JsonToInt(const Json::Value& value, int32_t fallback);
uint32_t JsonToUInt(const Json::Value& value, uint32_t fallback);
// Doubles outside the float range give the fallback rather than an infinity.
float JsonToFloat(const Json::Value& value, float fallback);
double JsonToDouble(const Json::Value& value, double fallback);
bool JsonToBool(const Json::Value& value, bool fallback);
std::string JsonToString(const Json::Value& value, const std::string& fallback);

// Member forms: absent, null or unconvertible members give `fallback`.
int32_t JsonGetInt(const Json::Value& object, std::string_view key, int32_t fallback);
uint32_t JsonGetUInt(const Json::Value& object, std::string_view key, uint32_t fallback);
float JsonGetFloat(const Json::Value& object, std::string_view key, float fallback);
double JsonGetDouble(const Json::Value& object, std::string_view key, double fallback);
bool JsonGetBool(const Json::Value& object, std::string_view key, bool fallback);
std::string JsonGetString(const Json::Value& object, std::string_view key, const std::string& fallback);

// In-place forms for fields that keep their current value: true when the member was present and
// convertible (and `field` was written), false otherwise with `field` untouched.
bool JsonReadInt(const Json::Value& object, std::string_view key, int32_t& field);
bool JsonReadUInt(const Json::Value& object, std::string_view key, uint32_t& field);
bool JsonReadFloat(const Json::Value& object, std::string_view key, float& field);
bool JsonReadBool(const Json::Value& object, std::string_view key, bool& field);
bool JsonReadString(const Json::Value& object, std::string_view key, std::string& field);

// Told of a member that is present (not null) but cannot be had as the kind asked for (a string
// where a number is wanted, a number out of the target's range, NaN): `wanted` names the kind,
// `used` is the value the reader gives or keeps instead, as text. Loaders that say so in the log
// install one for the time of a load, on their thread; the member forms above tell it, the plain
// conversions do not.
using JsonRejectObserver = std::function<void(std::string_view key, const Json::Value& value, const char* wanted,
                                              const std::string& used)>;
class JsonRejectScope {
 public:
  explicit JsonRejectScope(JsonRejectObserver observer);
  ~JsonRejectScope();
  JsonRejectScope(const JsonRejectScope&) = delete;
  JsonRejectScope& operator=(const JsonRejectScope&) = delete;

 private:
  JsonRejectObserver observer_;
  JsonRejectObserver* previous_;
};
// A value as compact JSON text, cut to at most maxBytes (for log lines).
std::string JsonShortText(const Json::Value& value, size_t maxBytes = 40);

// Assigns object[key] = value (replacing an existing member). A null `object` becomes an object
// first; any other non-object kind is left alone and false is returned (jsoncpp would throw).
bool JsonSetMember(Json::Value& object, std::string_view key, Json::Value value);
