// The editor's texture viewer: one texture at a time drawn into a 512 x 512 framebuffer
// ("TextureViewer") whose colour texture the editor shows. Made on first use, kept until the
// process ends; main thread, inside an editor frame.
#pragma once

#include <cstdint>
#include <string>

#include "gpu/Framebuffer.h"

class Texture;

class TexturePreview {
 public:
  static TexturePreview& Get();
  // The viewer when it has been made, else null (never makes it).
  static TexturePreview* Existing();

  // Clears the shown flag, forgets the texture and empties the name.
  void Clear();
  // Shows `texture` (the previous one is cleared first) and returns the viewer's colour texture,
  // or 0 when nothing could be drawn: an incomplete viewer, a texture without an image or variable
  // source, or a cube map. `flag` (the texture's own preview flag when null) is set even then.
  uint32_t Draw(Texture* texture, const std::string& displayName, bool* flag, const char* fileFilter);
  // True while the viewer is open on this texture.
  bool Shows(const Texture* candidate) const;
  // A texture that moved to another object takes the viewer along.
  void Retarget(const Texture* from, Texture* to);

  Framebuffer framebuffer;
  Texture* texture = nullptr;
  bool* shown = nullptr;
  std::string name;
  std::string filter = ".png|.jpg";

 private:
  TexturePreview() = default;
};
