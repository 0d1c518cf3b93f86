/*
 * Copies a whole RGBA8 image from CPU memory into level 0 of a framebuffer's colour texture,
 * making the framebuffer's GL objects first when they are missing. The image must be exactly the
 * framebuffer's size.
 */
#include "gpu/TextureUpload.h"

#include <epoxy/gl.h>

bool UploadColorTexture(Framebuffer& framebuffer, const uint8_t* rgba, int32_t width, int32_t height) {
  // glTexSubImage2D cannot resize, so a 640 x 360 image aimed at a 640 x 480 framebuffer is
  // refused here.
  if (!rgba || width <= 0 || height <= 0 || width != framebuffer.width || height != framebuffer.height) return false;
  if (!framebuffer.glObjects) framebuffer.CreateGLObjects();
  const uint32_t texture = framebuffer.GetColorTexture(0);
  if (texture == 0) return false;
  glBindTexture(GL_TEXTURE_2D, texture);
  // Explicit unpack state: whatever an earlier upload left must not shift the rows.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  // Leaves the 2D binding at 0, so later texture calls do not change the viewer's texture.
  glBindTexture(GL_TEXTURE_2D, 0);
  return true;
}
