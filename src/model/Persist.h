// Field persistence: an object lists some of its own fields under JSON keys with a type code, and
// reads or writes all of them from or into a JSON object without per-class code. The attribute
// drivers and the export settings store are built on it.
#pragma once

#include <json/value.h>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Type codes of persisted fields (the numbers are part of the data model; 8 is unassigned).
enum PersistType : int32_t {
  PersistBool = 0,      // bool, JSON boolean
  PersistInt = 1,       // int32, JSON integer (count n: array of n)
  PersistFloat = 2,     // float, JSON number (count n: array of n)
  PersistVec3 = 3,      // three floats, {"x","y","z"} (count n: array of n objects)
  PersistVec2 = 4,      // two floats, {"x","y"} (count n: array of n objects)
  PersistString = 5,    // std::string, JSON string (never with a count)
  PersistVec2List = 6,  // std::vector<glm::vec2>, array of {"x","y"}
  PersistVec3List = 7,  // std::vector<glm::vec3>, array of {"x","y","z"}
  PersistKeyList = 9,   // std::vector<KeyFrameKey>, array of {"f","v","id"}
};

// One key of a keyframe list: item-local frame, value, and an id that follows the key as it moves.
struct KeyFrameKey {
  int32_t frame = 0;
  float value = 0.0f;
  uint32_t id = 0;
};

struct PersistField {
  std::string key;
  int32_t type = PersistBool;
  void* data = nullptr;  // fixed at registration: the field must not move for the object's life
  int32_t count = 0;     // 0: one value; n > 0: fixed array of n
};

class rvpersist {
 public:
  explicit rvpersist(std::string key) : key(std::move(key)) {}
  rvpersist(const rvpersist&) = delete;
  rvpersist& operator=(const rvpersist&) = delete;
  virtual ~rvpersist() = default;

  // Reads every registered field, then the children. Absent or null keys leave fields as they are;
  // mistyped values (a string for a number, an object for an array) do too. Never throws.
  virtual void Load(const Json::Value& object);
  // Writes every registered field (members are replaced, not appended), then the children.
  virtual void Save(Json::Value& object);

  void AddField(const std::string& fieldKey, int32_t type, void* data, int32_t count);
  void AddInt(const std::string& fieldKey, int32_t* data) { AddField(fieldKey, PersistInt, data, 0); }
  void AddFloat(const std::string& fieldKey, float* data, int32_t count) {
    AddField(fieldKey, PersistFloat, data, count);
  }
  void AddString(const std::string& fieldKey, std::string* data) { AddField(fieldKey, PersistString, data, 0); }

  static void ReadField(const PersistField& field, const Json::Value& object);
  static void WriteField(const PersistField& field, Json::Value& object);

  // Reads "<key>.json" from the working directory, shaped {"<key>": {fields...}}; a missing file
  // leaves every field at its default, a malformed one gives the fields read before the error.
  // No message either way.
  void LoadJsonFile();

  std::vector<PersistField> fields;
  std::vector<rvpersist*> children;                                          // not owned
  std::vector<std::pair<std::string, std::vector<rvpersist*>*>> childLists;  // not owned
  std::string key;
};
