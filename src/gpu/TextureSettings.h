// The sampling description of a texture (file or buffer name, filter, wraps), which is also the key
// under which decoded images are shared, and the GL values of its filter and wrap modes.
// Used by Texture, the image registry and the texture properties of effects and variables.
#pragma once

#include <cstdint>
#include <string>

struct TextureSettings {
  std::string fileName;
  std::string bufferName;
  int32_t filter = 1;  // 0..5, see TexFilterToGL
  int32_t wrapU = 2;   // 0 clamp, 1 mirror, else repeat
  int32_t wrapV = 2;

  bool Equals(const TextureSettings& other) const;
  void Assign(const TextureSettings& other);
};

// Minification filter of a mode (0..5: nearest/linear pixel, without, nearest or linear mipmap);
// any other mode gives GL_LINEAR.
int32_t TexFilterToGL(int32_t mode);
// Magnification filter: GL_NEAREST for modes 0, 2 and 4, GL_LINEAR otherwise.
int32_t TexFilterMagToGL(int32_t mode);
// True when the mode's minification filter samples mipmaps (they must be built).
bool TexFilterUsesMipmaps(int32_t mode);
int32_t TexWrapToGL(int32_t wrap);
