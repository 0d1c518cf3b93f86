// Class descriptor, parameters and the stencil marking pass of fxBufferStencil.
#include "effects/fxBufferStencil.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "gpu/RenderBuffer.h"
#include "shaders/BuiltinShaders.h"

ClassDesc* fxBufferStencil::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxBufferStencil", &fxBufferStencil::Create);
  return &desc;
}

fxBase* fxBufferStencil::Create(ClassDesc* desc) { return CreateEffect<fxBufferStencil>(desc); }

ClassDesc* fxBufferStencil::InitClassDesc() {
  using T = fxBufferStencil;
  ClassDesc* desc = GetClassDesc();
  desc->category = "Buffer";
  desc->color = 0xffeea600u;
  desc->AddParam(ParamBool, "Debug In", NOCTURN_FIELD_OFFSET(T, DebugIn));
  desc->AddParam(ParamBool, "Debug Out", NOCTURN_FIELD_OFFSET(T, DebugOut));
  desc->AddParam(ParamBool, "Clear", NOCTURN_FIELD_OFFSET(T, Clear));
  desc->AddParam(ParamBool, "KeepWriting", NOCTURN_FIELD_OFFSET(T, KeepWriting));
  desc->AddParam(ParamBool, "WriteRange/Enabled", NOCTURN_FIELD_OFFSET(T, WriteRangeEnabled));
  desc->AddParam(ParamColorAlpha, "WriteRange/Colori", NOCTURN_FIELD_OFFSET(T, Colori));
  desc->AddParam(ParamColorAlpha, "WriteRange/Colorf", NOCTURN_FIELD_OFFSET(T, Colorf));
  desc->AddParam(ParamFloat, "WriteRange/Depthi", NOCTURN_FIELD_OFFSET(T, Depthi))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "WriteRange/Depthf", NOCTURN_FIELD_OFFSET(T, Depthf))->SetRange(0.0f, 1.0f);
  return desc;
}

void fxBufferStencil::OnUpdate() {
  RenderBuffer* current = RenderBuffer::Current;
  // Nothing is marked without a current buffer that has a framebuffer.
  if (!current || !current->framebuffer) return;
  Framebuffer* framebuffer = current->framebuffer.get();
  // The stencil attachment is requested first. GL objects are made here if the framebuffer has
  // none yet, so the attachment exists before it is checked.
  framebuffer->AddStencilBuffer();
  if (!framebuffer->glObjects) framebuffer->CreateGLObjects();
  // For a two-sided framebuffer, the low bit of currentSide picks the attachment: a currentSide of
  // 3 uses index 1. A one-sided framebuffer always uses index 0.
  const int32_t side = framebuffer->IsTwoSided() ? (framebuffer->currentSide & 1) : 0;
  // Without a depth-stencil attachment for that side, it returns before any GL state is changed.
  if (!framebuffer->glObjects || framebuffer->glObjects->depthStencil[side] == 0) return;
  // A new attachment is bound to the framebuffer object, which stays the one drawn into.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer->GetFramebufferObject());

  glEnable(GL_STENCIL_TEST);
  glDisable(GL_DEPTH_TEST);
  current->SetViewport();
  // Clear sets every stencil value to 1 with all 8 bits writable, wiping any earlier marking.
  if (Clear) {
    glClearStencil(1);
    glStencilMask(0xFF);
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
    glClear(GL_STENCIL_BUFFER_BIT);
  }
  // Write mode is switched on before the marking quad is drawn.
  SetStencilWriteMode(true, framebuffer);

  // The viewport as a rectangle of the colour texture (y up, as the texture is stored), so that each
  // pixel tests the colour it sits on, also for a part of the buffer.
  GLint vp[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, vp);
  // The max(1, …) keeps a zero-sized framebuffer from causing a division by zero. For example, a
  // 512x256 framebuffer with viewport (128, 0, 256, 128) gives the rect (0.25, 0, 0.75, 0.5).
  const float fw = static_cast<float>(std::max(1, framebuffer->width));
  const float fh = static_cast<float>(std::max(1, framebuffer->height));
  const glm::vec4 rect(static_cast<float>(vp[0]) / fw, static_cast<float>(vp[1]) / fh,
                       static_cast<float>(vp[0] + vp[2]) / fw, static_cast<float>(vp[1] + vp[3]) / fh);
  // This item's ranges and rect are copied into BufferStencilShader on every update, just before
  // it is bound.
  shBufferStencil& shader = BufferStencilShader;
  for (int i = 0; i < 4; ++i) {
    shader.RECTUV[i] = rect[i];
    shader.COLORI[i] = Colori[i];
    shader.COLORF[i] = Colorf[i];
  }
  shader.DEPTHI = Depthi;
  shader.DEPTHF = Depthf;
  // Without a compiled program no quad is drawn, but write mode is still switched off or kept
  // according to KeepWriting.
  if (shader.HasProgram()) {
    shader.Bind();
    shader.DrawQuad(0);
    shader.Unbind();
  }
  // With KeepWriting, the write mode stays on for the items drawn after this one.
  if (!KeepWriting) SetStencilWriteMode(false, framebuffer);
}
