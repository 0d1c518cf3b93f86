// Property descriptors: construction of composites with their children, ranges, flags and the
// value accessors.
#include "model/ParamDesc.h"

#include "display/Transform.h"

#include <optional>

namespace {

// A function-local static, so the layout is built on first call rather than at program start, and
// it stays empty until RegisterTextureParamLayout fills it. MakeChildren reads it only while a
// descriptor is being made. A Texture descriptor made before registration therefore keeps no
// children, and a later registration does not add them.
std::optional<TextureParamLayout>& TextureLayout() {
  static std::optional<TextureParamLayout> layout;
  return layout;
}

// SetEnumItems stores the pointer, not a copy, so item arrays must outlive every descriptor that
// names them; these have static storage. The counts passed below (6 and 3) must match the array
// lengths.
const char* const kTexFilterItems[] = {
    "Nearest Pixel / No Mipmap",     "Linear Pixel / No Mipmap",      "Nearest Pixel / Nearest Mipmap",
    "Linear Pixel / Nearest Mipmap", "Nearest Pixel / Linear Mipmap", "Linear Pixel / Linear Mipmap",
};
const char* const kTexWrapItems[] = {"Clamp", "Mirror", "Repeat"};

constexpr uint64_t kFloat = sizeof(float);
constexpr uint64_t kInt = sizeof(int32_t);

// Children named by suffix, all of one type, `step` bytes apart from the parent's offset.
void AddComponents(ParamDesc& d, std::initializer_list<const char*> suffixes, int32_t type, uint64_t step) {
  // Child k sits at the parent offset plus k times step and is named by appending the suffix, so
  // "Tint" gives "Tint.r", "Tint.g" and "Tint.b". Each child goes through AddChild and therefore
  // Make, so a component type with children of its own gets them too.
  uint64_t place = 0;
  for (const char* suffix : suffixes) {
    d.AddChild(type, d.name + suffix, d.offset + place);
    place += step;
  }
}

// Children are added before any range is set, because SetRange recurses into the children that
// exist at that moment. Setting a range first would leave the components unranged.
void MakeChildren(ParamDesc& d) {
  switch (d.type) {
    case ParamColor:
      AddComponents(d, {".r", ".g", ".b"}, ParamFloat, kFloat);
      d.SetRange(0.0f, 1.0f);
      break;
    case ParamColorAlpha:
      AddComponents(d, {".r", ".g", ".b", ".a"}, ParamFloat, kFloat);
      d.SetRange(0.0f, 1.0f);
      break;
    case ParamColorStrength:
      AddComponents(d, {".r", ".g", ".b"}, ParamFloat, kFloat);
      // The range goes on the three colour children before ".s" is added, so the strength keeps
      // its own 0..10 range and the parent itself gets no range.
      for (auto& child : d.children) child->SetRange(0.0f, 1.0f);
      d.AddChild(ParamFloat, d.name + ".s", d.offset + 3 * kFloat)->SetRange(0.0f, 10.0f);
      break;
    case ParamInt2:
      // Int components are IntSlider, the one type SetRangeInt fills, so SetRangeInt on the parent
      // reaches each component. SetRange on these composites leaves the components without a float
      // range.
      AddComponents(d, {".x", ".y"}, ParamIntSlider, kInt);
      break;
    case ParamInt3:
      AddComponents(d, {".x", ".y", ".z"}, ParamIntSlider, kInt);
      break;
    case ParamInt4:
      AddComponents(d, {".x", ".y", ".z", ".w"}, ParamIntSlider, kInt);
      break;
    case ParamVec2:
      AddComponents(d, {".x", ".y"}, ParamFloat, kFloat);
      break;
    case ParamVec3:
      AddComponents(d, {".x", ".y", ".z"}, ParamFloat, kFloat);
      break;
    case ParamVec4:
      AddComponents(d, {".x", ".y", ".z", ".w"}, ParamFloat, kFloat);
      break;
    case ParamScale2:
      AddComponents(d, {".x", ".y"}, ParamFloat, kFloat);
      d.SetRange(0.01f, 2.0f);
      break;
    case ParamScale3:
      AddComponents(d, {".x", ".y", ".z"}, ParamFloat, kFloat);
      d.SetRange(0.01f, 2.0f);
      break;
    case ParamTransform2D:
      // Children sit at the transform struct's own field offsets, not at packed strides. Their
      // order Pos, Pivot, Rot, Scale is the index order SetTransformRanges uses. The Vec2 and
      // Scale2 children get their ".x" and ".y" children from Make, so "Xf" yields "Xf.Pos.x".
      d.AddChild(ParamVec2, d.name + ".Pos", d.offset + NOCTURN_FIELD_OFFSET(rvTransform2D, translation));
      d.AddChild(ParamVec2, d.name + ".Pivot", d.offset + NOCTURN_FIELD_OFFSET(rvTransform2D, pivot));
      d.AddChild(ParamFloat, d.name + ".Rot", d.offset + NOCTURN_FIELD_OFFSET(rvTransform2D, angle));
      d.AddChild(ParamScale2, d.name + ".Scale", d.offset + NOCTURN_FIELD_OFFSET(rvTransform2D, scale));
      d.SetTransformRanges(-200.0f, 200.0f, -200.0f, 200.0f, -180.0f, 180.0f, 0.01f, 2.0f);
      break;
    case ParamTransform3D:
      d.AddChild(ParamVec3, d.name + ".Pos", d.offset + NOCTURN_FIELD_OFFSET(rvTransform3D, translation));
      d.AddChild(ParamVec3, d.name + ".Pivot", d.offset + NOCTURN_FIELD_OFFSET(rvTransform3D, pivot));
      d.AddChild(ParamVec3, d.name + ".Rot", d.offset + NOCTURN_FIELD_OFFSET(rvTransform3D, rotation));
      d.AddChild(ParamScale3, d.name + ".Scale", d.offset + NOCTURN_FIELD_OFFSET(rvTransform3D, scale));
      d.SetTransformRanges(-200.0f, 200.0f, -200.0f, 200.0f, -180.0f, 180.0f, 0.01f, 2.0f);
      break;
    case ParamCamera:
      AddComponents(d, {".Yaw", ".Pitch", ".Roll"}, ParamFloat, kFloat);
      // The about ±π range is applied while only Yaw, Pitch and Roll exist, so Dist and Pan keep
      // the ranges set on them below. Pan's SetRange recurses into its ".x" and ".y".
      for (auto& child : d.children) child->SetRange(-3.141592f, 3.141592f);
      d.AddChild(ParamFloat, d.name + ".Dist", d.offset + 3 * kFloat)->SetRange(0.01f, 2000.0f);
      d.AddChild(ParamVec2, d.name + ".Pan", d.offset + 4 * kFloat)->SetRange(0.0f, 2000.0f);
      break;
    case ParamTexture: {
      const std::optional<TextureParamLayout>& layout = TextureLayout();
      // Without a registered layout, the Texture descriptor is left childless.
      if (!layout) break;
      // The child is a FilePath, so SetFileFilter only stores its own filter. children.back() is
      // that same child, and its folder is stored as "img/".
      d.AddChild(ParamFilePath, d.name + ".TexFile", d.offset + layout->file)->SetFileFilter(".png|.jpg");
      d.children.back()->SetFileFolder("img");
      d.AddChild(ParamString, d.name + ".TexRef", d.offset + layout->ref);
      d.AddChild(ParamEnum, d.name + ".TexFilter", d.offset + layout->filter)->SetEnumItems(kTexFilterItems, 6);
      d.AddChild(ParamEnum, d.name + ".TexWrapU", d.offset + layout->wrapU)->SetEnumItems(kTexWrapItems, 3);
      d.AddChild(ParamEnum, d.name + ".TexWrapV", d.offset + layout->wrapV)->SetEnumItems(kTexWrapItems, 3);
      d.AddChild(ParamVec4, d.name + ".Uv", d.offset + layout->setupUv);
      d.AddChild(ParamVec4, d.name + ".Mat", d.offset + layout->setupMat);
      break;
    }
    case ParamVideo:
      d.AddChild(ParamFilePath, d.name + ".File", d.offset + offsetof(VideoParam, file))->SetFileFilter(".bpg");
      d.AddChild(ParamIntSlider, d.name + ".StartFrame", d.offset + offsetof(VideoParam, startFrame));
      d.AddChild(ParamBool, d.name + ".Enabled", d.offset + offsetof(VideoParam, enabled));
      break;
    case ParamGrading:
      AddComponents(d, {".r", ".g", ".b", ".a"}, ParamFloat, kFloat);
      break;
    default:
      break;
  }
}

}  // namespace

void RegisterTextureParamLayout(const TextureParamLayout& layout) { TextureLayout() = layout; }
bool HasTextureParamLayout() { return TextureLayout().has_value(); }
std::optional<TextureParamLayout> CurrentTextureParamLayout() { return TextureLayout(); }
void RestoreTextureParamLayout(const std::optional<TextureParamLayout>& layout) { TextureLayout() = layout; }

// The split happens at the first slash only. "Color/Tint" gives group "Color" and label "Tint",
// "A/B/C" gives group "A" and label "B/C", and a name without a slash leaves group empty.
// this->name is used because the parameter has been moved from.
ParamDesc::ParamDesc(int32_t type, std::string name, uint64_t offset)
    : type(type), name(std::move(name)), offset(offset) {
  const size_t slash = this->name.find('/');
  if (slash == std::string::npos) {
    label = this->name;
  } else {
    group = this->name.substr(0, slash);
    label = this->name.substr(slash + 1);
  }
}

// The constructor alone gives no children; Make adds the children of the type. AddChild calls
// Make, so nested composites build their whole tree.
std::unique_ptr<ParamDesc> ParamDesc::Make(int32_t type, const std::string& name, uint64_t offset) {
  auto desc = std::make_unique<ParamDesc>(type, name, offset);
  MakeChildren(*desc);
  return desc;
}

// label and group are rebuilt by the constructor from name. Children are cloned rather than remade
// by MakeChildren, so a clone keeps the children and ranges of its source even when the texture
// layout has changed since. groupOpen, childrenOpen and fileSelector are not copied.
std::unique_ptr<ParamDesc> ParamDesc::Clone() const {
  auto copy = std::make_unique<ParamDesc>(type, name, offset);
  copy->tooltip = tooltip;
  copy->enumItems = enumItems;
  copy->enumCount = enumCount;
  for (const auto& child : children) copy->children.push_back(child->Clone());
  if (range) copy->range = std::make_unique<ParamRange>(*range);
  copy->fileFilter = fileFilter;
  copy->startFolder = startFolder;
  copy->multiLine = multiLine;
  copy->lowerBound = lowerBound;
  copy->upperBound = upperBound;
  copy->clampToRange = clampToRange;
  return copy;
}

// The returned pointer is to an object owned by a unique_ptr in children. Growing the vector moves
// only the unique_ptr, so the pointer stays valid while the child remains in the list.
ParamDesc* ParamDesc::AddChild(int32_t childType, const std::string& childName, uint64_t childOffset) {
  children.push_back(Make(childType, childName, childOffset));
  return children.back().get();
}

// IntSlider nodes are skipped but still recursed through, so one call ranges the node and every
// float descendant at every depth.
ParamDesc* ParamDesc::SetRange(float min, float max) {
  if (type != ParamIntSlider) {
    if (!range) range = std::make_unique<ParamRange>();
    range->min = min;
    range->max = max;
  }
  for (auto& child : children) child->SetRange(min, max);
  return this;
}

ParamDesc* ParamDesc::SetRangeInt(int32_t min, int32_t max) {
  if (type == ParamIntSlider) {
    if (!range) range = std::make_unique<ParamRange>();
    range->minInt = min;
    range->maxInt = max;
  }
  for (auto& child : children) child->SetRangeInt(min, max);
  return this;
}

// Pairs are applied by child index, relying on MakeChildren's order. Children beyond the fourth
// are untouched, and missing ones are simply skipped.
ParamDesc* ParamDesc::SetTransformRanges(float posMin, float posMax, float pivotMin, float pivotMax, float rotMin,
                                         float rotMax, float scaleMin, float scaleMax) {
  const float ranges[4][2] = {{posMin, posMax}, {pivotMin, pivotMax}, {rotMin, rotMax}, {scaleMin, scaleMax}};
  for (size_t i = 0; i < 4 && i < children.size(); ++i) children[i]->SetRange(ranges[i][0], ranges[i][1]);
  return this;
}

// Applies only to codes 13 to 18, Int2 through Vec4. With three children, x gets only upperBound,
// y gets both and z gets only lowerBound; a single child gets neither.
ParamDesc* ParamDesc::SetOrderedComponents() {
  if (type < ParamInt2 || type > ParamVec4) return this;
  lowerBound = upperBound = true;
  const size_t n = children.size();
  for (size_t i = 0; i < n; ++i) {
    children[i]->lowerBound = i > 0;
    children[i]->upperBound = i + 1 < n;
  }
  return this;
}

ParamDesc* ParamDesc::SetFileFilter(const std::string& filter) {
  // Texture and Video pass the filter to their first child, which MakeChildren makes the file
  // path, and also keep it on the parent. A childless Texture keeps it only on the parent.
  if ((type == ParamTexture || type == ParamVideo) && !children.empty()) children.front()->SetFileFilter(filter);
  fileFilter = filter;
  return this;
}

// The forwarded call appends its own slash, so folder "img" becomes "img/" on both the parent and
// the child.
ParamDesc* ParamDesc::SetFileFolder(const std::string& folder) {
  if ((type == ParamTexture || type == ParamVideo) && !children.empty()) children.front()->SetFileFolder(folder);
  // Folders are stored with their trailing slash, as the file selector expects them.
  startFolder = folder + "/";
  return this;
}

ParamDesc* ParamDesc::SetEnumItems(const char* const* items, int32_t count) {
  enumItems = items;
  // A null item list forces the count to 0, so count is never trusted without items.
  enumCount = items ? count : 0;
  return this;
}

ParamDesc* ParamDesc::SetTooltip(const std::string& text) {
  tooltip = text;
  return this;
}

// Only minInt and maxInt are used, which SetRangeInt fills. With range 0..10, 12 becomes 10, -3
// becomes 0 and 5 stays 5.
int32_t ClampParamInt(const ParamDesc& desc, int32_t value) {
  if (!desc.clampToRange || !desc.range) return value;
  return value < desc.range->minInt ? desc.range->minInt : value > desc.range->maxInt ? desc.range->maxInt : value;
}

bool ReadParamBool(const void* object, const ParamDesc& desc) {
  return ReadParamScalar<unsigned char>(object, desc) != 0;
}

void WriteParamBool(void* object, const ParamDesc& desc, bool value) {
  WriteParamScalar<unsigned char>(object, desc, value ? 1 : 0);
}

// Strings are not trivially copyable, so they are reached by pointer instead of memcpy. The type
// check keeps a numeric field from being reinterpreted as a string.
std::string* ParamStringField(void* object, const ParamDesc& desc) {
  if (desc.type != ParamString && desc.type != ParamFilePath) return nullptr;
  return reinterpret_cast<std::string*>(static_cast<unsigned char*>(object) + desc.offset);
}

const std::string* ParamStringField(const void* object, const ParamDesc& desc) {
  if (desc.type != ParamString && desc.type != ParamFilePath) return nullptr;
  return reinterpret_cast<const std::string*>(static_cast<const unsigned char*>(object) + desc.offset);
}
