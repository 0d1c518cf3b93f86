// Class descriptors: one per effect class, chained to the parent class's descriptor so that an
// effect has the properties of all its ancestors. Used by the effect loader, the drivers, the
// editor panel and the effect class registry (which creates effects through the factory).
#pragma once

#include "model/ParamDesc.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class fxBase;
class ClassDesc;

using FxFactory = fxBase* (*)(ClassDesc* desc);
using ParamList = std::vector<std::unique_ptr<ParamDesc>>;

class ClassDesc {
 public:
  ClassDesc(ClassDesc* parent, std::string className, FxFactory factory);
  ClassDesc(const ClassDesc&) = delete;
  ClassDesc& operator=(const ClassDesc&) = delete;
  virtual ~ClassDesc() = default;

  // True for class-wide descriptors; an effect deletes only a descriptor that answers false, and
  // saves its properties into "Properties" (true) or "PropertiesDynamic" (false).
  virtual bool IsShared() const { return true; }

  // Appends a property named namePrefix + name.
  ParamDesc* AddParam(int32_t type, const std::string& name, uint64_t offset);
  // Appends an Array property: a ".size" child (int, ranged 0..count) then `count` elements of
  // `elementType`, `stride` bytes apart (callers pass sizeof of the element, never a literal).
  ParamDesc* AddParamArray(const std::string& name, int32_t elementType, uint64_t stride, uint64_t offset,
                           uint64_t sizeOffset, int32_t count);
  // Searches the parent chain first, so an ancestor's property wins over a same-named own one.
  ParamDesc* FindParam(std::string_view name) const;
  // Children before their parent, entries in order; names compare byte for byte.
  static ParamDesc* FindParamInList(const ParamList& list, std::string_view name);

  int32_t index = -1;
  ClassDesc* parent = nullptr;
  std::string className;
  std::string category;
  std::string namePrefix;
  FxFactory factory = nullptr;
  ParamList params;
  uint32_t color = 0xff57494au;  // RGBA packed, red in the low byte
};

// The per-instance descriptor of an effect whose properties are only known at run time. A copy
// of the class descriptor (its own properties deep-copied), to which the effect adds properties.
class InstanceClassDesc : public ClassDesc {
 public:
  explicit InstanceClassDesc(const ClassDesc& classDesc);
  bool IsShared() const override { return false; }
};
