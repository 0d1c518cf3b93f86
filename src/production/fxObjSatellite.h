// The satellite: a catalogue chassis with one to five arms around its depth axis, each a catalogue
// shoulder, a slim arm box and a column of solar panels; counts, parts and turn come from the seed.
#pragma once

#include "production/fxObjBase.h"

class fxObjSatellite : public fxObjBase {
 public:
  explicit fxObjSatellite(ClassDesc* desc);

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and properties; declared once however often it runs.
  static ClassDesc* InitClassDesc();

  // The shape parameters ("Chassis ", "Shoulder ", "Arm ", "Panel ") rebuild too.
  void OnPropertyChanged(ParamDesc* desc) override;
  // Exactly five seed steps: arm count, panel count, chassis, shoulder, the chassis' quarter turn.
  bool Build(uint32_t& seed, glm::vec3& centre) override;

  // ---- fields, in order ----
  float ChassisRadius = 0.4f;
  float ChassisDepth = 0.7f;
  float ChassisOffset = 0.5f;
  float ShoulderRadius = 0.15f;
  float ShoulderHeight = 0.3f;
  int32_t armCount = 2;  // written by each build
  float ArmRadius = 0.05f;
  float ArmLength = 0.2f;
  int32_t panelCount = 4;  // written by each build
  float PanelWidth = 0.2f;
  float PanelHeight = 0.5f;
  float PanelDepth = 0.025f;
};
