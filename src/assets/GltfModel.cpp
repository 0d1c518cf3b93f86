// glTF import: tinygltf parses, this file checks every accessor and builds the node tree, the GL
// buffers, skins and animations, and poses the model.
#include "assets/GltfModel.h"

#include <epoxy/gl.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/quaternion.hpp>

#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "gpu/GlContext.h"

namespace {

// ---- file access for tinygltf: external buffers next to the model, in the archive or on disk ----

// External files may only name places inside the model's folder: no "..", nothing absolute unless the
// folder is, and on disk only regular files (a device or a fifo would never end).
bool IsInsideFolder(const std::string& path, const std::string& folder) {
  // An empty name is refused. With no folder (a model path without a slash) only relative names
  // pass, so a leading slash or backslash cannot reach outside; otherwise the name must start with
  // the folder and a slash, e.g. folder "models" lets "models/a.bin" through but not
  // "models2/a.bin".
  if (path.empty()) return false;
  if (folder.empty()) {
    if (path[0] == '/' || path[0] == '\\') return false;
  } else if (path.compare(0, folder.size() + 1, folder + "/") != 0) {
    return false;
  }
  // Each component is tested, so a name that starts with the folder but climbs out later, as
  // "models/../x.bin", is still refused.
  const std::filesystem::path p(path);
  return std::none_of(p.begin(), p.end(), [](const std::filesystem::path& part) { return part == ".."; });
}

// With a null out this is only a test that the archive has the file; otherwise the bytes are
// copied and the archive's buffer is freed here, so the caller keeps nothing from ReadFile.
bool ReadFromArchive(const std::string& path, std::vector<unsigned char>* out) {
  int32_t size = 0;
  char* bytes = GetDataArchive().ReadFile(path, size);
  if (!bytes) return false;
  if (out) out->assign(bytes, bytes + size);
  std::free(bytes);
  return true;
}

// The error_code form of is_regular_file does not throw: a missing path, a folder or a device all
// give false before any open.
bool ReadFromDisk(const std::string& path, std::vector<unsigned char>* out) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  // Reads the whole file through istreambuf_iterator; binary mode keeps the bytes unchanged.
  if (out) out->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return true;
}

// user is the model's folder (a std::string).
bool ReadExternal(const std::string& path, void* user, std::vector<unsigned char>* out) {
  // The folder string belongs to LoadFromMemory and lives for the whole parse that calls back
  // here.
  const std::string& folder = *static_cast<const std::string*>(user);
  // The folder rule is applied before either source is tried, so a refused name is never read from
  // the archive or from disk.
  if (!IsInsideFolder(path, folder)) return false;
  // The show's files live in the archive; a model loaded from disk finds its buffers beside it.
  return ReadFromArchive(path, out) || ReadFromDisk(path, out);
}

// Only a look: reading the file here would read every buffer twice (and count it twice on the
// loader bar).
bool GltfFileExists(const std::string& path, void* user) {
  // Same folder rule as the reads, so a name that exists but would be refused is reported missing.
  const std::string& folder = *static_cast<const std::string*>(user);
  if (!IsInsideFolder(path, folder)) return false;
  std::error_code error;
  // The archive is asked first, then the disk, as in ReadExternal.
  return DataFileExists(path) || std::filesystem::is_regular_file(path, error);
}

// Names are used as given, so the folder check sees exactly the name that is then read.
std::string GltfExpandPath(const std::string& path, void*) { return path; }

// Errors are appended, one line a file, so several failed buffers all reach the message
// LoadFromMemory logs.
bool GltfReadFile(std::vector<unsigned char>* out, std::string* error, const std::string& path, void* user) {
  if (ReadExternal(path, user, out)) return true;
  if (error) *error += "cannot read \"" + path + "\"\n";
  return false;
}

// Loading never writes; a write request fails with its reason.
bool GltfWriteFile(std::string* error, const std::string&, const std::vector<unsigned char>&, void*) {
  if (error) *error += "writing is not supported\n";
  return false;
}

// Images are not used by the model: nothing is decoded.
bool IgnoreImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
  // Returning true lets the parse go on with every image left undecoded.
  return true;
}

// ---- accessors ----

int32_t ComponentCount(int type) {
  // The number of components of an accessor type; a 2 × 2 matrix counts four. Zero for an unknown
  // type makes ReadAccessor give up.
  switch (type) {
    case TINYGLTF_TYPE_SCALAR:
      return 1;
    case TINYGLTF_TYPE_VEC2:
      return 2;
    case TINYGLTF_TYPE_VEC3:
      return 3;
    case TINYGLTF_TYPE_VEC4:
    case TINYGLTF_TYPE_MAT2:
      return 4;
    case TINYGLTF_TYPE_MAT3:
      return 9;
    case TINYGLTF_TYPE_MAT4:
      return 16;
    default:
      return 0;
  }
}

// Bytes of one component, e.g. 2 for a short; the zero case makes ReadAccessor give up.
int32_t ComponentSize(int componentType) {
  switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
      return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
      return 4;
    default:
      return 0;  // doubles and unknown codes are not vertex data
  }
}

// An accessor's elements, de-interleaved into tightly packed bytes; empty when the accessor, its
// buffer view or its buffer is missing or the elements would leave the view or the buffer.
struct AccessorData {
  // element size × count bytes, with no gaps between elements.
  std::vector<uint8_t> bytes;
  size_t count = 0;
  int32_t components = 0;
  int32_t componentType = 0;
  // components × component size, e.g. 12 for a float 3-vector.
  int32_t elementSize = 0;
  bool normalized = false;
  // Stays false on every early return, so callers test it before any other field.
  bool ok = false;
};

// The accessor's view and buffer are looked up by index and every index is range-checked first; an
// accessor without a buffer view (sparse or zero-filled in the format) gives no data.
AccessorData ReadAccessor(const tinygltf::Model& model, int index) {
  AccessorData data;
  // A negative or too large index, including the -1 of an absent accessor, yields the empty
  // record.
  if (index < 0 || static_cast<size_t>(index) >= model.accessors.size()) return data;
  const tinygltf::Accessor& accessor = model.accessors[static_cast<size_t>(index)];
  const int32_t components = ComponentCount(accessor.type);
  const int32_t size = ComponentSize(accessor.componentType);
  if (components == 0 || size == 0) return data;
  if (accessor.bufferView < 0 || static_cast<size_t>(accessor.bufferView) >= model.bufferViews.size()) return data;
  const tinygltf::BufferView& view = model.bufferViews[static_cast<size_t>(accessor.bufferView)];
  if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size()) return data;
  const std::vector<unsigned char>& buffer = model.buffers[static_cast<size_t>(view.buffer)].data;

  // Bytes of one element, at most 16 × 4 = 64.
  const size_t element = static_cast<size_t>(components) * static_cast<size_t>(size);
  // A stride of zero means the view is tightly packed: one element follows the other.
  const size_t stride = view.byteStride != 0 ? view.byteStride : element;
  // A stride shorter than an element would make elements overlap. The count is capped at 2^28, so
  // the packed copy stays under 2^28 × 64 bytes.
  if (stride < element || accessor.count > (1u << 28)) return data;
  // The whole accessor must lie inside its view, and the view inside its buffer.
  if (view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset) return data;
  // An empty accessor needs no span check and yields ok with no bytes. Example span: stride 32,
  // element 12, count 3 gives 32 × 2 + 12 = 76 bytes, which must fit after the accessor's offset
  // in the view.
  if (accessor.count > 0) {
    const size_t span = stride * (accessor.count - 1) + element;
    // The offset is checked against the length first, so the subtraction cannot wrap.
    if (accessor.byteOffset > view.byteLength || span > view.byteLength - accessor.byteOffset) return data;
  }
  // Packed size; the loop below fills it element by element.
  data.bytes.resize(element * accessor.count);
  const unsigned char* source = buffer.data() + view.byteOffset + accessor.byteOffset;
  // Interleaved data is de-interleaved: with stride 32 and element 12 it copies source bytes 0–11,
  // 32–43, 64–75 to 0–11, 12–23, 24–35.
  for (size_t i = 0; i < accessor.count; ++i) std::memcpy(&data.bytes[i * element], source + i * stride, element);
  data.count = accessor.count;
  data.components = components;
  data.componentType = accessor.componentType;
  data.elementSize = static_cast<int32_t>(element);
  data.normalized = accessor.normalized;
  data.ok = true;
  return data;
}

// Component i of element e as a float (integer components as their value, or normalised).
float ComponentAsFloat(const AccessorData& data, size_t e, int32_t i) {
  // One component is elementSize / components bytes, e.g. 12 / 3 = 4 for a float 3-vector, so
  // component i of element e starts at e × 12 + i × 4.
  const uint8_t* p = &data.bytes[e * static_cast<size_t>(data.elementSize) +
                                 static_cast<size_t>(i) * static_cast<size_t>(data.elementSize / data.components)];
  switch (data.componentType) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
      float f;
      std::memcpy(&f, p, 4);
      return f;
    }
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
      const float v = static_cast<float>(static_cast<int8_t>(*p));
      // Signed normalised values divide by 127; -128 would give about -1.008, so the result is
      // clamped to -1, as for shorts below.
      return data.normalized ? std::max(v / 127.0f, -1.0f) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return data.normalized ? static_cast<float>(*p) / 255.0f : static_cast<float>(*p);
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
      int16_t s;
      std::memcpy(&s, p, 2);
      return data.normalized ? std::max(static_cast<float>(s) / 32767.0f, -1.0f) : static_cast<float>(s);
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      uint16_t s;
      std::memcpy(&s, p, 2);
      return data.normalized ? static_cast<float>(s) / 65535.0f : static_cast<float>(s);
    }
    // ReadAccessor accepts only the six known component types, so what reaches here is the
    // unsigned 32-bit case.
    default: {
      uint32_t u;
      std::memcpy(&u, p, 4);
      return data.normalized ? static_cast<float>(u) / 4294967295.0f : static_cast<float>(u);
    }
  }
}

// Reads a scalar index of 1, 2 or 4 bytes, chosen by element size; callers pass only scalar
// unsigned accessors.
uint32_t IndexAt(const AccessorData& data, size_t i) {
  const uint8_t* p = &data.bytes[i * static_cast<size_t>(data.elementSize)];
  if (data.elementSize == 1) return *p;
  if (data.elementSize == 2) {
    uint16_t s;
    std::memcpy(&s, p, 2);
    return s;
  }
  uint32_t u;
  std::memcpy(&u, p, 4);
  return u;
}

// glm's quaternion takes w first while glTF stores x, y, z, w, hence the reorder. T × R × S
// applies the scale first, then the rotation, then the move.
glm::mat4 ComposeLocal(const glm::vec3& t, const glm::vec4& r, const glm::vec3& s) {
  const glm::quat q(r.w, r.x, r.y, r.z);
  return glm::translate(glm::mat4(1.0f), t) * glm::mat4_cast(q) * glm::scale(glm::mat4(1.0f), s);
}

// ---- building ----

struct Builder {
  // The model being filled; the parsed file below is only read.
  GltfModel& out;
  const tinygltf::Model& in;
  // One flag a file node, sized to the node count by LoadFromMemory.
  std::vector<bool> visited;
  // Only the first skin with too many joints is logged in one load.
  bool loggedJoints = false;

  // Records the attribute in the vertex array that BuildPrimitive has bound, so it must only be
  // called while that array is bound.
  void UploadAttribute(GltfPrimitive& primitive, uint32_t buffer, int32_t location, const AccessorData& data,
                       bool integer) {
    // A model loaded without GPU upload makes no GL calls; its counts and bounds are still set by
    // the caller.
    if (!out.uploadToGpu) return;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.bytes.size()), data.bytes.data(), GL_STATIC_DRAW);
    const GLuint at = static_cast<GLuint>(location);
    if (integer)
      glVertexAttribIPointer(at, data.components, static_cast<GLenum>(data.componentType), 0, nullptr);
    else
      glVertexAttribPointer(at, data.components, static_cast<GLenum>(data.componentType),
                            data.normalized ? GL_TRUE : GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(at);
    // Unbinding the array buffer leaves the pointer just recorded in the vertex array as it is.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    (void)primitive;
  }

  // Builds one primitive: GL names first, then positions (which set the vertex count), the other
  // attributes checked against that count, then the indices.
  std::unique_ptr<GltfPrimitive> BuildPrimitive(const tinygltf::Primitive& source) {
    auto primitive = std::make_unique<GltfPrimitive>();
    GltfPrimitive& p = *primitive;
    // glTF's mode codes 0 to 6 are the GL draw modes; anything else, including an absent mode,
    // becomes 4, GL_TRIANGLES.
    p.mode = source.mode >= 0 && source.mode <= 6 ? static_cast<uint32_t>(source.mode) : 4u;
    if (out.uploadToGpu) {
      GLuint buffers[6] = {0, 0, 0, 0, 0, 0};
      // All six names are made even when an attribute is absent; Free deletes them together in
      // this order.
      glGenBuffers(6, buffers);
      p.positionBuffer = buffers[0];
      p.normalBuffer = buffers[1];
      p.jointsBuffer = buffers[2];
      p.weightsBuffer = buffers[3];
      p.texcoordBuffer = buffers[4];
      p.indexBuffer = buffers[5];
      glGenVertexArrays(1, &p.vertexArray);
      // Bound here so that every UploadAttribute and the index buffer below are recorded in this
      // vertex array.
      glBindVertexArray(p.vertexArray);
    }

    // Positions first: the other attributes are checked against their count.
    const auto position = source.attributes.find("POSITION");
    // Without POSITION the vertex count is left as the primitive was constructed.
    if (position != source.attributes.end()) {
      AccessorData data = ReadAccessor(in, position->second);
      // Positions with 2 to 4 components are accepted; others are logged and the primitive left
      // unpositioned.
      if (data.ok && data.components >= 2 && data.components <= 4) {
        p.vertexCount = static_cast<int32_t>(data.count);
        p.positionComponents = data.components;
        p.positionStride = data.elementSize;
        const tinygltf::Accessor& accessor = in.accessors[static_cast<size_t>(position->second)];
        // The accessor's own min and max are used when they have at least three values.
        if (accessor.minValues.size() >= 3 && accessor.maxValues.size() >= 3) {
          for (int i = 0; i < 3; ++i) {
            p.boundsMin[i] = static_cast<float>(accessor.minValues[static_cast<size_t>(i)]);
            p.boundsMax[i] = static_cast<float>(accessor.maxValues[static_cast<size_t>(i)]);
          }
        } else if (data.count > 0) {
          // Min and max are required by the format; without them the bounds come from the data.
          p.boundsMin = glm::vec3(3.4e38f);
          p.boundsMax = glm::vec3(-3.4e38f);
          for (size_t e = 0; e < data.count; ++e)
            for (int i = 0; i < std::min(data.components, 3); ++i) {
              const float v = ComponentAsFloat(data, e, i);
              p.boundsMin[i] = std::min(p.boundsMin[i], v);
              p.boundsMax[i] = std::max(p.boundsMax[i], v);
            }
        }
        // The midpoint of the bounds, e.g. min (-1, 0, 2) and max (3, 4, 2) give (1, 2, 2).
        p.centre = 0.5f * (p.boundsMin + p.boundsMax);
        // A location of -1 means the program has no such input, so nothing is uploaded.
        if (out.positionLocation >= 0) {
          UploadAttribute(p, p.positionBuffer, out.positionLocation, data, false);
          // Bits of uploadedAttributes: 1 positions, 2 normals, 4 texture coordinates, 8 joints,
          // 16 weights.
          p.uploadedAttributes |= 1u;
        }
      } else {
        LogPrintf(GetLog(), "[glTF] A primitive's positions are unreadable; it is not drawn\n");
      }
    }

    // Each recognised attribute name picks its shader location, its buffer and its bit;
    // rfind(prefix, 0) == 0 below is a starts-with test.
    for (const auto& [name, accessorIndex] : source.attributes) {
      int32_t location = -1;
      uint32_t buffer = 0, bit = 0;
      bool integer = false;
      if (name == "NORMAL") {
        location = out.normalLocation, buffer = p.normalBuffer, bit = 2u;
      } else if (name.rfind("TEXCOORD_", 0) == 0) {
        location = out.texcoordLocation, buffer = p.texcoordBuffer, bit = 4u;
      } else if (name.rfind("JOINTS_", 0) == 0) {
        location = out.jointsLocation, buffer = p.jointsBuffer, bit = 8u, integer = true;
      } else if (name.rfind("WEIGHTS_", 0) == 0) {
        location = out.weightsLocation, buffer = p.weightsBuffer, bit = 16u;
      } else {
        continue;  // positions above; tangents, colours and the rest are not used
      }
      if (location < 0) continue;
      AccessorData data = ReadAccessor(in, accessorIndex);
      // An attribute shorter than the positions would let the GPU read past its buffer, so it is
      // skipped.
      if (!data.ok || data.count < static_cast<size_t>(p.vertexCount)) {
        LogPrintf(GetLog(), "[glTF] Attribute %s is unreadable or shorter than the positions; skipped\n", name.c_str());
        continue;
      }
      // Float joint indices cannot go through the integer pointer, so they are skipped without a
      // log line.
      if (integer && data.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT) continue;
      UploadAttribute(p, buffer, location, data, integer);
      p.uploadedAttributes |= bit;
    }

    // A negative index accessor means the primitive is drawn unindexed, with DrawArrays.
    if (source.indices >= 0) {
      AccessorData data = ReadAccessor(in, source.indices);
      // Only scalar unsigned bytes, shorts or ints are valid GL index types.
      bool usable = data.ok && data.components == 1 &&
                    (data.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ||
                     data.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ||
                     data.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT);
      // An index past the vertices would make the GPU read outside the buffers.
      for (size_t i = 0; usable && i < data.count; ++i)
        usable = IndexAt(data, i) < static_cast<uint32_t>(p.vertexCount);
      // Every index was checked: with 4 vertices, an index of 4 or more makes the list unusable.
      if (usable) {
        p.indexCount = static_cast<int32_t>(data.count);
        p.indexType = static_cast<uint32_t>(data.componentType);
        if (out.uploadToGpu) {
          glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, p.indexBuffer);
          glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.bytes.size()), data.bytes.data(),
                       GL_STATIC_DRAW);
        }
      } else {
        LogPrintf(GetLog(), "[glTF] A primitive's indices are unreadable or out of range; it is not drawn\n");
        // A vertex count of zero makes Draw skip the primitive.
        p.vertexCount = 0;
      }
    }
    if (out.uploadToGpu) {
      // The vertex array is unbound first: unbinding the element buffer while it is still bound
      // would detach the indices from it.
      glBindVertexArray(0);
      glBindBuffer(GL_ARRAY_BUFFER, 0);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    return primitive;
  }

  // Builds depth first; children are built before their node is stored, so out.nodes holds every
  // child before its parent.
  void BuildNode(int index, GltfNode* parent) {
    if (index < 0 || static_cast<size_t>(index) >= in.nodes.size()) return;
    // A node reached twice (a cycle or a shared child) is built once.
    if (visited[static_cast<size_t>(index)]) {
      LogPrintf(GetLog(), "[glTF] Node %d is reached twice; built once\n", index);
      return;
    }
    // Marked before the children are visited, so a cycle back to this node stops at the check
    // above.
    visited[static_cast<size_t>(index)] = true;
    const tinygltf::Node& source = in.nodes[static_cast<size_t>(index)];
    auto node = std::make_unique<GltfNode>();
    GltfNode* n = node.get();
    n->parent = parent;
    n->index = index;
    // Only the index is kept here; the pointer is set once the skins are built.
    n->skinIndex = source.skin >= 0 && static_cast<size_t>(source.skin) < in.skins.size() ? source.skin : -1;
    // A full 16-value matrix wins over translation, rotation and scale; both glTF and glm are
    // column-major, so the values copy straight.
    if (source.matrix.size() == 16) {
      for (int i = 0; i < 16; ++i)
        glm::value_ptr(n->local)[i] = static_cast<float>(source.matrix[static_cast<size_t>(i)]);
      n->fromMatrix = true;
    } else {
      if (source.translation.size() == 3)
        n->translation = glm::vec3(source.translation[0], source.translation[1], source.translation[2]);
      if (source.rotation.size() == 4)
        n->rotation = glm::vec4(source.rotation[0], source.rotation[1], source.rotation[2], source.rotation[3]);
      if (source.scale.size() == 3) n->scale = glm::vec3(source.scale[0], source.scale[1], source.scale[2]);
      // Parts the file leaves out keep the node's constructed values.
      n->RebuildLocal();
    }
    // The parent pointer n stays valid: the node is owned by its local unique_ptr until it is
    // moved into out.nodes.
    for (int child : source.children) BuildNode(child, n);
    if (source.mesh >= 0 && static_cast<size_t>(source.mesh) < in.meshes.size()) {
      auto mesh = std::make_unique<GltfMesh>();
      // Joint matrices start as identity, so a mesh posed without a skin uses none.
      for (glm::mat4& joint : mesh->joints) joint = glm::mat4(1.0f);
      glm::vec3 centres(0.0f);
      for (const tinygltf::Primitive& primitive : in.meshes[static_cast<size_t>(source.mesh)].primitives) {
        mesh->primitives.push_back(BuildPrimitive(primitive));
        const GltfPrimitive& p = *mesh->primitives.back();
        // The first primitive's bounds seed the mesh's; later ones only widen them.
        if (!mesh->boundsSet) {
          mesh->boundsMin = p.boundsMin;
          mesh->boundsMax = p.boundsMax;
          mesh->boundsSet = true;
        } else {
          mesh->boundsMin = glm::min(mesh->boundsMin, p.boundsMin);
          mesh->boundsMax = glm::max(mesh->boundsMax, p.boundsMax);
        }
        centres += p.centre;
      }
      // The mesh centre is the mean of the primitive centres, not the middle of the bounds:
      // centres (0, 0, 0) and (2, 0, 0) give (1, 0, 0).
      if (!mesh->primitives.empty()) mesh->centre = centres / static_cast<float>(mesh->primitives.size());
      // The node keeps a plain pointer; out.meshes owns the mesh.
      n->mesh = mesh.get();
      out.meshes.push_back(std::move(mesh));
    }
    // The node is only linked to its parent after its own children, so each parent lists its
    // children in file order.
    out.nodes.push_back(std::move(node));
    if (parent)
      parent->children.push_back(n);
    else
      out.roots.push_back(n);
  }

  // Floats of an accessor as whole elements of `components` floats each; empty when unreadable.
  static bool ReadFloats(const AccessorData& data, std::vector<float>& values) {
    // Flattens element e, component i to index e × components + i.
    if (!data.ok) return false;
    values.resize(data.count * static_cast<size_t>(data.components));
    for (size_t e = 0; e < data.count; ++e)
      for (int32_t i = 0; i < data.components; ++i)
        values[e * static_cast<size_t>(data.components) + static_cast<size_t>(i)] = ComponentAsFloat(data, e, i);
    return true;
  }

  void BuildAnimations() {
    for (size_t a = 0; a < in.animations.size(); ++a) {
      const tinygltf::Animation& source = in.animations[a];
      GltfAnimation animation;
      // An unnamed animation is named by its place among the animations, e.g. "Anim:0".
      animation.name = !source.name.empty() ? source.name : "Anim:" + std::to_string(out.animations.size());
      for (const tinygltf::AnimationSampler& s : source.samplers) {
        GltfSampler sampler;
        // Anything other than STEP and CUBICSPLINE, including an empty string, is linear.
        sampler.interpolation = s.interpolation == "STEP"          ? GLTF_STEP
                                : s.interpolation == "CUBICSPLINE" ? GLTF_CUBICSPLINE
                                                                   : GLTF_LINEAR;
        const AccessorData input = ReadAccessor(in, s.input);
        const AccessorData output = ReadAccessor(in, s.output);
        // Key values other than 3- and 4-vectors (morph weights) mean nothing here: the sampler stays
        // empty, so its channels are skipped.
        if (input.ok && input.components == 1 && output.ok && (output.components == 3 || output.components == 4)) {
          // The animation's start and end widen over the key times of every usable sampler.
          ReadFloats(input, sampler.times);
          for (float t : sampler.times) {
            animation.startTime = std::min(animation.startTime, t);
            animation.endTime = std::max(animation.endTime, t);
          }
          std::vector<float> values;
          ReadFloats(output, values);
          // One vec4 a key value; a cubic-spline sampler holds three of them a key, which Pose
          // checks.
          sampler.values.resize(output.count);
          for (size_t k = 0; k < output.count; ++k) {
            const float* v = &values[k * static_cast<size_t>(output.components)];
            // A 3-vector gets w = 0.
            sampler.values[k] = glm::vec4(v[0], v[1], v[2], output.components == 4 ? v[3] : 0.0f);
          }
        } else {
          LogPrintf(GetLog(), "[glTF] Animation \"%s\": a sampler with unusable keys is skipped\n",
                    animation.name.c_str());
        }
        // Even an empty sampler is stored, so channel sampler indices keep matching the file's.
        animation.samplers.push_back(std::move(sampler));
      }
      for (const tinygltf::AnimationChannel& c : source.channels) {
        GltfChannel channel;
        // Unknown paths become 0 and, like weights, are passed over when posing.
        channel.property = c.target_path == "translation" ? GLTF_TRANSLATION
                           : c.target_path == "rotation"  ? GLTF_ROTATION
                           : c.target_path == "scale"     ? GLTF_SCALE
                           : c.target_path == "weights"   ? GLTF_WEIGHTS
                                                          : 0;
        channel.sampler = c.sampler;
        // The node is looked up in the tree built from the scene, so a channel targeting a node
        // outside it is dropped.
        channel.node = out.FindNodeInRoots(c.target_node);
        // A channel naming a sampler that does not exist is dropped too.
        if (!channel.node || channel.sampler < 0 || static_cast<size_t>(channel.sampler) >= animation.samplers.size())
          continue;
        animation.channels.push_back(channel);
      }
      out.animations.push_back(std::move(animation));
    }
  }

  void BuildSkins() {
    for (size_t s = 0; s < in.skins.size(); ++s) {
      const tinygltf::Skin& source = in.skins[s];
      GltfSkin skin;
      skin.name = !source.name.empty() ? source.name : "Skin:" + std::to_string(s);
      if (source.skeleton >= 0) skin.skeleton = out.FindNodeInRoots(source.skeleton);
      for (int joint : source.joints) {
        // Joints are looked up in the built tree; one not found there is left out.
        if (GltfNode* node = out.FindNodeInRoots(joint)) skin.joints.push_back(node);
      }
      // A mesh holds 128 joint matrices: the first 128 joints are kept.
      if (skin.joints.size() > static_cast<size_t>(kGltfMaxJoints)) {
        if (!loggedJoints)
          LogPrintf(GetLog(), "[glTF] Skin \"%s\" has %zu joints; the first %d are used\n", skin.name.c_str(),
                    skin.joints.size(), kGltfMaxJoints);
        loggedJoints = true;
        // The extra joints are dropped after the one log line.
        skin.joints.resize(static_cast<size_t>(kGltfMaxJoints));
      }
      // Without inverse bind matrices UpdateWorld uses the identity for each joint.
      if (source.inverseBindMatrices >= 0) {
        const AccessorData data = ReadAccessor(in, source.inverseBindMatrices);
        std::vector<float> values;
        // Only 4 × 4 matrices are read; anything else leaves the list empty.
        if (data.ok && data.components == 16 && ReadFloats(data, values)) {
          skin.inverseBindMatrices.resize(data.count);
          for (size_t i = 0; i < data.count; ++i)
            std::memcpy(glm::value_ptr(skin.inverseBindMatrices[i]), &values[i * 16], 64);
        }
      }
      out.skins.push_back(std::move(skin));
    }
  }
};

// Hermite spline of a cubic-spline sampler between keys i and i + 1 (values hold in-tangent,
// value, out-tangent per key).
glm::vec4 CubicSpline(const GltfSampler& s, size_t i, float f) {
  // glTF tangents are per unit of time, so they are scaled by the segment's length. Values sit
  // three a key: in-tangent at 3i, value at 3i + 1, out-tangent at 3i + 2.
  const float dt = s.times[i + 1] - s.times[i];
  const glm::vec4 p0 = s.values[3 * i + 1], m0 = dt * s.values[3 * i + 2];
  const glm::vec4 p1 = s.values[3 * (i + 1) + 1], m1 = dt * s.values[3 * (i + 1)];
  const float f2 = f * f, f3 = f2 * f;
  // The cubic Hermite basis: f = 0 gives p0, f = 1 gives p1.
  return (2 * f3 - 3 * f2 + 1) * p0 + (f3 - 2 * f2 + f) * m0 + (-2 * f3 + 3 * f2) * p1 + (f3 - f2) * m1;
}

}  // namespace

void GltfPrimitive::Draw() const {
  // Nothing is drawn without a vertex array (no GPU upload) or with no vertices (unreadable
  // positions or indices).
  if (vertexArray == 0 || vertexCount <= 0) return;
  glBindVertexArray(vertexArray);
  // glTF's component-type codes are the GL type enums, so the stored index type goes straight to
  // glDrawElements.
  if (indexCount > 0)
    glDrawElements(mode, indexCount, indexType, nullptr);
  else
    glDrawArrays(mode, 0, vertexCount);
  glBindVertexArray(0);
}

// A node given a matrix keeps it until Pose animates it.
void GltfNode::RebuildLocal() {
  if (!fromMatrix) local = ComposeLocal(translation, rotation, scale);
}

glm::mat4 GltfNode::World() const {
  glm::mat4 world = local;
  // Multiplies each ancestor on the left, so world = root × … × parent × local; it walks the whole
  // chain every call.
  for (const GltfNode* p = parent; p; p = p->parent) world = p->local * world;
  return world;
}

void GltfNode::UpdateWorld() {
  if (mesh) {
    RebuildLocal();
    mesh->world = World();
    if (skin) {
      // Joint matrices are taken relative to the mesh's own world matrix, so the vertex shader
      // applies the mesh's world once.
      const glm::mat4 inverse = glm::inverse(mesh->world);
      // Never more than the mesh's joint slots, even if a skin holds more.
      const size_t count = std::min(skin->joints.size(), static_cast<size_t>(kGltfMaxJoints));
      for (size_t j = 0; j < count; ++j) {
        GltfNode* joint = skin->joints[j];
        // A joint may be animated without a mesh of its own, so its local matrix is rebuilt before
        // its world is read.
        joint->RebuildLocal();
        const glm::mat4 bind = j < skin->inverseBindMatrices.size() ? skin->inverseBindMatrices[j] : glm::mat4(1.0f);
        mesh->joints[j] = inverse * joint->World() * bind;
      }
      mesh->jointCount = static_cast<int32_t>(count);
    }
  }
  // Recurses into every child, with or without a mesh, so each mesh below updates too.
  for (GltfNode* child : children) child->UpdateWorld();
}

GltfModel::~GltfModel() { Free(); }

void GltfModel::Free() {
  // Without a context the GL names died with it (or were never made).
  const bool deleteGl = IsGlContextAlive();
  // Without a live context the loop stops at once, but the model's lists are still cleared below.
  for (const auto& mesh : meshes) {
    if (!deleteGl) break;
    for (const auto& p : mesh->primitives) {
      const GLuint buffers[6] = {p->positionBuffer, p->normalBuffer,   p->jointsBuffer,
                                 p->weightsBuffer,  p->texcoordBuffer, p->indexBuffer};
      // The six buffers were made together in BuildPrimitive, so a non-zero first name means all
      // six exist.
      if (buffers[0] != 0) glDeleteBuffers(6, buffers);
      if (p->vertexArray != 0) glDeleteVertexArrays(1, &p->vertexArray);
    }
  }
  // Nodes hold plain pointers into meshes and skins; all the lists are cleared in the same call,
  // so none is left pointing into another.
  meshes.clear();
  roots.clear();
  nodes.clear();
  skins.clear();
  animations.clear();
  loaded = false;
}

bool GltfModel::Load(const std::string& path) {
  Free();
  int32_t size = 0;
  // Read through the archive; the path also gives the folder for external buffers and the name in
  // the log.
  char* bytes = GetDataArchive().ReadFile(path, size);
  if (!bytes) {
    LogPrintf(GetLog(), "[glTF] Cannot read \"%s\"\n", path.c_str());
    return false;
  }
  const bool ok = LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes), static_cast<size_t>(size), path);
  std::free(bytes);
  return ok;
}

bool GltfModel::LoadFromMemory(const uint8_t* bytes, size_t size, const std::string& path) {
  Free();
  // The size cap keeps the length within the unsigned count passed to the parser.
  if (!bytes || size == 0 || size > 0x7fffffffu) return false;
  tinygltf::TinyGLTF parser;
  // The folder is everything before the last slash: "models/a/b.gltf" gives "models/a", "b.gltf"
  // gives an empty folder.
  const size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  // The address of the local folder string is the callbacks' user value; it lives until this
  // function returns.
  parser.SetFsCallbacks({&GltfFileExists, &GltfExpandPath, &GltfReadFile, &GltfWriteFile, &folder});
  parser.SetImageLoader(&IgnoreImage, nullptr);
  tinygltf::Model model;
  std::string error, warning;
  // A binary glTF starts with the four bytes "glTF"; anything else is parsed as JSON text.
  const bool binary = size >= 4 && std::memcmp(bytes, "glTF", 4) == 0;
  bool parsed = false;
  // The parser may throw on malformed input; that is turned into an ordinary failure with its
  // message.
  try {
    parsed = binary ? parser.LoadBinaryFromMemory(&model, &error, &warning, bytes, static_cast<unsigned>(size), folder)
                    : parser.LoadASCIIFromString(&model, &error, &warning, reinterpret_cast<const char*>(bytes),
                                                 static_cast<unsigned>(size), folder);
  } catch (const std::exception& e) {
    error = e.what();
    parsed = false;
  }
  if (!parsed) {
    // A missing external buffer fails here too: nothing of the model is kept.
    while (!error.empty() && (error.back() == '\n' || error.back() == '\r')) error.pop_back();
    // The message had its trailing newlines removed just above, so the log line ends once.
    LogPrintf(GetLog(), "[glTF] Cannot load \"%s\": %s\n", path.c_str(), error.c_str());
    return false;
  }
  // Set once the file parsed, even if no scene builds a node.
  loaded = true;

  // Builds from the default scene, the first scene when the default is out of range, and nothing
  // when the file has no scene.
  Builder builder{*this, model, std::vector<bool>(model.nodes.size(), false)};
  int scene = model.defaultScene;
  if (scene < 0 || static_cast<size_t>(scene) >= model.scenes.size()) scene = model.scenes.empty() ? -1 : 0;
  if (scene >= 0)
    for (int root : model.scenes[static_cast<size_t>(scene)].nodes) builder.BuildNode(root, nullptr);
  if (!model.animations.empty()) builder.BuildAnimations();
  builder.BuildSkins();
  // Poses the first animation at time 1, clamped to its range; the skin pointers are not set yet,
  // so the loop below computes the joint matrices.
  Pose(1.0f);
  // The skins vector is complete now, so pointers into it stay valid.
  for (const auto& node : nodes) {
    if (node->skinIndex >= 0 && static_cast<size_t>(node->skinIndex) < skins.size())
      node->skin = &skins[static_cast<size_t>(node->skinIndex)];
    // Each mesh node updates itself and its subtree with its skin attached.
    if (node->mesh) node->UpdateWorld();
  }
  return true;
}

// Depth-first search by the node's index in the file; null when the index is not in this subtree.
GltfNode* GltfModel::FindNode(GltfNode* node, int32_t fileIndex) {
  if (!node) return nullptr;
  if (node->index == fileIndex) return node;
  for (GltfNode* child : node->children)
    if (GltfNode* found = FindNode(child, fileIndex)) return found;
  return nullptr;
}

// Searches every root in turn; null when no built node has the index.
GltfNode* GltfModel::FindNodeInRoots(int32_t fileIndex) const {
  for (GltfNode* root : roots)
    if (GltfNode* found = FindNode(root, fileIndex)) return found;
  return nullptr;
}

// Poses the first animation only; true when t has reached or passed its end, so a caller can tell
// the animation is done.
bool GltfModel::Pose(float t) {
  if (animations.empty()) return true;
  const GltfAnimation& animation = animations.front();
  // t is clamped to the animation's range: with start 0 and end 2, t = 5 poses at 2.
  const float time = std::max(animation.startTime, std::min(animation.endTime, t));
  bool applied = false;
  for (const GltfChannel& channel : animation.channels) {
    const GltfSampler& s = animation.samplers[static_cast<size_t>(channel.sampler)];
    const size_t keys = s.times.size();
    const size_t perKey = s.interpolation == GLTF_CUBICSPLINE ? 3 : 1;
    // Fewer than two keys, or too few values (a cubic spline with 3 keys needs 9), and the channel
    // is passed over.
    if (keys < 2 || s.values.size() < keys * perKey) continue;
    GltfNode& node = *channel.node;
    // Every segment containing the time is applied in order; at an exact key time the later
    // segment wins with f = 0, which gives that key's value.
    for (size_t i = 0; i + 1 < keys; ++i) {
      if (!(s.times[i] <= time && time <= s.times[i + 1])) continue;
      const float span = s.times[i + 1] - s.times[i];
      // Two keys at the same time give 0 / 0; the test below turns that NaN, and any negative
      // value, into 0.
      float f = (time - s.times[i]) / span;
      if (!(f > 0.0f)) f = 0.0f;
      glm::vec4 value;
      if (s.interpolation == GLTF_STEP) {
        value = s.values[i];
      } else if (s.interpolation == GLTF_CUBICSPLINE) {
        value = CubicSpline(s, i, f);
      } else if (channel.property == GLTF_ROTATION) {
        // Rotations are blended spherically; other linear channels use the straight blend below.
        value = QuatSlerp(s.values[i], s.values[i + 1], f);
      } else {
        value = s.values[i] + (s.values[i + 1] - s.values[i]) * f;
      }
      switch (channel.property) {
        case GLTF_TRANSLATION:
          node.translation = glm::vec3(value);
          break;
        case GLTF_ROTATION:
          // A Hermite blend of unit quaternions need not be unit, so cubic-spline rotations are
          // renormalised; a zero-length one is left as it is.
          node.rotation =
              s.interpolation == GLTF_CUBICSPLINE && glm::length(value) > 0.0f ? glm::normalize(value) : value;
          break;
        case GLTF_SCALE:
          node.scale = glm::vec3(value);
          break;
        default:
          // This continue goes on to the next segment: weights and unknown paths neither change
          // the node nor count as applied.
          continue;
      }
      // An animated node follows its keys from now on, also when the file gave it a matrix.
      node.fromMatrix = false;
      applied = true;
    }
  }
  if (applied) {
    // Every node's local matrix follows its keys, so animated nodes without a mesh move their children.
    for (const auto& node : nodes) node->RebuildLocal();
    // Local matrices were all rebuilt just above; each root then carries world and joint matrices
    // down its tree.
    for (GltfNode* root : roots) root->UpdateWorld();
  }
  // Tested against the clamped time, so any t at or past the end reports true.
  return time >= animation.endTime;
}
