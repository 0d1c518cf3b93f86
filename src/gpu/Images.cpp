// Image files and cube maps: decode (stb_image, always RGBA8), share by settings, upload, count the
// video memory, free with the last user.
#include "gpu/Images.h"

#include <epoxy/gl.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "core/StringUtils.h"
#include "gpu/Framebuffer.h"
#include "gpu/GlContext.h"
#include "gpu/Texture.h"

namespace {

std::vector<ImageRecord*> imageRegistry;
std::vector<ImageRecord*> cubemapRegistry;
int64_t videoMemoryTotal = 0;

// The log shows whole megabytes (10^6 bytes).
int32_t Megabytes(int64_t bytes) { return static_cast<int32_t>(bytes / 1000000); }

// One file decoded to RGBA8; the pixels go with the object.
struct DecodedImage {
  DecodedImage() = default;
  DecodedImage(const DecodedImage&) = delete;
  DecodedImage& operator=(const DecodedImage&) = delete;
  ~DecodedImage() {
    if (pixels) stbi_image_free(pixels);
  }
  stbi_uc* pixels = nullptr;
  int width = 0;
  int height = 0;
  int channels = 0;
};

// Pictures decoded by the archive's prefetch workers (top row first), by resolved name, with the
// byte count of the file they came from; taken by the load's reads, dropped at the load's end.
struct PrefetchedImage {
  std::unique_ptr<DecodedImage> image;
  int32_t fileBytes = 0;
};
std::mutex prefetchedLock;
std::unordered_map<std::string, PrefetchedImage> prefetchedImages;

bool IsPictureName(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == "png" || extension == "jpg" || extension == "jpeg" || extension == "tga" || extension == "bmp";
}

// On a prefetch worker. A file that does not decode is left to the main thread, whose decode logs it.
void DecodePrefetched(const std::string& resolvedName, const char* data, int32_t size) {
  if (!IsPictureName(resolvedName)) return;
  auto image = std::make_unique<DecodedImage>();
  // This thread's own switch: the main thread's process-wide one may be on while a worker decodes.
  stbi_set_flip_vertically_on_load_thread(0);
  image->pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(data), size, &image->width, &image->height,
                                        &image->channels, 4);
  if (!image->pixels || image->width <= 0 || image->height <= 0) return;
  const std::lock_guard<std::mutex> guard(prefetchedLock);
  prefetchedImages[resolvedName] = PrefetchedImage{std::move(image), size};
}

void DropPrefetched() {
  const std::lock_guard<std::mutex> guard(prefetchedLock);
  prefetchedImages.clear();
}

bool TakePrefetched(const std::string& resolvedName, int32_t fileBytes, DecodedImage& out) {
  const std::lock_guard<std::mutex> guard(prefetchedLock);
  const auto found = prefetchedImages.find(resolvedName);
  if (found == prefetchedImages.end()) return false;
  const bool same = found->second.fileBytes == fileBytes;
  if (same) {
    DecodedImage& image = *found->second.image;
    out.pixels = image.pixels;
    out.width = image.width;
    out.height = image.height;
    out.channels = image.channels;
    image.pixels = nullptr;
  }
  prefetchedImages.erase(found);
  return same;
}

// The bottom row first, as stb's flip on load does it: whole rows swapped.
void FlipRows(DecodedImage& image) {
  const size_t row = static_cast<size_t>(image.width) * 4;
  std::vector<stbi_uc> line(row);
  for (int top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom) {
    stbi_uc* a = image.pixels + row * static_cast<size_t>(top);
    stbi_uc* b = image.pixels + row * static_cast<size_t>(bottom);
    std::memcpy(line.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, line.data(), row);
  }
}

// Why the latest picture could not be used (main thread): a missing file and one that does not
// decode must read differently in the log.
std::string imageFailure;

// Reads the file from the archive (its bytes count on the loader bar) and decodes it, or takes what
// the prefetch decoded of it. flip puts the bottom row of the picture first, as GL expects of a 2D
// texture; cube faces are read unflipped. On failure imageFailure says why.
bool DecodeFile(const std::string& path, bool flip, DecodedImage& out) {
  int32_t size = 0;
  DataArchive& archive = GetDataArchive();
  char* bytes = archive.ReadFile(path, size);
  if (!bytes) {
    imageFailure = "can't read " + path + ": " + archive.lastFailure;
    return false;
  }
  if (TakePrefetched(LastResolvedDataPath(), size, out)) {
    std::free(bytes);
    if (flip) FlipRows(out);
    return true;
  }
  stbi_set_flip_vertically_on_load(flip ? 1 : 0);
  out.pixels =
      stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes), size, &out.width, &out.height, &out.channels, 4);
  // The switch is the library's, for the whole process: put back its default (top row first) for
  // any other reader of pictures.
  stbi_set_flip_vertically_on_load(0);
  std::free(bytes);
  if (out.pixels && out.width > 0 && out.height > 0) return true;
  const char* reason = stbi_failure_reason();
  imageFailure = size == 0 ? "the file " + path + " is empty"
                           : "can't decode " + path + " as a picture (" + (reason ? reason : "no reason given") + ")";
  return false;
}

void SetUnpackState(const void* pixels) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, (reinterpret_cast<uintptr_t>(pixels) & 3u) == 0 ? 4 : 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
}

// Six empty s x s RGBA8 faces, linear and clamped on all three axes.
void AllocateCubeFaces(GLuint id, int32_t size) {
  glBindTexture(GL_TEXTURE_CUBE_MAP, id);
  for (GLenum face = 0; face < 6; ++face) {
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  }
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

// A width x height area of a decoded image, from its texel (x, y), into a face of a cube map made
// by AllocateCubeFaces. Uploaded straight from the picture's rows: a whole-picture texture to copy
// the faces from cost the sky's upload twice over at start-up.
void UploadIntoFace(const DecodedImage& image, int32_t x, int32_t y, GLuint cube, int32_t face, int32_t width,
                    int32_t height) {
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
  SetUnpackState(image.pixels);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, image.width);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, x);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, y);
  glTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face), 0, 0, 0, width, height, GL_RGBA,
                  GL_UNSIGNED_BYTE, image.pixels);
  // Later uploads expect the default unpack state.
  SetUnpackState(nullptr);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

// One image laid out as a cross of 4 x 3 square cells; the digit before "-CANVAS" picks the column
// of the front face. Returns the bytes counted, 0 when the image cannot be used.
int64_t LoadCrossCubemap(ImageRecord& record) {
  const std::string& name = record.settings.fileName;
  const int32_t d = name[name.size() - 12] & 3;
  DecodedImage image;
  if (!DecodeFile(name, false, image)) return 0;
  record.channels = image.channels;
  const int32_t cw = image.width / 4, rh = image.height / 3;
  // Every copy reads an s x s cell at (cw c, rh r): only cells of equal width and height stay
  // inside the picture.
  if (cw <= 0 || cw != rh) {
    imageFailure = "the picture (" + std::to_string(image.width) + "x" + std::to_string(image.height) +
                   ") is not a cross of 4 x 3 square cells";
    return 0;
  }
  const int32_t s = cw;
  AllocateCubeFaces(record.glId, s);
  struct Cell {
    int32_t column;
    int32_t row;
  };
  const Cell cells[6] = {{(d + 1) & 3, 1}, {(d - 1) & 3, 1}, {d, 0}, {d, 2}, {d, 1}, {(d - 2) & 3, 1}};
  for (int32_t face = 0; face < 6; ++face)
    UploadIntoFace(image, cw * cells[face].column, rh * cells[face].row, record.glId, face, s, s);
  record.width = record.height = s;
  return static_cast<int64_t>(s) * s * 24;
}

// Six images whose names carry R, L, U, D, F, B (+X, -X, +Y, -Y, +Z, -Z) before "-FACE". A face
// that cannot be read stays undefined, and one smaller than the cube map fills only its corner; the
// others load. Each such face gets its own line, naming its file and why.
int64_t LoadSixFaceCubemap(ImageRecord& record) {
  static const char kFaceLetters[] = "RLUDFB";
  static const char* const kFaceAxes[6] = {"+X", "-X", "+Y", "-Y", "+Z", "-Z"};
  const std::string& name = record.settings.fileName;
  DecodedImage faces[6];
  std::string faceNames[6];
  std::string failures[6];
  int32_t s = 0;
  for (int32_t i = 0; i < 6; ++i) {
    faceNames[i] = name;
    faceNames[i][faceNames[i].size() - 10] = kFaceLetters[i];
    if (!DecodeFile(faceNames[i], false, faces[i])) {
      failures[i] = imageFailure;
      continue;
    }
    record.channels = std::max(record.channels, faces[i].channels);
    s = std::max({s, faces[i].width, faces[i].height});
  }
  for (int32_t i = 0; i < 6; ++i) {
    if (!faces[i].pixels) {
      LogPrintf(GetLog(), "[Texture] cube face %s (%s) of %s stays undefined: %s\n", faceNames[i].c_str(), kFaceAxes[i],
                name.c_str(), failures[i].c_str());
    } else if (faces[i].width != s || faces[i].height != s) {
      LogPrintf(GetLog(), "[Texture] cube face %s (%s) of %s is partly undefined: size differs (%dx%d vs %dx%d)\n",
                faceNames[i].c_str(), kFaceAxes[i], name.c_str(), faces[i].width, faces[i].height, s, s);
    }
  }
  if (s == 0) return 0;
  AllocateCubeFaces(record.glId, s);
  for (int32_t i = 0; i < 6; ++i) {
    if (!faces[i].pixels) continue;
    UploadIntoFace(faces[i], 0, 0, record.glId, i, faces[i].width, faces[i].height);
  }
  record.width = record.height = s;
  return static_cast<int64_t>(s) * s * 24;
}

// The next mipmap level of an RGBA8 picture, GL's size (half, rounded down, at least 1): every
// texel the rounded mean of the 2 x 2 texels it covers (the last row or column of an odd size
// left out, a side of 1 averaging with itself).
std::vector<stbi_uc> HalfLevel(const stbi_uc* pixels, int32_t width, int32_t height, int32_t& halfWidth,
                               int32_t& halfHeight) {
  halfWidth = std::max(width / 2, 1);
  halfHeight = std::max(height / 2, 1);
  std::vector<stbi_uc> half(static_cast<size_t>(halfWidth) * halfHeight * 4);
  const size_t row = static_cast<size_t>(width) * 4;
  for (int32_t y = 0; y < halfHeight; ++y) {
    const stbi_uc* top = pixels + row * static_cast<size_t>(std::min(2 * y, height - 1));
    const stbi_uc* bottom = pixels + row * static_cast<size_t>(std::min(2 * y + 1, height - 1));
    stbi_uc* out = half.data() + static_cast<size_t>(y) * halfWidth * 4;
    for (int32_t x = 0; x < halfWidth; ++x) {
      const size_t left = static_cast<size_t>(std::min(2 * x, width - 1)) * 4;
      const size_t right = static_cast<size_t>(std::min(2 * x + 1, width - 1)) * 4;
      for (size_t c = 0; c < 4; ++c)
        out[static_cast<size_t>(x) * 4 + c] =
            static_cast<stbi_uc>((top[left + c] + top[right + c] + bottom[left + c] + bottom[right + c] + 2) / 4);
    }
  }
  return half;
}

// The mipmap levels below level 0, down to 1 x 1, made here rather than by glGenerateMipmap: the
// driver's first generation (llvmpipe compiles its blit then) held the start-up for a tenth of a
// second or more, and every later one cost more than the box filter does here.
void UploadMipmapLevels(const DecodedImage& image) {
  std::vector<stbi_uc> level;
  const stbi_uc* pixels = image.pixels;
  int32_t width = image.width, height = image.height;
  for (GLint n = 1; width > 1 || height > 1; ++n) {
    int32_t halfWidth = 0, halfHeight = 0;
    level = HalfLevel(pixels, width, height, halfWidth, halfHeight);
    width = halfWidth;
    height = halfHeight;
    pixels = level.data();
    SetUnpackState(pixels);
    glTexImage2D(GL_TEXTURE_2D, n, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  }
}

int64_t Load2DImage(ImageRecord& record) {
  DecodedImage image;
  if (!DecodeFile(record.settings.fileName, true, image)) return 0;
  const TextureSettings& settings = record.settings;
  const bool mipmaps = TexFilterUsesMipmaps(settings.filter);
  glBindTexture(GL_TEXTURE_2D, record.glId);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, TexWrapToGL(settings.wrapU));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, TexWrapToGL(settings.wrapV));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, TexFilterToGL(settings.filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, TexFilterMagToGL(settings.filter));
  SetUnpackState(image.pixels);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels);
  if (mipmaps) UploadMipmapLevels(image);
  glBindTexture(GL_TEXTURE_2D, 0);
  record.width = image.width;
  record.height = image.height;
  record.channels = image.channels;
  const int64_t bytes = static_cast<int64_t>(image.width) * image.height * 4;
  return mipmaps ? bytes * 2 : bytes;
}

void EraseRecord(std::vector<ImageRecord*>& registry, const ImageRecord* record) {
  auto it = std::find(registry.begin(), registry.end(), record);
  if (it != registry.end()) registry.erase(it);
}

}  // namespace

void InstallImagePrefetch() { SetPrefetchHooks({&DecodePrefetched, &DropPrefetched}); }

int32_t PrefetchedImageCount() {
  const std::lock_guard<std::mutex> guard(prefetchedLock);
  return static_cast<int32_t>(prefetchedImages.size());
}

int32_t ImageKindFromName(const std::string& name) {
  if (EndsWith(name, "INNK.png")) return kImageMarked;
  if (EndsWith(name, "RGBH.png")) return kImagePbrFirst;
  if (EndsWith(name, "NNOK.png")) return kImagePbrSecond;
  if (name.size() >= 15 && (EndsWith(name, "-FACE.png") || EndsWith(name, "-FACE.jpg"))) return kImageCubeSixFaces;
  if (name.size() >= 17 && (EndsWith(name, "-CANVAS.png") || EndsWith(name, "-CANVAS.jpg"))) return kImageCubeCross;
  return kImageOrdinary;
}

const std::vector<ImageRecord*>& ImageRegistry() { return imageRegistry; }
const std::vector<ImageRecord*>& CubemapRegistry() { return cubemapRegistry; }
int64_t ImageVideoMemory() { return videoMemoryTotal; }

void Texture::AllocImage() {
  if (image && image->settings.Equals(settings)) return;
  ReleaseImage();
  if (settings.fileName.empty()) return;

  for (ImageRecord* record : imageRegistry) {
    if (!record->settings.Equals(settings)) continue;
    record->users.push_back(this);
    image = record;
    return;
  }

  auto* record = new ImageRecord;
  record->settings = settings;
  record->kind = ImageKindFromName(settings.fileName);
  glGenTextures(1, &record->glId);
  imageFailure = "nothing of it can be used";
  int64_t bytes = 0;
  if (record->kind == kImageCubeCross)
    bytes = LoadCrossCubemap(*record);
  else if (record->kind == kImageCubeSixFaces)
    bytes = LoadSixFaceCubemap(*record);
  else
    bytes = Load2DImage(*record);
  record->bytes = bytes;

  // One line per image, written once the outcome is known.
  if (bytes > 0) {
    videoMemoryTotal += bytes;
    LogPrintf(GetLog(), "[Texture] alloc image %s (%dx%d) --> vram=%dMo (+%dMo)\n", settings.fileName.c_str(),
              record->width, record->height, Megabytes(videoMemoryTotal), Megabytes(bytes));
  } else {
    record->width = record->height = 0;
    LogPrintf(GetLog(), "[Texture] alloc image %s FAILED! %s\n", settings.fileName.c_str(), imageFailure.c_str());
  }
  // A failed record stays too, so that the same settings are not tried again.
  record->users.push_back(this);
  image = record;
  imageRegistry.push_back(record);
}

void Texture::ReleaseImage() {
  if (!image) return;
  ImageRecord* record = image;
  image = nullptr;
  auto it = std::find(record->users.begin(), record->users.end(), this);
  if (it != record->users.end()) record->users.erase(it);
  if (!record->users.empty()) return;
  EraseRecord(imageRegistry, record);
  FreeImage(record);
}

void Texture::AllocCubemap(Framebuffer* source) {
  ReleaseCubemap();
  if (!source || !source->EnsureGLObjects()) return;
  auto* record = new ImageRecord;
  record->settings = settings;
  record->kind = kImageCubeTarget;
  record->channels = 4;
  const int32_t s = std::max(source->width, source->height);
  record->width = record->height = s;
  record->bytes = static_cast<int64_t>(s) * s * 24;
  videoMemoryTotal += record->bytes;
  LogPrintf(GetLog(), "[Texture] alloc cubemap %s (%dx%d) --> vram=%dMo (+%dMo)\n", source->name.c_str(), s, s,
            Megabytes(videoMemoryTotal), Megabytes(record->bytes));
  glGenTextures(1, &record->glId);
  AllocateCubeFaces(record->glId, s);
  record->users.push_back(this);
  cubemap = record;
  cubemapRegistry.push_back(record);
}

void Texture::ReleaseCubemap() {
  if (!cubemap) return;
  ImageRecord* record = cubemap;
  cubemap = nullptr;
  EraseRecord(cubemapRegistry, record);
  FreeImage(record);
}

void FreeImage(ImageRecord* record) {
  if (!record) return;
  videoMemoryTotal -= record->bytes;
  LogPrintf(GetLog(), "[Texture] free image %s --> vram=%dMo\n", record->settings.fileName.c_str(),
            Megabytes(videoMemoryTotal));
  // Textures may outlive the window (statics); their GL names died with the context.
  if (record->glId != 0 && IsGlContextAlive()) glDeleteTextures(1, &record->glId);
  delete record;
}

void FreeAllImages() {
  std::vector<ImageRecord*> images, cubemaps;
  images.swap(imageRegistry);
  cubemaps.swap(cubemapRegistry);
  for (ImageRecord* record : images) {
    for (Texture* user : record->users) {
      if (user->image == record) user->image = nullptr;
    }
    FreeImage(record);
  }
  for (ImageRecord* record : cubemaps) {
    for (Texture* user : record->users) {
      if (user->cubemap == record) user->cubemap = nullptr;
    }
    FreeImage(record);
  }
}
