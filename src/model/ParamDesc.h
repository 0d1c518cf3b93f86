// Property descriptors: the reflection of effect properties. A property is a plain field of the
// effect object; its descriptor records the field's type, full name and byte offset, and every
// loader, driver and editor reaches the value through that offset.
#pragma once

#include <optional>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Byte offset of a field inside a class. Effect classes are polymorphic, so offsetof is only
// conditionally supported; g++ supports it for single non-virtual inheritance, which is the layout
// rule every effect class follows (checked at creation, see HasRootAtOffsetZero). The warning is
// silenced here and nowhere else.
#define NOCTURN_FIELD_OFFSET(Class, member)                                                      \
  ([]() -> uint64_t {                                                                            \
    _Pragma("GCC diagnostic push")                                                               \
        _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") return offsetof(Class, member); \
    _Pragma("GCC diagnostic pop")                                                                \
  }())

// True when the root class of an object's chain starts at the object's own address, so that an
// offset taken from the most-derived class is also an offset from the root pointer.
template <class Root, class T>
bool HasRootAtOffsetZero(const T* object) {
  return static_cast<const void*>(static_cast<const Root*>(object)) == static_cast<const void*>(object);
}

// Property types, stored as 32-bit codes (the numbers are part of the data model).
enum ParamType : int32_t {
  ParamBool = 0,
  ParamIntSlider = 1,  // the one int type that takes an int range
  ParamInt = 2,
  ParamFloat = 3,
  ParamString = 4,
  ParamFilePath = 5,
  ParamSeparator = 6,
  ParamButton = 7,
  ParamArray = 8,
  ParamEnum = 9,
  ParamColor = 10,
  ParamColorAlpha = 11,
  ParamColorStrength = 12,
  ParamInt2 = 13,
  ParamInt3 = 14,
  ParamInt4 = 15,
  ParamVec2 = 16,
  ParamVec3 = 17,
  ParamVec4 = 18,
  ParamScale2 = 19,
  ParamScale3 = 20,
  ParamTransform2D = 21,
  ParamTransform3D = 22,
  ParamCamera = 23,
  ParamTexture = 24,
  ParamVideo = 25,
  ParamGrading = 26,
  ParamTypeCount = 27,
};

// The record behind a Video property: one entry of an effect's video list.
struct VideoParam {
  std::string file;
  int32_t startFrame = 0;
  bool enabled = true;
};

// Offsets of the texture fields that a Texture property exposes, relative to the texture object.
// The texture class registers them (RegisterTextureParamLayout); until it has, Texture properties
// are made without children and therefore carry no loadable values.
struct TextureParamLayout {
  uint64_t file = 0;      // string: file path
  uint64_t ref = 0;       // string: buffer reference name
  uint64_t filter = 0;    // int: filter mode
  uint64_t wrapU = 0;     // int
  uint64_t wrapV = 0;     // int
  uint64_t setupUv = 0;   // 4 floats
  uint64_t setupMat = 0;  // 4 floats
};
void RegisterTextureParamLayout(const TextureParamLayout& layout);
bool HasTextureParamLayout();
// The layout in force (empty before any registration), and putting one back; a test that needs the
// unregistered state saves it, forgets it and restores it.
std::optional<TextureParamLayout> CurrentTextureParamLayout();
void RestoreTextureParamLayout(const std::optional<TextureParamLayout>& layout);

// Editor state that a property may own (the open file selector); the editor derives from it.
struct ParamEditorState {
  virtual ~ParamEditorState() = default;
};

struct ParamRange {
  float min = 0.0f;
  float max = 0.0f;
  int32_t minInt = 0;  // type 1 only
  int32_t maxInt = 0;
};

class ParamDesc {
 public:
  ParamDesc(int32_t type, std::string name, uint64_t offset);
  ParamDesc(const ParamDesc&) = delete;
  ParamDesc& operator=(const ParamDesc&) = delete;

  // A descriptor with the children of its type (codes outside the table get none).
  static std::unique_ptr<ParamDesc> Make(int32_t type, const std::string& name, uint64_t offset);
  // A deep copy, children and range included; editor state is not copied.
  std::unique_ptr<ParamDesc> Clone() const;

  ParamDesc* AddChild(int32_t type, const std::string& name, uint64_t offset);
  // These return the descriptor so that a declaration can chain them.
  ParamDesc* SetRange(float min, float max);
  ParamDesc* SetRangeInt(int32_t min, int32_t max);
  ParamDesc* SetTransformRanges(float posMin, float posMax, float pivotMin, float pivotMax, float rotMin, float rotMax,
                                float scaleMin, float scaleMax);
  ParamDesc* SetOrderedComponents();
  ParamDesc* SetFileFilter(const std::string& filter);
  ParamDesc* SetFileFolder(const std::string& folder);
  ParamDesc* SetEnumItems(const char* const* items, int32_t count);
  ParamDesc* SetTooltip(const std::string& text);

  bool HasChildren() const { return !children.empty(); }
  // Leaves carry the values that are loaded, saved and driven; composites go through them.
  bool IsLeaf() const { return children.empty() && type != ParamSeparator && type != ParamButton; }

  int32_t type = ParamBool;
  std::string name;
  std::string label;
  std::string group;
  std::string tooltip;
  const char* const* enumItems = nullptr;
  int32_t enumCount = 0;
  uint64_t offset = 0;
  std::vector<std::unique_ptr<ParamDesc>> children;
  std::unique_ptr<ParamRange> range;
  std::string fileFilter;
  std::string startFolder;
  bool multiLine = false;
  bool lowerBound = false;
  bool upperBound = false;
  bool groupOpen = false;
  bool childrenOpen = false;
  // Loads and drivers keep the int inside its range (an array's ".size": the count the uploads use).
  bool clampToRange = false;
  std::unique_ptr<ParamEditorState> fileSelector;
};

// Access to a property's value inside its owning object. Scalars go through memcpy, so no typed
// pointer into the object is ever formed; strings are objects and are reached by pointer.
template <typename T>
T ReadParamScalar(const void* object, const ParamDesc& desc) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value{};
  std::memcpy(&value, static_cast<const unsigned char*>(object) + desc.offset, sizeof(T));
  return value;
}
template <typename T>
void WriteParamScalar(void* object, const ParamDesc& desc, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(static_cast<unsigned char*>(object) + desc.offset, &value, sizeof(T));
}
// The int that a load or a driver writes: clamped to the range when the property asks for it.
int32_t ClampParamInt(const ParamDesc& desc, int32_t value);
// Bools are read as their byte, so that a stray value other than 0 and 1 is still read safely.
bool ReadParamBool(const void* object, const ParamDesc& desc);
void WriteParamBool(void* object, const ParamDesc& desc, bool value);
// The string of a String or File path property; null for every other type.
std::string* ParamStringField(void* object, const ParamDesc& desc);
const std::string* ParamStringField(const void* object, const ParamDesc& desc);
