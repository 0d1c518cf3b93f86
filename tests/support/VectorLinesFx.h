// Test effect "fxTestVectorLines": draws glowing vector primitives into the vector layer of the
// current render buffer, or shows a named buffer effect's picture in the current viewport.
// Header-only, for the test executables that link the effects layer; Register() once per process.
#pragma once

#include <glm/glm.hpp>

#include <cmath>
#include <string>

#include "display/VectorDisplay.h"
#include "effects/FxClassRegistry.h"
#include "effects/fxBase.h"
#include "gpu/Framebuffer.h"
#include "gpu/RenderBuffer.h"
#include "gpu/Texture.h"

class VectorLinesFx : public fxBase {
 public:
  using fxBase::fxBase;
  enum Modes : int32_t { kSweep = 0, kLine = 1, kDot = 2, kShow = 3 };

  static ClassDesc* GetClassDesc() {
    static ClassDesc desc(fxBase::GetClassDesc(), "fxTestVectorLines", &VectorLinesFx::Create);
    return &desc;
  }
  static fxBase* Create(ClassDesc* desc) { return CreateEffect<VectorLinesFx>(desc); }
  static ClassDesc* Register() {
    static ClassDesc* registered = [] {
      static const char* const kModes[] = {"Sweep", "Line", "Dot", "Show"};
      ClassDesc* desc = GetClassDesc();
      desc->category = "Test";
      desc->AddParam(ParamEnum, "Mode", NOCTURN_FIELD_OFFSET(VectorLinesFx, Mode))->SetEnumItems(kModes, 4);
      desc->AddParam(ParamFloat, "Y", NOCTURN_FIELD_OFFSET(VectorLinesFx, Y));
      desc->AddParam(ParamFloat, "Width", NOCTURN_FIELD_OFFSET(VectorLinesFx, Width));
      desc->AddParam(ParamString, "Source", NOCTURN_FIELD_OFFSET(VectorLinesFx, Source));
      FxClassRegistry::Get().Register(desc);
      return desc;
    }();
    return registered;
  }

  // Updates per mode since the counters were last reset, and the buffer the last one drew into.
  static int32_t& Updates(int32_t mode) {
    static int32_t counts[4] = {0, 0, 0, 0};
    return counts[mode & 3];
  }
  static RenderBuffer*& LastBuffer() {
    static RenderBuffer* buffer = nullptr;
    return buffer;
  }

  void OnStartDemo() override {
    picture.settings.bufferName = Source;
    picture.ResolveTextureName(ownerSequence);
  }

  void OnUpdate() override {
    RenderBuffer* current = RenderBuffer::Current;
    if (!current) return;
    ++Updates(Mode);
    LastBuffer() = current;
    if (Mode == kShow) {
      const uint32_t texture = picture.GetGLTexture();
      if (texture != 0 && GetCopyColorDrawer()) GetCopyColorDrawer()(texture, glm::vec2(1.0f), glm::vec4(9999.0f));
      return;
    }
    auto* layer = dynamic_cast<VectorDisplay*>(current->GetDisplay(kDisplayVector, true));
    if (!layer) return;
    layer->params.penWidth = Width;
    layer->params.penColor = glm::vec4(1.0f, 0.6f, 0.2f, 1.0f);
    if (Mode == kSweep) {
      const float a = localTime * 3.0f;
      layer->Line(glm::vec3(0.0f, Y, 0.0f), glm::vec3(40.0f * std::cos(a), Y + 40.0f * std::sin(a), 0.0f));
    } else if (Mode == kLine) {
      layer->Line(glm::vec3(-40.0f, Y, 0.0f), glm::vec3(40.0f, Y, 0.0f));
    } else {
      VectorVertex dot;
      dot.position = glm::vec3(-30.0f, Y, 0.0f);
      dot.color = glm::vec3(0.2f, 0.6f, 1.0f);
      dot.width = Width;
      layer->AddDot(dot);
    }
  }

  int32_t Mode = kLine;
  float Y = 0.0f;
  float Width = 2.0f;
  std::string Source;
  Texture picture;
};
