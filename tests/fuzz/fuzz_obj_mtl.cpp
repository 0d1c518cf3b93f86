// libFuzzer harness of the OBJ and MTL reader: the input is read as an OBJ text and as an MTL text.
// The reader must never crash, read outside its lists, or leave a polygon index outside its mesh.
#include "FuzzTarget.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "assets/ObjLoader.h"

NOCTURN_FUZZ_TARGET(obj_mtl) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ObjLoader loader;
  loader.followMaterialFiles = false;
  loader.LoadMaterialText(text);
  loader.LoadText(text, "fuzz.obj", glm::vec3(1.0f), 1.0f);
  for (const ObjMesh& mesh : loader.meshes) {
    if (mesh.displayVertices.size() != mesh.vertices.size()) std::abort();
    size_t at = 0;
    while (at < mesh.indices.size()) {
      const size_t n = mesh.indices[at];
      if (n < 3 || n > mesh.indices.size() - at - 1) std::abort();
      for (size_t i = 1; i <= n; ++i)
        if (mesh.indices[at + i] >= mesh.vertices.size()) std::abort();
      at += n + 1;
    }
  }
  for (uint32_t index : loader.allIndices)
    if (index > loader.allVertices.size()) std::abort();
  return 0;
}
