// The spaceship: parts of the catalogue grown from a hull root, the auto-orientation along the keyed
// path and the "Var_Ship" frame that shaders and other effects read.
#include "production/fxObjSpaceship.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "effects/ValuesInRange.h"
#include "model/AttribDriver.h"
#include "model/Seed.h"
#include "model/Variable.h"

namespace {

// Components of "Transform" in the order of the composition.
const char* const kTransformComponents[12] = {
    "Transform.Pos.x",   "Transform.Pos.y",   "Transform.Pos.z",   "Transform.Rot.x",
    "Transform.Rot.y",   "Transform.Rot.z",   "Transform.Pivot.x", "Transform.Pivot.y",
    "Transform.Pivot.z", "Transform.Scale.x", "Transform.Scale.y", "Transform.Scale.z"};

constexpr uint32_t kTakesNoPart = kConnectorReactor | kConnectorLight;

}  // namespace

ClassDesc* fxObjSpaceship::GetClassDesc() {
  static ClassDesc desc(fxObjBase::GetClassDesc(), "fxObjSpaceship", &fxObjSpaceship::Create);
  return &desc;
}

fxBase* fxObjSpaceship::Create(ClassDesc* desc) { return CreateEffect<fxObjSpaceship>(desc); }

ClassDesc* fxObjSpaceship::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category.clear();
  return desc;
}

fxObjSpaceship::fxObjSpaceship(ClassDesc* desc) : fxObjBase(desc) { whiteTexture = false; }

bool fxObjSpaceship::Build(uint32_t& seed, glm::vec3& centre) {
  const glm::mat4 sx = glm::scale(glm::mat4(1.0f), glm::vec3(-1.0f, 1.0f, 1.0f));
  int32_t failed = 0;
  int32_t i = 0;
  // A failed attempt repeats the iteration with the seed as it now is, up to the cap.
  auto fail = [&]() { return ++failed >= kShipMaxFailedAttempts; };
  const int32_t iterations = IntInDeclaredRange(*this, "Iterations", Iterations);
  while (i < iterations) {
    const int32_t mask = i == 0 ? kPartHull : 0;
    if (openConnectors.empty()) {
      ObjPart* part = PickCatalogPart(seed, mask);
      if (!part || (part->flags & kPartLeaf)) {
        if (fail()) break;
        continue;
      }
      AddAttachedInstance(i, nullptr, -1, part, -1, glm::mat4(1.0f));
      for (size_t c = 0; c < part->connectors.size(); ++c) {
        const glm::vec3 d(part->connectors[c].matrix[2]);
        if (d.z / glm::length(d) >= -0.5f) AddOpenConnector(0, part, static_cast<int32_t>(c));
      }
      ++i;
      failed = 0;
      continue;
    }

    const int32_t n = static_cast<int32_t>(openConnectors.size());
    int32_t index = 0;
    if (n >= 2) index = std::min(static_cast<int32_t>(SeedDrawFloat(seed) * static_cast<float>(n)), n - 1);
    ObjPart* part = PickCatalogPart(seed, mask);
    if (!part) {
      if (fail()) break;
      continue;
    }
    const OpenConnector open = *openConnectors[static_cast<size_t>(index)];
    const glm::mat4 openFrame = ConnectorFrame(glm::vec3(open.matrix[2]), glm::vec3(open.matrix[3]));
    const int32_t c = static_cast<int32_t>(part->connectors.size());
    int32_t w = 0;
    if (c >= 1) w = std::min(static_cast<int32_t>(SeedDrawFloat(seed) * static_cast<float>(c + 1)), c);
    int32_t candidate = -1;
    for (int32_t j = 0; j < c && candidate < 0; ++j) {
      const ObjConnector& connector = part->connectors[static_cast<size_t>((w + j) % c)];
      if (connector.kind & kTakesNoPart) continue;
      if (ConnectorsMatch(openFrame, *part, connector)) candidate = (w + j) % c;
    }
    if (candidate < 0) {
      if (fail()) break;
      continue;
    }

    delete openConnectors[static_cast<size_t>(index)];
    openConnectors.erase(openConnectors.begin() + index);
    const ObjConnector& own = part->connectors[static_cast<size_t>(candidate)];
    const glm::mat4 l =
        glm::inverse(ConnectorFrame(-glm::vec3(own.matrix[2]), glm::vec3(own.matrix[3]))) * part->anchor;

    const ObjInstance* parent = nullptr;
    for (const ObjInstance* instance : instances)
      if (instance->iteration == open.iteration) {
        parent = instance;
        break;
      }
    if (parent) {
      glm::mat4 f = parent->placement * openFrame * l;
      if (part->flags & kPartHasReactor) {
        // Engines keep level: only their turn about y is kept.
        const glm::vec3 x(f[0]);
        f[0] = glm::vec4(x.x, 0.0f, x.z, 0.0f);
        f[1] = glm::vec4(0.0f, 1.0f, 0.0f, 0.0f);
        f[2] = glm::vec4(-x.z, 0.0f, x.x, 0.0f);
      }
      ObjPart* parentPart = parent->part;
      AddAttachedInstance(i, parentPart, open.connector, part, candidate, f);
      // Off the centre plane the part's mirror image goes on the other side (see AttachRandomPart).
      if (std::fabs(f[3].x) > 1.0f) AddAttachedInstance(i, parentPart, open.connector, part, candidate, sx * f);
    }

    if (!(part->flags & kPartLeaf)) {
      const bool none = openConnectors.empty();
      for (int32_t k = 0; k < c; ++k) {
        if (part->connectors[static_cast<size_t>(k)].kind & kTakesNoPart) continue;
        if (k != candidate || none) AddOpenConnector(i, part, k);
      }
    }
    ++i;
    failed = 0;
  }

  const ObjBounds box = GetBounds();
  centre = box.IsEmpty() ? glm::vec3(0.0f) : glm::vec3(box.GetCenter().x, box.GetCenter().y, box.min.z);
  buildCentre = centre;
  return true;
}

glm::mat4 fxObjSpaceship::TransformAt(float seconds) const {
  rvTransform3D at;
  float* fields[12] = {&at.translation.x, &at.translation.y, &at.translation.z, &at.rotation.x,
                       &at.rotation.y,    &at.rotation.z,    &at.pivot.x,       &at.pivot.y,
                       &at.pivot.z,       &at.scale.x,       &at.scale.y,       &at.scale.z};
  const float stored[12] = {Transform.translation.x, Transform.translation.y, Transform.translation.z,
                            Transform.rotation.x,    Transform.rotation.y,    Transform.rotation.z,
                            Transform.pivot.x,       Transform.pivot.y,       Transform.pivot.z,
                            Transform.scale.x,       Transform.scale.y,       Transform.scale.z};
  for (int32_t k = 0; k < 12; ++k) {
    *fields[k] = stored[k];
    const ParamDesc* desc = descriptor ? descriptor->FindParam(kTransformComponents[k]) : nullptr;
    NoneDriver* driver = desc ? FindDriver(desc) : nullptr;
    float value = 0.0f;
    if (driver && driver->Evaluate(seconds, &value)) *fields[k] = value;
  }
  at.Update();
  return at.matrix;
}

void fxObjSpaceship::UpdateInstance(glm::mat4& world) {
  const float a = AutoOrientDelay;
  if (a > 0.0f) {
    const glm::mat4 m0 = TransformAt(localTime - a);
    const glm::mat4 m1 = TransformAt(localTime + a);
    const glm::vec3 back = glm::vec3(m0[3]) - glm::vec3(m1[3]);
    const float length = glm::length(back);
    const glm::vec4 upSum = (m0[1] + m1[1]) * 0.5f;
    const float upLength = glm::length(upSum);
    // A ship at rest, or a path along its up axis, has no direction to turn to: W stays as it is.
    if (length > 1e-6f && upLength > 1e-6f && std::isfinite(length)) {
      const glm::vec3 f = back / length;
      const glm::vec3 up = glm::vec3(upSum / upLength);
      const glm::vec3 s = glm::cross(f, up);
      if (glm::length(s) > 1e-6f) {
        const glm::vec3 u = glm::cross(s, f);
        const glm::mat4 r(glm::vec4(s, 0.0f), glm::vec4(f, 0.0f), glm::vec4(u, 0.0f), glm::vec4(0, 0, 0, 1));
        world = Transform.matrix * r * normalisingMatrix;
      }
    }
  }

  // The ship's centre: half its depth above the build centre (the middle of its x and y extent at
  // its lowest z), that is the middle of its box. W takes parts' space, in which the build centre
  // is where it was built, not at the origin.
  const glm::vec3 centre = bounds.IsEmpty() ? buildCentre : bounds.GetCenter();
  const glm::mat4 p = world * glm::translate(glm::mat4(1.0f), centre);
  VariableItem* ship = FindVariable("Var_Ship", nullptr);
  if (!ship || dynamic_cast<SeedItem*>(ship)) return;
  const glm::vec3 half = bounds.GetExtent() * 0.5f * normalisingScale;
  float values[15];
  for (int32_t column = 0; column < 4; ++column)
    for (int32_t row = 0; row < 3; ++row) values[column * 3 + row] = p[column][row];
  for (int32_t k = 0; k < 3; ++k) values[12 + k] = half[k];
  // SetFloat writes only the components the variable has.
  for (int32_t k = 0; k < 15; ++k) ship->SetFloat(k, values[k]);
}
