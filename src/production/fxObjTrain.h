// The train: a locomotive and wagons of catalogue hulls in line along the build z axis, each car set
// onto the landscape every frame at the mean height of its two ends and pitched to their slope.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "production/LandscapeSampler.h"
#include "production/fxObjBase.h"

// One car of the train: its instance, its ends along z and its frame (a translation along z).
struct TrainCar {
  int32_t instance = 0;
  float front = 0.0f;
  float back = 0.0f;
  glm::mat4 frame = glm::mat4(1.0f);
};

class fxObjTrain : public fxObjBase {
 public:
  using fxObjBase::fxObjBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and properties; declared once however often it runs.
  static ClassDesc* InitClassDesc();

  // "Train " and "Wagon " properties rebuild too.
  void OnPropertyChanged(ParamDesc* desc) override;
  // The near landscape (city ground) and its vector display.
  void Link() override;
  // Each car onto the ground under its two ends.
  void UpdateInstance(glm::mat4& world) override;
  // Locomotive, then Iterations - 1 wagons; per car two coins, (a float for a wagon), then the part.
  bool Build(uint32_t& seed, glm::vec3& centre) override;

  // ---- fields, in order ----
  float TrainElevation = 0.0f;
  float TrainHeight = 1.0f;
  float TrainWidth = 0.6f;
  float TrainLength = 3.0f;
  glm::vec2 WagonLength = glm::vec2(2.0f, 3.0f);
  float WagonDistance = 0.3f;
  bool RaycastDebug = false;
  bool SystemTime = false;  // stored; nothing reads it
  std::string FarShaderName;  // stored; nothing reads it
  std::string NearShaderName;
  std::string NearDisplayName;
  LandscapeSampler sampler;
  SunLink sun;
  std::vector<TrainCar> cars;
};
