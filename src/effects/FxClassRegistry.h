// The effect class registry: every class a timeline may name, in registration order (the position
// is the class index). Built with the engine's 37 classes on first use; the production's setup
// hook registers its own after them. The timeline creates effects through it.
#pragma once

#include <json/value.h>

#include <string_view>
#include <vector>

class ClassDesc;
class Sequence;
class fxBase;

class FxClassRegistry {
 public:
  // Built on the first call (which also installs the timeline's effect factory).
  static FxClassRegistry& Get();

  // Empties the list and registers the engine's classes in order, declaring each once.
  void Build();
  // Writes the list length into the descriptor's index, then appends it.
  void Register(ClassDesc* desc);
  // The first descriptor whose class name matches exactly, or null.
  ClassDesc* Find(std::string_view className) const;
  // A new effect in state 0 from an item's "FX" object: class by "Class", then "Properties",
  // "PropertiesDynamic" and the drivers; null when the class is unknown.
  fxBase* CreateFx(const Json::Value& fxObject, Sequence* sequence) const;

  std::vector<ClassDesc*> classes;  // not owned: descriptors are static singletons

 private:
  FxClassRegistry() = default;
};
