// The flag: a square pole on the ground with a textured cloth hanging from its top, moved by a small
// mass-spring simulation (springs, bending, self-repulsion, gravity, damping and a gusting wind).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "gpu/Texture.h"
#include "production/LandscapeSampler.h"
#include "production/fxObjBase.h"

// One grid point of the cloth, in world space.
struct ClothNode {
  glm::vec3 position = glm::vec3(0.0f);
  glm::vec3 velocity = glm::vec3(0.0f);
};

// Five octaves of value noise in [0, 1), single precision throughout.
float ClothNoise(float x);

// The single-precision sine under the cloth's hash (the wind's noise and the start jitter): sinf.
// The hash magnifies it 43758 times, so that the last bit of the C library's sinf shows in the cloth;
// a test that checks positions puts in a sine whose every bit it knows.
extern float (*ClothSine)(float);

class fxObjFlag : public fxObjBase {
 public:
  explicit fxObjFlag(ClassDesc* desc);

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and properties; declared once however often it runs.
  static ClassDesc* InitClassDesc();

  // The cloth restarts from the flat grid with the wind clock at 0.
  void OnItemEnter() override;
  // "Tige ", "Flag " and "Physics " properties rebuild (and so reset the cloth).
  void OnPropertyChanged(ParamDesc* desc) override;
  // The near landscape, without its detail.
  void Link() override;
  // Raises the object onto the ground, then advances the cloth.
  void UpdateInstance(glm::mat4& world) override;
  // Pole and cloth grid; draws nothing from the seed.
  bool Build(uint32_t& seed, glm::vec3& centre) override;

  // One frame of cloth: dt advances the wind clock only; four fixed substeps integrate.
  void SimulateCloth(float dt, const glm::mat4& world);
  // Into how many equal steps each substep is cut so that the stiffness set stays stable (1 to 16).
  int32_t StepSplit() const;
  // One integration step of the node at (column, row), from the nodes as the step found them.
  ClothNode StepClothNode(int32_t column, int32_t row) const;
  glm::vec3 OverlapForce(const glm::vec3& p) const;
  glm::vec3 SpringForce(int32_t column, int32_t row, const glm::vec3& p, const glm::vec3& v) const;
  glm::vec3 BendForce(int32_t column, int32_t row, const glm::vec3& p) const;

  // ---- fields, in order ----
  float TigeHeight = 1.0f;
  float TigeRadius = 0.01f;
  float WindSeed = 0.0f;
  glm::vec2 WindDirXZ = glm::vec2(1.0f, 0.0f);  // stored; the wind's direction comes from its noise
  bool SystemTime = false;
  Texture FlagImg;
  ObjPart* gridPart = nullptr;        // owned by the part list
  ObjInstance* clothInstance = nullptr;  // owned by the instance list
  float FlagStep = 0.02f;
  glm::ivec2 FlagPts = glm::ivec2(8, 4);  // columns, rows
  std::string NearShaderName;
  LandscapeSampler sampler;
  float PhysicsOvlap = 1000.0f;
  float PhysicsBend = 50.0f;
  float PhysicsGrav = 0.25f;
  float PhysicsDamp = 0.5f;
  float PhysicsSpring = 400.0f;
  float PhysicsWind = 10.0f;
  glm::ivec2 neighbours[8] = {};
  float windClock = 0.0f;
  float restValue = 1.1f;
  float spacing = 0.0f;
  int32_t substeps = 4;
  float stepTime = 0.02f;  // the step being integrated: a substep, or its share when split
  std::vector<ClothNode> nodes;
  std::vector<ClothNode> stepped;  // the step being computed, swapped with nodes at its end
  bool resetPending = true;
  int32_t clothRestarts = 0;  // runaways caught since construction
  int32_t columns = 0;  // the grid the last build made (0 without cloth)
  int32_t rows = 0;
};
