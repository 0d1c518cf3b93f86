// Variables: named values of one or more components that effects, shaders and drivers read by name.
// Holds the common base, the scalar kinds (int, float, colour, string), the registry and the lookup.
// Seeds (model/Seed.h) are variables too and are searched first by every lookup.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

class SeedItem;
class Texture;

// Type codes of the variable kinds; VariableTypeNames holds the names the editors show.
enum VariableType : int32_t {
  kVariableBool = 0,
  kVariableInt = 1,
  kVariableFloat = 2,
  kVariableColor = 3,
  kVariableString = 4,
  kVariableTexture = 5,
  kVariableTextureBuf = 6,
  kVariableTexturePbr = 7,
  kVariableTextureCube = 8,
};
extern const char* const VariableTypeNames[9];

// Flag bit of VariableItem::flags: while set, SetFloat leaves the values alone.
inline constexpr uint32_t kVariableFlagLocked = 2;

// A component spec ("=N") never makes more components than this: the count may come from text.
inline constexpr int32_t kMaxVariableComponents = 256;

class VariableItem {
 public:
  VariableItem(int32_t type, const char* name);
  VariableItem(const VariableItem&) = delete;
  VariableItem& operator=(const VariableItem&) = delete;
  // Variables live until the process ends; only tests and failed constructions destroy them.
  virtual ~VariableItem() = default;

  // Display name of one value element ("Fog.near", "Fog[4]"; colours add ".r", ".g", ".b").
  virtual std::string GetElementName(int32_t element) const;
  virtual std::string GetComponentName(int32_t component) const;
  virtual std::string GetComponentLabel(int32_t component) const;
  // Editor panel (dormant: the player draws no editor frame).
  virtual void DrawEditor() = 0;
  virtual bool DrawComponentSelector(VariableItem** selected, int32_t* element);
  // Reads the kind's values from one configuration entry; never throws on malformed input.
  virtual void LoadJson(const Json::Value& entry) = 0;
  // Writes the kind's values into an in-memory entry (nothing in the player calls it).
  virtual void SaveJson(Json::Value& entry) = 0;
  // Present for the texture kinds only.
  virtual void RefreshTexture(int32_t /*component*/) {}

  // Fills componentNames from a spec and returns their count: "=N" gives "#0".."#N-1",
  // "a|b" one name per piece (an empty piece becomes "#index"), nothing at all gives "#0".
  int32_t ParseComponents(const std::string& spec);
  // "name.component", or "name[i]" when i has no component name.
  std::string GetChannelName(int32_t i) const;
  // Index of the first component named exactly text; -1 when none or when text is empty.
  int32_t FindComponent(const std::string& text) const;
  // Number of value elements (components times elements per component).
  int32_t ElementCount() const { return componentCount * elementsPerComponent; }

  // Copies float values from element firstElement into dest, bounded by the value size.
  void CopyValuesOut(void* dest, int32_t count, int32_t firstElement) const;
  // Copies the values the two kinds share (ints, floats, strings, or the names, sampling and setup
  // vectors of textures, which resolve their sources again when next used); nothing else.
  void CopyValuesFrom(const VariableItem* source);
  // The first texture's pixels as RGBA8, read back once and cached (later calls return the same
  // bytes); null without textures, GL texture or size.
  const uint8_t* GetTexturePixels();
  // Writes one float element unless locked, absent or out of range.
  void SetFloat(int32_t element, float value);
  // The int at an element, or 0 when there are no ints or the element is outside them.
  int32_t GetIntOr0(int32_t element) const;

  uint32_t flags = 0;
  int32_t type = kVariableBool;
  int32_t componentCount = 0;
  int32_t elementsPerComponent = 1;
  float* floatValues = nullptr;
  int32_t* intValues = nullptr;
  std::string* stringValues = nullptr;
  Texture* textureValues = nullptr;
  uint64_t valueSize = 0;  // bytes for int and float values; records for strings and textures
  std::string name;
  std::vector<std::string> componentNames;
  std::vector<SeedItem*> linkedSeeds;  // seeds that add this variable's value to their number
  std::vector<uint8_t> pixelCache;     // read-back of the first texture, empty until asked
};

class VariableInt : public VariableItem {
 public:
  VariableInt(const char* name, const char* componentSpec);
  void DrawEditor() override;
  void LoadJson(const Json::Value& entry) override;
  void SaveJson(Json::Value& entry) override;

  std::vector<int32_t> values;
};

class VariableFloat : public VariableItem {
 public:
  VariableFloat(const char* name, const char* componentSpec);
  void DrawEditor() override;
  void LoadJson(const Json::Value& entry) override;
  void SaveJson(Json::Value& entry) override;

  std::vector<float> values;
};

// Readers see RGB triples; the HSV triples are what is edited, configured and seeded.
class VariableColor : public VariableItem {
 public:
  VariableColor(const char* name, const char* componentSpec);
  std::string GetElementName(int32_t element) const override;
  void DrawEditor() override;
  void LoadJson(const Json::Value& entry) override;
  void SaveJson(Json::Value& entry) override;
  // Recomputes the RGB triple of one component from its HSV triple.
  void UpdateRgb(int32_t component);

  std::vector<float> rgb;  // r, g, b per component
  std::vector<float> hsv;  // hue, saturation, value per component, each in [0, 1]
};

class VariableString : public VariableItem {
 public:
  VariableString(const char* name, const char* componentSpec);
  void DrawEditor() override;
  void LoadJson(const Json::Value& entry) override;
  void SaveJson(Json::Value& entry) override;

  std::vector<std::string> values;
};

// The HSV to RGB conversion of the editors and the colour seeds: six hue sectors, grey when the
// saturation is 0. Results are bit-identical with Dear ImGui's ColorConvertHSVtoRGB.
void ColorHsvToRgb(float h, float s, float v, float& r, float& g, float& b);

// The variable registry, in creation order; nothing is removed during a run.
struct VariableManager {
  static std::vector<VariableItem*>& List();
  static void Register(VariableItem* variable);
  // Reads "VariableConfig.json" and configures the variables it names; false when the file is
  // missing or empty (nothing changes then).
  static bool LoadConfig();
  static void LoadEntries(const Json::Value& root);
  // Deletes every registered variable and empties the registry (tests only).
  static void DeleteAllForTests();
};

VariableFloat* CreateVariableFloat(const char* name, const char* componentSpec);

// Finds a seed's variable part or a variable by "name", "name.component" or "name[index]" (the
// latter two only when component is given). Seeds are searched first. *component receives the
// element or component index; a bracket index is not compared with the variable's elements (every
// reader bounds it by the value size), and a negative one finds nothing.
VariableItem* FindVariable(const char* text, int32_t* component);

// Editor lists of variables and seeds with float values (dormant: no editor frame is drawn).
bool DrawVariableChooser(const std::string& label, VariableItem** selected, int32_t* element);
bool DrawSeedChooser(const std::string& label, SeedItem** selected, int32_t* element);

// Shared by the variable and seed lookups: splits text into a name and either a wanted component
// name or a bracket index. hasComponentName tells which. Without a component pointer the caller
// takes the text whole and does not call this.
struct VariableLookupName {
  std::string name;
  std::string componentName;
  bool hasComponentName = false;
  int64_t bracketIndex = 0;
};
VariableLookupName SplitVariableLookupName(const char* text);
// Applies the rules of one registry entry whose name matched: true when it is the answer.
bool MatchVariableLookup(const VariableItem& variable, const VariableLookupName& lookup, int32_t* component);
// Reads an integer as the C library's atol does (blanks, sign, digits), saturating on overflow.
int64_t ParseLeadingInteger(const std::string& text, size_t start = 0);
