// Variables: component names, the scalar kinds, value copies, the registry and the name lookup.
// The configuration readers (LoadJson, LoadConfig) are in VariableConfig.cpp.
#include "model/Variable.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/LogConsole.h"
#include "gpu/Texture.h"
#include "model/Seed.h"

const char* const VariableTypeNames[9] = {"bool",    "int",        "float",      "color",      "string",
                                          "texture", "textureBuf", "texturePbr", "textureCube"};

namespace {
// "#i", the name of an unnamed component. Appended, not "#" + to_string(i): g++ 12 warns of an
// overlap that cannot happen in that sum (-Wrestrict).
std::string NumberedComponentName(size_t i) {
  std::string name = "#";
  name += std::to_string(i);
  return name;
}
}  // namespace

int64_t ParseLeadingInteger(const std::string& text, size_t start) {
  // The blanks skipped are the space and the characters tab through carriage return; a sign
  // follows, then digits up to the first non-digit, so "  -12x" gives -12 and text with no digits
  // gives 0.
  size_t i = start;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Saturates well before int64 overflows: every caller bounds the result far below this.
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{1} << 40);
  }
  return negative ? -value : value;
}

// A null name becomes the empty string, so name is always safe to compare and concatenate.
VariableItem::VariableItem(int32_t type, const char* name) : type(type), name(name ? name : "") {}

int32_t VariableItem::ParseComponents(const std::string& spec) {
  componentNames.clear();
  // "=300" reads 300 from index 1, is cut to kMaxVariableComponents with a log line, and then
  // yields "#0" through "#255".
  if (!spec.empty() && spec[0] == '=') {
    int64_t n = ParseLeadingInteger(spec, 1);
    if (n > kMaxVariableComponents) {
      LogPrintf(GetLog(), "[Variable] %s: %lld components asked, limited to %d\n", name.c_str(),
                static_cast<long long>(n), kMaxVariableComponents);
      n = kMaxVariableComponents;
    }
    // "=0" and "=-3" leave the list empty here, which is what the fallback after the branches
    // catches.
    for (int64_t i = 0; i < n; ++i) componentNames.push_back(NumberedComponentName(static_cast<size_t>(i)));
  } else {
    size_t start = 0;
    for (;;) {
      const size_t bar = spec.find('|', start);
      // The last piece runs to the end of the text, so "a||c" gives "a", "#1", "c", and an empty
      // spec gives one empty piece that becomes "#0".
      std::string piece = spec.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      // The check comes before the push, so 257 pieces keep the first 256 and log once when the
      // 257th is reached.
      if (componentNames.size() >= static_cast<size_t>(kMaxVariableComponents)) {
        LogPrintf(GetLog(), "[Variable] %s: more than %d components, the rest are dropped\n", name.c_str(),
                  kMaxVariableComponents);
        break;
      }
      if (piece.empty()) piece = NumberedComponentName(componentNames.size());
      componentNames.push_back(std::move(piece));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
  }
  // Only the "=N" branch with N at most 0 reaches this, since the piece loop always pushes at
  // least one name.
  if (componentNames.empty()) componentNames.push_back("#0");
  return static_cast<int32_t>(componentNames.size());
}

std::string VariableItem::GetChannelName(int32_t i) const {
  // ParseComponents never stores an empty name, so the bracket form appears mainly for an index
  // that is negative or not below componentCount.
  if (i >= 0 && i < componentCount && static_cast<size_t>(i) < componentNames.size() &&
      !componentNames[static_cast<size_t>(i)].empty()) {
    return name + "." + componentNames[static_cast<size_t>(i)];
  }
  return name + "[" + std::to_string(i) + "]";
}

// Every base name getter resolves through GetChannelName; VariableColor overrides only
// GetElementName, because three elements share one component.
std::string VariableItem::GetElementName(int32_t element) const { return GetChannelName(element); }
std::string VariableItem::GetComponentName(int32_t component) const { return GetChannelName(component); }
std::string VariableItem::GetComponentLabel(int32_t component) const { return GetComponentName(component); }


int32_t VariableItem::FindComponent(const std::string& text) const {
  // An empty text is rejected before the loop, so it can never match a component.
  if (text.empty()) return -1;
  for (size_t i = 0; i < componentNames.size(); ++i) {
    if (componentNames[i] == text) return static_cast<int32_t>(i);
  }
  return -1;
}

void VariableItem::CopyValuesOut(void* dest, int32_t count, int32_t firstElement) const {
  if (!floatValues || !dest || count <= 0 || firstElement < 0) return;
  // Offsets and sizes are in bytes with four bytes per float, computed in 64 bits so a large
  // element count cannot overflow.
  const uint64_t offset = static_cast<uint64_t>(firstElement) * 4;
  if (offset >= valueSize) return;
  // Example: firstElement 2, count 5 and valueSize 16 give offset 8 and min(20, 8) = 8 bytes, so
  // two floats are copied.
  const uint64_t bytes = std::min<uint64_t>(static_cast<uint64_t>(count) * 4, valueSize - offset);
  std::memcpy(dest, floatValues + firstElement, bytes);
}

void VariableItem::CopyValuesFrom(const VariableItem* source) {
  if (!source || source == this) return;
  // The branch is chosen by the first storage kind both variables have, in the order int, float,
  // string, texture; variables with no kind in common are left unchanged.
  if (intValues && source->intValues) {
    // The count is the smaller of the two valueSizes, in bytes here and in records in the string
    // and texture branches.
    std::memcpy(intValues, source->intValues, std::min(valueSize, source->valueSize));
  } else if (floatValues && source->floatValues) {
    std::memcpy(floatValues, source->floatValues, std::min(valueSize, source->valueSize));
  } else if (stringValues && source->stringValues) {
    const uint64_t n = std::min(valueSize, source->valueSize);
    for (uint64_t i = 0; i < n; ++i) stringValues[i] = source->stringValues[i];
  } else if (textureValues && source->textureValues) {
    const uint64_t n = std::min(valueSize, source->valueSize);
    for (uint64_t i = 0; i < n; ++i) {
      Texture& texture = textureValues[i];
      const Texture& from = source->textureValues[i];
      // The current source is released before the settings are replaced, so the texture does not
      // keep a source chosen by its old settings.
      texture.ReleaseSource();
      texture.settings.Assign(from.settings);
      texture.SetupMat = from.SetupMat;
      texture.SetupUV = from.SetupUV;
    }
  }
}

void VariableItem::SetFloat(int32_t element, float value) {
  if ((flags & kVariableFlagLocked) != 0 || !floatValues || element < 0) return;
  // For colours floatValues points at the RGB array, so element 5 is component 1's blue, and a
  // later UpdateRgb of that component overwrites the value written here.
  if (static_cast<uint64_t>(element) >= valueSize / 4) return;
  floatValues[element] = value;
}

int32_t VariableItem::GetIntOr0(int32_t element) const {
  if (!intValues || element < 0 || static_cast<uint64_t>(element) * 4 >= valueSize) return 0;
  return intValues[element];
}

VariableInt::VariableInt(const char* name, const char* componentSpec) : VariableItem(kVariableInt, name) {
  componentCount = ParseComponents(componentSpec ? componentSpec : "");
  values.assign(static_cast<size_t>(componentCount), 0);
  // intValues points into the vector's buffer, so values must never be resized after construction;
  // copying a variable is deleted for the same reason.
  intValues = values.data();
  valueSize = static_cast<uint64_t>(componentCount) * 4;
}

VariableFloat::VariableFloat(const char* name, const char* componentSpec) : VariableItem(kVariableFloat, name) {
  componentCount = ParseComponents(componentSpec ? componentSpec : "");
  values.assign(static_cast<size_t>(componentCount), 0.0f);
  floatValues = values.data();
  valueSize = static_cast<uint64_t>(componentCount) * 4;
}

VariableColor::VariableColor(const char* name, const char* componentSpec) : VariableItem(kVariableColor, name) {
  componentCount = ParseComponents(componentSpec ? componentSpec : "");
  elementsPerComponent = 3;
  rgb.assign(static_cast<size_t>(componentCount) * 3, 0.0f);
  // HSV starts at white (1, 1, 1) while RGB stays at 0 until UpdateRgb runs for a component.
  hsv.assign(static_cast<size_t>(componentCount) * 3, 1.0f);
  floatValues = rgb.data();
  // Twelve bytes per component are three floats, so SetFloat and CopyValuesOut reach
  // ElementCount() floats.
  valueSize = static_cast<uint64_t>(componentCount) * 12;
}

std::string VariableColor::GetElementName(int32_t element) const {
  static const char* const kChannels[3] = {".r", ".g", ".b"};
  // Floor division keeps a negative element's channel in range.
  const int32_t component = element >= 0 ? element / 3 : -((2 - element) / 3);
  // Example: element 4 gives component 1 and index 1, so ".g"; element -1 gives component -1 and
  // index 2, so "name[-1].b".
  return GetChannelName(component) + kChannels[element - component * 3];
}

void VariableColor::UpdateRgb(int32_t component) {
  if (component < 0 || component >= componentCount) return;
  const size_t i = static_cast<size_t>(component) * 3;
  ColorHsvToRgb(hsv[i], hsv[i + 1], hsv[i + 2], rgb[i], rgb[i + 1], rgb[i + 2]);
}

VariableString::VariableString(const char* name, const char* componentSpec) : VariableItem(kVariableString, name) {
  componentCount = ParseComponents(componentSpec ? componentSpec : "");
  values.assign(static_cast<size_t>(componentCount), std::string());
  stringValues = values.data();
  // For strings valueSize counts records, not bytes.
  valueSize = static_cast<uint64_t>(componentCount);
}


void ColorHsvToRgb(float h, float s, float v, float& r, float& g, float& b) {
  if (s == 0.0f) {
    r = g = b = v;
    return;
  }
  // The hue becomes a sector position from 0 up to 6. For h = 0.5 it is 3.0, so i is 3 and f is 0;
  // with s = v = 1 that gives p = 0 and q = 1, so (r, g, b) = (0, 1, 1).
  h = std::fmod(h, 1.0f) / (60.0f / 360.0f);
  const int i = static_cast<int>(h);
  const float f = h - static_cast<float>(i);
  const float p = v * (1.0f - s);
  const float q = v * (1.0f - s * f);
  const float t = v * (1.0f - s * (1.0f - f));
  switch (i) {
    case 0:
      r = v;
      g = t;
      b = p;
      break;
    case 1:
      r = q;
      g = v;
      b = p;
      break;
    case 2:
      r = p;
      g = v;
      b = t;
      break;
    case 3:
      r = p;
      g = q;
      b = v;
      break;
    case 4:
      r = t;
      g = p;
      b = v;
      break;
    // Sector 5 lands here, as does any sector position that does not fall in cases 0 to 4.
    default:
      r = v;
      g = p;
      b = q;
      break;
  }
}

std::vector<VariableItem*>& VariableManager::List() {
  // Never destroyed: its entries live until the process ends and stay reachable from here.
  static auto* list = new std::vector<VariableItem*>;
  return *list;
}

void VariableManager::Register(VariableItem* variable) {
  // A null pointer is ignored, so every registered entry can be dereferenced by the lookups.
  if (variable) List().push_back(variable);
}

void VariableManager::DeleteAllForTests() {
  // Pointers held elsewhere, such as the variable parts of seeds, dangle after this; only tests
  // call it.
  for (VariableItem* variable : List()) delete variable;
  List().clear();
}

VariableFloat* CreateVariableFloat(const char* name, const char* componentSpec) {
  auto* variable = new VariableFloat(name, componentSpec);
  VariableManager::Register(variable);
  return variable;
}

VariableLookupName SplitVariableLookupName(const char* text) {
  VariableLookupName lookup;
  lookup.name = text ? text : "";
  // The cut is at the first '.' or '['. "Fog.a.b" keeps "a.b" as the component name, and anything
  // after ']' is ignored.
  const size_t cut = lookup.name.find_first_of(".[");
  if (cut == std::string::npos) return lookup;
  if (lookup.name[cut] == '[') {
    const size_t close = lookup.name.find(']', cut + 1);
    if (close != std::string::npos) {
      // Without a closing ']', as in "Fog[4", bracketIndex keeps its default 0, so the lookup
      // names element 0.
      lookup.bracketIndex = ParseLeadingInteger(lookup.name.substr(cut + 1, close - cut - 1));
    }
  } else {
    lookup.componentName = lookup.name.substr(cut + 1);
    lookup.hasComponentName = true;
  }
  // The name is cut only after the component and the index have been read from it.
  lookup.name.resize(cut);
  return lookup;
}

bool MatchVariableLookup(const VariableItem& variable, const VariableLookupName& lookup, int32_t* component) {
  if (variable.name != lookup.name) return false;
  if (lookup.hasComponentName) {
    *component = variable.FindComponent(lookup.componentName);
    return *component >= 0;
  }
  // The index is not compared with the variable's elements: every reader bounds it by the value
  // size. A negative index names no component at all.
  if (lookup.bracketIndex < 0) {
    *component = -1;
    return false;
  }
  *component = static_cast<int32_t>(std::min<int64_t>(lookup.bracketIndex, INT32_MAX));
  return true;
}

VariableItem* FindVariable(const char* text, int32_t* component) {
  if (SeedItem* seed = FindSeed(text, component)) return seed->variable;
  // Without a component pointer the text is compared whole, so "Fog.near" finds only a variable
  // literally named that.
  if (!component) {
    const std::string name = text ? text : "";
    for (VariableItem* variable : VariableManager::List()) {
      if (variable->name == name) return variable;
    }
    return nullptr;
  }
  *component = 0;
  const VariableLookupName lookup = SplitVariableLookupName(text);
  for (VariableItem* variable : VariableManager::List()) {
    if (MatchVariableLookup(*variable, lookup, component)) return variable;
  }
  return nullptr;
}
