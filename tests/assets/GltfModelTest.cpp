// glTF import: small models written by the tests (embedded base64 buffers, GLB, external buffers in
// the archive and on disk, interleaved views, normalised bytes, skins, animations) load or fail as
// they should, their GL buffers hold the de-interleaved data, and broken accessors are refused.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "assets/GltfModel.h"
#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "gpu/GlContext.h"
#include "support/ArchiveFixture.h"
#include "support/GlTestWindow.h"

namespace {

// Encodes bytes as base64 for data URIs, taking three input bytes at a time into four characters
// of six bits each, then padding any tail. For the 44-byte triangle, fourteen full groups use 42
// bytes and the last 2 bytes give three characters plus one '='.
std::string Base64(const std::string& bytes) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // The condition i + 2 < size stops before a partial group, so afterwards i points at 0, 1 or 2
  // leftover bytes and the branches below handle them.
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += table[(v >> s) & 63];
  }
  // One leftover byte fills only the top 8 of 24 bits, so two characters are meaningful and two
  // '=' pad the group to four.
  if (i + 1 == bytes.size()) {
    const uint32_t v = uint8_t(bytes[i]) << 16;
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    out += table[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// Builds raw buffer contents by appending values in host byte order, which matches glTF's
// little-endian layout only on little-endian machines. Each method returns *this so calls can be
// chained.
struct Bytes {
  std::string data;
  Bytes& F(std::initializer_list<float> values) {
    for (float v : values) data.append(reinterpret_cast<const char*>(&v), 4);
    return *this;
  }
  Bytes& U16(std::initializer_list<uint16_t> values) {
    for (uint16_t v : values) data.append(reinterpret_cast<const char*>(&v), 2);
    return *this;
  }
  Bytes& U8(std::initializer_list<uint8_t> values) {
    for (uint8_t v : values) data.push_back(static_cast<char>(v));
    return *this;
  }
};

// A triangle: 36 bytes of positions then 3 ushort indices (6 bytes, padded to 8).
std::string TriangleBytes() { return Bytes().F({0, 0, 0, 1, 0, 0, 0, 1, 0}).U16({0, 1, 2, 0}).data; }

// The index view is 6 bytes (three ushorts), although TriangleBytes pads the data to 44 bytes.
// Both constants end in a comma so they can be joined directly in front of the next JSON key.
const char* kTriangleViews = R"("bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36},
                               {"buffer": 0, "byteOffset": 36, "byteLength": 6}],)";
// Type 5126 is GL_FLOAT and 5123 is GL_UNSIGNED_SHORT. The position accessor's min and max are
// what the tests expect back as bounds.
const char* kTriangleAccessors = R"("accessors": [
  {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]},
  {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"}],)";

// A whole file: the asset line, one buffer given by its uri and byte length, and the rest.
std::string Gltf(const std::string& uri, size_t length, const std::string& rest) {
  // Joins the asset header, a single buffer entry and the caller's text into one JSON object, so
  // rest must begin with a key and must not end in a comma.
  return R"({"asset": {"version": "2.0"}, "buffers": [{"uri": ")" + uri + R"(", "byteLength": )" +
         std::to_string(length) + "}], " + rest + "}";
}

std::string Embedded(const std::string& bytes, const std::string& rest) {
  return Gltf("data:application/octet-stream;base64," + Base64(bytes), bytes.size(), rest);
}

// Builds one mesh with one indexed primitive, one node and a default scene, using the shared views
// and accessors.
std::string TriangleScene() {
  return std::string(kTriangleViews) + kTriangleAccessors +
         R"("meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
            "nodes": [{"mesh": 0}], "scenes": [{"nodes": [0]}], "scene": 0)";
}

// A GLB container of a JSON text and a binary chunk.
std::string Glb(std::string json, std::string bin) {
  while (json.size() % 4) json += ' ';
  while (bin.size() % 4) bin += '\0';
  // Writes the 12-byte header (magic, version 2, total length) followed by two chunks, each with
  // an 8-byte length and type header. For example, a 30-byte JSON text padded to 32 and 44 bytes
  // of binary give 12 + 8 + 32 + 8 + 44 = 104.
  std::string out;
  auto u32 = [&out](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  out += "glTF";
  u32(2);
  u32(static_cast<uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
  u32(static_cast<uint32_t>(json.size()));
  out += "JSON";
  out += json;
  u32(static_cast<uint32_t>(bin.size()));
  // "BIN" plus a NUL makes the four-byte chunk type; appending "BIN" alone would shift every later
  // byte.
  out += "BIN";
  out += '\0';
  out += bin;
  return out;
}

// Fixture shared by the model tests: each test gets a live GL context, a cleared log and a fresh
// model, and TearDown frees that model.
class GltfModelTest : public GlTest {
 protected:
  static void SetUpTestSuite() {
    GlTest::SetUpTestSuite();
    // The driver stays loaded to the end, so leak checks of later suites see only our blocks.
    if (window) KeepGlDriverLoaded();
  }
  void SetUp() override {
    GlTest::SetUp();
    SetGlContextAlive(true);
    ClearLog();
  }
  void TearDown() override {
    model.Free();
    // Freeing first and then checking glGetError catches GL errors raised anywhere in the test,
    // including by Load, Draw or Free.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  bool LoadText(const std::string& text, const std::string& path = "model.gltf") {
    // The path is passed only as the model's location; the bytes come from memory.
    return model.LoadFromMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size(), path);
  }

  // Starting from -1 makes a failed query show up as -1 rather than as an empty buffer. Rebinding
  // 0 afterwards leaves later calls with unchanged array-buffer state.
  static GLint BufferSize(uint32_t buffer) {
    GLint size = -1;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return size;
  }
  static std::vector<float> BufferFloats(uint32_t buffer, size_t count) {
    std::vector<float> values(count);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // Reads count floats from offset 0. Asking for more than the buffer holds raises a GL error,
    // which TearDown then reports.
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count * 4), values.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return values;
  }
  static GLint AttribState(uint32_t vertexArray, GLuint location, GLenum what) {
    GLint value = -1;
    // glGetVertexAttribiv reports on the currently bound vertex array, so the primitive's array
    // has to be bound for the query to mean anything.
    glBindVertexArray(vertexArray);
    glGetVertexAttribiv(location, what, &value);
    glBindVertexArray(0);
    return value;
  }

  GltfModel model;
};

// Both formats are loaded under a .glb name, so the plain-text file is expected to load with that
// extension too. The GLB case uses two primitives that share the same accessors.
TEST_F(GltfModelTest, EmbeddedAndBinaryFilesFillOnlyTheAskedBuffers) {
  model.positionLocation = 0;
  const std::string twoPrimitives = std::string(kTriangleViews) + kTriangleAccessors +
                                    R"("meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1},
                                                                 {"attributes": {"POSITION": 0}, "indices": 1}]}],
                                       "nodes": [{"mesh": 0}], "scenes": [{"nodes": [0]}])";
  struct Case {
    const char* name;
    std::string file;
    size_t primitives;
  } cases[] = {
      {"base64 text", Embedded(TriangleBytes(), TriangleScene()), 1},
      {"GLB",
       Glb(R"({"asset": {"version": "2.0"}, "buffers": [{"byteLength": 44}], )" + twoPrimitives + "}", TriangleBytes()),
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(LoadText(c.file, "m.glb"));
    EXPECT_TRUE(model.loaded);
    ASSERT_EQ(model.meshes.size(), 1u);
    ASSERT_EQ(model.meshes[0]->primitives.size(), c.primitives);
    for (const auto& p : model.meshes[0]->primitives) {
      EXPECT_NE(p->vertexArray, 0u);
      EXPECT_EQ(p->vertexCount, 3);
      EXPECT_EQ(p->indexCount, 3);
      EXPECT_EQ(p->indexType, static_cast<uint32_t>(GL_UNSIGNED_SHORT));
      EXPECT_EQ(p->positionComponents, 3);
      // 36 bytes is three VEC3 floats, the positions with nothing more copied.
      EXPECT_EQ(BufferSize(p->positionBuffer), 36);
      EXPECT_EQ(AttribState(p->vertexArray, 0, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_TRUE);
      // Attributes the file doesn't supply still get a buffer name, but that buffer is left with
      // zero bytes.
      for (uint32_t unused : {p->normalBuffer, p->jointsBuffer, p->weightsBuffer, p->texcoordBuffer}) {
        EXPECT_NE(unused, 0u);
        EXPECT_EQ(BufferSize(unused), 0);
      }
      EXPECT_EQ(p->boundsMax, glm::vec3(1, 1, 0));
      // The centre is the midpoint of min (0,0,0) and max (1,1,0), which gives (0.5, 0.5, 0).
      EXPECT_EQ(p->centre, glm::vec3(0.5f, 0.5f, 0.0f));
    }
  }
}

TEST_F(GltfModelTest, InterleavedViewAndNormalisedBytesAreUploadedAsTheAccessorsSay) {
  model.positionLocation = 0;
  model.texcoordLocation = 1;
  // Three vertices of 16 bytes: position (12) then u, v as normalised bytes and two padding bytes.
  Bytes b;
  const float positions[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (int i = 0; i < 3; ++i) {
    b.F({positions[i][0], positions[i][1], positions[i][2]});
    b.U8({static_cast<uint8_t>(i * 100), 255, 0, 0});
  }
  const std::string rest = R"("bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 48, "byteStride": 16}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0,0,0], "max": [1,1,0]},
                  {"bufferView": 0, "byteOffset": 12, "componentType": 5121, "normalized": true, "count": 3,
                   "type": "VEC2"}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1}}]}],
    "nodes": [{"mesh": 0}], "scenes": [{"nodes": [0]}])";
  ASSERT_TRUE(LoadText(Embedded(b.data, rest)));
  const GltfPrimitive& p = *model.meshes.at(0)->primitives.at(0);
  EXPECT_EQ(p.indexCount, 0) << "no indices: drawn as plain triangles";
  EXPECT_EQ(p.vertexCount, 3);
  EXPECT_EQ(BufferFloats(p.positionBuffer, 9), std::vector<float>({0, 0, 0, 1, 0, 0, 0, 1, 0}));
  // Six bytes is three vertices times two ubytes: the stride and padding bytes are dropped when
  // the data is uploaded.
  EXPECT_EQ(BufferSize(p.texcoordBuffer), 6);
  // Normalisation and the byte type are kept as the accessor says, rather than being converted to
  // floats.
  EXPECT_EQ(AttribState(p.vertexArray, 1, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), GL_TRUE);
  EXPECT_EQ(AttribState(p.vertexArray, 1, GL_VERTEX_ATTRIB_ARRAY_TYPE), GL_UNSIGNED_BYTE);
  EXPECT_EQ(AttribState(p.vertexArray, 1, GL_VERTEX_ATTRIB_ARRAY_SIZE), 2);
}

TEST_F(GltfModelTest, BrokenAccessorsAreRefusedWithoutReadingPastTheData) {
  model.positionLocation = 0;
  struct Case {
    const char* name;
    std::string accessors;
    bool drawn;
  } cases[] = {
      {"count past the view", R"([{"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3"},
                                   {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"}])",
       false},
      {"offset past the view",
       R"([{"bufferView": 0, "byteOffset": 40, "componentType": 5126, "count": 1, "type": "VEC3"},
                                    {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"}])",
       false},
      {"index beyond the vertices", R"([{"bufferView": 0, "componentType": 5126, "count": 2, "type": "VEC3"},
                                         {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"}])",
       false},
      {"missing view", R"([{"bufferView": 7, "componentType": 5126, "count": 3, "type": "VEC3"},
                            {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"}])",
       false},
      {"sound", R"([{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
                    {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"}])",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string rest = std::string(kTriangleViews) + R"("accessors": )" + c.accessors + "," +
                             R"("meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
                                "nodes": [{"mesh": 0}], "scenes": [{"nodes": [0]}])";
    // tinygltf itself refuses some of these; either way nothing unsafe is drawn.
    if (!LoadText(Embedded(TriangleBytes(), rest))) {
      // Any case that fails to load has to be an unsound one, and the failure must leave no meshes
      // behind.
      EXPECT_FALSE(c.drawn);
      EXPECT_TRUE(model.meshes.empty());
      continue;
    }
    const GltfPrimitive& p = *model.meshes.at(0)->primitives.at(0);
    // A refused primitive can still load, but with zero vertices. Drawing it must raise no GL
    // error, because TearDown checks for one.
    EXPECT_EQ(p.vertexCount > 0, c.drawn);
    p.Draw();
  }
}

TEST_F(GltfModelTest, ExternalBuffersComeFromBesideTheModelAndAMissingOneFailsTheLoad) {
  // Packs the model files into an encrypted archive and enters it, so Load resolves model paths
  // inside that archive.
  ScratchDir scratch;
  scratch.Write("pack/DataFarvoyage/models/tri.bin", TriangleBytes());
  scratch.Write("pack/DataFarvoyage/models/tri.gltf", Gltf("tri.bin", 44, TriangleScene()));
  scratch.Write("pack/DataFarvoyage/models/lost.gltf", Gltf("lost.bin", 44, TriangleScene()));
  // This path points back at the same tri.bin, yet it leaves the model's folder, so the test
  // expects the load to fail.
  scratch.Write("pack/DataFarvoyage/models/escape.gltf", Gltf("../models/tri.bin", 44, TriangleScene()));
  scratch.Write("disk/tri.bin", TriangleBytes());
  const std::string archive = scratch.path() + "/models.sts";
  ASSERT_TRUE(PackEncryptedArchive(scratch.path() + "/pack", archive, kDataArchivePassword));
  DataArchiveScope scope;
  scope.Enter("DataFarvoyage", archive);
  model.positionLocation = 0;

  EXPECT_TRUE(model.Load("models/tri.gltf"));
  EXPECT_EQ(model.meshes.size(), 1u);

  EXPECT_FALSE(model.Load("models/lost.gltf"));
  EXPECT_FALSE(model.loaded);
  // A failed load leaves no meshes or nodes, even though the previous load succeeded.
  EXPECT_TRUE(model.meshes.empty() && model.nodes.empty());
  const std::string log = CopyLogText(GetLog());
  // The failure is logged and the log names the missing buffer file.
  EXPECT_NE(log.find("lost.bin"), std::string::npos) << log;

  EXPECT_FALSE(model.Load("models/escape.gltf")) << "a buffer outside the model's folder is not read";
  EXPECT_FALSE(model.Load("models/none.gltf"));

  // A model loaded from memory with a disk path finds its buffer next to it on disk.
  EXPECT_TRUE(LoadText(Gltf("tri.bin", 44, TriangleScene()), scratch.path() + "/disk/tri.gltf"));
  EXPECT_EQ(model.meshes.size(), 1u);
  // Leaves the archive before the scratch directory that holds it is destroyed.
  scope.Leave();
}

TEST_F(GltfModelTest, NodeMatricesAndTheAnimationPoseReachChildren) {
  // Node 0 has no mesh and is animated from x = 0 at 0 s to x = 2 at 2 s; its child 1 sits at y = 3 with the mesh.
  const std::string keys = Bytes().F({0, 2}).F({0, 0, 0, 2, 0, 0}).data;
  const std::string bytes = TriangleBytes() + keys;
  const std::string rest = R"("bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36},
                                             {"buffer": 0, "byteOffset": 36, "byteLength": 6},
                                             {"buffer": 0, "byteOffset": 44, "byteLength": 8},
                                             {"buffer": 0, "byteOffset": 52, "byteLength": 24}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0,0,0], "max": [1,1,0]},
                  {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"},
                  {"bufferView": 2, "componentType": 5126, "count": 2, "type": "SCALAR", "min": [0], "max": [2]},
                  {"bufferView": 3, "componentType": 5126, "count": 2, "type": "VEC3"}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
    "nodes": [{"children": [1], "translation": [0, 0, 5]}, {"mesh": 0, "translation": [0, 3, 0]}],
    "animations": [{"samplers": [{"input": 2, "output": 3}], "channels": [{"sampler": 0, "target": {"node": 0, "path": "translation"}}]},
                   {"samplers": [{"input": 2, "output": 3}], "channels": [{"sampler": 0, "target": {"node": 9, "path": "scale"}}]}],
    "scenes": [{"nodes": [0]}])";
  ASSERT_TRUE(LoadText(Embedded(bytes, rest)));
  ASSERT_EQ(model.nodes.size(), 2u);
  // Node 1, the child, comes first in nodes.
  EXPECT_EQ(model.nodes[0]->index, 1) << "children before their parent";
  EXPECT_EQ(model.roots.size(), 1u);
  ASSERT_EQ(model.animations.size(), 2u);
  // The unnamed second animation gets a name built from its index.
  EXPECT_EQ(model.animations[1].name, "Anim:1");
  EXPECT_TRUE(model.animations[1].channels.empty()) << "a channel on a missing node is dropped";
  EXPECT_EQ(model.animations[0].startTime, 0.0f);
  EXPECT_EQ(model.animations[0].endTime, 2.0f);

  // Loaded at 1 s: the parent moved halfway, and the child's mesh follows.
  EXPECT_EQ(glm::vec3(model.meshes[0]->world[3]), glm::vec3(1, 3, 0));
  // At 1.5 s the key times 0 to 2 give x = 1.5 / 2 * 2 = 1.5. Pose returns false while the time is
  // before the end.
  EXPECT_FALSE(model.Pose(1.5f));
  EXPECT_EQ(glm::vec3(model.meshes[0]->world[3]), glm::vec3(1.5f, 3, 0));
  EXPECT_TRUE(model.Pose(5.0f)) << "clamped to the end";
  EXPECT_EQ(glm::vec3(model.meshes[0]->world[3]), glm::vec3(2, 3, 0));
  // FindNode searches the tree below a root for a glTF node index and returns null when that index
  // isn't present.
  EXPECT_EQ(GltfModel::FindNode(model.roots[0], 1), model.nodes[0].get());
  EXPECT_EQ(GltfModel::FindNode(model.roots[0], 7), nullptr);

  // A second load replaces everything.
  ASSERT_TRUE(LoadText(Embedded(TriangleBytes(), TriangleScene())));
  EXPECT_EQ(model.nodes.size(), 1u);
  EXPECT_TRUE(model.animations.empty());
  // With no animations, Pose reports that it has reached the end.
  EXPECT_TRUE(model.Pose(0.0f));
}

TEST_F(GltfModelTest, SkinsKeepTheirJointMatricesAndAtMost128Joints) {
  // Node 0: mesh with skin 0; node 1: joint at x = 2 with an inverse bind of x = -1.
  glm::mat4 inverseBind = glm::translate(glm::mat4(1.0f), glm::vec3(-1, 0, 0));
  Bytes b;
  b.data = TriangleBytes();
  b.data.append(reinterpret_cast<const char*>(&inverseBind[0][0]), 64);
  // Node 1 is the first joint, and 140 nameless-but-"j" nodes (indices 2 to 141) follow, so the
  // skin lists 141 joints in total.
  std::string nodes = R"([{"mesh": 0, "skin": 0, "children": [1]}, {"translation": [2, 0, 0]})";
  std::string joints = "[1";
  for (int i = 2; i < 2 + 140; ++i) {
    nodes += R"(, {"name": "j"})";
    joints += ", " + std::to_string(i);
  }
  nodes += "]";
  joints += "]";
  std::string children = "[1";
  for (int i = 2; i < 2 + 140; ++i) children += ", " + std::to_string(i);
  children += "]";
  // Swaps the one-child list for a list of all 141 joints, so every joint becomes a child of the
  // mesh node at the origin.
  nodes.replace(nodes.find(R"("children": [1])"), std::string(R"("children": [1])").size(),
                R"("children": )" + children);
  const std::string rest = R"("bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36},
                                             {"buffer": 0, "byteOffset": 36, "byteLength": 6},
                                             {"buffer": 0, "byteOffset": 44, "byteLength": 64}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0,0,0], "max": [1,1,0]},
                  {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"},
                  {"bufferView": 2, "componentType": 5126, "count": 1, "type": "MAT4"}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
    "skins": [{"inverseBindMatrices": 2, "joints": )" +
                           joints + R"(}],
    "nodes": )" + nodes + R"(, "scenes": [{"nodes": [0]}])";
  ASSERT_TRUE(LoadText(Embedded(b.data, rest)));
  ASSERT_EQ(model.skins.size(), 1u);
  EXPECT_EQ(model.skins[0].name, "Skin:0");
  // The 141 listed joints are cut down to kGltfMaxJoints, which is the 128 named in the log.
  EXPECT_EQ(model.skins[0].joints.size(), static_cast<size_t>(kGltfMaxJoints));
  const GltfMesh& mesh = *model.meshes.at(0);
  EXPECT_EQ(mesh.jointCount, kGltfMaxJoints);
  // Joint 0: world x = 2 (child of the mesh node at the origin) times the inverse bind (x - 1).
  EXPECT_EQ(glm::vec3(mesh.joints[0][3]), glm::vec3(1, 0, 0));
  EXPECT_EQ(mesh.joints[1], glm::mat4(1.0f)) << "no inverse bind matrix: identity";
  const std::string log = CopyLogText(GetLog());
  EXPECT_NE(log.find("the first 128 are used"), std::string::npos) << log;
}

TEST_F(GltfModelTest, OddFilesLoadEmptyOrFailCleanly) {
  struct Case {
    const char* name;
    std::string text;
    bool loads;
    size_t meshes;
  } cases[] = {
      {"no scene", Embedded(TriangleBytes(), std::string(kTriangleViews) + kTriangleAccessors + R"("nodes": [{}])"),
       true, 0},
      {"weights animation output",
       Embedded(Bytes().F({0, 1, 0.5f, 0.25f}).data,
                R"("bufferViews": [{"buffer": 0, "byteLength": 8}, {"buffer": 0, "byteOffset": 8, "byteLength": 8}],
         "accessors": [{"bufferView": 0, "componentType": 5126, "count": 2, "type": "SCALAR", "min": [0], "max": [1]},
                       {"bufferView": 1, "componentType": 5126, "count": 2, "type": "SCALAR"}],
         "nodes": [{}], "scenes": [{"nodes": [0]}],
         "animations": [{"samplers": [{"input": 0, "output": 1}], "channels": [{"sampler": 0, "target": {"node": 0, "path": "weights"}}]}])"),
       true, 0},
      {"a node cycle", Embedded(TriangleBytes(), TriangleScene() + R"(, "extras": {})").replace(0, 0, ""), true, 1},
      {"not JSON", "{\"asset\": ", false, 0},
      {"truncated GLB", Glb(R"({"asset": {"version": "2.0"}})", "").substr(0, 18), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadText(c.text), c.loads);
    // The mesh count is checked after failed loads too, so a failure must leave the model empty.
    EXPECT_EQ(model.meshes.size(), c.meshes);
    // Pose must be callable whatever state the load left, and here it reports the end because
    // there is no animation to run.
    EXPECT_TRUE(model.Pose(0.5f));
  }
  // Node 0 lists itself as its child: built once.
  const std::string cycle = std::string(kTriangleViews) + kTriangleAccessors +
                            R"("meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
                               "nodes": [{"mesh": 0, "children": [1]}, {"children": [0]}], "scenes": [{"nodes": [0]}])";
  EXPECT_TRUE(LoadText(Embedded(TriangleBytes(), cycle)));
  // Each node is created once, even though the child links form a loop.
  EXPECT_EQ(model.nodes.size(), 2u);
}

// Quaternions are stored as (x, y, z, w), so a is the identity rotation.
TEST(GltfSlerp, TakesTheShorterArcAndEndsOnTheKeys) {
  const glm::vec4 a(0, 0, 0, 1);
  const glm::vec4 b(0, 0, 0.7071068f, 0.7071068f);  // 90 degrees about z
  EXPECT_EQ(QuatSlerp(a, b, 0.0f), a);
  const glm::vec4 end = QuatSlerp(a, b, 1.0f);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(end[i], b[i], 1e-6f);
  // -b is the same rotation: the halfway point is 45 degrees, not the long way round.
  const glm::vec4 half = QuatSlerp(a, -b, 0.5f);
  EXPECT_NEAR(half.z, 0.3826834f, 1e-5f);
  EXPECT_NEAR(half.w, 0.9238795f, 1e-5f);
  // Nearly equal keys interpolate linearly.
  EXPECT_EQ(QuatSlerp(a, a, 0.3f), a);
}

}  // namespace
