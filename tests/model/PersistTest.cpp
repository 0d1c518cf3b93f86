// Field persistence: round trips of every field type, the documented loading rules, and a table
// of malformed inputs that must fall back to the current values without throwing.
#include "model/Persist.h"

#include "model/SafeJson.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// AllFields registers one field for each registration helper and field kind the tests cover. Every
// default is non-zero, so a load that leaves a field alone can be told apart from one that zeroes
// it.
struct AllFields : rvpersist {
  bool flag = true;
  int32_t count = 7;
  float speed = 1.5f;
  float arr[4] = {1, 2, 3, 4};
  int32_t ints[3] = {5, 6, 7};
  float point3[3] = {1, 2, 3};
  float point2[2] = {4, 5};
  float points3[6] = {1, 2, 3, 4, 5, 6};
  float points2[4] = {1, 2, 3, 4};
  std::string name = "default";
  std::string unused = "keep";
  std::vector<glm::vec2> list2 = {{1, 2}};
  std::vector<glm::vec3> list3 = {{1, 2, 3}};
  std::vector<KeyFrameKey> keys = {{5, 0.5f, 9}};
  int32_t code8 = 11;

  AllFields() : rvpersist("AllFields") {
    // The last argument is 0 for single values. For arrays it is the element count: arr reads 4
    // floats and ints reads 3. For the vector kinds it counts vectors, so points3 with count 2
    // spans 6 floats and points2 spans 4.
    AddField("_bFlag", PersistBool, &flag, 0);
    AddInt("_nCount", &count);
    AddFloat("_fSpeed", &speed, 0);
    AddFloat("_fArr", arr, 4);
    AddField("_nInts", PersistInt, ints, 3);
    AddField("_vPoint3", PersistVec3, point3, 0);
    AddField("_vPoint2", PersistVec2, point2, 0);
    AddField("_vPoints3", PersistVec3, points3, 2);
    AddField("_vPoints2", PersistVec2, points2, 2);
    AddString("_sName", &name);
    AddField("_sUnused", PersistString, &unused, 2);
    AddField("_aList2", PersistVec2List, &list2, 0);
    AddField("_aList3", PersistVec3List, &list3, 0);
    AddField("_aKeys", PersistKeyList, &keys, 0);
    // Type code 8 is none of the named kinds. Save omits it and Load leaves code8 at 11.
    AddField("_code8", 8, &code8, 0);
  }

  // The index is streamed into each array check so a failure names the slot. ASSERT_EQ on the key
  // count stops the loop from indexing past the shorter list.
  void ExpectSameAs(const AllFields& o) const {
    EXPECT_EQ(flag, o.flag);
    EXPECT_EQ(count, o.count);
    EXPECT_EQ(speed, o.speed);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(arr[i], o.arr[i]) << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ints[i], o.ints[i]) << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(point3[i], o.point3[i]) << i;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(point2[i], o.point2[i]) << i;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(points3[i], o.points3[i]) << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(points2[i], o.points2[i]) << i;
    EXPECT_EQ(name, o.name);
    EXPECT_EQ(unused, o.unused);
    EXPECT_EQ(list2, o.list2);
    EXPECT_EQ(list3, o.list3);
    ASSERT_EQ(keys.size(), o.keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(keys[i].frame, o.keys[i].frame);
      EXPECT_EQ(keys[i].value, o.keys[i].value);
      EXPECT_EQ(keys[i].id, o.keys[i].id);
    }
    EXPECT_EQ(code8, o.code8);
  }
};

// EXPECT_TRUE is not fatal, so a failed parse is reported and whatever was parsed is still
// returned to the caller.
Json::Value Parse(const std::string& text) {
  Json::Value v;
  EXPECT_TRUE(JsonParse(text, v)) << text;
  return v;
}

}  // namespace

// The values sit at awkward edges: 1e-7f, INT32_MAX, one third, non-ASCII text with quotes, and
// the largest uint32 id. The empty list3 must still be written as an array rather than left out.
TEST(Persist, SaveThenLoadReproducesEveryField) {
  AllFields a;
  a.flag = false;
  a.count = -123;
  a.speed = 0.1f;  // not exact in binary: must survive the trip through double
  a.arr[2] = 1e-7f;
  a.ints[1] = 2147483647;
  a.point3[1] = -9.5f;
  a.points2[3] = 1.0f / 3.0f;
  a.name = "héllo \"quoted\"";
  a.list2 = {{0.1f, 0.2f}, {3, 4}};
  a.list3.clear();
  a.keys = {{0, 0.3f, 0}, {60, -1, 4294967295u}};
  Json::Value saved;
  a.Save(saved);
  EXPECT_FALSE(saved.isMember("_sUnused"));
  EXPECT_FALSE(saved.isMember("_code8"));
  EXPECT_TRUE(saved["_aList3"].isArray());

  AllFields b;
  b.Load(saved);
  b.ExpectSameAs(a);

  // Saving again into the same object replaces members instead of appending.
  a.keys.resize(1);
  // Saving into the same Json::Value overwrites _aKeys. The size is 1, not 2 or 3.
  a.Save(saved);
  EXPECT_EQ(saved["_aKeys"].size(), 1u);
}

TEST(Persist, LoadingRules) {
  {
    AllFields a, ref;
    // An empty object and explicit nulls both leave every field at its default.
    a.Load(Parse("{}"));
    a.ExpectSameAs(ref);
    a.Load(Parse(R"({"_fSpeed": null, "_aKeys": null})"));
    a.ExpectSameAs(ref);
  }
  {
    AllFields a;
    // A present array replaces the whole fixed array. Slots past its end and null elements read as
    // 0, so the defaults 2, 3 and 4 become 0 in arr.
    a.Load(Parse(R"({"_fArr": [3], "_nInts": [1, null, 3]})"));
    EXPECT_EQ(a.arr[0], 3.0f);
    EXPECT_EQ(a.arr[1], 0.0f);
    EXPECT_EQ(a.arr[3], 0.0f);
    EXPECT_EQ(a.ints[1], 0);
    EXPECT_EQ(a.ints[2], 3);
  }
  {
    AllFields a;
    a.Load(Parse(R"({"_aKeys": [{"f": 10, "v": 1.5, "id": 7}, {"f": 2}]})"));
    ASSERT_EQ(a.keys.size(), 2u);
    EXPECT_EQ(a.keys[0].frame, 10);
    EXPECT_EQ(a.keys[0].value, 1.5f);
    EXPECT_EQ(a.keys[0].id, 7u);
    EXPECT_EQ(a.keys[1].frame, 2);  // file order, not sorted
    EXPECT_EQ(a.keys[1].value, 0.0f);
    EXPECT_EQ(a.keys[1].id, 0u);
    a.Load(Parse(R"({"_aKeys": []})"));
    EXPECT_TRUE(a.keys.empty());
  }
  {
    AllFields a;
    // A single vector loads from an object with x, y and z members, and any missing component
    // becomes 0. The skipped fields ignore the input.
    a.Load(Parse(R"({"_vPoint3": {"x": 7}, "_sUnused": "changed", "_code8": 1})"));
    EXPECT_EQ(a.point3[0], 7.0f);
    EXPECT_EQ(a.point3[1], 0.0f);  // a missing component reads as null
    EXPECT_EQ(a.unused, "keep");
    EXPECT_EQ(a.code8, 11);
  }
  {
    // A key registered twice is read into both fields.
    rvpersist p("p");
    // Both pointers were registered under "k", and one member value fills both.
    int32_t x = 0, y = 0;
    p.AddInt("k", &x);
    p.AddInt("k", &y);
    p.Load(Parse(R"({"k": 4})"));
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 4);
  }
}

TEST(Persist, MalformedInputsKeepDefaultsWithoutThrowing) {
  // Each case gives fields values of the wrong kind: strings for numbers, numbers beyond int32 or
  // float range, arrays for single vectors, scalars or objects for arrays. Every such field must
  // keep its current value.
  const char* cases[] = {
      R"({"_bFlag": "yes", "_nCount": "12", "_fSpeed": [1], "_sName": {"a": 1}})",
      R"({"_nCount": {}, "_fSpeed": "fast", "_sName": [1, 2]})",
      R"({"_nCount": 1e300, "_fSpeed": 1e300, "_bFlag": {}})",
      R"({"_nCount": -3000000000, "_fSpeed": {"x": 1}})",
      R"({"_fArr": 5, "_nInts": {"0": 1}, "_vPoints3": "x", "_vPoints2": 3})",
      R"({"_vPoint3": [1, 2, 3], "_vPoint2": 5})",
      R"({"_aList2": {"x": 1}, "_aList3": 7, "_aKeys": {"f": 1, "v": 2}})",
      R"({"_aKeys": "[]", "_aList2": "x"})",
      R"({"_fArr": ["a", {}, [], true]})",
  };
  for (const char* text : cases) {
    AllFields a, ref;
    // ref is set up for the last case and then put back to 4 after Load for every other case. Only
    // the last text contains "true]". There, "a", {} and [] keep arr[0..2] at 1, 2 and 3, while
    // true converts to 1.
    ref.arr[3] = 1.0f;  // the one convertible element of the last case (true)
    EXPECT_NO_THROW(a.Load(Parse(text))) << text;
    if (std::string(text).find("true]") == std::string::npos) ref.arr[3] = 4.0f;
    a.ExpectSameAs(ref);
  }
  // Whole objects of the wrong kind.
  for (const char* text : {"[]", "[{\"_nCount\": 1}]", "5", "\"x\"", "null", "true"}) {
    AllFields a, ref;
    EXPECT_NO_THROW(a.Load(Parse(text))) << text;
    a.ExpectSameAs(ref);
  }
  // Saving into a value of the wrong kind does nothing.
  AllFields a;
  // Save only writes into an object or null. The array stays empty.
  Json::Value array(Json::arrayValue);
  EXPECT_NO_THROW(a.Save(array));
  EXPECT_EQ(array.size(), 0u);
}

TEST(Persist, ListElementsOfTheWrongKindAndHugeArraysAreBounded) {
  AllFields a;
  // Elements of the wrong kind are not dropped: each becomes an all-zero key, so the list has 4.
  // The string frame "1" and the negative id -5 are not converted either.
  a.Load(Parse(R"({"_aKeys": [1, "x", null, {"f": "1", "v": [], "id": -5}]})"));
  ASSERT_EQ(a.keys.size(), 4u);
  for (const KeyFrameKey& k : a.keys) {
    EXPECT_EQ(k.frame, 0);
    EXPECT_EQ(k.value, 0.0f);
    EXPECT_EQ(k.id, 0u);
  }
  // A fixed array reads no more than its count, however long the JSON array is.
  std::string big = "{\"_fArr\": [";
  // The input has 100000 elements, all 9. arr[3] being 9 shows that the first four were read. No
  // further read goes past the array's count.
  for (int i = 0; i < 100000; ++i) big += (i ? ",9" : "9");
  big += "]}";
  a.Load(Parse(big));
  EXPECT_EQ(a.arr[3], 9.0f);
}

TEST(Persist, ChildrenAndNamedListsFollowTheFields) {
  struct Leaf : rvpersist {
    int32_t v = 0;
    explicit Leaf(const char* key) : rvpersist(key) { AddInt("v", &v); }
  };
  // c0 and c1 share the key "kids" and take elements 0 and 1 of that array in order. The named
  // list reads "group" into its vector. g1 has no element, so it keeps 0.
  Leaf c0("kids"), c1("kids"), g0("g"), g1("g");
  std::vector<rvpersist*> group = {&g0, &g1};
  rvpersist parent("parent");
  parent.children = {&c0, &c1};
  parent.childLists.push_back({"group", &group});
  parent.Load(Parse(R"({"kids": [{"v": 1}, {"v": 2}], "group": [{"v": 3}]})"));
  EXPECT_EQ(c0.v, 1);
  EXPECT_EQ(c1.v, 2);
  EXPECT_EQ(g0.v, 3);
  EXPECT_EQ(g1.v, 0);
  Json::Value saved;
  // Saving and then loading into a freshly built tree of the same shape reproduces the values.
  parent.Save(saved);
  Leaf d0("kids"), d1("kids"), h0("g"), h1("g");
  std::vector<rvpersist*> group2 = {&h0, &h1};
  rvpersist copy("parent");
  copy.children = {&d0, &d1};
  copy.childLists.push_back({"group", &group2});
  copy.Load(saved);
  EXPECT_EQ(d1.v, 2);
  EXPECT_EQ(h0.v, 3);
  // Children of the wrong kind read nothing.
  c0.v = 5;
  // An object under "kids" and a number under "group" are the wrong kinds and change no child.
  parent.Load(Parse(R"({"kids": {"v": 9}, "group": 4})"));
  EXPECT_EQ(c0.v, 5);
}

// LoadJsonFile reads "<key>.json", where the key is the one given to the constructor, and uses
// only the member named after that key. A dotted name such as "_ve._nFps" is one literal member
// name. In the first case the top-level "_ve._nFps": 5 is ignored.
TEST(Persist, LoadJsonFileFromTheWorkingDirectory) {
  struct Store : rvpersist {
    int32_t fps = 60;
    std::string file = "out.mp4";
    bool lock = true;
    Store() : rvpersist("PersistTestStore") {
      AddInt("_ve._nFps", &fps);
      AddString("_ve._sFilename", &file);
      AddField("bCheckBox_LockFPS", PersistBool, &lock, 0);
    }
  };
  const char* path = "PersistTestStore.json";
  // Any leftover file is removed first, so the first load finds no file and keeps the defaults.
  std::remove(path);
  {
    Store s;
    s.LoadJsonFile();
    EXPECT_EQ(s.fps, 60);
  }
  const struct {
    const char* text;
    int32_t fps;
    bool lock;
  } cases[] = {
      {"{\r\n\"PersistTestStore\": {\"_ve._nFps\": 30, \"bCheckBox_LockFPS\": false}, \"_ve._nFps\": 5}", 30, false},
      {"{\"_ve._nFps\": 5}", 60, true},
      {"{\"PersistTestStore\": {\"_ve._nFps\": 30", 30, true},  // read up to the cut
      {"", 60, true},
      {"[1, 2]", 60, true},
      {"{\"PersistTestStore\": [ {\"_ve._nFps\": 30} ]}", 60, true},
  };
  for (const auto& c : cases) {
    // The ofstream is a temporary, so it is closed and flushed at the end of this statement,
    // before LoadJsonFile runs. Binary mode writes "\r\n" unchanged.
    std::ofstream(path, std::ios::binary) << c.text;
    Store s;
    EXPECT_NO_THROW(s.LoadJsonFile());
    EXPECT_EQ(s.fps, c.fps) << c.text;
    EXPECT_EQ(s.lock, c.lock) << c.text;
    EXPECT_EQ(s.file, "out.mp4");
  }
  std::remove(path);
}
