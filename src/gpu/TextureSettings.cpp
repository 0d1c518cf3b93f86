// Sampling settings and their GL values.
#include "gpu/TextureSettings.h"

#include <epoxy/gl.h>

// All five fields take part, so the same file with another wrap or filter counts as a different
// key.
bool TextureSettings::Equals(const TextureSettings& other) const {
  return fileName == other.fileName && bufferName == other.bufferName && filter == other.filter &&
         wrapU == other.wrapU && wrapV == other.wrapV;
}

void TextureSettings::Assign(const TextureSettings& other) { *this = other; }

// Mode 1 and any unlisted mode, such as -1 or 6, fall to GL_LINEAR through the default.
int32_t TexFilterToGL(int32_t mode) {
  switch (mode) {
    case 0:
      return GL_NEAREST;
    case 2:
      return GL_NEAREST_MIPMAP_NEAREST;
    case 3:
      return GL_LINEAR_MIPMAP_NEAREST;
    case 4:
      return GL_NEAREST_MIPMAP_LINEAR;
    case 5:
      return GL_LINEAR_MIPMAP_LINEAR;
    default:
      return GL_LINEAR;
  }
}

// Modes 0, 2 and 4 give nearest pixels. Modes 1, 3 and 5, and any out-of-range mode, give linear.
int32_t TexFilterMagToGL(int32_t mode) { return (mode == 0 || mode == 2 || mode == 4) ? GL_NEAREST : GL_LINEAR; }

// Derived from the minification filter so it stays in step with TexFilterToGL: modes 2 to 5 give
// true, while 0, 1 and any other mode give false.
bool TexFilterUsesMipmaps(int32_t mode) {
  const int32_t min = TexFilterToGL(mode);
  return min == GL_NEAREST_MIPMAP_NEAREST || min == GL_LINEAR_MIPMAP_NEAREST || min == GL_NEAREST_MIPMAP_LINEAR ||
         min == GL_LINEAR_MIPMAP_LINEAR;
}

// Any value other than 0 or 1, negatives included, gives GL_REPEAT.
int32_t TexWrapToGL(int32_t wrap) {
  if (wrap == 0) return GL_CLAMP_TO_EDGE;
  if (wrap == 1) return GL_MIRRORED_REPEAT;
  return GL_REPEAT;
}
