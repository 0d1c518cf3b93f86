// Drawing of the vector objects into the vector layer of the current render buffer: each placed
// part as edges or lit, optionally textured faces, its tray emitter, the reactors at its reactor
// connectors, the connector gizmos of the ship editor, and the assembly animation.
#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "display/VectorShape.h"
#include "gpu/RenderBuffer.h"
#include "gpu/Texture.h"
#include "model/Variable.h"
#include "production/fxObjBase.h"

namespace {

constexpr float kHalfTurn = 1.5707963f;
constexpr int32_t kOwnReactors = 2;

// The material of the instance's texture source: its texture variable's first texture (and second,
// when it has one), else its own texture; without a texture the material keeps no texture and the
// default setups. Takes the next material id either way.
void InitSourceMaterial(VectorMaterial& material, const ObjInstance& instance) {
  Texture* first = nullptr;
  Texture* second = nullptr;
  if (const VariableItem* variable = instance.textureVariable) {
    if (variable->textureValues && variable->valueSize > 0) {
      first = &variable->textureValues[0];
      if (variable->valueSize > 1) second = &variable->textureValues[1];
    }
  } else {
    first = instance.texture;
  }
  VectorMaterial::Init(material, first, second);
}

const int32_t* Indices(const std::vector<uint32_t>& list) { return reinterpret_cast<const int32_t*>(list.data()); }

// The faces of a part wound the other way round: the corners of every quad, triangle and polygon
// in reverse order after the first, so that quads keep their hidden diagonal and fans their centre.
// Written into lists kept from frame to frame (drawing is main-thread only).
struct ReversedFaces {
  std::vector<uint32_t> quads, triangles, polygons;
  void From(const ObjPart& part) {
    quads.assign(part.quads.begin(), part.quads.end());
    for (size_t i = 0; i + 4 <= quads.size(); i += 4) std::swap(quads[i + 1], quads[i + 3]);
    triangles.assign(part.triangles.begin(), part.triangles.end());
    for (size_t i = 0; i + 3 <= triangles.size(); i += 3) std::swap(triangles[i + 1], triangles[i + 2]);
    polygons.assign(part.polygons.begin(), part.polygons.end());
    for (size_t i = 0; i < polygons.size();) {
      const size_t n = std::min<size_t>(polygons[i], polygons.size() - i - 1);
      const auto corners = polygons.begin() + static_cast<ptrdiff_t>(i + 1);
      if (n > 1) std::reverse(corners + 1, corners + static_cast<ptrdiff_t>(n));
      i += n + 1;
    }
  }
};
ReversedFaces reversedFaces;

}  // namespace

void DrawFrameLine(const glm::mat4& frame, const glm::vec3& colour, float width, float scale, const glm::vec3& a,
                   const glm::vec3& b) {
  VectorDisplay* layer = CurrentVectorDisplay();
  if (!layer) return;
  VectorVertex p, q;
  p.position = glm::vec3(frame * glm::vec4(scale * a, 1.0f));
  q.position = glm::vec3(frame * glm::vec4(scale * b, 1.0f));
  p.color = q.color = colour;
  p.width = q.width = width;
  p.flags = q.flags = 0;
  layer->AddSegment(p, q);
}

glm::mat4 fxObjBase::GetAssemblyMatrix(const ObjInstance& instance) const {
  const glm::mat4& placement = instance.placement;
  if (AssemblyDistance <= 0.0f || AssemblyDuration <= 0.0f) return placement;
  // Iterations 0 and 1 fly in together, each later one IterDelay seconds after the one before.
  const float start = static_cast<float>(std::max(instance.iteration - 1, 0)) * AssemblyIterDelay;
  const float h = std::clamp((localTime - start - AssemblyDuration) / -AssemblyDuration, 0.0f, 1.0f);
  const glm::vec3 p(placement[3]);
  const float length = glm::length(p);
  if (length <= 1e-6f) return placement;
  const float k = std::pow((3.0f - 2.0f * h) * h * h, AssemblyDistPow) * AssemblyDistance / length;
  return glm::translate(glm::mat4(1.0f), k * p) * placement;
}

void fxObjBase::DrawInstance(const glm::mat4& world, ObjInstance& instance, const glm::vec3& colour) {
  const ObjPart* part = instance.part;
  if (!part) return;
  const glm::mat4 m = world * GetAssemblyMatrix(instance);

  VectorDisplay* layer = DisplayShip && !DisplayNone ? CurrentVectorDisplay() : nullptr;
  if (layer) {
    const size_t n = part->points.size();
    bool fresh = false;
    if (instance.vertices.size() != n) {
      instance.vertices.assign(n, VectorVertex());
      for (size_t i = 0; i < n && i < part->pointCodes.size(); ++i)
        instance.vertices[i].flags = static_cast<int32_t>(part->pointCodes[i]);
      fresh = true;
    }
    // A cache made in this call has no positions yet, whatever the frame stamp says.
    const bool same = !fresh && instance.frameStamp == FrameCounter;
    instance.frameStamp = FrameCounter;

    VectorMaterial vertexMaterial;
    if (DisplayPoly && MappingEnabled) InitSourceMaterial(vertexMaterial, instance);
    const glm::vec3 vertexColour = colour * vertexMaterial.setupUV.x;
    const float vertexWidth = Thickness * vertexMaterial.setupUV.y;
    for (size_t i = 0; i < n; ++i) {
      VectorVertex& v = instance.vertices[i];
      v.color = vertexColour;
      v.width = vertexWidth;
      if (!same) v.position = glm::vec3(m * part->points[i]);
    }

    const VectorVertex* vertices = instance.vertices.data();
    if (DisplayPoly) {
      // A reflection in the placement (the Sx of a mirror copy) turns every face inside out: culled
      // where it faces the eye and lit from inside. Its faces are then wound the other way round.
      const std::vector<uint32_t>* quads = &part->quads;
      const std::vector<uint32_t>* triangles = &part->triangles;
      const std::vector<uint32_t>* polygons = &part->polygons;
      if (glm::determinant(glm::mat3(m)) < 0.0f) {
        reversedFaces.From(*part);
        quads = &reversedFaces.quads;
        triangles = &reversedFaces.triangles;
        polygons = &reversedFaces.polygons;
      }
      const bool textured = MappingEnabled && (instance.textureVariable || instance.texture);
      auto faceMaterial = [&]() {
        VectorMaterial material;
        InitSourceMaterial(material, instance);
        if (!instance.keepTextureSetup)
          material.setupUV = glm::vec4(Seed, Seed, material.setupUV.z * MappingScale, material.setupUV.w * MappingScale);
        return material;
      };
      auto addTextured = [&](const VectorMaterial& material, uint32_t a, uint32_t b, uint32_t c, bool hideLast) {
        const int32_t index = layer->texturedTriangles.count;
        VectorTriangle& t = layer->texturedTriangles.Append();
        t.v[0] = vertices[a];
        t.v[1] = vertices[b];
        t.v[2] = vertices[c];
        if (hideLast) t.v[2].flags |= PTF_TRIANGLE_DISCARDLINE;
        layer->materials[index] = material;
      };

      const int32_t quadCount = static_cast<int32_t>(quads->size() / 4);
      if (quadCount > 0) {
        if (textured) {
          const VectorMaterial material = faceMaterial();
          layer->ReserveTexturedTriangles(layer->texturedTriangles.count + 2 * quadCount);
          for (int32_t q = 0; q < quadCount; ++q) {
            const uint32_t* i = quads->data() + 4 * q;
            addTextured(material, i[0], i[1], i[2], true);
            addTextured(material, i[2], i[3], i[0], true);
          }
        } else {
          layer->AddQuads(vertices, Indices(*quads), quadCount);
        }
      }

      const int32_t triangleCount = static_cast<int32_t>(triangles->size() / 3);
      if (triangleCount > 0) {
        if (textured) {
          const VectorMaterial material = faceMaterial();
          layer->ReserveTexturedTriangles(layer->texturedTriangles.count + triangleCount);
          for (int32_t k = 0; k < triangleCount; ++k) {
            const uint32_t* i = triangles->data() + 3 * k;
            addTextured(material, i[0], i[1], i[2], false);
          }
        } else {
          layer->ReserveTriangles(layer->triangles.count + triangleCount);
          for (int32_t k = 0; k < triangleCount; ++k) {
            const uint32_t* i = triangles->data() + 3 * k;
            VectorTriangle& t = layer->triangles.Append();
            t.v[0] = vertices[i[0]];
            t.v[1] = vertices[i[1]];
            t.v[2] = vertices[i[2]];
          }
        }
      }

      // Polygons are always plain fans.
      for (size_t i = 0; i < polygons->size();) {
        const size_t count = std::min<size_t>((*polygons)[i], polygons->size() - i - 1);
        layer->AddPolygon(vertices, reinterpret_cast<const int32_t*>(polygons->data() + i + 1),
                          static_cast<int32_t>(count));
        i += count + 1;
      }
    } else {
      layer->ReserveLineVertices(layer->lines.count + static_cast<int32_t>(part->edges.size()) * 2);
      for (size_t e = 0; e + 1 < part->edges.size(); e += 2)
        layer->AddSegment(vertices[part->edges[e]], vertices[part->edges[e + 1]]);
    }
  }

  if (DisplayTrays) {
    ParticleSystem& tray = instance.tray;
    tray.CopySettings(Trays);
    tray.maxCount = trayShare;
    const ObjBounds& box = instance.bounds;
    glm::vec3 centre(0.0f), half(0.0f);
    float bottom = 0.0f;
    if (!box.IsEmpty()) {
      centre = box.GetCenter();
      half = box.max - centre;
      bottom = box.min.y;
    }
    const glm::vec3 p(centre.x, bottom + Trays.size.y * normalisingScale, centre.z);
    tray.gravityDirection = glm::vec3(Transform.matrix[1]);
    tray.size.x = half.x * normalisingScale;
    tray.size.z = half.z * normalisingScale;
    tray.SetEmitterMatrix(world * glm::rotate(glm::mat4(1.0f), kHalfTurn, glm::vec3(0.0f, 0.0f, 1.0f)));
    tray.Update(delta);
    if (!DisplayNone) tray.DrawAt(fade, glm::vec3(world * glm::vec4(p, 1.0f)));
  }

  if (DisplayReactors) {
    int32_t used = 0;
    for (const ObjConnector& connector : part->connectors) {
      if ((connector.kind & kConnectorReactor) == 0) continue;
      if (used >= kOwnReactors) break;
      const glm::mat4 frame = m * connector.matrix;
      const bool own = InstanciateReactors && !editorOpen;
      ParticleSystem& emitter = own ? instance.reactors[used++] : Reactors;
      // The shared emitter is simulated once a frame however many reactors show it.
      if (emitter.lastUpdateFrame != FrameCounter) {
        if (own) {
          emitter.CopySettings(Reactors);
          emitter.maxCount = reactorShare;
          emitter.SetEmitterMatrix(frame * Reactors.GetEmitterRotation());
        }
        emitter.Update(delta);
      }
      const float thickness = emitter.thickness, intensity = emitter.intensity;
      emitter.thickness *= glm::length(connector.matrix[0]);
      emitter.intensity *= glm::length(connector.matrix[1]);
      if (own)
        emitter.Draw(fade);
      else
        emitter.DrawTransformed(fade, frame);
      emitter.thickness = thickness;
      emitter.intensity = intensity;
    }
    instance.reactorsInUse = used;
  }
}

void fxObjBase::DrawConnector(const glm::mat4& matrix, const ObjConnector& connector) {
  if (!editorOpen) return;
  const glm::mat4 frame = matrix * connector.matrix;
  const bool fixture = (connector.kind & (kConnectorReactor | kConnectorLight)) != 0;
  glm::vec3 colour = fixture ? glm::vec3(0.0f, 0.5f, 0.5f) : glm::vec3(0.5f, 0.5f, 0.0f);
  float width = gizmoIntensity;
  float scale = gizmoRadius;
  if (connector.index == selectedConnector) {
    colour *= 2.0f;
    width *= 2.0f;
  }
  if (fixture) scale *= 0.5f;
  static const glm::vec3 kLines[11][2] = {
      {{-1, -1, 0}, {-1, 1, 0}}, {{-1, 1, 0}, {1, 1, 0}},  {{1, 1, 0}, {1, -1, 0}},  {{1, -1, 0}, {-1, -1, 0}},
      {{-1, -1, 0}, {0, 0, 2}},  {{-1, 1, 0}, {0, 0, 2}},  {{1, 1, 0}, {0, 0, 2}},   {{1, -1, 0}, {0, 0, 2}},
      {{-1, 0, 0}, {1, 0, 0}},   {{0, -1, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 0, 1}}};
  for (const auto& line : kLines) DrawFrameLine(frame, colour, width, scale, line[0], line[1]);
}
