// A square RGBA32F colour target that a shader pass draws into as the current render buffer, so that
// tests read back the exact values the pass wrote (heights, track marks) rather than 8-bit colours.
#pragma once

#include <epoxy/gl.h>

#include "gpu/RenderBuffer.h"

struct FloatProbeTarget {
  // Makes the target, binds it with a viewport over it (no blending, no depth test) and makes
  // `buffer` (sized to it) the current render buffer; false when the framebuffer is incomplete.
  bool Make(int size, RenderBuffer& buffer) {
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, size, size, 0, GL_RGBA, GL_FLOAT, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    glViewport(0, 0, size, size);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    buffer.width = buffer.height = size;
    RenderBuffer::Current = &buffer;
    return true;
  }
  void Release() {
    RenderBuffer::Current = nullptr;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &color);
    fbo = color = 0;
  }

  GLuint color = 0;
  GLuint fbo = 0;
};
