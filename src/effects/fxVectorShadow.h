// Casts the shadow of a vector scene: renders the triangles of a vector layer into the depth of a
// shadow target seen from the light, lends that target to an fxVectorDisplay so that its next render
// samples the shadow, and hands the light matrix to a shader effect's uniform. Works entirely through
// other effects found by instance name at start of demo.
#pragma once

#include <string>

#include "effects/fxBase.h"

class fxBufferDisplay;
class fxVectorDisplay;

// Writes the first `count` floats of a column-major matrix into a shader effect's uniform variable
// of that name (uploading it when the shader is bound); false when the shader has no such variable.
// Shader-file passes are written by default; tests may put another writer in its place.
using ShadowMatrixWriter = bool (*)(fxBase* shader, const std::string& variable, const float* matrix);
// Null puts the default writer back.
void SetShadowMatrixWriter(ShadowMatrixWriter writer);
// The default writer: shader-file passes (fxShaderBase and fxShader).
bool WriteShadowMatrixIntoShaderPass(fxBase* shader, const std::string& variable, const float* matrix);

class fxVectorShadow : public fxBase {
 public:
  using fxBase::fxBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and parameters; run once by the class registry.
  static ClassDesc* InitClassDesc();

  // Resolves the three names in the owner sequence.
  void OnStartDemo() override;
  void OnEndDemo() override;
  void OnUpdate() override;
  void OnDependencyLost(Dependency* lost) override;

  std::string VectorBuffer;
  std::string VectorDisplayName;
  std::string Shader;
  std::string ShaderVarMat;
  fxBufferDisplay* bufferEffect = nullptr;   // not owned; linked so that its deletion clears it
  fxVectorDisplay* displayEffect = nullptr;  // not owned
  fxBase* shaderEffect = nullptr;            // not owned
  bool Clear = true;

 private:
  void Forget();
};
