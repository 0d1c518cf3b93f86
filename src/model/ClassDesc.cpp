// Class descriptors: property declaration and lookup through the class chain.
#include "model/ClassDesc.h"

ClassDesc::ClassDesc(ClassDesc* parent, std::string className, FxFactory factory)
    : parent(parent), className(std::move(className)), factory(factory) {}

ParamDesc* ClassDesc::AddParam(int32_t type, const std::string& name, uint64_t offset) {
  // The prefix is added when the property is created, so it must be set before the matching
  // AddParam calls. FindParam then needs the full stored name: with namePrefix "fx." and name
  // "speed", the property is stored and found as "fx.speed".
  params.push_back(ParamDesc::Make(type, namePrefix + name, offset));
  return params.back().get();
}

ParamDesc* ClassDesc::AddParamArray(const std::string& name, int32_t elementType, uint64_t stride, uint64_t offset,
                                    uint64_t sizeOffset, int32_t count) {
  ParamDesc* array = AddParam(ParamArray, name, offset);
  // The children are named from `name` without namePrefix. A negative count gives a size range of
  // 0..0 and, since the loop below does not run, no elements.
  ParamDesc* size = array->AddChild(ParamIntSlider, name + ".size", sizeOffset)->SetRangeInt(0, count < 0 ? 0 : count);
  size->clampToRange = true;
  for (int32_t i = 0; i < count; ++i)
    array->AddChild(elementType, name + "[" + std::to_string(i) + "]", offset + static_cast<uint64_t>(i) * stride);
  return array;
}

ParamDesc* ClassDesc::FindParam(std::string_view name) const {
  if (parent) {
    // The recursion reaches the root first, so the search runs from the root class down to this
    // one.
    if (ParamDesc* found = parent->FindParam(name)) return found;
  }
  return FindParamInList(params, name);
}

ParamDesc* ClassDesc::FindParamInList(const ParamList& list, std::string_view name) {
  for (const auto& entry : list) {
    // Depth first: an entry's children, and theirs, are searched before the entry itself is
    // compared.
    if (ParamDesc* found = FindParamInList(entry->children, name)) return found;
    if (entry->name == name) return entry.get();
  }
  return nullptr;
}

InstanceClassDesc::InstanceClassDesc(const ClassDesc& classDesc)
    : ClassDesc(classDesc.parent, classDesc.className, classDesc.factory) {
  index = classDesc.index;
  category = classDesc.category;
  color = classDesc.color;
  // Each property is cloned, so the effect can add to or change this list without touching the
  // class descriptor's. The parent pointer is shared, not copied.
  for (const auto& param : classDesc.params) params.push_back(param->Clone());
}
