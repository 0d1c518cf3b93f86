// The vector layer's drawing interface: the pen, strokes, dots, triangles, boxes, the growth of the
// primitive arrays, materials of textured triangles, and the decay and glow curves of the render.
#include "display/VectorDisplay.h"

#include <algorithm>
#include <cmath>

#include "display/Transform.h"
#include "gpu/Texture.h"

int32_t VectorAlphaFlags(float alpha) {
  const float a = std::clamp(alpha, 0.0f, 1.0f);
  const auto transparency = static_cast<uint32_t>(std::lround((1.0f - a) * 65535.0f));
  return static_cast<int32_t>(transparency << 16);
}

glm::vec3 TransformPoint(const rvTransform* transform, const glm::vec3& p) {
  if (!transform) return p;
  return glm::vec3(transform->matrix * glm::vec4(p, 1.0f));
}

float VectorDecayWeight(int32_t age, float steps, float initial, float final, float ramp) {
  if (age <= 0) return 1.0f;
  // With two steps the one older frame sits at the start of the curve (0/0 otherwise).
  if (steps - 2.0f <= 0.0f) return initial;
  const float t = static_cast<float>(age - 1) / (steps - 2.0f);
  return initial + (final - initial) * std::pow(t, ramp);
}

int32_t VectorGlowPassCount(float brightness) {
  if (!(brightness > 0.0f)) return 0;
  return static_cast<int32_t>(std::ceil(std::min(brightness, 64.0f) * 8.0f));
}

float VectorGlowGain(float brightness) {
  const float k = brightness <= 1.0f ? 0.9f : 0.2f;
  const float b = brightness - 1.0f;
  return b * b * b * k + 1.05f;
}

namespace {

// Process-wide running material id; unsigned so that it wraps instead of overflowing.
uint32_t nextMaterialId = 0;

}  // namespace

void VectorMaterial::Init(VectorMaterial& material, Texture* texture, Texture* second) {
  material.id = nextMaterialId++;
  if (!texture) return;
  material.texture = texture->GetGLTexture();
  const int32_t kind = texture->GetKind();
  if (kind == 1) {
    material.secondTexture = -1;
  } else if (kind == 2 && second) {
    material.secondTexture = static_cast<int32_t>(second->GetGLTexture());
  } else {
    material.secondTexture = 0;
  }
  // A variable's texture carries the sampling setups of the variable's own texture.
  const Texture* source = texture;
  const TextureNameLookups& lookups = GetTextureNameLookups();
  if (texture->variable && lookups.variableTexture) {
    if (Texture* own = lookups.variableTexture(texture->variable, texture->component)) source = own;
  }
  material.setupUV = source->SetupUV;
  material.setupMat = source->SetupMat;
}

void VectorDisplay::ReserveTexturedTriangles(int32_t n) {
  if (n <= texturedTriangles.capacity) return;
  const int32_t oldCount = texturedTriangles.count;
  texturedTriangles.Reserve(n);
  std::unique_ptr<VectorMaterial[]> block(new VectorMaterial[texturedTriangles.capacity]());
  if (materials) {
    for (int32_t i = 0; i < oldCount; ++i) block[i] = materials[i];
  }
  materials = std::move(block);
}

void VectorDisplay::MoveTo(float x, float y, float z) {
  lines.Reserve(lines.count + 2);
  VectorVertex v;
  v.position = glm::vec3(x, y, z);
  v.color = glm::vec3(params.penColor);
  v.width = params.penWidth;
  v.flags = PTF_LINE_STRIPSTART;
  lines.data[lines.count++] = v;
  v.flags = 0;
  lines.data[lines.count++] = v;
  penState = 2;
}

void VectorDisplay::LineTo(float x, float y, float z) {
  if (penState == 0) {
    MoveTo(x, y, z);
    return;
  }
  VectorVertex& v = lines.Append();
  v.position = glm::vec3(x, y, z);
  v.color = glm::vec3(params.penColor);
  v.width = params.penWidth;
  v.flags = 0;
  ++penState;
}

void VectorDisplay::EndStroke() {
  // With the pen up there is a stroke to end only when the caller appended one itself (1 on its
  // first vertex, no end yet): it is ended the same way. An empty list, or one whose last stroke is
  // already ended (a second EndStroke), gets nothing: another end copy would only grow the list.
  if (penState == 0 && (lines.count == 0 || (lines.data[lines.count - 1].flags & PTF_LINE_STRIPEND) != 0)) return;
  const int32_t copies = penState == 2 ? 2 : 1;
  lines.Reserve(lines.count + copies);
  VectorVertex last = lines.data[lines.count - 1];
  last.flags = PTF_LINE_STRIPEND;
  for (int32_t i = 0; i < copies; ++i) lines.data[lines.count++] = last;
  penState = 0;
}

void VectorDisplay::Line(const glm::vec3& p0, const glm::vec3& p1) {
  MoveTo(p0);
  LineTo(p1);
  EndStroke();
}

void VectorDisplay::LineTransformed(const glm::vec3& p0, const glm::vec3& p1, const glm::mat4& matrix) {
  Line(glm::vec3(matrix * glm::vec4(p0, 1.0f)), glm::vec3(matrix * glm::vec4(p1, 1.0f)));
}

void VectorDisplay::MoveToTransformed(const rvTransform* transform, const glm::vec3& p) {
  MoveTo(TransformPoint(transform, p));
}

void VectorDisplay::AddDot(const VectorVertex& vertex) { dots.Append() = vertex; }

void VectorDisplay::AddSegment(const VectorVertex& a, const VectorVertex& b) {
  lines.Reserve(lines.count + 4);
  VectorVertex* out = lines.data.get() + lines.count;
  out[0] = a;
  out[0].flags |= PTF_LINE_STRIPSTART;
  out[1] = a;
  out[2] = b;
  out[3] = b;
  out[3].flags |= PTF_LINE_STRIPEND;
  lines.count += 4;
}

void VectorDisplay::AddQuads(const VectorVertex* vertices, const int32_t* indices, int32_t n) {
  if (!vertices || !indices || n <= 0) return;
  triangles.Reserve(triangles.count + 2 * n);
  for (int32_t q = 0; q < n; ++q) {
    const int32_t* i = indices + 4 * q;
    VectorTriangle& a = triangles.data[triangles.count++];
    a.v[0] = vertices[i[0]];
    a.v[1] = vertices[i[1]];
    a.v[2] = vertices[i[2]];
    a.v[2].flags |= PTF_TRIANGLE_DISCARDLINE;
    VectorTriangle& b = triangles.data[triangles.count++];
    b.v[0] = vertices[i[2]];
    b.v[1] = vertices[i[3]];
    b.v[2] = vertices[i[0]];
    b.v[2].flags |= PTF_TRIANGLE_DISCARDLINE;
  }
}

void VectorDisplay::AddPolygon(const VectorVertex* vertices, const int32_t* indices, int32_t n) {
  if (!vertices || !indices || n < 3) return;
  triangles.Reserve(triangles.count + n);
  for (int32_t k = 2; k < n; ++k) {
    VectorTriangle& t = triangles.data[triangles.count++];
    t.v[0] = vertices[indices[0]];
    t.v[1] = vertices[indices[k - 1]];
    t.v[2] = vertices[indices[k]];
    if (k > 2) t.v[0].flags |= PTF_TRIANGLE_DISCARDLINE;      // the edge back to the fan's centre
    if (k < n - 1) t.v[2].flags |= PTF_TRIANGLE_DISCARDLINE;  // the inner diagonal
  }
}

void VectorDisplay::AddTriangle(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2) {
  VectorTriangle& t = triangles.Append();
  const glm::vec3 points[3] = {p0, p1, p2};
  for (int32_t k = 0; k < 3; ++k) {
    t.v[k].position = points[k];
    t.v[k].color = glm::vec3(params.penColor);
    t.v[k].width = params.penWidth;
    t.v[k].flags = 0;
  }
}

void VectorDisplay::AddBox(const glm::vec3& centre, const glm::vec3& halfExtents, const glm::mat4& matrix) {
  auto corner = [&](float sx, float sy, float sz) {
    return glm::vec3(matrix * glm::vec4(centre + halfExtents * glm::vec3(sx, sy, sz), 1.0f));
  };
  // Bottom face, up one edge, top face: one stroke; the three other vertical edges alone.
  MoveTo(corner(-1, -1, -1));
  LineTo(corner(1, -1, -1));
  LineTo(corner(1, 1, -1));
  LineTo(corner(-1, 1, -1));
  LineTo(corner(-1, -1, -1));
  LineTo(corner(-1, -1, 1));
  LineTo(corner(1, -1, 1));
  LineTo(corner(1, 1, 1));
  LineTo(corner(-1, 1, 1));
  LineTo(corner(-1, -1, 1));
  EndStroke();
  Line(corner(1, -1, -1), corner(1, -1, 1));
  Line(corner(1, 1, -1), corner(1, 1, 1));
  Line(corner(-1, 1, -1), corner(-1, 1, 1));
}

void VectorDisplay::ClearPrimitives() {
  dots.count = 0;
  lines.count = 0;
  triangles.count = 0;
  texturedTriangles.count = 0;
}

uint8_t VectorLineProfileAlpha(int32_t x, int32_t y) {
  const double dx = x - 32.0;
  const double dy = y - 32.0;
  const double r = std::sqrt(dx * dx + dy * dy);
  const double a = std::min(1.0, std::pow(16.0, -2.0 * std::min(1.0, r / 32.0)));
  return static_cast<uint8_t>(std::floor(255.0 * a));
}
