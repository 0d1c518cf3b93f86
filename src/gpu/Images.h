// Decoded images shared by file name and sampling settings, and cube maps: image files read from
// the data archive and decoded to 8-bit RGBA (stb_image), uploaded as 2D textures or, by their
// names, as cube maps; empty cube maps made for a framebuffer. Used by Texture; the teardown frees
// whatever is left with FreeAllImages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/TextureSettings.h"

class Texture;

// Image kinds, from the end of the file name. Kinds 0..3 bind as GL_TEXTURE_2D, 4..6 as
// GL_TEXTURE_CUBE_MAP.
enum ImageKind : int32_t {
  kImageOrdinary = 0,
  kImageMarked = 1,        // "...INNK.png": vector materials bind it alone
  kImagePbrFirst = 2,      // "...RGBH.png": first map of a PBR pair
  kImagePbrSecond = 3,     // "...NNOK.png": second map of a PBR pair
  kImageCubeTarget = 4,    // cube map made for a framebuffer
  kImageCubeCross = 5,     // one cross-shaped image, "...<digit>-CANVAS.png/.jpg"
  kImageCubeSixFaces = 6,  // six images, "...<letter>-FACE.png/.jpg"
};

// One decoded image or cube map.
struct ImageRecord {
  TextureSettings settings;  // the key under which the image is shared
  int64_t bytes = 0;         // video memory counted for it; 0 when loading failed
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 0;  // as found in the file
  int32_t kind = kImageOrdinary;
  uint32_t glId = 0;
  std::vector<Texture*> users;
};

int32_t ImageKindFromName(const std::string& fileName);

// Frees one record (its GL texture while the context is alive) and counts its memory out.
void FreeImage(ImageRecord* record);
// Teardown: frees every image and cube map; their textures are left without them.
void FreeAllImages();

// Has the data archive's prefetch decode the pictures it reads ahead during a load, on its workers:
// a load's image then only uploads. Install before the load starts.
void InstallImagePrefetch();
// Pictures decoded ahead and not yet taken by a load (tests).
int32_t PrefetchedImageCount();

// The registries and the video-memory total (tests and tools).
const std::vector<ImageRecord*>& ImageRegistry();
const std::vector<ImageRecord*>& CubemapRegistry();
int64_t ImageVideoMemory();
