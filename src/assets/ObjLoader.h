// Wavefront OBJ models and their MTL materials, read from the data archive into meshes whose
// vertices are ready for the vector display: every face vertex becomes a VectorVertex with the
// file's position and the caller's colour and width. Faces stay polygons: each is written into its
// mesh's index list as its vertex count followed by its vertex indices. Used by the OBJ effect.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "display/VectorDisplay.h"

struct ObjVertex {
  glm::vec3 position = glm::vec3(0.0f);
  glm::vec3 normal = glm::vec3(0.0f);
  glm::vec2 texcoord = glm::vec2(0.0f);
};
static_assert(sizeof(ObjVertex) == 32, "position, normal, texture coordinate");

struct ObjMaterial {
  std::string name;
  glm::vec3 Ka = glm::vec3(0.0f);
  glm::vec3 Kd = glm::vec3(0.0f);
  glm::vec3 Ks = glm::vec3(0.0f);
  float Ns = 0.0f;
  float Ni = 0.0f;
  float d = 0.0f;
  int32_t illum = 0;
  std::string map_Ka;
  std::string map_Kd;
  std::string map_Ks;
  std::string map_Ns;
  std::string map_d;
  std::string map_bump;
};

struct ObjMesh {
  std::string name;
  std::vector<ObjVertex> vertices;            // face vertices in reading order
  std::vector<VectorVertex> displayVertices;  // one per face vertex
  std::vector<uint32_t> indices;              // per polygon: n, then n indices into the vertex lists
  ObjMaterial material;
};

class ObjLoader {
 public:
  // Stores colour and width, then reads the OBJ file (and the MTL files it names). False when the
  // path does not end in ".obj", the file cannot be read, or it yields no mesh, vertex or index.
  bool LoadFile(const std::string& path, const glm::vec3& color, float width);
  // The same from text in memory (path names the folder of its MTL files).
  bool LoadText(const std::string& text, const std::string& path, const glm::vec3& color, float width);
  // Appends the materials of one MTL file; false when the path does not end in ".mtl" or the file
  // cannot be read.
  bool LoadMaterials(const std::string& path);
  void LoadMaterialText(const std::string& text);

  std::vector<ObjMesh> meshes;
  std::vector<ObjVertex> allVertices;
  std::vector<uint32_t> allIndices;
  std::vector<ObjMaterial> materials;
  glm::vec3 color = glm::vec3(1.0f);
  float width = 1.0f;
  // When false, "mtllib" lines are not followed (the fuzz harness reads one text alone).
  bool followMaterialFiles = true;
};

// Splits text into its non-empty lines (at runs of CR and LF), each trimmed of spaces and tabs.
std::vector<std::string> ObjSplitLines(const std::string& text);
