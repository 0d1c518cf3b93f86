// libFuzzer harness of the ship part reader: whatever the bytes, the part read holds one point code
// per point, whole faces whose indices name its points, no generated-part bit, and connectors that
// point back at it; and writing what was read, then reading and writing that again, gives the same
// bytes.
#include "FuzzTarget.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "production/ObjPart.h"

namespace {
void CheckPart(const ObjPart& part) {
  if (part.pointCodes.size() != part.points.size() || part.flags < 0) std::abort();
  if (part.quads.size() % 4 || part.triangles.size() % 3 || part.edges.size() % 2) std::abort();
  for (const auto* list : {&part.quads, &part.triangles, &part.edges})
    for (uint32_t index : *list)
      if (index >= part.points.size()) std::abort();
  for (size_t at = 0; at < part.polygons.size(); at += part.polygons[at] + 1) {
    const size_t n = part.polygons[at];
    if (n > part.polygons.size() - at - 1) std::abort();
    for (size_t i = 1; i <= n; ++i)
      if (part.polygons[at + i] >= part.points.size()) std::abort();
  }
  for (size_t i = 0; i < part.connectors.size(); ++i)
    if (part.connectors[i].part != &part || part.connectors[i].index != static_cast<int32_t>(i)) std::abort();
}

std::string Written(ObjPart& part) {
  std::ostringstream out;
  if (!part.Write(out)) std::abort();
  return out.str();
}
}  // namespace

NOCTURN_FUZZ_TARGET(part) {
  ObjPart part("fuzz", 0);
  std::istringstream in(FuzzText(data, size));
  part.Read(in);
  CheckPart(part);
  const std::string once = Written(part);
  ObjPart again("again", 0);
  std::istringstream back(once);
  if (!again.Read(back)) std::abort();
  CheckPart(again);
  if (Written(again) != once) std::abort();
  return 0;
}
