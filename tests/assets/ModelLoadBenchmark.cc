// Reading speed of the model importers: an OBJ text of a grid of quads through ObjLoader, and a
// glTF text with an embedded buffer of the same grid through GltfModel (no GL objects made).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "assets/GltfModel.h"
#include "assets/ObjLoader.h"

namespace {

// Builds a grid of (n + 1) x (n + 1) positions at z = 0.5 and n x n quad faces. Every face corner
// uses the single normal "vn 0 0 1" through the "//1" form, so no texture coordinates are
// involved.
std::string GridObj(int n) {
  std::string text = "o grid\n";
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) text += "v " + std::to_string(x) + " " + std::to_string(y) + " 0.5\n";
  text += "vn 0 0 1\n";
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // OBJ indices start at 1, so this is the vertex at column x of row y plus one. For n = 2,
      // rows hold 3 vertices, and the face at x = 0, y = 0 has a = 1 and corners 1, 2, 5, 4.
      const int a = y * (n + 1) + x + 1;
      text += "f " + std::to_string(a) + "//1 " + std::to_string(a + 1) + "//1 " + std::to_string(a + n + 2) + "//1 " +
              std::to_string(a + n + 1) + "//1\n";
    }
  return text;
}

// Encodes bytes for the data URI of the glTF buffer. Each group of three bytes is read into 24
// bits and written as four 6-bit characters, highest bits first.
std::string Base64(const std::string& bytes) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // The test i + 2 < size admits only complete groups of three bytes, so the loop never reads past
  // the end.
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += table[(v >> s) & 63];
  }
  // The 0, 1 or 2 bytes left over are padded with '='. One byte yields two characters and "==",
  // two bytes yield three characters and "=".
  const size_t rest = bytes.size() - i;
  if (rest) {
    uint32_t v = uint8_t(bytes[i]) << 16;
    if (rest == 2) v |= uint8_t(bytes[i + 1]) << 8;
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    out += rest == 2 ? table[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Builds the same grid as GridObj with 0-based indices. Each quad becomes two triangles, so the
// index list holds 6 n^2 entries.
std::string GridGltf(int n) {
  std::vector<float> positions;
  std::vector<uint32_t> indices;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) positions.insert(positions.end(), {float(x), float(y), 0.5f});
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // For n = 2 and a = 0 the triangles are (0, 1, 4) and (4, 3, 0). Both wind the same way
      // round the quad.
      const uint32_t a = uint32_t(y * (n + 1) + x);
      indices.insert(indices.end(), {a, a + 1, a + n + 2, a + n + 2, a + n + 1, a});
    }
  // Positions and indices are copied from memory in host byte order, positions first. Byte lengths
  // count four bytes per float and per index.
  std::string bytes(reinterpret_cast<const char*>(positions.data()), positions.size() * 4);
  bytes.append(reinterpret_cast<const char*>(indices.data()), indices.size() * 4);
  const size_t vertices = positions.size() / 3;
  // The second buffer view starts where the positions end. For n = 32 that is 33 * 33 * 3 * 4 =
  // 13068 bytes, followed by 32 * 32 * 6 * 4 = 24576 bytes of indices.
  return R"({"asset": {"version": "2.0"}, "buffers": [{"byteLength": )" + std::to_string(bytes.size()) +
         R"(, "uri": "data:application/octet-stream;base64,)" + Base64(bytes) + R"("}],
    "bufferViews": [{"buffer": 0, "byteLength": )" +
         std::to_string(positions.size() * 4) + R"(}, {"buffer": 0, "byteOffset": )" +
         std::to_string(positions.size() * 4) + R"(, "byteLength": )" + std::to_string(indices.size() * 4) + R"(}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": )" +
         std::to_string(vertices) + R"(, "type": "VEC3", "min": [0, 0, 0.5], "max": [)" + std::to_string(n) + ", " +
         std::to_string(n) + R"(, 0.5]},
                  {"bufferView": 1, "componentType": 5125, "count": )" +
         std::to_string(indices.size()) + R"(, "type": "SCALAR"}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
    "nodes": [{"mesh": 0}], "scenes": [{"nodes": [0]}]})";
}

// The text is built once, outside the timed loop. The same loader is reused for every iteration.
void BM_ObjGrid(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string text = GridObj(n);
  ObjLoader loader;
  for (auto _ : state) {
    loader.LoadText(text, "grid.obj", glm::vec3(1.0f), 1.0f);
    // Touching the meshes keeps the load from being optimised away.
    benchmark::DoNotOptimize(loader.meshes.data());
  }
  state.SetItemsProcessed(state.iterations() * n * n);  // faces
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ObjGrid)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond);

void BM_GltfGrid(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string text = GridGltf(n);
  GltfModel model;
  // No GPU upload takes place, so only parsing and mesh building are timed.
  model.uploadToGpu = false;
  model.positionLocation = 0;
  for (auto _ : state) {
    model.LoadFromMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size(), "grid.gltf");
    benchmark::DoNotOptimize(model.meshes.data());
  }
  // Two triangles per quad give 2 n^2 items per iteration.
  state.SetItemsProcessed(state.iterations() * n * n * 2);  // triangles
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_GltfGrid)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
