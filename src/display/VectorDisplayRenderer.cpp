// The vector layer's renderer (GL side). Drawing arrives in the next change; until then a render
// only takes the parameter block and empties the primitive arrays, so nothing accumulates.
#include "display/VectorDisplay.h"

struct VectorDisplay::Renderer {};

VectorHistory::VectorHistory() {
  for (glm::mat4& m : matrices) m = glm::mat4(1.0f);
}
void VectorHistory::Create() {}
void VectorHistory::Reset(int32_t ownerId) { owner = ownerId; }
void VectorHistory::Release() { created = false; }

VectorDisplay::VectorDisplay() : DisplayBase(kDisplayVector) {}
VectorDisplay::~VectorDisplay() = default;

bool VectorDisplay::Create(const std::string& bufferName, int32_t w, int32_t h, DisplaySetup* s) {
  if (!DisplayBase::Create(bufferName + ".Vector", w, h, s)) return false;
  if (s) setup.Enabled = s->Enabled & 0xFF;
  dots.Reserve(60);
  lines.Reserve(60);
  triangles.Reserve(60);
  ReserveTexturedTriangles(60);
  return false;
}
bool VectorDisplay::Resize(int32_t w, int32_t h) { return DisplayBase::Resize(w, h); }
void VectorDisplay::Release() { DisplayBase::Release(); }
void VectorDisplay::Render(DisplayParams* p, bool noClear) {
  params.CopyFrom(p);
  Draw(!noClear);
}
void VectorDisplay::Draw(bool) { ClearPrimitives(); }
uint32_t VectorDisplay::BeginPass(bool) { return 0; }
void VectorDisplay::EndPass(uint32_t) {}
void VectorDisplay::RenderShadow(Framebuffer*, VectorDisplayParams*, bool) {}
bool VectorDisplay::EnsureGlowTargets(bool) { return false; }
bool VectorDisplay::CreatePrograms() { return false; }
