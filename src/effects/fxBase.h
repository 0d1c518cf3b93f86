// The base class of every effect: the lifecycle state machine, the per-frame update (local time,
// attribute drivers, viewport in and out, stencil, drawing), the fade, the properties declared on
// the base, and the property load/save through the class descriptors. Every effect class derives
// from it in one chain; the timeline drives it through SequenceFx.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "model/ClassDesc.h"
#include "model/SequenceFx.h"

class NoneDriver;
class RenderBuffer;
class VectorShape;
class rvTransform;
class fxBase;

// Callback of a Button property: takes the owning object.
using ParamButtonFn = void (*)(fxBase* owner);

// Sets the ReInit request: the next update takes the effect to state 0 and back.
void RequestReInit(fxBase* fx);

class fxBase : public SequenceFx {
 public:
  explicit fxBase(ClassDesc* desc);
  // Deletes the drivers and a per-instance descriptor. Owners take the effect to state 0 first.
  ~fxBase() override;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category "_HIDDEN_" and the base properties; run once by the registry.
  static ClassDesc* InitClassDesc();

  // The effect whose OnUpdate is running, null otherwise; shaders read its time and fade.
  static fxBase* Current;

  // ---- lifecycle (SequenceFx) ----
  void SetState(int32_t target) override;
  void ExternalUpdate() override;
  bool IsKindOf(std::string_view className) const override;

  // The step from state 2 to 3: time reset, one driver pass at local time 0, OnItemEnter.
  void StartItem();
  // Fade factor 0..1 at the local time, from FadeIn and FadeOut (frames).
  float GetFade() const;
  // The shape root with its drivers applied and transforms updated at another local time (>= 0).
  VectorShape* GetTransformAtTime(float time);
  // Resolves Viewport/FxIn and Viewport/FxOut (optional ".in"/".out" suffix) in the owner sequence.
  void ResolveViewportFx();

  // ---- properties (JSON blocks of an item's "FX" object) ----
  void LoadProperties(const Json::Value& block);
  void LoadAttribDrivers(const Json::Value& propertiesBlock);
  void SaveProperties(Json::Value& properties, Json::Value& dynamicProperties);
  void SavePropertyBlocks(Json::Value& properties, Json::Value& dynamicProperties);
  void SaveParam(Json::Value& target, const ParamDesc& desc);

  // ---- drivers ----
  void ClearAttribDrivers();
  void AddDriver(NoneDriver* driver);
  void RemoveDriver(NoneDriver* driver);
  NoneDriver* FindDriver(const ParamDesc* desc) const;
  NoneDriver* SetDriverType(ParamDesc* desc, int32_t type);
  // Every driver in list order at the current local time.
  void ApplyDrivers();

  // ---- editor panel (PropertyPanel.cpp): the two passes over the chain, root class first ----
  bool DrawButtons(ClassDesc* desc);
  bool DrawParamGroups(ClassDesc* desc);

  // ---- virtual operations of effects ----
  // OnDependencyLost (of Dependency) is the first operation effects override.
  virtual void OnStartDemo() {}
  virtual void OnEndDemo() {}
  virtual void OnSequenceStart() {}
  virtual void OnSequenceStop() {}
  virtual void OnItemEnter() {}
  virtual void OnItemLeave() {}
  virtual void OnUpdate() {}
  virtual void OnSeek(int32_t /*frame*/, float /*time*/, float /*framesPerSecond*/) {}
  virtual void RenamePropertyKey(std::string& /*key*/) {}
  virtual void OnPropertyLoaded(ParamDesc* /*desc*/) {}
  // Called by the loader after an item's "Properties" and before its "PropertiesDynamic".
  virtual void OnPropertiesLoaded() {}
  virtual void OnPropertyChanged(ParamDesc* /*desc*/) {}
  virtual const std::string& GetPropertyLabel(const ParamDesc* desc) const;

  // ---- fields (SequenceFx holds state, Name, item, owner sequence and the time fields) ----
  ClassDesc* descriptor = nullptr;
  RenderBuffer* renderBuffer = nullptr;                   // a buffer effect's own render buffer, not owned
  VectorShape* shapeRoot = nullptr;                       // root of the effect's shape graph, not owned here
  rvTransform* transform = nullptr;                       // a transform other effects follow by name, or null
  int32_t FadeIn = 0;                                     // frames
  int32_t FadeOut = 0;                                    // frames
  glm::vec4 rectIn = glm::vec4(0.0f, 0.0f, 1.0f, 1.0f);   // viewport of the last draw, normalized
  glm::vec4 rectOut = glm::vec4(0.0f, 0.0f, 1.0f, 1.0f);  // viewport left after the last draw
  glm::vec4 ViewportRectIn = glm::vec4(0.0f, 0.0f, 1.0f, 1.0f);
  glm::vec4 ViewportRectOut = glm::vec4(0.0f, 0.0f, 1.0f, 1.0f);
  glm::vec2 ViewportOffsetIn = glm::vec2(0.0f, 0.0f);
  glm::vec2 ViewportOffsetOut = glm::vec2(0.0f, 0.0f);
  float ViewportScaleIn = 1.0f;
  float ViewportScaleOut = 1.0f;
  std::string ViewportFxIn;
  std::string ViewportFxOut;
  fxBase* inSource = nullptr;
  fxBase* outSource = nullptr;
  uint32_t sourceFlags = 0;  // bit 0: in source's in rectangle; bit 1: out source's in rectangle
  int32_t ViewportDebug = 0;
  bool ViewportStencilIn = false;
  float delta = 0.0f;         // seconds the local time moved in the last update
  float previousTime = 0.0f;  // local time before the last update
  std::vector<std::unique_ptr<NoneDriver>> drivers;
  bool reInitRequest = false;
  bool Enabled = true;
  ParamButtonFn ReInit = &RequestReInit;
};

// The body of every class's Create: constructs the effect and checks the layout rule that property
// offsets rely on (the fxBase part starts at the object's address); null when it does not hold.
bool ReportEffectLayoutFault(const ClassDesc* desc);
template <class T>
fxBase* CreateEffect(ClassDesc* desc) {
  T* fx = new T(desc);
  if (!HasRootAtOffsetZero<fxBase>(fx)) {
    ReportEffectLayoutFault(desc);
    delete fx;
    return nullptr;
  }
  return fx;
}

// Numbers an instance name: a trailing decimal number goes up by one ("Pass9" -> "Pass10"),
// any other name gets "2" appended; an empty name stays empty.
std::string IncrementName(const std::string& name);
// t * FramesPerSecond rounded to the nearest frame, back in seconds.
float RoundTimeToFrame(float seconds);
