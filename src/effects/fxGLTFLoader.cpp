// The glTF model effect.
#include "effects/fxGLTFLoader.h"

#include <epoxy/gl.h>

#include <glm/gtc/type_ptr.hpp>

#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"

// The model is freed in any case, but the shader program is released only while a GL context
// exists to release it in.
fxGLTFLoader::~fxGLTFLoader() {
  Model.Free();
  if (IsGlContextAlive()) Shader.Release();
}

ClassDesc* fxGLTFLoader::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxGLTFLoader", &fxGLTFLoader::Create);
  return &desc;
}

fxBase* fxGLTFLoader::Create(ClassDesc* desc) { return CreateEffect<fxGLTFLoader>(desc); }

ClassDesc* fxGLTFLoader::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "3d";
  desc->color = 0xff57494au;
  desc->AddParam(ParamFilePath, "GLTF", NOCTURN_FIELD_OFFSET(fxGLTFLoader, GLTF))->SetFileFilter(".glb");
  return desc;
}

void fxGLTFLoader::OnStartDemo() {
  Model.positionLocation = 0;
  // Positions go to attribute 0; with no live context the model is loaded without GPU upload.
  Model.uploadToGpu = IsGlContextAlive();
  Model.Load(GLTF);
}

void fxGLTFLoader::OnUpdate() {
  Shader.Bind();
  // Shader.mvp is taken as the view-projection and each mesh's world matrix is multiplied on its
  // right; the uniform is set only when the program has it.
  const glm::mat4 viewProjection = glm::make_mat4(Shader.mvp);
  for (const auto& mesh : Model.meshes) {
    // Each mesh is placed by its node's world matrix, so models built from transformed nodes hold together.
    if (Shader.mvpLocation >= 0) {
      const glm::mat4 mvp = viewProjection * mesh->world;
      glUniformMatrix4fv(Shader.mvpLocation, 1, GL_FALSE, glm::value_ptr(mvp));
    }
    for (const auto& primitive : mesh->primitives) primitive->Draw();
  }
  Shader.Unbind();
}
