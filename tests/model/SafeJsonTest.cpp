// Safe JSON access: parsing, member lookup on every kind and conversions that never throw.
#include "model/SafeJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// Carriage returns and // comments must both parse.
TEST(SafeJson, ParsesWithCarriageReturnsAndComments) {
  Json::Value root;
  ASSERT_TRUE(JsonParse("{\r\n  \"a\": 1, // note\r\n  \"b\": \"x\\r\"\r\n}\r\n", root));
  EXPECT_EQ(JsonGetInt(root, "a", 0), 1);
  // Only raw carriage returns go; an escaped one inside a string stays.
  EXPECT_EQ(JsonGetString(root, "b", ""), "x\r");
}

TEST(SafeJson, BadTextKeepsWhatWasReadWithoutThrowing) {
  // The deeply nested text must fail without a crash. Together with "", "nul" and control bytes,
  // each case must leave the target null.
  const std::string deep(100000, '[');
  for (const std::string& text : {std::string(""), deep, std::string("nul"), std::string("\x01\x02")}) {
    // The root starts as 5, so isNull shows that a failed parse of these texts clears the target
    // rather than leaving the old value.
    Json::Value root(5);
    EXPECT_FALSE(JsonParse(text, root)) << text.substr(0, 20);
    EXPECT_TRUE(root.isNull());
  }
  // A truncated text keeps the values read before the error; the entry cut short has its keys up
  // to the cut, the one being read when the text ended is null.
  Json::Value root;
  EXPECT_FALSE(JsonParse("[{\"Name\": \"A\", \"00\": 1}, {\"Name\": \"B\", \"00\":", root));
  ASSERT_EQ(JsonArraySize(root), 2u);
  EXPECT_EQ(JsonGetString(JsonElement(root, 0), "Name", ""), "A");
  EXPECT_EQ(JsonGetInt(JsonElement(root, 0), "00", 0), 1);
  EXPECT_EQ(JsonGetString(JsonElement(root, 1), "Name", ""), "B");
  EXPECT_TRUE(JsonMember(JsonElement(root, 1), "00").isNull());
  // With no value after "a", the object still exists and holds "a" as null.
  EXPECT_FALSE(JsonParse("{\"a\":}", root));
  EXPECT_TRUE(root.isObject());
  EXPECT_TRUE(JsonMember(root, "a").isNull());
}

TEST(SafeJson, MemberAndElementOnEveryKind) {
  Json::Value root;
  ASSERT_TRUE(JsonParse(R"({"arr":[1,2,3],"num":4,"str":"s","obj":{"z":1,"a":2},"nul":null})", root));
  // Member lookups on an array, number, string, null or missing value return null, report no
  // member and list no names.
  for (const char* key : {"arr", "num", "str", "nul", "missing"}) {
    EXPECT_TRUE(JsonMember(JsonMember(root, key), "x").isNull()) << key;
    EXPECT_FALSE(JsonHas(JsonMember(root, key), "x")) << key;
    EXPECT_EQ(JsonMemberNames(JsonMember(root, key)).size(), 0u) << key;
  }
  // Element access checks bounds: element 3 of a three-item array is null. On an object, element
  // access gives null and the size reads 0.
  EXPECT_EQ(JsonToInt(JsonElement(JsonMember(root, "arr"), 2), 0), 3);
  EXPECT_TRUE(JsonElement(JsonMember(root, "arr"), 3).isNull());
  EXPECT_TRUE(JsonElement(JsonMember(root, "obj"), 0).isNull());
  EXPECT_EQ(JsonArraySize(JsonMember(root, "obj")), 0u);
  // A member that is present but null counts as absent for JsonHas.
  EXPECT_FALSE(JsonHas(root, "nul"));
  // An object in place of a list gives its values in key order.
  const auto list = JsonListElements(JsonMember(root, "obj"));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->asInt(), 2);
  // "a" sorts before "z", so the values come out as 2 then 1.
  EXPECT_EQ(list[1]->asInt(), 1);
  EXPECT_TRUE(JsonListElements(JsonMember(root, "num")).empty());
}

TEST(SafeJson, ConversionsFollowTheLibraryOrFallBack) {
  struct Case {
    const char* json;
    int32_t asInt;
    uint32_t asUInt;
    float asFloat;
    bool asBool;
    const char* asString;
  };
  // Fallbacks: int -7, uint 9, float 0.25, bool true, string "fb".
  const Case cases[] = {
      {"3", 3, 3, 3.0f, true, "3"},
      {"-2", -2, 9, -2.0f, true, "-2"},
      {"2.5", 2, 2, 2.5f, true, "2.5"},
      {"-2.5", -2, 9, -2.5f, true, "-2.5"},
      {"true", 1, 1, 1.0f, true, "true"},
      {"false", 0, 0, 0.0f, false, "false"},
      {"null", -7, 9, 0.25f, true, "fb"},
      {"\"12\"", -7, 9, 0.25f, true, "12"},
      {"[1]", -7, 9, 0.25f, true, "fb"},
      {"{\"a\":1}", -7, 9, 0.25f, true, "fb"},
      {"4294967295", -7, 4294967295u, 4294967296.0f, true, "4294967295"},
      {"1e300", -7, 9, 0.25f, true, "1.0000000000000001e+300"},
      {"-1e10", -7, 9, -1e10f, true, "-10000000000.0"},
  };
  for (const Case& c : cases) {
    Json::Value v;
    // Each value is parsed as the only element of an array and read back with JsonElement.
    ASSERT_TRUE(JsonParse(std::string("[") + c.json + "]", v)) << c.json;
    const Json::Value& e = JsonElement(v, 0);
    EXPECT_EQ(JsonToInt(e, -7), c.asInt) << c.json;
    EXPECT_EQ(JsonToUInt(e, 9), c.asUInt) << c.json;
    EXPECT_FLOAT_EQ(JsonToFloat(e, 0.25f), c.asFloat) << c.json;
    EXPECT_EQ(JsonToBool(e, true), c.asBool) << c.json;
    EXPECT_EQ(JsonToString(e, "fb"), c.asString) << c.json;
  }
}

// A read writes the field and returns true only when the member exists and converts. 0 and ""
// count as present, while -1 is refused for uint32.
TEST(SafeJson, InPlaceReadsKeepFieldOnMissingOrMistyped) {
  Json::Value root;
  ASSERT_TRUE(JsonParse(R"({"i":5,"s":[1],"f":"x","b":{},"u":-1,"zero":0,"e":""})", root));
  int32_t i = 42;
  EXPECT_TRUE(JsonReadInt(root, "i", i));
  EXPECT_EQ(i, 5);
  EXPECT_FALSE(JsonReadInt(root, "s", i));
  EXPECT_FALSE(JsonReadInt(root, "missing", i));
  EXPECT_EQ(i, 5);
  EXPECT_TRUE(JsonReadInt(root, "zero", i));
  EXPECT_EQ(i, 0);
  float f = 1.5f;
  EXPECT_FALSE(JsonReadFloat(root, "f", f));
  EXPECT_EQ(f, 1.5f);
  bool b = true;
  EXPECT_FALSE(JsonReadBool(root, "b", b));
  EXPECT_TRUE(b);
  uint32_t u = 3;
  EXPECT_FALSE(JsonReadUInt(root, "u", u));
  EXPECT_EQ(u, 3u);
  std::string s = "keep";
  EXPECT_TRUE(JsonReadString(root, "e", s));
  EXPECT_EQ(s, "");
}

TEST(SafeJson, SetMemberOnlyOnObjectsOrNull) {
  Json::Value target;
  // Null becomes an object, and a second set of the same name overwrites it.
  EXPECT_TRUE(JsonSetMember(target, "a", 1));
  EXPECT_TRUE(JsonSetMember(target, "a", 2));
  EXPECT_EQ(target["a"].asInt(), 2);
  Json::Value array(Json::arrayValue);
  // An array is refused and keeps its kind.
  EXPECT_FALSE(JsonSetMember(array, "a", 1));
  EXPECT_TRUE(array.isArray());
}
