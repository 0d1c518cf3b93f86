// Puts an OBJ model into the scene: its faces, in one colour and line width baked into the vertices
// at load, go to the glowing vector display of the current render buffer as filled convex polygons.
// While the render buffer has no working vector layer, the faces are drawn directly as a wireframe
// with the debug 3D program instead, so the model is never silently lost.
#pragma once

#include <cstdint>
#include <string>

#include <glm/vec3.hpp>

#include "assets/GltfModel.h"
#include "assets/ObjLoader.h"
#include "effects/fxBase.h"
#include "effects/fxBasicShader3d.h"

class VectorDisplay;

class fxObjLoader : public fxBase {
 public:
  using fxBase::fxBase;
  ~fxObjLoader() override;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and properties; run once by the class registry.
  static ClassDesc* InitClassDesc();

  void OnStartDemo() override;
  void OnUpdate() override;

  // Every complete polygon record of every mesh into the display; returns the polygons added.
  int32_t SubmitPolygons(VectorDisplay& display) const;

  std::string OBJ = "meshes/3dRideScene.obj";
  ObjLoader Loader;
  shBasicShader3d Shader;
  GltfModel CameraModel;
  float Thickness = 1.0f;
  glm::vec3 Color = glm::vec3(1.0f, 1.0f, 1.0f);
  // The wireframe stand-in: the faces as triangle fans, made at load.
  uint32_t FallbackBuffer = 0;
  uint32_t FallbackArray = 0;
  int32_t FallbackVertices = 0;

 private:
  void BuildFallback();
  void DeleteFallback();
  bool noVectorLayer = false;  // the render buffer could not make one: not asked again until a restart
};
