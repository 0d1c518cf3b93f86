// Encoders and the mounted fixture archive of the texture tests.
#include "ImageFixture.h"

#include <stb/stb_image_write.h>

#include <memory>

#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "gpu/Images.h"
#include "support/ArchiveFixture.h"

namespace {
// stb callback that appends each encoded chunk to the std::string passed as context, so the whole
// file ends up in one string.
void Append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// Namespace-level so the static mount functions can share them and the archive outlives any one
// test.
std::unique_ptr<ScratchDir> scratch;
DataArchiveScope archiveScope;
}  // namespace

std::string EncodePng(const Picture& picture) {
  std::string out;
  // One byte per channel, so the row stride is width*4.
  stbi_write_png_to_func(&Append, &out, picture.width, picture.height, 4, picture.pixels.data(), picture.width * 4);
  return out;
}

std::string EncodeGrayPng(int width, int height, uint8_t value) {
  // One channel per pixel, so decoders see a grey file.
  std::vector<uint8_t> gray(static_cast<size_t>(width) * height, value);
  std::string out;
  stbi_write_png_to_func(&Append, &out, width, height, 1, gray.data(), width);
  return out;
}

std::string EncodeJpeg(const Picture& picture) {
  std::string out;
  // Quality 100 keeps full chroma resolution, so flat 8x8 blocks come back within a step or two.
  stbi_write_jpg_to_func(&Append, &out, picture.width, picture.height, 4, picture.pixels.data(), 100);
  return out;
}

void ImageArchiveTest::MountArchive(const std::map<std::string, std::string>& files) {
  // Resets the previous layer and makes a fresh scratch directory, so a second mount replaces the
  // first instead of stacking on it.
  ResetArchiveLayer();
  scratch = std::make_unique<ScratchDir>();
  for (const auto& [path, content] : files) scratch->Write("pack/DataFarvoyage/" + path, content);
  const std::string archive = scratch->path() + "/fixture.sts";
  // ASSERT inside a void function returns early on failure, leaving the archive unmounted.
  ASSERT_TRUE(PackEncryptedArchive(scratch->path() + "/pack", archive, kDataArchivePassword));
  archiveScope.Enter("DataFarvoyage", archive);
}

void ImageArchiveTest::MountShowArchive(const std::string& archive) { archiveScope.Enter("DataFarvoyage", archive); }

void ImageArchiveTest::UnmountArchive() {
  // Leave runs first, so the scratch directory that holds the archive file outlives the mount.
  archiveScope.Leave();
  scratch.reset();
}

void ImageArchiveTest::SetUp() {
  GpuTest::SetUp();
  // The log is cleared so each test's log checks see only its own lines.
  ClearLog();
}

void ImageArchiveTest::TearDown() {
  // Every test releases its textures; what is left would leak into the next test's counts.
  EXPECT_TRUE(ImageRegistry().empty());
  EXPECT_TRUE(CubemapRegistry().empty());
  EXPECT_EQ(ImageVideoMemory(), 0);
  // Freed after the checks, so a leak fails its own test yet does not distort the next test's
  // counts.
  FreeAllImages();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  GpuTest::TearDown();
}

std::vector<Rgba> ReadTexels(uint32_t texture, int face, int width, int height) {
  std::vector<Rgba> texels(static_cast<size_t>(width) * height);
  const GLenum binding = face < 0 ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP;
  // Face -1 selects the 2D target; faces 0..5 are added to POSITIVE_X in GL's order +X, -X, +Y,
  // -Y, +Z, -Z.
  const GLenum target = face < 0 ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face);
  glBindTexture(binding, texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(target, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(binding, 0);
  return texels;
}

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  // The search resumes one character past each match, so overlaps count: "aaa" contains "aa"
  // twice.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}
