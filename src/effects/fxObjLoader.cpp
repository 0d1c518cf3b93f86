// The OBJ model effect.
#include "effects/fxObjLoader.h"

#include <epoxy/gl.h>

#include <vector>

#include "core/DataArchive.h"
#include "display/VectorDisplay.h"
#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"

// The fallback buffers go first, then the camera model; the shader is released only while a GL
// context is alive, since its program cannot be deleted once the context is gone.
fxObjLoader::~fxObjLoader() {
  DeleteFallback();
  CameraModel.Free();
  if (IsGlContextAlive()) Shader.Release();
}

ClassDesc* fxObjLoader::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxObjLoader", &fxObjLoader::Create);
  return &desc;
}

fxBase* fxObjLoader::Create(ClassDesc* desc) { return CreateEffect<fxObjLoader>(desc); }

ClassDesc* fxObjLoader::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "3d";
  desc->color = 0xff1c3b5au;
  desc->AddParam(ParamFilePath, "OBJ", NOCTURN_FIELD_OFFSET(fxObjLoader, OBJ))
      ->SetFileFilter(".obj")
      ->SetFileFolder("mesh");
  desc->AddParam(ParamFloat, "Thickness", NOCTURN_FIELD_OFFSET(fxObjLoader, Thickness))->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamColor, "Color", NOCTURN_FIELD_OFFSET(fxObjLoader, Color));
  return desc;
}

void fxObjLoader::OnStartDemo() {
  // Cleared so that each start asks the render buffer for a vector layer again, even after one was
  // found missing.
  noVectorLayer = false;
  // Colour and thickness reach the vector display only through this load; the fallback wireframe
  // reads Color again every frame.
  Loader.LoadFile(OBJ, Color, Thickness);
  // The ride's camera model is loaded alongside when the show has it; nothing reads it yet.
  static const char* const kCameraModel = "meshes/3dRideCamera.gltf";
  // Set before Load so the model is put on the GPU only when a context exists.
  CameraModel.uploadToGpu = IsGlContextAlive();
  if (DataFileExists(kCameraModel)) CameraModel.Load(kCameraModel);
  // Built after the load because it reads Loader.meshes; it replaces any wireframe left from an
  // earlier start.
  BuildFallback();
}

int32_t fxObjLoader::SubmitPolygons(VectorDisplay& display) const {
  int32_t added = 0;
  for (const ObjMesh& mesh : Loader.meshes) {
    const std::vector<uint32_t>& list = mesh.indices;
    const size_t vertexCount = mesh.displayVertices.size();
    size_t at = 0;
    while (at < list.size()) {
      // Each record is a count n followed by n vertex indices, so {3, 0, 1, 2, 4, ...} is the
      // triangle 0, 1, 2 followed by a four-index record.
      const size_t n = list[at];
      // A record cut short (or naming a vertex the mesh does not have) ends the walk.
      if (n > list.size() - at - 1) break;
      const uint32_t* indices = &list[at + 1];
      bool inside = true;
      for (size_t i = 0; i < n && inside; ++i) inside = indices[i] < vertexCount;
      if (!inside) break;
      // The indices were checked against vertexCount above, so each fits in the signed type the
      // display takes.
      display.AddPolygon(mesh.displayVertices.data(), reinterpret_cast<const int32_t*>(indices),
                         static_cast<int32_t>(n));
      ++added;
      at += n + 1;
    }
  }
  return added;
}

void fxObjLoader::DeleteFallback() {
  if (IsGlContextAlive()) {
    if (FallbackArray != 0) glDeleteVertexArrays(1, &FallbackArray);
    if (FallbackBuffer != 0) glDeleteBuffers(1, &FallbackBuffer);
  }
  // Zero names mean there is no wireframe, which OnUpdate checks before drawing; they are reset
  // even when no context was left to delete them.
  FallbackArray = FallbackBuffer = 0;
  FallbackVertices = 0;
}

void fxObjLoader::BuildFallback() {
  DeleteFallback();
  // Without a context the wireframe stays empty, and OnUpdate draws nothing on that path.
  if (!IsGlContextAlive()) return;
  std::vector<float> positions;
  for (const ObjMesh& mesh : Loader.meshes) {
    const std::vector<uint32_t>& list = mesh.indices;
    size_t at = 0;
    while (at < list.size()) {
      const size_t n = list[at];
      if (n > list.size() - at - 1) break;
      // The polygon is split as a fan around its first index: n indices give n - 2 triangles, so a
      // quad 0, 1, 2, 3 gives 0, 1, 2 and 0, 2, 3. Fewer than three indices give none.
      for (size_t i = 1; i + 1 < n; ++i) {
        for (const size_t k : {size_t{0}, i, i + 1}) {
          const uint32_t index = list[at + 1 + k];
          if (index >= mesh.vertices.size()) continue;
          const glm::vec3& p = mesh.vertices[index].position;
          positions.insert(positions.end(), {p.x, p.y, p.z});
        }
      }
      at += n + 1;
    }
  }
  // Three floats per vertex.
  FallbackVertices = static_cast<int32_t>(positions.size() / 3);
  // With no triangles no GL objects are made, so FallbackArray stays 0.
  if (FallbackVertices == 0) return;
  glGenBuffers(1, &FallbackBuffer);
  glGenVertexArrays(1, &FallbackArray);
  glBindVertexArray(FallbackArray);
  glBindBuffer(GL_ARRAY_BUFFER, FallbackBuffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(positions.size() * sizeof(float)), positions.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  // Attribute 0 is the tightly packed vec3 position.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void fxObjLoader::OnUpdate() {
  Shader.Bind();
  VectorDisplay* display = nullptr;
  if (RenderBuffer::Current && !noVectorLayer) {
    display = dynamic_cast<VectorDisplay*>(RenderBuffer::Current->GetDisplay(kDisplayVector, true));
    // A null display sets the flag, so later frames skip the lookup until the next OnStartDemo.
    noVectorLayer = display == nullptr;
  }
  // A display that exists but is not created falls through to the wireframe, as does a missing
  // display.
  if (display && display->IsCreated()) {
    SubmitPolygons(*display);
  } else if (FallbackArray != 0) {
    for (int i = 0; i < 3; ++i) Shader.LINE_COLOR[i] = Color[i];
    // The colour upload is skipped when the program has no LINE_COLOR location.
    if (Shader.LINE_COLORLocation >= 0) glUniform3fv(Shader.LINE_COLORLocation, 1, Shader.LINE_COLOR);
    glBindVertexArray(FallbackArray);
    glDrawArrays(GL_TRIANGLES, 0, FallbackVertices);
    glBindVertexArray(0);
  }
  Shader.Unbind();
}
