// The spaceship: parts of the catalogue grown from a hull root by their connectors, mirrored off the
// centre plane; it can turn to face along its keyed path and publishes its frame in "Var_Ship".
#pragma once

#include "production/fxObjBase.h"

class fxObjSpaceship : public fxObjBase {
 public:
  explicit fxObjSpaceship(ClassDesc* desc);

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // The descriptor starts with the default colour; the production's setup completes it (colour and
  // "AutoOrientDelay") before registering the class.
  static ClassDesc* InitClassDesc();

  // Turns the world matrix along the keyed path (when AutoOrientDelay > 0) and writes "Var_Ship".
  void UpdateInstance(glm::mat4& world) override;
  // Grows the ship for Iterations iterations; the centre is the middle of x and y at the lowest z.
  bool Build(uint32_t& seed, glm::vec3& centre) override;

  // The "Transform" matrix its drivers give at an item time (stored values where none is bound).
  glm::mat4 TransformAt(float seconds) const;

  float AutoOrientDelay = 0.0f;  // seconds either side of now that orient the ship along its path
  glm::vec3 buildCentre = glm::vec3(0.0f);
};

// Failed attempts of one iteration after which a ship build ends with what it has placed: a
// catalogue with no usable root or no meeting connectors would otherwise never finish.
inline constexpr int32_t kShipMaxFailedAttempts = 64;
