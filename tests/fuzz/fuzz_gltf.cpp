// libFuzzer harness of the glTF loading path: the input is parsed as a ".gltf" text or a ".glb"
// (by its first bytes) and built into a model without GL objects, then posed across its animation.
// Nothing may crash or read outside the file's buffers.
#include "FuzzTarget.h"

#include <cstddef>
#include <cstdint>

#include "assets/GltfModel.h"

NOCTURN_FUZZ_TARGET(gltf) {
  GltfModel model;
  model.uploadToGpu = false;
  model.positionLocation = 0;
  model.normalLocation = 1;
  model.texcoordLocation = 2;
  model.jointsLocation = 3;
  model.weightsLocation = 4;
  if (!model.LoadFromMemory(data, size, "fuzz/model.gltf")) return 0;
  for (float t = -1.0f; t <= 4.0f; t += 0.5f) model.Pose(t);
  return 0;
}
