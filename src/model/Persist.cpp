// Field persistence: the per-type readers and writers, all through the safe JSON layer.
#include "model/Persist.h"

#include "model/SafeJson.h"

#include <cstring>

namespace {

float* Floats(void* data) { return static_cast<float*>(data); }

// Components of an {"x","y"[,"z"]} object; a missing component reads as 0 (a null member), a
// mistyped one keeps the current value.
void ReadPoint(const Json::Value& point, float* out, int components) {
  // Only the first `components` names are read, so a two-component read ignores any "z". With out
  // {5,6,9} and three components, {"x":1,"y":"a"} gives {1,6,0}.
  static const char* const kNames[] = {"x", "y", "z"};
  for (int c = 0; c < components; ++c) {
    const Json::Value& v = JsonMember(point, kNames[c]);
    out[c] = v.isNull() ? 0.0f : JsonToFloat(v, out[c]);
  }
}

// Floats are stored as JSON doubles under "x", "y" and "z" in that order.
Json::Value WritePoint(const float* in, int components) {
  static const char* const kNames[] = {"x", "y", "z"};
  Json::Value point(Json::objectValue);
  for (int c = 0; c < components; ++c) point[kNames[c]] = static_cast<double>(in[c]);
  return point;
}

// One element of a fixed array: a null (or missing) element reads as zero, a mistyped one keeps
// the current value.
void ReadArrayElement(int32_t type, const Json::Value& e, void* data, int32_t k) {
  // Element k starts at float 3k for Vec3 and 2k for Vec2, so k = 2 of a Vec3 array fills floats 6
  // to 8. A vector element that is neither null nor an object leaves its floats unchanged.
  switch (type) {
    case PersistInt: {
      auto* ints = static_cast<int32_t*>(data);
      ints[k] = e.isNull() ? 0 : JsonToInt(e, ints[k]);
      break;
    }
    case PersistFloat:
      Floats(data)[k] = e.isNull() ? 0.0f : JsonToFloat(e, Floats(data)[k]);
      break;
    case PersistVec3:
      if (e.isNull())
        std::memset(Floats(data) + 3 * k, 0, 3 * sizeof(float));
      else if (e.isObject())
        ReadPoint(e, Floats(data) + 3 * k, 3);
      break;
    case PersistVec2:
      if (e.isNull())
        std::memset(Floats(data) + 2 * k, 0, 2 * sizeof(float));
      else if (e.isObject())
        ReadPoint(e, Floats(data) + 2 * k, 2);
      break;
    default:
      break;
  }
}

// Types outside 1 to 4 give a null value; WriteField only passes those four.
Json::Value WriteArrayElement(int32_t type, const void* data, int32_t k) {
  switch (type) {
    case PersistInt:
      return Json::Value(static_cast<const int32_t*>(data)[k]);
    case PersistFloat:
      return Json::Value(static_cast<double>(static_cast<const float*>(data)[k]));
    case PersistVec3:
      return WritePoint(static_cast<const float*>(data) + 3 * k, 3);
    case PersistVec2:
      return WritePoint(static_cast<const float*>(data) + 2 * k, 2);
    default:
      return Json::Value();
  }
}

}  // namespace

// The data pointer is kept raw and keys are not checked for duplicates. Two fields under one key
// both read the same member, and on save the one registered later overwrites the member.
void rvpersist::AddField(const std::string& fieldKey, int32_t type, void* data, int32_t count) {
  fields.push_back(PersistField{fieldKey, type, data, count});
}

// Fields are read first, then children, then child lists. Child i reads element i of the array
// under its own key, so children sharing a key take successive elements. A null entry still uses
// up its index.
void rvpersist::Load(const Json::Value& object) {
  for (const PersistField& field : fields) ReadField(field, object);
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i]) children[i]->Load(JsonElement(JsonMember(object, children[i]->key), static_cast<uint32_t>(i)));
  for (const auto& [listKey, list] : childLists) {
    if (!list) continue;
    const Json::Value& array = JsonMember(object, listKey);
    for (size_t i = 0; i < list->size(); ++i)
      if ((*list)[i]) (*list)[i]->Load(JsonElement(array, static_cast<uint32_t>(i)));
  }
}

void rvpersist::Save(Json::Value& object) {
  for (const PersistField& field : fields) WriteField(field, object);
  // If the fields were written into something that is neither null nor an object, children and
  // lists are skipped.
  if (!object.isNull() && !object.isObject()) return;
  for (size_t i = 0; i < children.size(); ++i) {
    if (!children[i]) continue;
    Json::Value& array = object[children[i]->key];
    // A member that is not an array is replaced by an empty one. Indexing position i of a Json
    // array enlarges it, filling the gap with nulls.
    if (!array.isArray()) array = Json::Value(Json::arrayValue);
    children[i]->Save(array[static_cast<Json::ArrayIndex>(i)]);
  }
  for (const auto& [listKey, list] : childLists) {
    if (!list) continue;
    // Each list is rebuilt from scratch, and null entries still produce an empty object, so
    // element positions match list positions on the next Load.
    Json::Value array(Json::arrayValue);
    for (rvpersist* child : *list) {
      Json::Value element(Json::objectValue);
      if (child) child->Save(element);
      array.append(element);
    }
    JsonSetMember(object, listKey, array);
  }
}

void rvpersist::ReadField(const PersistField& field, const Json::Value& object) {
  const Json::Value& member = JsonMember(object, field.key);
  // A negative count or a missing data pointer disables the field for both reading and writing.
  if (member.isNull() || field.count < 0 || !field.data) return;
  void* data = field.data;
  if (field.count > 0) {
    // A fixed array needs type 1 to 4 and a JSON array; anything else leaves every element
    // unchanged. Positions past the end of the JSON array read whatever JsonElement returns for
    // them.
    if (field.type < PersistInt || field.type > PersistVec2 || !member.isArray()) return;
    for (int32_t k = 0; k < field.count; ++k)
      ReadArrayElement(field.type, JsonElement(member, static_cast<uint32_t>(k)), data, k);
    return;
  }
  switch (field.type) {
    case PersistBool: {
      bool value = false;
      // The bool is copied through memcpy so no typed bool read of the stored byte is made. The
      // current value is the fallback for a mistyped member.
      std::memcpy(&value, data, sizeof(bool));
      value = JsonToBool(member, value);
      std::memcpy(data, &value, sizeof(bool));
      break;
    }
    case PersistInt:
      *static_cast<int32_t*>(data) = JsonToInt(member, *static_cast<int32_t*>(data));
      break;
    case PersistFloat:
      *Floats(data) = JsonToFloat(member, *Floats(data));
      break;
    case PersistVec3:
      if (member.isObject()) ReadPoint(member, Floats(data), 3);
      break;
    case PersistVec2:
      if (member.isObject()) ReadPoint(member, Floats(data), 2);
      break;
    case PersistString: {
      auto* text = static_cast<std::string*>(data);
      *text = JsonToString(member, *text);
      break;
    }
    case PersistVec2List:
    case PersistVec3List:
    case PersistKeyList: {
      // A list is refilled only from an array; anything else counts as a mistyped member.
      if (!member.isArray()) return;
      const uint32_t n = JsonArraySize(member);
      if (field.type == PersistKeyList) {
        auto* keys = static_cast<std::vector<KeyFrameKey>*>(data);
        // Keys are kept in file order; a missing "f", "v" or "id" reads as 0.
        keys->clear();
        for (uint32_t i = 0; i < n; ++i) {
          const Json::Value& e = JsonElement(member, i);
          KeyFrameKey key;
          key.frame = JsonGetInt(e, "f", 0);
          key.value = JsonGetFloat(e, "v", 0.0f);
          key.id = JsonGetUInt(e, "id", 0u);
          keys->push_back(key);
        }
      } else if (field.type == PersistVec2List) {
        auto* points = static_cast<std::vector<glm::vec2>*>(data);
        points->clear();
        for (uint32_t i = 0; i < n; ++i) {
          // Each point starts at zero before its components are read.
          glm::vec2 p(0.0f);
          ReadPoint(JsonElement(member, i), &p.x, 2);
          points->push_back(p);
        }
      } else {
        auto* points = static_cast<std::vector<glm::vec3>*>(data);
        points->clear();
        for (uint32_t i = 0; i < n; ++i) {
          glm::vec3 p(0.0f);
          ReadPoint(JsonElement(member, i), &p.x, 3);
          points->push_back(p);
        }
      }
      break;
    }
    default:
      break;  // 8 and unknown codes carry nothing
  }
}

void rvpersist::WriteField(const PersistField& field, Json::Value& object) {
  if (field.count < 0 || !field.data) return;
  const void* data = field.data;
  if (field.count > 0) {
    // Arrays are written in full on every save, replacing the previous member.
    if (field.type < PersistInt || field.type > PersistVec2) return;
    Json::Value array(Json::arrayValue);
    for (int32_t k = 0; k < field.count; ++k) array.append(WriteArrayElement(field.type, data, k));
    JsonSetMember(object, field.key, array);
    return;
  }
  switch (field.type) {
    case PersistBool: {
      bool value = false;
      std::memcpy(&value, data, sizeof(bool));
      JsonSetMember(object, field.key, value);
      break;
    }
    case PersistInt:
    case PersistFloat:
    case PersistVec3:
    case PersistVec2:
      // Single values reuse the element writer at index 0.
      JsonSetMember(object, field.key, WriteArrayElement(field.type, data, 0));
      break;
    case PersistString:
      JsonSetMember(object, field.key, *static_cast<const std::string*>(data));
      break;
    case PersistVec2List: {
      Json::Value array(Json::arrayValue);
      for (const glm::vec2& p : *static_cast<const std::vector<glm::vec2>*>(data)) array.append(WritePoint(&p.x, 2));
      JsonSetMember(object, field.key, array);
      break;
    }
    case PersistVec3List: {
      Json::Value array(Json::arrayValue);
      for (const glm::vec3& p : *static_cast<const std::vector<glm::vec3>*>(data)) array.append(WritePoint(&p.x, 3));
      JsonSetMember(object, field.key, array);
      break;
    }
    case PersistKeyList: {
      Json::Value array(Json::arrayValue);
      for (const KeyFrameKey& k : *static_cast<const std::vector<KeyFrameKey>*>(data)) {
        Json::Value e(Json::objectValue);
        e["f"] = k.frame;
        e["v"] = static_cast<double>(k.value);
        e["id"] = k.id;
        array.append(e);
      }
      JsonSetMember(object, field.key, array);
      break;
    }
    default:
      break;
  }
}

void rvpersist::LoadJsonFile() {
  Json::Value root;
  // The parse result is not checked: a missing file gives a null root, which reads nothing, and a
  // malformed one gives what the reader built before the error.
  JsonParseFile(key + ".json", root);
  // Only the member named after the key is loaded. A file shaped otherwise gives Load a null
  // object, and the fields keep their values.
  Load(JsonMember(root, key));
}
