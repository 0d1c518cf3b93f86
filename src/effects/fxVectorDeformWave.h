// Bends in place what another effect's shape graph drew into the vector layer this frame: every
// vertex inside an ellipsoid zone is pushed along a direction by a sine ripple that travels with
// time and fades out towards the zone's border. Draws nothing itself; its item must come after the
// source's and before the layer is rendered.
#pragma once

#include <string>

#include <glm/glm.hpp>

#include "effects/fxBase.h"

class VectorDisplay;
class VectorShape;

class fxVectorDeformWave : public fxBase {
 public:
  using fxBase::fxBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  static ClassDesc* InitClassDesc();

  void OnStartDemo() override;
  void OnUpdate() override;
  // Displaces the vertices the node recorded in this frame (clamped to the layer's counts).
  void Deform(VectorDisplay& display, const VectorShape& node);
  glm::vec3 Displace(const glm::vec3& p) const;

  std::string Source;
  VectorShape* sourceNode = nullptr;  // not owned
  glm::vec3 ZonePos = glm::vec3(0.0f);
  glm::vec3 ZoneSize = glm::vec3(0.5f);
  glm::vec3 WaveDir = glm::vec3(0.0f);
  glm::vec2 WaveMinMax = glm::vec2(-0.1f, 0.1f);
  float WavePeriod1 = 1.0f;
  float WavePeriod2 = 1.0f;
  float WavePhase = 0.0f;
  float fade = 1.0f;
  bool ZoneAttached = false;
  bool Debug = false;
  glm::vec3 zoneCentre = glm::vec3(0.0f);
  glm::mat3 zoneRotation = glm::mat3(1.0f);
  glm::vec3 direction = glm::vec3(0.0f);
  float time = 0.0f;
};
