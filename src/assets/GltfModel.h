// glTF 2.0 models (".gltf" text or ".glb" binary) read through the data archive and turned into a
// model of our own for OpenGL: a node tree with local and world matrices, one vertex array per mesh
// primitive with its buffers, skins with up to 128 joint matrices per mesh, and animations of key
// times and values. The file is parsed by tinygltf; every accessor is checked against its buffer
// view and buffer before a byte of it is read. Used by the model effects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "display/QuatMath.h"

inline constexpr int32_t kGltfMaxJoints = 128;

struct GltfSkin;

struct GltfPrimitive {
  // Binds the vertex array and draws its indices (or its vertices when it has none).
  void Draw() const;

  glm::vec3 boundsMin = glm::vec3(0.0f);
  glm::vec3 boundsMax = glm::vec3(0.0f);
  glm::vec3 centre = glm::vec3(0.0f);
  uint32_t vertexArray = 0;
  uint32_t indexBuffer = 0;
  uint32_t positionBuffer = 0;
  uint32_t normalBuffer = 0;
  uint32_t jointsBuffer = 0;
  uint32_t weightsBuffer = 0;
  uint32_t texcoordBuffer = 0;
  uint32_t indexType = 0;  // GL type of the indices
  int32_t positionStride = 0;
  int32_t positionComponents = 0;
  int32_t indexCount = 0;  // 0 when the primitive has no (usable) indices
  int32_t vertexCount = 0;
  uint32_t mode = 4;                // GL primitive mode (glTF's codes are GL's)
  uint32_t uploadedAttributes = 0;  // bit per kind: 1 position, 2 normal, 4 texcoord, 8 joints, 16 weights
};

struct GltfMesh {
  std::vector<std::unique_ptr<GltfPrimitive>> primitives;
  glm::vec3 boundsMin = glm::vec3(0.0f);
  glm::vec3 boundsMax = glm::vec3(0.0f);
  bool boundsSet = false;
  glm::vec3 centre = glm::vec3(0.0f);
  glm::mat4 world = glm::mat4(1.0f);
  glm::mat4 joints[kGltfMaxJoints];
  int32_t jointCount = 0;
};

struct GltfNode {
  // Rebuilds the local matrix from translation, rotation and scale (a node given by a matrix keeps
  // it until an animation moves it).
  void RebuildLocal();
  // The product of the ancestors' local matrices, root first, times the local matrix.
  glm::mat4 World() const;
  // Mesh world matrix and joint matrices of this node, then of every child.
  void UpdateWorld();

  glm::vec4 rotation = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);  // x, y, z, w
  glm::vec3 translation = glm::vec3(0.0f);
  glm::vec3 scale = glm::vec3(1.0f);
  glm::mat4 local = glm::mat4(1.0f);
  bool fromMatrix = false;
  GltfNode* parent = nullptr;
  int32_t index = -1;
  std::vector<GltfNode*> children;
  GltfMesh* mesh = nullptr;
  GltfSkin* skin = nullptr;
  int32_t skinIndex = -1;
};

struct GltfSkin {
  std::string name;
  GltfNode* skeleton = nullptr;
  std::vector<glm::mat4> inverseBindMatrices;
  std::vector<GltfNode*> joints;
};

enum GltfInterpolation : int32_t { GLTF_LINEAR = 0, GLTF_STEP = 1, GLTF_CUBICSPLINE = 2 };
enum GltfTarget : int32_t { GLTF_TRANSLATION = 1, GLTF_ROTATION = 2, GLTF_SCALE = 3, GLTF_WEIGHTS = 4 };

struct GltfSampler {
  int32_t interpolation = GLTF_LINEAR;
  std::vector<float> times;
  std::vector<glm::vec4> values;  // 3-vectors with a fourth component 0; cubic splines keep 3 per key
};

struct GltfChannel {
  int32_t property = 0;
  GltfNode* node = nullptr;
  int32_t sampler = 0;
};

struct GltfAnimation {
  std::string name;
  std::vector<GltfSampler> samplers;
  std::vector<GltfChannel> channels;
  float startTime = 3.4028235e38f;
  float endTime = 1.1754944e-38f;
};

class GltfModel {
 public:
  GltfModel() = default;
  ~GltfModel();
  GltfModel(const GltfModel&) = delete;
  GltfModel& operator=(const GltfModel&) = delete;

  // Reads the file through the data archive and builds the model; false (and an empty model) when
  // the file cannot be read or parsed, or names a buffer that cannot be read.
  bool Load(const std::string& path);
  // The same from bytes in memory; path is where external buffers are looked for (its folder).
  bool LoadFromMemory(const uint8_t* bytes, size_t size, const std::string& path);
  // Deletes every GL object and empties the model.
  void Free();
  // Poses from the first animation at time t (clamped to its keys); true once t reaches its end,
  // and when there is no animation.
  bool Pose(float t);
  // Depth-first search of node and its descendants for a file node index.
  static GltfNode* FindNode(GltfNode* node, int32_t fileIndex);
  GltfNode* FindNodeInRoots(int32_t fileIndex) const;

  std::vector<std::unique_ptr<GltfMesh>> meshes;
  bool loaded = false;
  std::vector<GltfNode*> roots;
  std::vector<std::unique_ptr<GltfNode>> nodes;  // children before their parent
  std::vector<GltfSkin> skins;
  std::vector<GltfAnimation> animations;
  int32_t positionLocation = -1;
  int32_t weightsLocation = -1;
  int32_t jointsLocation = -1;
  int32_t normalLocation = -1;
  int32_t texcoordLocation = -1;
  // Off: the model is built without GL objects (no context needed; the fuzz harness uses it).
  bool uploadToGpu = true;
};

