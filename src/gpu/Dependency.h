// Two-way links between an object and the objects it reads from (a texture and the effect whose
// render buffer it samples). Both sides cut the link when either is destroyed, so neither keeps a
// pointer to a dead object. Base of Texture; effects join in through the layer above.
#pragma once

#include <vector>

class Dependency {
 public:
  Dependency() = default;
  // A copy reads from nothing and is read by no one: links belong to the object that made them.
  Dependency(const Dependency& /*other*/) {}
  Dependency& operator=(const Dependency& /*other*/) { return *this; }
  // Tells every dependent that this object is lost, then cuts every link on both sides.
  virtual ~Dependency();

  // Called on a dependent while one of its dependencies is being destroyed.
  virtual void OnDependencyLost(Dependency* /*lost*/) {}

  // Links this object as a reader of source (once; both sides). Null or self links nothing.
  void AddDependency(Dependency* source);
  // Cuts the link to source on both sides (nothing when there is none).
  void RemoveDependency(Dependency* source);
  bool DependsOn(const Dependency* source) const;

  std::vector<Dependency*> dependencies;  // what this object reads from
  std::vector<Dependency*> dependents;    // who reads from this object
};
