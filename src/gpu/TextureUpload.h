// Whole-texture uploads of CPU pixels into a framebuffer's colour texture (the video atlas).
#pragma once

#include <cstdint>

#include "gpu/Framebuffer.h"

// Replaces level 0 of the colour texture of the framebuffer's current side with width x height
// RGBA8 pixels (bottom row first, rows packed), making the GL objects when they are missing.
// False when the framebuffer has no colour texture or the size differs from the texture's.
bool UploadColorTexture(Framebuffer& framebuffer, const uint8_t* rgba, int32_t width, int32_t height);
