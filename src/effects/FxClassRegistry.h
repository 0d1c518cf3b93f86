// The registry that creates effects by class name. Filled by the engine's own classes and by the
// production's setup hook.
#pragma once

class FxClassRegistry {
 public:
  static FxClassRegistry& Get();

 private:
  FxClassRegistry() = default;
};
