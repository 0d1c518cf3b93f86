// Two-way dependency links.
#include "gpu/Dependency.h"

#include <algorithm>

namespace {
void EraseOne(std::vector<Dependency*>& list, const Dependency* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}
}  // namespace

Dependency::~Dependency() {
  // Takes back() on each pass instead of iterating, because OnDependencyLost may change dependents
  // while it runs; every pass removes that dependent, so the loop ends.
  while (!dependents.empty()) {
    Dependency* dependent = dependents.back();
    dependent->OnDependencyLost(this);
    EraseOne(dependent->dependencies, this);
    // The callback may have cut the link itself already; remove by value, never the wrong one.
    EraseOne(dependents, dependent);
  }
  // Sources get no callback; they only drop this object from their dependents.
  while (!dependencies.empty()) {
    Dependency* source = dependencies.back();
    dependencies.pop_back();
    EraseOne(source->dependents, this);
  }
}

void Dependency::AddDependency(Dependency* source) {
  // Refusing duplicates keeps each link listed once on each side, so one EraseOne cuts it
  // completely.
  if (!source || source == this || DependsOn(source)) return;
  dependencies.push_back(source);
  source->dependents.push_back(this);
}

void Dependency::RemoveDependency(Dependency* source) {
  if (!source || !DependsOn(source)) return;
  EraseOne(dependencies, source);
  EraseOne(source->dependents, this);
}

bool Dependency::DependsOn(const Dependency* source) const {
  return std::find(dependencies.begin(), dependencies.end(), source) != dependencies.end();
}
