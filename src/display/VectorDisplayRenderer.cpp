// The vector layer's renderer: creation and release of its GL objects, the frame-history ring, the
// render of triangles, textured triangles, strokes and dots with decaying older frames, the glow
// and composite pass, and the shadow pass.
#include "display/VectorDisplayRenderer.h"

#include <epoxy/gl.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>

#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"

void SetVectorVertexLayout() {
  const GLsizei stride = sizeof(VectorVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(VectorVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(VectorVertex, color)));
  glEnableVertexAttribArray(2);
  glVertexAttribIPointer(2, 1, GL_INT, stride, reinterpret_cast<void*>(offsetof(VectorVertex, flags)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(VectorVertex, width)));
}

// ---- VectorHistory ----

VectorHistory::VectorHistory() {
  for (glm::mat4& m : matrices) m = glm::mat4(1.0f);
}

void VectorHistory::Create() {
  Release();
  for (int32_t kind = 0; kind < kKinds; ++kind) {
    glGenVertexArrays(kVectorHistorySlots, vertexArrays[kind]);
    glGenBuffers(kVectorHistorySlots, buffers[kind]);
    for (int32_t s = 0; s < kVectorHistorySlots; ++s) {
      glBindVertexArray(vertexArrays[kind][s]);
      glBindBuffer(GL_ARRAY_BUFFER, buffers[kind][s]);
      SetVectorVertexLayout();
    }
  }
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  Reset(-1);
  created = true;
}

void VectorHistory::Reset(int32_t ownerId) {
  owner = ownerId;
  for (int32_t kind = 0; kind < kKinds; ++kind) {
    totals[kind] = 0;
    for (int32_t s = 0; s < kVectorHistorySlots; ++s) {
      counts[kind][s] = 0;
      capacities[kind][s] = 0;
    }
  }
}

void VectorHistory::Release() {
  if (created && IsGlContextAlive()) {
    for (int32_t kind = 0; kind < kKinds; ++kind) {
      glDeleteVertexArrays(kVectorHistorySlots, vertexArrays[kind]);
      glDeleteBuffers(kVectorHistorySlots, buffers[kind]);
    }
  }
  for (int32_t kind = 0; kind < kKinds; ++kind) {
    for (int32_t s = 0; s < kVectorHistorySlots; ++s) {
      vertexArrays[kind][s] = 0;
      buffers[kind][s] = 0;
    }
  }
  created = false;
}

// ---- creation and release ----

VectorDisplay::VectorDisplay() : DisplayBase(kDisplayVector), renderer(std::make_unique<Renderer>()) {}

VectorDisplay::~VectorDisplay() {
  if (IsGlContextAlive()) ReleaseGL();
}

bool VectorDisplay::Create(const std::string& bufferName, int32_t w, int32_t h, DisplaySetup* s) {
  // An unchanged size keeps the layer as it is, created or not.
  if (w == width && h == height && width > 0) return created;
  // The suffix alone would hide an empty render-buffer name.
  if (!DisplayBase::Create(bufferName.empty() ? bufferName : bufferName + ".Vector", w, h, s)) return false;
  ReleaseGL();
  if (s) setup.Enabled = s->Enabled & 0xFF;
  dots.Reserve(60);
  lines.Reserve(60);
  triangles.Reserve(60);
  ReserveTexturedTriangles(60);
  Renderer& r = *renderer;
  glGenBuffers(1, &r.texturedBuffer);
  glGenVertexArrays(1, &r.texturedArray);
  glBindVertexArray(r.texturedArray);
  glBindBuffer(GL_ARRAY_BUFFER, r.texturedBuffer);
  SetVectorVertexLayout();
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // The own ring's buffers are made by the first render (ResolveRing): most layers of a show wait
  // long before they draw, some never do.
  displayWidth = passWidth = static_cast<float>(w);
  displayHeight = passHeight = static_cast<float>(h);
  glowWidth = displayWidth / 3.0f;
  glowHeight = displayHeight / 3.0f;
  created = CreatePrograms();
  if (!created) ReleaseGL();
  return created;
}

bool VectorDisplay::Resize(int32_t w, int32_t h) {
  if (w == width && h == height) return true;
  if (w <= 0 || h <= 0) return ReportDisplayError(this, "Invalid size creation %dx%d", w, h);
  DisplayBase::Resize(w, h);
  Renderer& r = *renderer;
  r.glow[0].reset();
  r.glow[1].reset();
  r.pass.Destroy();
  displayWidth = passWidth = static_cast<float>(w);
  displayHeight = passHeight = static_cast<float>(h);
  glowWidth = displayWidth / 3.0f;
  glowHeight = displayHeight / 3.0f;
  if (created && !EnsureGlowTargets(true)) return ReportDisplayError(this, "Resize failed %dx%d", w, h);
  ClearPrimitives();
  ++historyId;
  return true;
}

void VectorDisplay::ReleaseGL() {
  Renderer& r = *renderer;
  if (r.quadBuffers[0] != 0) glDeleteBuffers(4, r.quadBuffers);
  if (r.quadArrays[0] != 0) glDeleteVertexArrays(4, r.quadArrays);
  for (int32_t i = 0; i < 4; ++i) r.quadBuffers[i] = r.quadArrays[i] = 0;
  // The programs are the context's, shared by its layers (VectorDisplayPrograms.cpp).
  for (VectorProgram* p : {&r.screen, &r.blur, &r.blurPaired, &r.triangle, &r.line, &r.dot, &r.lineFogless,
                           &r.dotFogless, &r.composite})
    *p = VectorProgram{};
  history.Release();
  if (r.texturedBuffer != 0) glDeleteBuffers(1, &r.texturedBuffer);
  if (r.texturedArray != 0) glDeleteVertexArrays(1, &r.texturedArray);
  r.texturedBuffer = r.texturedArray = 0;
  r.profileTexture = 0;
  r.glow[0].reset();
  r.glow[1].reset();
  r.pass.Destroy();
  r.passFramebuffer = r.passColor = 0;
  created = false;
}

void VectorDisplay::Release() {
  ReleaseGL();
  displayWidth = displayHeight = passWidth = passHeight = 0.0f;
  DisplayBase::Release();
}

bool VectorDisplay::EnsureGlowTargets(bool everything) {
  Renderer& r = *renderer;
  GLint saved = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &saved);
  const auto gw = std::max(1, static_cast<int32_t>(glowWidth));
  const auto gh = std::max(1, static_cast<int32_t>(glowHeight));
  if (everything) {
    // Described only: their storage is made by the first pass that draws (BeginPass), so that a
    // layer nothing draws into (every buffer effect has one) allocates and clears no target.
    r.pass.Create(name, static_cast<int32_t>(displayWidth), static_cast<int32_t>(displayHeight),
                  kFbColor | kFbDepth | kFbDepthStencil, false);
    r.passFramebuffer = r.passColor = 0;
    for (int32_t i = 0; i < 2; ++i) {
      if (!r.glow[i]) r.glow[i] = std::make_unique<Framebuffer>();
      r.glow[i]->Create(name + ".glow" + std::to_string(i), gw, gh, kFbColor | kFbUint8, false);
    }
    const float quad[6][5] = {{0, 0, 10000, 0, 1},          {glowWidth, glowHeight, 10000, 1, 0},
                              {glowWidth, 0, 10000, 1, 1},  {0, 0, 10000, 0, 1},
                              {0, glowHeight, 10000, 0, 0}, {glowWidth, glowHeight, 10000, 1, 0}};
    for (int32_t i = 2; i < 4; ++i) {
      glBindBuffer(GL_ARRAY_BUFFER, r.quadBuffers[i]);
      glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    }
  }
  const float d = displayWidth > 0 ? passWidth / displayWidth : 1.0f;
  const float e = displayHeight > 0 ? passHeight / displayHeight : 1.0f;
  const float quad[6][5] = {{0, 0, 10000, 0, e},          {passWidth, passHeight, 10000, d, 0},
                            {passWidth, 0, 10000, d, e},  {0, 0, 10000, 0, e},
                            {0, passHeight, 10000, 0, 0}, {passWidth, passHeight, 10000, d, 0}};
  for (int32_t i = 0; i < 2; ++i) {
    glBindBuffer(GL_ARRAY_BUFFER, r.quadBuffers[i]);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(saved));
  return true;
}

// ---- render ----

void VectorDisplay::Render(DisplayParams* block, bool noClear) {
  params.CopyFrom(block);
  Draw(!noClear);
}

VectorHistory* VectorDisplay::ResolveRing(VectorHistory* lent) {
  VectorHistory* ring = lent ? lent : &history;
  // The layer's own ring is made here; a lent one is its lender's to make.
  if (ring == &history && !ring->created && created) ring->Create();
  if (ring->owner != historyId) ring->Reset(historyId);
  return ring->created ? ring : nullptr;
}

namespace {

void OrderRange(glm::vec2& range) {
  if (range.x >= range.y) std::swap(range.x, range.y);
  if (range.x == range.y) range.y += 0.0001f;
}

// Uploads `count` elements of `bytes` each into a ring slot's buffer, reallocating only when the
// slot never held that many.
void UploadSlot(uint32_t buffer, int32_t& capacity, const void* data, int32_t count, size_t bytes) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  if (count > capacity) {
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * bytes), data, GL_DYNAMIC_DRAW);
    capacity = count;
  } else {
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count * bytes), data);
  }
}

void Uniform(const VectorProgram& p, int32_t slot, const glm::vec2& v) { glUniform2fv(p.locations[slot], 1, &v.x); }
void Uniform(const VectorProgram& p, int32_t slot, const glm::vec3& v) { glUniform3fv(p.locations[slot], 1, &v.x); }
void Uniform(const VectorProgram& p, int32_t slot, const glm::vec4& v) { glUniform4fv(p.locations[slot], 1, &v.x); }
void Uniform(const VectorProgram& p, int32_t slot, float v) { glUniform1f(p.locations[slot], v); }
void Uniform(const VectorProgram& p, int32_t slot, const glm::mat4& m) {
  glUniformMatrix4fv(p.locations[slot], 1, GL_FALSE, glm::value_ptr(m));
}

// World box and largest |width| of n vertices; a width that is not finite counts as infinite (the
// thickness range then bounds it).
void VertexBounds(const VectorVertex* v, int32_t n, glm::vec3& lo, glm::vec3& hi, float& width) {
  lo = glm::vec3(INFINITY);
  hi = glm::vec3(-INFINITY);
  width = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    lo = glm::min(lo, v[i].position);
    hi = glm::max(hi, v[i].position);
    const float w = std::abs(v[i].width);
    width = std::isfinite(w) ? std::max(width, w) : INFINITY;
    // glm::min/max may pass a NaN over: such a vertex makes the box unbounded.
    if (!std::isfinite(v[i].position.x + v[i].position.y + v[i].position.z)) {
      lo = glm::vec3(-INFINITY);
      hi = glm::vec3(INFINITY);
    }
  }
}

// An integer rectangle, x1 and y1 excluded.
struct PixelRect {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
};

PixelRect ClampRect(float x0, float y0, float x1, float y1, int32_t w, int32_t h) {
  const auto fw = static_cast<float>(w);
  const auto fh = static_cast<float>(h);
  PixelRect r;
  r.x0 = static_cast<int32_t>(std::floor(std::clamp(x0, 0.0f, fw)));
  r.y0 = static_cast<int32_t>(std::floor(std::clamp(y0, 0.0f, fh)));
  r.x1 = static_cast<int32_t>(std::ceil(std::clamp(x1, 0.0f, fw)));
  r.y1 = static_cast<int32_t>(std::ceil(std::clamp(y1, 0.0f, fh)));
  return r;
}

void Scissor(const PixelRect& r, int32_t dx, int32_t dy) { glScissor(r.x0 + dx, r.y0 + dy, r.x1 - r.x0, r.y1 - r.y0); }

void AdditiveBlending() {
  glEnable(GL_BLEND);
  glBlendEquationSeparate(GL_FUNC_ADD, GL_MAX);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
}

}  // namespace

void VectorDisplay::SetPrimitiveUniforms(const VectorProgram& p) {
  glUseProgram(p.id);
  Uniform(p, kTMvp, RenderBuffer::Current->viewProjection);
  Uniform(p, kTLightMvp, lightMatrix);
  Uniform(p, kTViewport, glm::vec2(passWidth, passHeight));
  Uniform(p, kTColorIntensity, params.colorIntensity);
  Uniform(p, kTColorAmbient, params.ambientColor);
  Uniform(p, kTColorBlack, params.blackColor);
  Uniform(p, kTColorLight, params.lightColor);
  Uniform(p, kTColorFog, params.fogColor);
  Uniform(p, kTParamFog, glm::vec3(params.fogZMinMax, params.fogPower));
  Uniform(p, kTParamLight, glm::vec4(params.lightDiffuse, params.lightSpecular, params.lightShadow, 0.0f));
  const float distance = params.shadowPosDist.w;
  Uniform(p, kTParamShadow,
          glm::vec4(params.shadowBias, distance * params.shadowFall.x, distance * params.shadowFall.y));
  Uniform(p, kTDirectionLight, params.lightDirection);
  Uniform(p, kTThicknessRange, params.thicknessMinMax * 10.0f);
  Uniform(p, kTThicknessFactor, params.thicknessFactor);
  Uniform(p, kTDecalZ, 0.0f);
  Uniform(p, kTAlpha, 1.0f);
  glUniform1i(p.locations[kTTextureType], -1);
}

float VectorDisplay::AddDrawnBox(const glm::mat4& m, const glm::vec3& lo, const glm::vec3& hi, float width,
                                bool stroke) {
  VectorDrawnArea& a = renderer->drawn;
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY, nearest = INFINITY, farthest = -INFINITY;
  bool behind = false;
  for (int32_t k = 0; k < 8; ++k) {
    const glm::vec4 c = m * glm::vec4((k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z, 1.0f);
    // The fragments' fog depth, window depth over 1/w, is (z + w) / 2 of clip space blended with
    // positive weights: it lies within the corners' values.
    const float depth = 0.5f * (c.z + c.w);
    farthest = std::isfinite(depth) ? std::max(farthest, depth) : INFINITY;
    // A corner at or behind the eye projects anywhere (w is affine: the box's nearest point is a corner).
    if (!(c.w > 1e-6f)) {
      behind = true;
      continue;
    }
    const float x = (c.x / c.w * 0.5f + 0.5f) * passWidth;
    const float y = (c.y / c.w * 0.5f + 0.5f) * passHeight;
    if (!std::isfinite(x) || !std::isfinite(y)) {
      behind = true;
      continue;
    }
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
    nearest = std::min(nearest, c.w);
  }
  if (behind) a.everywhere = true;
  if (a.everywhere) return farthest;
  // Rasterisation and the triangles' edge fringe stay within a pixel or two of the projected box.
  float margin = 2.0f;
  if (stroke) {
    // A stroke's geometry reaches at most 2.83 T half-pixels (1.42 T pixels) from its points: a
    // dot's corner, a cap's corner, or a miter, which the miter limit keeps below T / cos 69.3°.
    const glm::vec2 range = params.thicknessMinMax * 10.0f;
    if (!std::isfinite(range.y)) {
      a.everywhere = true;
      return farthest;
    }
    float t = 2.0f * passHeight * width * std::abs(params.thicknessFactor) / nearest;
    if (!(t <= range.y)) t = range.y;
    t = std::max(t, range.x);
    margin += 2.0f * t;
  }
  if (a.empty) {
    a.x0 = x0 - margin;
    a.y0 = y0 - margin;
    a.x1 = x1 + margin;
    a.y1 = y1 + margin;
    a.empty = false;
  } else {
    a.x0 = std::min(a.x0, x0 - margin);
    a.y0 = std::min(a.y0, y0 - margin);
    a.x1 = std::max(a.x1, x1 + margin);
    a.y1 = std::max(a.y1, y1 + margin);
  }
  return farthest;
}

void VectorDisplay::Draw(bool clear) {
  RenderBuffer* current = RenderBuffer::Current;
  VectorHistory* ring = nullptr;
  if (created && width > 0 && height > 0 && current && current->fieldOfView > 0.0f) ring = ResolveRing(params.history);
  // Nothing is drawn without a size, a camera or a ring, but the frame's primitives go all the same:
  // kept, they would pile up frame after frame.
  const bool anything = dots.count > 0 || lines.count > 0 || triangles.count > 0 || texturedTriangles.count > 0;
  if (ring) {
    const int32_t s = ((VectorHistoryIndex % kVectorHistorySlots) + kVectorHistorySlots) % kVectorHistorySlots;
    for (int32_t kind = 0; kind < VectorHistory::kKinds; ++kind) {
      ring->totals[kind] -= ring->counts[kind][s];
      ring->counts[kind][s] = 0;
    }
    if (anything) {
      OrderRange(params.fogZMinMax);
      OrderRange(params.thicknessMinMax);
      // Strokes alone against a depth only cleared: the depth test would pass every fragment, so
      // the pass neither clears the depth nor tests it.
      renderer->depthless = clear && params.importDepth == 0 && params.exportDepth == 0 &&
                            ring->totals[VectorHistory::kTriangles] + triangles.count == 0 &&
                            texturedTriangles.count == 0;
      const uint32_t previous = BeginPass(clear);
      // An imported picture, or one kept from earlier renders (no clear), may be anywhere: the
      // glow and the composite then cover the whole pass.
      renderer->limitToDrawn = clear && params.importColor == 0;
      glEnable(GL_DEPTH_TEST);
      glDepthMask(GL_TRUE);
      ring->matrices[s] = current->viewProjection;
      float steps = params.decaySteps;
      steps = steps >= 1.0f ? std::min(steps, 32.0f) : 1.0f;  // NaN too becomes 1
      params.decaySteps = steps;
      const auto n = static_cast<int32_t>(steps);
      if (params.shadowFramebuffer && params.shadowFramebuffer->glObjects) {
        Framebuffer* shadow = params.shadowFramebuffer;
        const int32_t side = shadow->IsTwoSided() ? (shadow->currentSide & 1) : 0;
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, shadow->glObjects->depth[side]);
        glActiveTexture(GL_TEXTURE0);
      }
      DrawTriangles(*ring, s, n);
      DrawTexturedTriangles();
      DrawStrokes(*ring, VectorHistory::kLines, s, n);
      DrawStrokes(*ring, VectorHistory::kDots, s, n);
      glBindVertexArray(0);
      glDisable(GL_DEPTH_TEST);
      glDisable(GL_CULL_FACE);
      for (GLenum unit : {GL_TEXTURE2, GL_TEXTURE1, GL_TEXTURE0}) {
        glActiveTexture(unit);
        glBindTexture(GL_TEXTURE_2D, 0);
      }
      glDepthMask(GL_TRUE);
      EndPass(previous);
      renderer->depthless = false;
    }
  }
  ClearPrimitives();
  // The ring and the shadow target are lent for one render; their owners may go before the next.
  params.history = nullptr;
  params.shadowFramebuffer = nullptr;
}

void VectorDisplay::DrawTriangles(VectorHistory& ring, int32_t s, int32_t n) {
  const int32_t kind = VectorHistory::kTriangles;
  ring.totals[kind] += triangles.count;
  ring.counts[kind][s] = triangles.count;
  if (ring.totals[kind] <= 0) return;
  if (triangles.count > 0) {
    UploadSlot(ring.buffers[kind][s], ring.capacities[kind][s], triangles.data.get(), triangles.count,
               sizeof(VectorTriangle));
    VertexBounds(triangles.data[0].v, 3 * triangles.count, ring.boundsMin[kind][s], ring.boundsMax[kind][s],
                 ring.widths[kind][s]);
  }
  const VectorProgram& p = renderer->triangle;
  SetPrimitiveUniforms(p);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  if (params.triangleCulling) {
    glEnable(GL_CULL_FACE);
  } else {
    glDisable(GL_CULL_FACE);
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_BLEND);
  for (int32_t j = 0; j < n; ++j) {
    const int32_t t = ((s - j) % kVectorHistorySlots + kVectorHistorySlots) % kVectorHistorySlots;
    if (ring.counts[kind][t] <= 0) continue;
    const float w = VectorDecayWeight(j, params.decaySteps, params.decayInitial, params.decayFinal, params.decayRamp);
    if (!(w > 0.0f)) continue;
    Uniform(p, kTAlpha, w);
    if (params.decayCamera) Uniform(p, kTMvp, ring.matrices[t]);
    AddDrawnBox(params.decayCamera ? ring.matrices[t] : RenderBuffer::Current->viewProjection,
                ring.boundsMin[kind][t], ring.boundsMax[kind][t], 0.0f, false);
    glBindVertexArray(ring.vertexArrays[kind][t]);
    glDrawArrays(GL_TRIANGLES, 0, 3 * ring.counts[kind][t]);
    glDepthMask(GL_FALSE);
    AdditiveBlending();
  }
}

void VectorDisplay::DrawTexturedTriangles() {
  const int32_t count = texturedTriangles.count;
  if (count <= 0) return;
  Renderer& r = *renderer;
  glBindVertexArray(r.texturedArray);
  glBindBuffer(GL_ARRAY_BUFFER, r.texturedBuffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(VectorTriangle)), texturedTriangles.data.get(),
               GL_DYNAMIC_DRAW);
  glm::vec3 lo, hi;
  float width = 0.0f;
  VertexBounds(texturedTriangles.data[0].v, 3 * count, lo, hi, width);
  AddDrawnBox(RenderBuffer::Current->viewProjection, lo, hi, 0.0f, false);
  const VectorProgram& p = r.triangle;
  SetPrimitiveUniforms(p);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  int32_t first = 0;
  while (first < count) {
    const VectorMaterial& m = materials[first];
    int32_t end = first + 1;
    while (end < count && materials[end].id == m.id) ++end;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m.texture);
    if (m.secondTexture != 0 && m.secondTexture != -1) {
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(m.secondTexture));
      glActiveTexture(GL_TEXTURE0);
    }
    int32_t type = -1;
    if (m.texture != 0) type = m.secondTexture == 0 ? 0 : (m.secondTexture == -1 ? 1 : 2);
    glUniform1i(p.locations[kTTextureType], type);
    Uniform(p, kTTextureSetupUv, m.setupUV * params.mappingFactorUv);
    Uniform(p, kTTextureSetupMat, m.setupMat * params.mappingFactorMat);
    glDrawArrays(GL_TRIANGLES, 3 * first, 3 * (end - first));
    first = end;
  }
}

void VectorDisplay::DrawStrokes(VectorHistory& ring, int32_t kind, int32_t s, int32_t n) {
  const VectorArray<VectorVertex>& source = kind == VectorHistory::kLines ? lines : dots;
  ring.totals[kind] += source.count;
  ring.counts[kind][s] = source.count;
  if (ring.totals[kind] <= 0) return;
  if (source.count > 0) {
    UploadSlot(ring.buffers[kind][s], ring.capacities[kind][s], source.data.get(), source.count, sizeof(VectorVertex));
    VertexBounds(source.data.get(), source.count, ring.boundsMin[kind][s], ring.boundsMax[kind][s],
                 ring.widths[kind][s]);
  }
  // The slots to draw, oldest first, with their weights and cameras.
  int32_t slots[kVectorHistorySlots];
  float weights[kVectorHistorySlots];
  const glm::mat4* cameras[kVectorHistorySlots];
  int32_t drawn = 0;
  float farthest = -INFINITY;
  for (int32_t j = std::max(0, n - kVectorHistorySlots); j < n; ++j) {
    const int32_t t = ((s + j - n + 1) % kVectorHistorySlots + kVectorHistorySlots) % kVectorHistorySlots;
    const int32_t age = n - 1 - j;
    if (ring.counts[kind][t] <= 0) continue;
    const float w = VectorDecayWeight(age, params.decaySteps, params.decayInitial, params.decayFinal, params.decayRamp);
    if (!(w > 0.0f)) continue;
    slots[drawn] = t;
    weights[drawn] = w;
    cameras[drawn] = params.decayCamera ? &ring.matrices[t] : &RenderBuffer::Current->viewProjection;
    farthest = std::max(farthest, AddDrawnBox(*cameras[drawn], ring.boundsMin[kind][t], ring.boundsMax[kind][t],
                                              ring.widths[kind][t], true));
    ++drawn;
  }
  if (drawn == 0) return;
  // Wholly before the fog's start the fog is exactly 0: the program without it saves its power per
  // fragment, the costliest step of a stroke's.
  const float fogStart = params.fogZMinMax.x;
  const bool fogless = farthest + 1e-3f * (std::abs(farthest) + 1.0f) < fogStart;
  const bool isLine = kind == VectorHistory::kLines;
  const VectorProgram& p = isLine ? (fogless ? renderer->lineFogless : renderer->line)
                                  : (fogless ? renderer->dotFogless : renderer->dot);
  SetPrimitiveUniforms(p);
  if (renderer->depthless) {
    glDisable(GL_DEPTH_TEST);
  } else {
    glEnable(GL_DEPTH_TEST);
  }
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  AdditiveBlending();
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, renderer->profileTexture);
  for (int32_t k = 0; k < drawn; ++k) {
    const int32_t t = slots[k];
    Uniform(p, kTAlpha, weights[k]);
    Uniform(p, kTMvp, *cameras[k]);
    glBindVertexArray(ring.vertexArrays[kind][t]);
    glDrawArrays(isLine ? GL_LINE_STRIP_ADJACENCY : GL_POINTS, 0, ring.counts[kind][t]);
  }
}

// ---- pass, glow and composite ----

uint32_t VectorDisplay::BeginPass(bool clear) {
  Renderer& r = *renderer;
  GLint previous = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
  r.stencilWasEnabled = glIsEnabled(GL_STENCIL_TEST) == GL_TRUE;
  r.blendWasEnabled = glIsEnabled(GL_BLEND) == GL_TRUE;
  r.depthTestWasEnabled = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
  r.cullFaceWasEnabled = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
  GLboolean depthMask = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  r.depthMaskWasOn = depthMask == GL_TRUE;
  glDisable(GL_STENCIL_TEST);
  glGetIntegerv(GL_VIEWPORT, r.savedViewport);
  r.limitToDrawn = false;
  r.drawn = VectorDrawnArea{};
  if (!created) return static_cast<uint32_t>(previous);
  if (r.passFramebuffer == 0) {
    // First pass: the target's GL objects are made now (the framebuffer binding is set just
    // below); making them binds their textures, so the caller's texture is put back.
    GLint texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    r.passFramebuffer = r.pass.GetFramebufferObject();
    r.passColor = r.pass.GetColorTexture();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    r.depthStale = true;  // new storage: nothing has cleared its depth
  }
  passWidth = std::min(displayWidth, static_cast<float>(r.savedViewport[2]));
  passHeight = std::min(displayHeight, static_cast<float>(r.savedViewport[3]));
  EnsureGlowTargets(false);
  const auto pw = static_cast<GLint>(passWidth);
  const auto ph = static_cast<GLint>(passHeight);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, r.passFramebuffer);
  glViewport(0, 0, pw, ph);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClearDepth(1.0);
  const bool importColor = params.importColor != 0;
  const bool importDepth = params.importDepth != 0;
  GLbitfield mask = 0;
  if (clear && !importColor) mask |= GL_COLOR_BUFFER_BIT;
  // Strokes write no depth: after a render of strokes alone, which skipped the clear, the depth is
  // that of older renders, and a render that keeps the picture clears it before testing against it.
  if (!importDepth && (clear ? !r.depthless : r.depthStale)) {
    mask |= GL_DEPTH_BUFFER_BIT;
    glDepthMask(GL_TRUE);
  }
  if (mask != 0) glClear(mask);
  if (importDepth || (mask & GL_DEPTH_BUFFER_BIT) != 0) r.depthStale = false;
  if (clear && r.depthless) r.depthStale = true;
  if (importColor || importDepth) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    const GLint x = r.savedViewport[0];
    const GLint y = r.savedViewport[1];
    if (importColor) glBlitFramebuffer(x, y, x + pw, y + ph, 0, 0, pw, ph, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (importDepth) glBlitFramebuffer(x, y, x + pw, y + ph, 0, 0, pw, ph, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.passFramebuffer);
  }
  return static_cast<uint32_t>(previous);
}

void VectorDisplay::DrawQuad(int32_t quad, uint32_t texture) {
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glBindVertexArray(renderer->quadArrays[quad]);
  glDrawArrays(GL_TRIANGLES, 0, 6);
}

void VectorDisplay::EndPass(uint32_t previous) {
  Renderer& r = *renderer;
  const bool drawable = created && r.passColor != 0;
  const float brightness = params.colorBrightness;
  const int32_t passes = drawable ? VectorGlowPassCount(brightness) : 0;
  const float gain = VectorGlowGain(brightness);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  const glm::mat4 modelView = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -70000.0f));
  Framebuffer* lastGlow = nullptr;
  const auto pw = static_cast<int32_t>(passWidth);
  const auto ph = static_cast<int32_t>(passHeight);
  const auto gw = std::max(1, static_cast<int32_t>(glowWidth));
  const auto gh = std::max(1, static_cast<int32_t>(glowHeight));
  // Limited to what a render drew: outside its area the picture is black and, past the blur's
  // reach, so is the glow, so neither the blur nor the composites change anything there. Not with
  // the caller's scissor (which also cuts the blur), nor when the pass is stretched over the viewport.
  const bool limited = drawable && r.limitToDrawn && !r.drawn.everywhere && glIsEnabled(GL_SCISSOR_TEST) == GL_FALSE &&
                       r.savedViewport[2] == pw && r.savedViewport[3] == ph;
  PixelRect picture{0, 0, pw, ph};
  PixelRect glowArea{0, 0, gw, gh};
  if (limited) {
    const VectorDrawnArea& a = r.drawn;
    picture = a.empty ? PixelRect{} : ClampRect(a.x0, a.y0, a.x1, a.y1, pw, ph);
  }
  // Glow texels per pass pixel, and the reach of one blur pass in glow texels: four taps of
  // 1 / glowHeight in u and v, each a bilinear read one texel wide, and a texel to spare.
  const float rx = displayWidth / static_cast<float>(gw);
  const float ry = displayHeight / static_cast<float>(gh);
  const float reachX = std::ceil(4.0f * static_cast<float>(gw) / glowHeight) + 2.0f;
  const float reachY = std::ceil(4.0f * static_cast<float>(gh) / glowHeight) + 2.0f;
  if (drawable) {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ONE);
    if (passes > 0) {
      const glm::mat4 glowProjection = glm::ortho(0.0f, glowWidth, glowHeight, 0.0f, 1.0f, 100000.0f);
      // The first pass reads the full-size picture; the others read a glow target (paired taps).
      for (const VectorProgram* b : {&r.blurPaired, &r.blur}) {
        glUseProgram(b->id);
        glUniformMatrix4fv(b->locations[kSModelView], 1, GL_FALSE, glm::value_ptr(modelView));
        glUniformMatrix4fv(b->locations[kSProjection], 1, GL_FALSE, glm::value_ptr(glowProjection));
        glUniform1f(b->locations[kSAlpha], 1.0f);
        glUniform1f(b->locations[kSMult], gain);
        glUniform2f(b->locations[kSScale], 1.0f / glowHeight, 1.0f / glowHeight);
      }
      glViewport(0, 0, std::max(1, static_cast<int32_t>(glowWidth)), std::max(1, static_cast<int32_t>(glowHeight)));
      uint32_t source = r.passColor;
      float gx0 = std::floor(static_cast<float>(picture.x0) / rx), gx1 = std::ceil(static_cast<float>(picture.x1) / rx);
      float gy0 = std::floor(static_cast<float>(picture.y0) / ry), gy1 = std::ceil(static_cast<float>(picture.y1) / ry);
      for (int32_t i = 0; i < passes && !(limited && picture.Empty()); ++i) {
        if (i == 1) glUseProgram(r.blurPaired.id);
        Framebuffer& target = *r.glow[i % 2];
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.GetFramebufferObject());
        glClear(GL_COLOR_BUFFER_BIT);
        if (limited) {
          gx0 -= reachX;
          gx1 += reachX;
          gy0 -= reachY;
          gy1 += reachY;
          glowArea = ClampRect(gx0, gy0, gx1, gy1, gw, gh);
          glEnable(GL_SCISSOR_TEST);
          Scissor(glowArea, 0, 0);
        }
        DrawQuad(i == 0 ? 2 : 3, source);
        if (limited) glDisable(GL_SCISSOR_TEST);
        source = target.GetColorTexture();
        lastGlow = &target;
      }
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, previous);
  glViewport(r.savedViewport[0], r.savedViewport[1], r.savedViewport[2], r.savedViewport[3]);
  if (r.stencilWasEnabled) glEnable(GL_STENCIL_TEST);
  if (drawable) {
    const VectorProgram& sp = r.screen;
    glUseProgram(sp.id);
    // The pass rectangle covers the restored viewport.
    const glm::mat4 projection = glm::ortho(0.0f, passWidth, passHeight, 0.0f, 1.0f, 100000.0f);
    glUniformMatrix4fv(sp.locations[kSModelView], 1, GL_FALSE, glm::value_ptr(modelView));
    glUniformMatrix4fv(sp.locations[kSProjection], 1, GL_FALSE, glm::value_ptr(projection));
    glUniform1f(sp.locations[kSAlpha], 1.0f);
    glUniform1f(sp.locations[kSMult], 1.0f);
    switch (params.exportColor) {
      case 0:
        glDisable(GL_BLEND);
        break;
      case 2:
        glEnable(GL_BLEND);
        glBlendEquationSeparate(GL_MAX, GL_MAX);
        glBlendFunc(GL_ONE, GL_ONE);
        break;
      case 3:
        glEnable(GL_BLEND);
        glBlendEquationSeparate(GL_FUNC_ADD, GL_MAX);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
      default:
        glEnable(GL_BLEND);
        glBlendEquationSeparate(GL_FUNC_ADD, GL_MAX);
        glBlendFunc(GL_ONE, GL_ONE);
        break;
    }
    const int32_t vx = r.savedViewport[0];
    const int32_t vy = r.savedViewport[1];
    const bool glowing = brightness > 0.0f && passes > 0 && lastGlow;
    // A pass pixel reads the glow texels within one of its own position.
    PixelRect glowPixels{0, 0, pw, ph};
    if (limited) {
      glowPixels = ClampRect((static_cast<float>(glowArea.x0) - 1.0f) * rx - 1.0f,
                             (static_cast<float>(glowArea.y0) - 1.0f) * ry - 1.0f,
                             (static_cast<float>(glowArea.x1) + 1.0f) * rx + 1.0f,
                             (static_cast<float>(glowArea.y1) + 1.0f) * ry + 1.0f, pw, ph);
    }
    if (glowing && params.exportColor != 2 && params.exportColor != 3) {
      // Copied or added, the picture and its glow go in one quad (one read and blend of the target
      // instead of two): the colours add, the alphas keep the larger, as two composites would.
      const VectorProgram& cp = r.composite;
      glUseProgram(cp.id);
      glUniformMatrix4fv(cp.locations[kSModelView], 1, GL_FALSE, glm::value_ptr(modelView));
      glUniformMatrix4fv(cp.locations[kSProjection], 1, GL_FALSE, glm::value_ptr(projection));
      glUniform1f(cp.locations[kSMult], gain);
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, lastGlow->GetColorTexture());
      // A copy writes the black around the drawing too.
      const bool scissored = limited && params.exportColor != 0;
      if (scissored) {
        const PixelRect both{std::min(picture.x0, glowPixels.x0), std::min(picture.y0, glowPixels.y0),
                             std::max(picture.x1, glowPixels.x1), std::max(picture.y1, glowPixels.y1)};
        glEnable(GL_SCISSOR_TEST);
        Scissor(both, vx, vy);
      }
      DrawQuad(0, r.passColor);
      if (scissored) glDisable(GL_SCISSOR_TEST);
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, 0);
      glActiveTexture(GL_TEXTURE0);
    } else {
      // A copy writes the black around the drawing too.
      if (limited && params.exportColor != 0) {
        if (!picture.Empty()) {
          glEnable(GL_SCISSOR_TEST);
          Scissor(picture, vx, vy);
          DrawQuad(0, r.passColor);
          glDisable(GL_SCISSOR_TEST);
        }
      } else {
        DrawQuad(0, r.passColor);
      }
      if (glowing) {
        glEnable(GL_BLEND);
        glBlendEquationSeparate(GL_FUNC_ADD, GL_MAX);
        glBlendFunc(GL_ONE, GL_ONE);
        glUniform1f(sp.locations[kSMult], gain);
        if (limited) {
          glEnable(GL_SCISSOR_TEST);
          Scissor(glowPixels, vx, vy);
        }
        DrawQuad(1, lastGlow->GetColorTexture());
        if (limited) glDisable(GL_SCISSOR_TEST);
      }
    }
    if (params.exportDepth != 0) {
      const GLint x = r.savedViewport[0];
      const GLint y = r.savedViewport[1];
      glBindFramebuffer(GL_READ_FRAMEBUFFER, r.passFramebuffer);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, previous);
      glBlitFramebuffer(0, 0, pw, ph, x, y, x + pw, y + ph, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
      glBindFramebuffer(GL_FRAMEBUFFER, previous);
    }
  }
  glBlendEquation(GL_FUNC_ADD);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindVertexArray(0);
  glUseProgram(0);
  auto restore = [](GLenum cap, bool on) {
    if (on) {
      glEnable(cap);
    } else {
      glDisable(cap);
    }
  };
  restore(GL_BLEND, r.blendWasEnabled);
  restore(GL_DEPTH_TEST, r.depthTestWasEnabled);
  restore(GL_CULL_FACE, r.cullFaceWasEnabled);
  glDepthMask(r.depthMaskWasOn ? GL_TRUE : GL_FALSE);
}

// ---- shadow ----

void VectorDisplay::RenderShadow(Framebuffer* shadow, VectorDisplayParams* block, bool clear) {
  if (!shadow || !shadow->EnsureGLObjects() || !created) return;
  VectorDisplayParams& b = block ? *block : params;
  // The ring named by the block decides, as in a render.
  VectorHistory* ring = ResolveRing(b.history);
  if (!ring) return;
  b.shadowFramebuffer = shadow;
  GLint saved = 0;
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &saved);
  glGetIntegerv(GL_VIEWPORT, viewport);
  glViewport(0, 0, shadow->width, shadow->height);
  glBindFramebuffer(GL_FRAMEBUFFER, shadow->GetFramebufferObject());
  if (clear) {
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
  }
  if (triangles.count > 0 || texturedTriangles.count > 0) {
    lightMatrix = VectorDisplayParams::GetShadowMatrix(b);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_BLEND);
    const VectorProgram& p = renderer->triangle;
    // The pass width and height belong to the shadow target here.
    const float keptW = passWidth, keptH = passHeight;
    passWidth = static_cast<float>(shadow->width);
    passHeight = static_cast<float>(shadow->height);
    SetPrimitiveUniformsForShadow(p);
    passWidth = keptW;
    passHeight = keptH;
    const int32_t s = ((VectorHistoryIndex % kVectorHistorySlots) + kVectorHistorySlots) % kVectorHistorySlots;
    const int32_t kind = VectorHistory::kTriangles;
    if (triangles.count > 0) {
      UploadSlot(ring->buffers[kind][s], ring->capacities[kind][s], triangles.data.get(), triangles.count,
                 sizeof(VectorTriangle));
      glBindVertexArray(ring->vertexArrays[kind][s]);
      glDrawArrays(GL_TRIANGLES, 0, 3 * triangles.count);
    }
    if (texturedTriangles.count > 0) {
      glBindVertexArray(renderer->texturedArray);
      glBindBuffer(GL_ARRAY_BUFFER, renderer->texturedBuffer);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(texturedTriangles.count * sizeof(VectorTriangle)),
                   texturedTriangles.data.get(), GL_DYNAMIC_DRAW);
      glDrawArrays(GL_TRIANGLES, 0, 3 * texturedTriangles.count);
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void VectorDisplay::SetPrimitiveUniformsForShadow(const VectorProgram& p) {
  glUseProgram(p.id);
  Uniform(p, kTMvp, lightMatrix);
  Uniform(p, kTLightMvp, lightMatrix);
  Uniform(p, kTViewport, glm::vec2(passWidth, passHeight));
  Uniform(p, kTThicknessRange, params.thicknessMinMax * 10.0f);
  Uniform(p, kTThicknessFactor, params.thicknessFactor);
  Uniform(p, kTParamFog, glm::vec3(params.fogZMinMax, params.fogPower));
  Uniform(p, kTParamLight, glm::vec4(0.0f));
  Uniform(p, kTDecalZ, 0.0f);
  Uniform(p, kTAlpha, 1.0f);
  glUniform1i(p.locations[kTTextureType], -1);
}

VectorGlowScope::VectorGlowScope(VectorDisplay* glowLayer)
    : VectorGlowScope(glowLayer, glowLayer ? glowLayer->params.colorBrightness : 0.0f) {}

VectorGlowScope::VectorGlowScope(VectorDisplay* glowLayer, float brightness)
    : layer(glowLayer && glowLayer->IsCreated() ? glowLayer : nullptr) {
  if (!layer) return;
  savedBrightness = layer->params.colorBrightness;
  layer->params.colorBrightness = brightness;
  previous = layer->BeginPass(true);
}

VectorGlowScope::~VectorGlowScope() {
  if (!layer) return;
  layer->EndPass(previous);
  layer->params.colorBrightness = savedBrightness;
}
