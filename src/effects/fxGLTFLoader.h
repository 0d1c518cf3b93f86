// Puts a glTF or GLB model into the scene: every primitive of every mesh drawn with the wireframe
// debug program, seen through the current render buffer's camera.
#pragma once

#include <string>

#include "assets/GltfModel.h"
#include "effects/fxBase.h"
#include "effects/fxBasicShader3d.h"

class fxGLTFLoader : public fxBase {
 public:
  using fxBase::fxBase;
  ~fxGLTFLoader() override;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and properties; run once by the class registry.
  static ClassDesc* InitClassDesc();

  void OnStartDemo() override;
  void OnUpdate() override;

  std::string GLTF = "meshes/RunningMan.glb";
  GltfModel Model;
  shBasicShader3d Shader;
};
