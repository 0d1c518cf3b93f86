// The configuration files "VariableConfig.json" and "SeedConfig.json": the readers and the
// per-kind entry keys of the scalar variables and seeds. JSON is read only through SafeJson, so a
// malformed or mistyped file falls back to defaults.
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "model/SafeJson.h"
#include "model/Seed.h"
#include "model/VariableDataSource.h"
#include "model/VariableTexture.h"

namespace {

// Per-component keys are two digits ("00" .. "99"); later components have no key.
constexpr int32_t kMaxKeyedComponents = 100;

std::string ComponentKey(int32_t i) { return {static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10)}; }
std::string OffsetKey(int32_t i) { return "off" + ComponentKey(i); }

int32_t KeyedCount(const VariableItem& variable) { return std::min(variable.componentCount, kMaxKeyedComponents); }

// Seeds: the variable kind's keys, then offsets that are set only when present.
void ReadOffset(const Json::Value& entry, int32_t i, int32_t& offset) { JsonReadInt(entry, OffsetKey(i), offset); }
void ReadOffset(const Json::Value& entry, int32_t i, float& offset) { JsonReadFloat(entry, OffsetKey(i), offset); }

template <typename T>
int32_t KeyedSeedCount(const VariableItem& variable, const std::vector<SeedValue<T>>& seeds) {
  return std::min(KeyedCount(variable), static_cast<int32_t>(seeds.size()));
}

template <typename T>
void LoadSeedOffsets(const Json::Value& entry, const VariableItem& variable, std::vector<SeedValue<T>>& seeds) {
  for (int32_t i = 0; i < KeyedSeedCount(variable, seeds); ++i) {
    ReadOffset(entry, i, seeds[static_cast<size_t>(i)].offset);
  }
}

template <typename T>
void SaveSeedOffsets(Json::Value& entry, const VariableItem& variable, const std::vector<SeedValue<T>>& seeds) {
  for (int32_t i = 0; i < KeyedSeedCount(variable, seeds); ++i) {
    const T offset = seeds[static_cast<size_t>(i)].offset;
    if constexpr (std::is_floating_point_v<T>)
      JsonSetMember(entry, OffsetKey(i), static_cast<double>(offset));
    else
      JsonSetMember(entry, OffsetKey(i), offset);
  }
}

// Reads a whole configuration file; false (with a line saying why) when it is missing or empty.
bool ReadConfigFile(const char* path, Json::Value& root) {
  std::string text;
  if (!ReadDataText(path, text) || text.empty()) {
    LogPrintf(GetLog(), "[Config] %s: not read (missing, unreadable or empty); every entry keeps its default\n", path);
    return false;
  }
  // What the reader built before an error still loads: the complete entries.
  if (!JsonParse(text, root))
    LogPrintf(GetLog(), "[Config] %s is not valid JSON; only the entries read before the error load\n", path);
  if (!root.isNull() && !root.isArray() && !root.isObject())
    LogPrintf(GetLog(), "[Config] %s holds no list of entries\n", path);
  return true;
}

// While a file's entries load: every value of the wrong kind (a string for a number, a number out
// of range, "NaN") is said with the file, the entry and the key, and what is used instead.
class ConfigReport {
 public:
  explicit ConfigReport(const char* file)
      : file_(file), scope_([this](std::string_view key, const Json::Value& value, const char* wanted,
                                   const std::string& used) {
          LogPrintf(GetLog(), "[Config] %s, entry \"%s\", key \"%.*s\": %s is not %s; %s used\n", file_,
                    entry_.c_str(), static_cast<int>(key.size()), key.data(), JsonShortText(value).c_str(), wanted,
                    used.c_str());
        }) {}
  // The entry that loads now; false (said once) when it is not an object and is skipped.
  bool Enter(const Json::Value& entry, size_t index) {
    // Not a literal assigned: GCC 12 warns falsely (-Wrestrict) on that in this inlined form.
    entry_.assign(1, '#');
    entry_ += std::to_string(index);
    if (!entry.isObject()) {
      LogPrintf(GetLog(), "[Config] %s, entry #%zu: %s is not an object; skipped\n", file_, index,
                JsonShortText(entry).c_str());
      return false;
    }
    return true;
  }
  void Name(const std::string& name) {
    if (!name.empty()) entry_ = name;
  }
  // A member that must be a list of records (or an object standing in for one).
  void CheckList(const Json::Value& entry, const char* key) {
    const Json::Value& value = JsonMember(entry, key);
    if (value.isNull() || value.isArray() || value.isObject()) return;
    LogPrintf(GetLog(), "[Config] %s, entry \"%s\", key \"%s\": %s is not a list; ignored\n", file_, entry_.c_str(),
              key, JsonShortText(value).c_str());
  }

 private:
  const char* file_;
  std::string entry_;
  JsonRejectScope scope_;
};

}  // namespace

void VariableInt::LoadJson(const Json::Value& entry) {
  for (int32_t i = 0; i < KeyedCount(*this); ++i)
    values[static_cast<size_t>(i)] = JsonGetInt(entry, ComponentKey(i), 0);
}

void VariableInt::SaveJson(Json::Value& entry) {
  for (int32_t i = 0; i < KeyedCount(*this); ++i) JsonSetMember(entry, ComponentKey(i), values[static_cast<size_t>(i)]);
}

void VariableFloat::LoadJson(const Json::Value& entry) {
  for (int32_t i = 0; i < KeyedCount(*this); ++i) {
    values[static_cast<size_t>(i)] = JsonGetFloat(entry, ComponentKey(i), 0.0f);
  }
}

void VariableFloat::SaveJson(Json::Value& entry) {
  for (int32_t i = 0; i < KeyedCount(*this); ++i) {
    JsonSetMember(entry, ComponentKey(i), static_cast<double>(values[static_cast<size_t>(i)]));
  }
}

void VariableString::LoadJson(const Json::Value& entry) {
  for (int32_t i = 0; i < KeyedCount(*this); ++i) {
    values[static_cast<size_t>(i)] = JsonGetString(entry, ComponentKey(i), std::string());
  }
}

void VariableString::SaveJson(Json::Value& entry) {
  for (int32_t i = 0; i < KeyedCount(*this); ++i) JsonSetMember(entry, ComponentKey(i), values[static_cast<size_t>(i)]);
}

// Sets the HSV triples only: the RGB values follow at the next edit or generation.
void VariableColor::LoadJson(const Json::Value& entry) {
  const Json::Value& triples = JsonMember(entry, "HSVs");
  const uint32_t count = std::min(JsonArraySize(triples), static_cast<uint32_t>(componentCount));
  for (uint32_t i = 0; i < count; ++i) {
    const Json::Value& triple = JsonElement(triples, i);
    hsv[i * 3] = JsonGetFloat(triple, "hue", 0.0f);
    hsv[i * 3 + 1] = JsonGetFloat(triple, "sat", 0.0f);
    hsv[i * 3 + 2] = JsonGetFloat(triple, "val", 0.0f);
  }
}

void VariableColor::SaveJson(Json::Value& entry) {
  Json::Value triples(Json::arrayValue);
  for (size_t i = 0; i < static_cast<size_t>(componentCount); ++i) {
    Json::Value triple(Json::objectValue);
    JsonSetMember(triple, "hue", static_cast<double>(hsv[i * 3]));
    JsonSetMember(triple, "sat", static_cast<double>(hsv[i * 3 + 1]));
    JsonSetMember(triple, "val", static_cast<double>(hsv[i * 3 + 2]));
    triples.append(triple);
  }
  JsonSetMember(entry, "HSVs", triples);
}

void SeedInt::LoadJson(const Json::Value& entry) {
  VariableInt::LoadJson(entry);
  LoadSeedOffsets(entry, *this, seeds);
}

void SeedInt::SaveJson(Json::Value& entry) {
  VariableInt::SaveJson(entry);
  SaveSeedOffsets(entry, *this, seeds);
}

void SeedFloat::LoadJson(const Json::Value& entry) {
  VariableFloat::LoadJson(entry);
  LoadSeedOffsets(entry, *this, seeds);
}

void SeedFloat::SaveJson(Json::Value& entry) {
  VariableFloat::SaveJson(entry);
  SaveSeedOffsets(entry, *this, seeds);
}

void SeedColor::LoadJson(const Json::Value& entry) {
  VariableColor::LoadJson(entry);
  LoadSeedOffsets(entry, *this, seeds);
}

void SeedColor::SaveJson(Json::Value& entry) {
  VariableColor::SaveJson(entry);
  SaveSeedOffsets(entry, *this, seeds);
}

bool VariableManager::LoadConfig() {
  Json::Value root;
  if (!ReadConfigFile("VariableConfig.json", root)) return false;
  LoadEntries(root);
  return true;
}

void VariableManager::LoadEntries(const Json::Value& root) {
  ConfigReport report("VariableConfig.json");
  size_t index = 0;
  for (const Json::Value* entry : JsonListElements(root)) {
    if (!report.Enter(*entry, index++)) continue;
    const std::string name = JsonGetString(*entry, "Name", std::string());
    report.Name(name);
    for (const char* list : {"HSVs", "Texs"}) report.CheckList(*entry, list);
    if (name.empty()) continue;
    // Seeds come first, so an entry here can also configure a seed's variable part.
    VariableItem* variable = FindVariable(name.c_str(), nullptr);
    if (!variable) continue;
    LogPrintf(GetLog(), "[VariableManager] Load %s\n", name.c_str());
    variable->LoadJson(*entry);
  }
}

bool SeedManager::LoadConfig() {
  Json::Value root;
  if (!ReadConfigFile("SeedConfig.json", root)) return false;
  LoadEntries(root);
  for (SeedItem* seed : List()) seed->Apply();
  return true;
}

void SeedManager::LoadEntries(const Json::Value& root) {
  // The seeds' pictures (and the second maps of their pairs) are decrypted and decoded ahead on the
  // archive's workers while the entries before them load.
  std::vector<std::string> pictures;
  for (const Json::Value* entry : JsonListElements(root)) {
    for (const Json::Value* record : JsonListElements(JsonMember(*entry, "Texs"))) {
      const Json::Value& file = JsonMember(*record, "file");
      if (!file.isString()) continue;
      pictures.push_back(file.asString());
      std::string second = SecondMapName(pictures.back());
      if (!second.empty()) pictures.push_back(std::move(second));
    }
  }
  GetDataArchive().PrefetchFiles(pictures);
  ConfigReport report("SeedConfig.json");
  size_t index = 0;
  for (const Json::Value* entry : JsonListElements(root)) {
    if (!report.Enter(*entry, index++)) continue;
    const std::string name = JsonGetString(*entry, "Name", std::string());
    report.Name(name);
    for (const char* list : {"HSVs", "Texs", "Shaders"}) report.CheckList(*entry, list);
    if (name.empty()) continue;
    SeedItem* seed = FindSeed(name.c_str(), nullptr);
    if (!seed) continue;
    LogPrintf(GetLog(), "[SeedManager] Load %s\n", name.c_str());
    seed->defaultNumber = JsonGetInt(*entry, "Default", 0);
    seed->seedNumber =
        static_cast<int32_t>(static_cast<uint32_t>(seed->groupBase) + static_cast<uint32_t>(seed->defaultNumber) +
                             static_cast<uint32_t>(SeedStartNumber()));
    seed->lock = JsonGetBool(*entry, "Lock", false);
    if (seed->variable) seed->variable->LoadJson(*entry);
  }
}
