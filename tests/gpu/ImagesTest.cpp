// Image files from an encrypted fixture archive: PNG and JPEG decoded to RGBA8 and flipped for GL,
// shared by settings and freed with their last texture, the video-memory count, cube maps from six
// face files and from one cross image, cube maps made for a framebuffer, and files that fail.
#include <gtest/gtest.h>

#include <epoxy/gl.h>
#include <stb/stb_image.h>

#include <chrono>
#include <cstdlib>
#include <iterator>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "ImageFixture.h"
#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "gpu/Framebuffer.h"
#include "gpu/Images.h"
#include "gpu/Texture.h"
#include "support/TestPaths.h"

namespace {

const Rgba kQuad[2][4] = {
    {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 128}},  // top row
    {{10, 20, 30, 255}, {40, 50, 60, 255}, {70, 80, 90, 0}, {200, 100, 50, 255}},  // bottom row
};

Picture QuadPicture() {
  Picture p(4, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) p.At(x, y) = kQuad[y][x];
  return p;
}

// Cells of the 4 x 3 cross, 4 pixels square; each cell its own colour.
Rgba CellColor(int column, int row) {
  return {static_cast<uint8_t>(10 + 60 * column), static_cast<uint8_t>(20 + 80 * row), 200, 255};
}

Picture CrossPicture(int cell) {
  Picture p(4 * cell, 3 * cell);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) p.Fill(c * cell, r * cell, cell, cell, CellColor(c, r));
  return p;
}

const char kFaceLetters[] = "RLUDFB";
Rgba FaceColor(int face) { return {static_cast<uint8_t>(40 * face), static_cast<uint8_t>(250 - 40 * face), 99, 255}; }

std::map<std::string, std::string> FixtureFiles() {
  std::map<std::string, std::string> files;
  files["img/quad.png"] = EncodePng(QuadPicture());
  files["img/gray.png"] = EncodeGrayPng(2, 2, 77);
  Picture blocks(16, 8, {220, 30, 40, 255});
  blocks.Fill(8, 0, 8, 8, {30, 60, 210, 255});
  files["img/blocks.jpg"] = EncodeJpeg(blocks);
  files["img/broken.png"] = "\x89PNG\r\n\x1a\n this is not an image at all";
  files["cube/sky1-CANVAS.png"] = EncodePng(CrossPicture(4));
  files["cube/sky0-CANVAS.png"] = EncodePng(CrossPicture(4));
  files["cube/tall2-CANVAS.png"] = EncodePng(Picture(16, 8, {1, 2, 3, 255}));  // cells of 4 x 2
  files["cube/junk1-CANVAS.png"] = "not a picture";
  for (int i = 0; i < 6; ++i) {
    // The front face is larger: every face is sized to the largest.
    const int size = kFaceLetters[i] == 'F' ? 8 : 4;
    files[std::string("cube/room") + kFaceLetters[i] + "-FACE.png"] = EncodePng(Picture(size, size, FaceColor(i)));
  }
  for (int i = 0; i < 3; ++i)
    files[std::string("cube/part") + kFaceLetters[i] + "-FACE.jpg"] = EncodeJpeg(Picture(8, 8, FaceColor(i)));
  // Faces that cannot be read whole: U does not decode, D is missing, F is smaller than the others.
  for (const char letter : {'R', 'L', 'B'})
    files[std::string("cube/mix") + letter + "-FACE.png"] = EncodePng(Picture(8, 8, FaceColor(0)));
  files["cube/mixU-FACE.png"] = "\x89PNG\r\n\x1a\n not a face";
  files["cube/mixF-FACE.png"] = EncodePng(Picture(4, 4, FaceColor(4)));
  return files;
}

class ImagesTest : public ImageArchiveTest {
 public:
  static void SetUpTestSuite() {
    GpuTest::SetUpTestSuite();
    MountArchive(FixtureFiles());
  }
  static void TearDownTestSuite() {
    UnmountArchive();
    GpuTest::TearDownTestSuite();
  }
};

Texture MakeTexture(const std::string& file, int32_t filter = 1) {
  Texture t;
  t.settings.fileName = file;
  t.settings.filter = filter;
  return t;
}

bool Near(const Rgba& a, const Rgba& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
         std::abs(a.a - b.a) <= tolerance;
}

TEST(ImageKind, FromTheEndOfTheName) {
  const struct {
    const char* name;
    int32_t kind;
  } cases[] = {
      {"", 0},
      {"img/rock.png", 0},
      {"img/rockINNK.png", 1},
      {"img/rockRGBH.png", 2},
      {"img/rockNNOK.png", 3},
      {"img/rockINNK.jpg", 0},
      {"abcd1-CANVAS.png", 0},   // 16 characters: too short for a cross
      {"abcde1-CANVAS.png", 5},  // 17
      {"abcde1-CANVAS.jpg", 5},
      {"abcdX-FACE.png", 0},   // 14: too short for six faces
      {"abcdeX-FACE.png", 6},  // 15
      {"abcdeX-FACE.jpg", 6},
      {"sky1-CANVAS.bmp", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ImageKindFromName(c.name), c.kind) << c.name;
}

TEST(TextureSettings, FilterAndWrapModesMapToGL) {
  const struct {
    int32_t mode, min, mag;
    bool mipmaps;
  } filters[] = {
      {0, GL_NEAREST, GL_NEAREST, false},
      {1, GL_LINEAR, GL_LINEAR, false},
      {2, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, true},
      {3, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, true},
      {4, GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST, true},
      {5, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, true},
      {6, GL_LINEAR, GL_LINEAR, false},
      {-1, GL_LINEAR, GL_LINEAR, false},
  };
  for (const auto& f : filters) {
    EXPECT_EQ(TexFilterToGL(f.mode), f.min) << f.mode;
    EXPECT_EQ(TexFilterMagToGL(f.mode), f.mag) << f.mode;
    EXPECT_EQ(TexFilterUsesMipmaps(f.mode), f.mipmaps) << f.mode;
  }
  EXPECT_EQ(TexWrapToGL(0), GL_CLAMP_TO_EDGE);
  EXPECT_EQ(TexWrapToGL(1), GL_MIRRORED_REPEAT);
  EXPECT_EQ(TexWrapToGL(2), GL_REPEAT);
  EXPECT_EQ(TexWrapToGL(7), GL_REPEAT);

  TextureSettings a, b;
  EXPECT_TRUE(a.Equals(b));
  for (int field = 0; field < 5; ++field) {
    TextureSettings c;
    if (field == 0) c.fileName = "x";
    if (field == 1) c.bufferName = "x";
    if (field == 2) c.filter = 0;
    if (field == 3) c.wrapU = 0;
    if (field == 4) c.wrapV = 0;
    EXPECT_FALSE(a.Equals(c)) << field;
    b.Assign(c);
    EXPECT_TRUE(b.Equals(c)) << field;
  }
}

TEST_F(ImagesTest, PngDecodesToItsPixelsBottomRowFirst) {
  Texture t = MakeTexture("img/quad.png", 0);
  const uint32_t id = t.GetGLTexture();
  ASSERT_NE(id, 0u);
  EXPECT_EQ(t.GetWidth(), 4);
  EXPECT_EQ(t.GetHeight(), 2);
  EXPECT_EQ(t.GetKind(), 0);
  EXPECT_EQ(t.image->channels, 4);
  const std::vector<Rgba> texels = ReadTexels(id, -1, 4, 2);
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(texels[x], kQuad[1][x]) << "bottom row, x " << x;
    EXPECT_EQ(texels[4 + x], kQuad[0][x]) << "top row, x " << x;
  }
  EXPECT_NE(LogText().find("[Texture] alloc image img/quad.png (4x2) --> vram=0Mo (+0Mo)\n"), std::string::npos)
      << LogText();
  EXPECT_EQ(ImageVideoMemory(), 4 * 2 * 4);

  // The flip is the loader's own: another reader of the same PNG still gets the top row first.
  const std::string png = EncodePng(QuadPicture());
  int w = 0, h = 0, n = 0;
  stbi_uc* direct = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), static_cast<int>(png.size()),
                                          &w, &h, &n, 4);
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(direct[0], kQuad[0][0].r);
  EXPECT_EQ(direct[1], kQuad[0][0].g);
  EXPECT_EQ(direct[2], kQuad[0][0].b);
  stbi_image_free(direct);

  // A grey file still comes out as RGBA with an opaque alpha.
  Texture gray = MakeTexture("img/gray.png");
  const std::vector<Rgba> grayTexels = ReadTexels(gray.GetGLTexture(), -1, 2, 2);
  EXPECT_EQ(grayTexels[3], (Rgba{77, 77, 77, 255}));
  EXPECT_EQ(gray.image->channels, 1);
}

TEST_F(ImagesTest, JpegDecodesToItsBlocks) {
  Texture t = MakeTexture("img/blocks.jpg");
  const uint32_t id = t.GetGLTexture();
  ASSERT_EQ(t.GetWidth(), 16);
  ASSERT_EQ(t.GetHeight(), 8);
  const std::vector<Rgba> texels = ReadTexels(id, -1, 16, 8);
  for (int y = 0; y < 8; ++y) {
    EXPECT_TRUE(Near(texels[y * 16 + 2], {220, 30, 40, 255}, 4)) << y;
    EXPECT_TRUE(Near(texels[y * 16 + 13], {30, 60, 210, 255}, 4)) << y;
  }
}

TEST_F(ImagesTest, SameFileAndSettingsShareOneDecodeOtherSettingsDoNot) {
  Texture a = MakeTexture("img/quad.png");
  Texture b = MakeTexture("img/quad.png");
  Texture c = MakeTexture("img/quad.png", 5);
  Texture d = MakeTexture("img/quad.png");
  d.settings.wrapV = 0;
  const uint32_t idA = a.GetGLTexture();
  EXPECT_EQ(b.GetGLTexture(), idA);
  EXPECT_EQ(a.image, b.image);
  EXPECT_EQ(a.image->users.size(), 2u);
  EXPECT_NE(c.GetGLTexture(), idA);
  EXPECT_NE(d.GetGLTexture(), idA);
  EXPECT_NE(c.image, d.image);
  EXPECT_EQ(ImageRegistry().size(), 3u);
  EXPECT_EQ(CountOf(LogText(), "alloc image img/quad.png"), 3);
  // Mode 5 builds mipmaps: twice the RGBA size.
  EXPECT_EQ(a.image->bytes, 32);
  EXPECT_EQ(c.image->bytes, 64);
  EXPECT_EQ(ImageVideoMemory(), 32 + 64 + 32);

  // A copy of an image texture is one more user of the same decode.
  {
    Texture copy(a);
    EXPECT_EQ(copy.image, a.image);
    EXPECT_EQ(a.image->users.size(), 3u);
    EXPECT_EQ(copy.GetGLTexture(), idA);
  }
  EXPECT_EQ(a.image->users.size(), 2u);
}

TEST_F(ImagesTest, MipmapLevelsAverageTheLevelAboveDownToOneTexel) {
  Texture t = MakeTexture("img/quad.png", 5);
  const uint32_t id = t.GetGLTexture();
  ASSERT_NE(id, 0u);
  glBindTexture(GL_TEXTURE_2D, id);
  // 4 x 2, then 2 x 1 and 1 x 1: a complete chain, so that mipmapped sampling sees the picture.
  GLint w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &w1);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_HEIGHT, &h1);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &w2);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_HEIGHT, &h2);
  EXPECT_EQ(w1, 2);
  EXPECT_EQ(h1, 1);
  EXPECT_EQ(w2, 1);
  EXPECT_EQ(h2, 1);
  Rgba level1[2] = {}, level2[1] = {};
  glGetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, level1);
  glGetTexImage(GL_TEXTURE_2D, 2, GL_RGBA, GL_UNSIGNED_BYTE, level2);
  glBindTexture(GL_TEXTURE_2D, 0);
  // Each texel the rounded mean of the 2 x 2 above it; a side of 1 averages with itself.
  auto mean = [](int a, int b, int c, int d) { return static_cast<uint8_t>((a + b + c + d + 2) / 4); };
  for (int x = 0; x < 2; ++x) {
    const Rgba& a = kQuad[0][2 * x];
    const Rgba& b = kQuad[0][2 * x + 1];
    const Rgba& c = kQuad[1][2 * x];
    const Rgba& d = kQuad[1][2 * x + 1];
    const Rgba expected{mean(a.r, b.r, c.r, d.r), mean(a.g, b.g, c.g, d.g), mean(a.b, b.b, c.b, d.b),
                        mean(a.a, b.a, c.a, d.a)};
    EXPECT_EQ(level1[x], expected) << "level 1, x " << x;
  }
  const Rgba& l = level1[0];
  const Rgba& r = level1[1];
  EXPECT_EQ(level2[0], (Rgba{mean(l.r, r.r, l.r, r.r), mean(l.g, r.g, l.g, r.g), mean(l.b, r.b, l.b, r.b),
                             mean(l.a, r.a, l.a, r.a)}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ImagesTest, ImageIsFreedWithItsLastTexture) {
  Texture a = MakeTexture("img/quad.png");
  Texture b = MakeTexture("img/quad.png");
  const uint32_t id = a.GetGLTexture();
  b.GetGLTexture();
  a.ReleaseSource();
  EXPECT_EQ(a.image, nullptr);
  EXPECT_EQ(ImageRegistry().size(), 1u);
  EXPECT_TRUE(glIsTexture(id));
  EXPECT_EQ(CountOf(LogText(), "[Texture] free image"), 0);
  b.ReleaseSource();
  EXPECT_TRUE(ImageRegistry().empty());
  EXPECT_FALSE(glIsTexture(id));
  EXPECT_NE(LogText().find("[Texture] free image img/quad.png --> vram=0Mo\n"), std::string::npos) << LogText();

  // A changed filter is another record: the old one goes with its only user.
  // (Addresses prove nothing here: the allocator may hand the freed record's block back.)
  Texture c = MakeTexture("img/quad.png");
  c.GetGLTexture();
  ASSERT_NE(c.image, nullptr);
  const int32_t firstFilter = c.image->settings.filter;
  ASSERT_NE(firstFilter, 0);
  ClearLog();
  c.settings.filter = 0;
  c.GetGLTexture();
  ASSERT_NE(c.image, nullptr);
  EXPECT_EQ(c.image->settings.filter, 0);
  EXPECT_EQ(CountOf(LogText(), "[Texture] alloc image img/quad.png ("), 1) << LogText();
  EXPECT_EQ(CountOf(LogText(), "[Texture] free image img/quad.png"), 1) << LogText();
  EXPECT_EQ(ImageRegistry().size(), 1u);
  EXPECT_EQ(ImageVideoMemory(), 32);
}

// The failure line tells a missing file from one that does not decode, naming the file.
TEST_F(ImagesTest, BrokenOrMissingFilesFailOnceAndStayFailed) {
  const std::map<std::string, std::string> causes = {
      {"img/broken.png", "can't decode img/broken.png as a picture ("},
      {"img/missing.png", "can't read img/missing.png: not in the data archive\n"}};
  for (const auto& [nameText, cause] : causes) {
    const char* name = nameText.c_str();
    ClearLog();
    Texture a = MakeTexture(name);
    Texture b = MakeTexture(name);
    a.GetGLTexture();
    b.GetGLTexture();
    ASSERT_NE(a.image, nullptr) << name;
    EXPECT_EQ(a.image, b.image) << name;
    EXPECT_EQ(a.image->bytes, 0) << name;
    EXPECT_EQ(a.GetWidth(), 0) << name;
    EXPECT_EQ(a.ReadPixels(), nullptr) << name;
    EXPECT_EQ(ImageVideoMemory(), 0) << name;
    EXPECT_EQ(CountOf(LogText(), std::string("[Texture] alloc image ") + name + " FAILED! " + cause), 1) << LogText();
  }
}

TEST_F(ImagesTest, CrossImageGivesSixFacesByTheDigit) {
  // Columns of +X, -X, +Y, -Y, +Z, -Z and their rows, for digits 1 and 0.
  const struct {
    const char* file;
    int cells[6][2];
  } cases[] = {
      {"cube/sky1-CANVAS.png", {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}}},
      {"cube/sky0-CANVAS.png", {{1, 1}, {3, 1}, {0, 0}, {0, 2}, {0, 1}, {2, 1}}},
  };
  for (const auto& c : cases) {
    Texture t = MakeTexture(c.file);
    const uint32_t id = t.GetGLTexture();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(t.GetKind(), 5) << c.file;
    EXPECT_EQ(t.GetWidth(), 4) << c.file;
    EXPECT_EQ(t.image->bytes, 4 * 4 * 24) << c.file;
    for (int face = 0; face < 6; ++face) {
      const std::vector<Rgba> texels = ReadTexels(id, face, 4, 4);
      const Rgba expected = CellColor(c.cells[face][0], c.cells[face][1]);
      EXPECT_EQ(texels[0], expected) << c.file << " face " << face;
      EXPECT_EQ(texels[15], expected) << c.file << " face " << face;
    }
    EXPECT_EQ(t.ReadPixels(), nullptr);  // a cube is not one 2D picture
  }
  EXPECT_EQ(CountOf(LogText(), "(4x4) --> vram=0Mo (+0Mo)"), 2) << LogText();
}

// Pictures that the archive's prefetch workers decode during a load give the same texels as the
// loader's own decode: 2D pictures bottom row first, cube crosses unflipped, grey files as RGBA.
// What the load does not take goes with its end; a file that does not decode is left to the loader.
TEST_F(ImagesTest, PicturesDecodedAheadMatchTheLoadersOwnDecode) {
  struct Case {
    const char* file;
    int face;  // -1: a 2D picture
    int width, height;
  };
  const Case cases[] = {{"img/quad.png", -1, 4, 2},
                        {"img/gray.png", -1, 2, 2},
                        {"img/blocks.jpg", -1, 16, 8},
                        {"cube/sky1-CANVAS.png", 2, 4, 4}};
  auto texels = [](const Case& c) {
    Texture t = MakeTexture(c.file, 0);
    const uint32_t id = t.GetGLTexture();
    EXPECT_NE(id, 0u) << c.file;
    return ReadTexels(id, c.face, c.width, c.height);
  };  // the texture and its image go here: the next load decodes again
  std::vector<std::vector<Rgba>> own;
  for (const Case& c : cases) own.push_back(texels(c));

  InstallImagePrefetch();
  DataArchive& archive = GetDataArchive();
  archive.BeginLoad();
  archive.PrefetchFiles({"img/quad.png", "img/gray.png", "img/blocks.jpg", "cube/sky1-CANVAS.png", "img/broken.png",
                         "cube/sky0-CANVAS.png"});
  // Waits for the workers (a fault shows as a failure, not a hang): the reads below must find the
  // pictures decoded, not decode them here.
  for (int i = 0; i < 2000 && PrefetchedImageCount() < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(PrefetchedImageCount(), 5) << "every decodable picture, the broken one not";
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(texels(cases[i]), own[i]) << cases[i].file;
  EXPECT_EQ(PrefetchedImageCount(), 1) << "taken by the reads";
  ClearLog();
  Texture broken = MakeTexture("img/broken.png");
  broken.GetGLTexture();
  EXPECT_EQ(broken.GetWidth(), 0);
  EXPECT_EQ(CountOf(LogText(), "[Texture] alloc image img/broken.png FAILED! can't decode img/broken.png"), 1)
      << LogText();
  archive.EndLoad();
  EXPECT_EQ(PrefetchedImageCount(), 0) << "sky0 was never read: it goes with the load";
  SetPrefetchHooks({});
}

TEST_F(ImagesTest, CrossImageThatIsNotFourByThreeOrNotDecodableFails) {
  const std::map<std::string, std::string> causes = {
      {"cube/tall2-CANVAS.png", "the picture (16x8) is not a cross of 4 x 3 square cells\n"},
      {"cube/junk1-CANVAS.png", "can't decode cube/junk1-CANVAS.png as a picture ("}};
  for (const auto& [nameText, cause] : causes) {
    const char* name = nameText.c_str();
    ClearLog();
    Texture t = MakeTexture(name);
    t.GetGLTexture();
    ASSERT_NE(t.image, nullptr);
    EXPECT_EQ(t.image->bytes, 0) << name;
    EXPECT_EQ(t.GetWidth(), 0) << name;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << name;
    EXPECT_EQ(CountOf(LogText(), std::string("[Texture] alloc image ") + name + " FAILED! " + cause), 1) << LogText();
  }
}

TEST_F(ImagesTest, SixFaceFilesGiveSixFacesSizedToTheLargest) {
  // The letter in the texture's own name is a placeholder: the faces are always R L U D F B.
  Texture t = MakeTexture("cube/roomQ-FACE.png");
  const uint32_t id = t.GetGLTexture();
  EXPECT_EQ(t.GetKind(), 6);
  EXPECT_EQ(t.GetWidth(), 8);
  EXPECT_EQ(t.image->bytes, 8 * 8 * 24);
  for (int face = 0; face < 6; ++face) {
    const std::vector<Rgba> texels = ReadTexels(id, face, 8, 8);
    EXPECT_EQ(texels[0], FaceColor(face)) << "face " << face;
    EXPECT_EQ(texels[3 * 8 + 3], FaceColor(face)) << "face " << face;
    if (kFaceLetters[face] == 'F') {
      EXPECT_EQ(texels[63], FaceColor(face));
    }
  }

  // Only R, L and U exist: those load, the others stay undefined, and the cube still counts.
  Texture part = MakeTexture("cube/partX-FACE.jpg");
  const uint32_t partId = part.GetGLTexture();
  EXPECT_EQ(part.image->bytes, 8 * 8 * 24);
  for (int face = 0; face < 3; ++face)
    EXPECT_TRUE(Near(ReadTexels(partId, face, 8, 8)[9], FaceColor(face), 4)) << "face " << face;
}

TEST_F(ImagesTest, EachCubeFaceThatCannotBeReadWholeIsNamedWithItsCause) {
  Texture t = MakeTexture("cube/mixX-FACE.png");
  const uint32_t id = t.GetGLTexture();
  EXPECT_EQ(t.GetWidth(), 8);
  const std::string log = LogText();
  const struct {
    const char* face;
    const char* cause;
  } lines[] = {
      {"cube/mixU-FACE.png (+Y)", "stays undefined: can't decode cube/mixU-FACE.png as a picture ("},
      {"cube/mixD-FACE.png (-Y)", "stays undefined: can't read cube/mixD-FACE.png: not in the data archive\n"},
      {"cube/mixF-FACE.png (+Z)", "is partly undefined: size differs (4x4 vs 8x8)\n"},
  };
  for (const auto& line : lines)
    EXPECT_EQ(CountOf(log, std::string("[Texture] cube face ") + line.face + " of cube/mixX-FACE.png " + line.cause), 1)
        << log;
  EXPECT_EQ(CountOf(log, "[Texture] cube face "), 3) << log;
  EXPECT_EQ(CountOf(log, "[Texture] alloc image cube/mixX-FACE.png (8x8)"), 1) << log;
  // The faces read whole load; the smaller one fills its corner.
  EXPECT_EQ(ReadTexels(id, 0, 8, 8)[63], FaceColor(0));
  EXPECT_EQ(ReadTexels(id, 4, 8, 8)[0], FaceColor(4));
}

TEST_F(ImagesTest, CubemapForAFramebufferIsOwnedByItsTexture) {
  Framebuffer target;
  Texture t;
  t.AllocCubemap(&target);  // never created: not complete
  EXPECT_EQ(t.cubemap, nullptr);
  t.AllocCubemap(nullptr);
  EXPECT_EQ(t.cubemap, nullptr);

  target.Create("Probe", 8, 4, kFbColor);
  target.GetColorTexture(0);
  ASSERT_TRUE(target.IsComplete());
  t.AllocCubemap(&target);
  ASSERT_NE(t.cubemap, nullptr);
  EXPECT_EQ(t.GetKind(), 4);
  EXPECT_EQ(t.GetWidth(), 8);
  EXPECT_EQ(t.GetHeight(), 8);
  EXPECT_EQ(ImageVideoMemory(), 8 * 8 * 24);
  EXPECT_EQ(CubemapRegistry().size(), 1u);
  EXPECT_NE(LogText().find("[Texture] alloc cubemap Probe (8x8) --> vram=0Mo (+0Mo)\n"), std::string::npos);
  // Without a name the cube map is what the texture stands on.
  EXPECT_EQ(t.GetGLTexture(), t.cubemap->glId);
  EXPECT_TRUE(t.HasSource());

  const uint32_t id = t.cubemap->glId;
  t.ReleaseCubemap();
  EXPECT_FALSE(glIsTexture(id));
  EXPECT_TRUE(CubemapRegistry().empty());
  EXPECT_FALSE(t.HasSource());
  target.Destroy();
}

TEST_F(ImagesTest, TexturesMovedByAGrowingArrayKeepTheirImagesAndCubemaps) {
  Framebuffer target;
  target.Create("Probe", 4, 4, kFbColor);
  target.GetColorTexture(0);
  std::vector<Texture> textures(2);
  textures[0].settings.fileName = "img/quad.png";
  const uint32_t id = textures[0].GetGLTexture();
  textures[1].AllocCubemap(&target);
  for (int i = 0; i < 20; ++i) textures.emplace_back();  // the array moves several times
  EXPECT_EQ(textures[0].GetGLTexture(), id);
  EXPECT_EQ(textures[0].image->users, std::vector<Texture*>{&textures[0]});
  ASSERT_NE(textures[1].cubemap, nullptr);
  EXPECT_EQ(textures[1].cubemap->users, std::vector<Texture*>{&textures[1]});
  EXPECT_EQ(ImageRegistry().size(), 1u);
  EXPECT_EQ(CubemapRegistry().size(), 1u);
  textures.clear();
  target.Destroy();
}

TEST_F(ImagesTest, FreeAllImagesLeavesTexturesWithoutThem) {
  Framebuffer target;
  target.Create("Probe", 4, 4, kFbColor);
  target.GetColorTexture(0);
  Texture a = MakeTexture("img/quad.png");
  Texture b = MakeTexture("img/quad.png");
  Texture cube;
  a.GetGLTexture();
  b.GetGLTexture();
  cube.AllocCubemap(&target);
  FreeAllImages();
  EXPECT_EQ(a.image, nullptr);
  EXPECT_EQ(b.image, nullptr);
  EXPECT_EQ(cube.cubemap, nullptr);
  EXPECT_TRUE(ImageRegistry().empty());
  EXPECT_TRUE(CubemapRegistry().empty());
  EXPECT_EQ(ImageVideoMemory(), 0);
  EXPECT_EQ(CountOf(LogText(), "[Texture] free image"), 2);
  target.Destroy();
  // The textures go afterwards without touching the freed records (the sanitizer would tell).
}

// The images and the cube map that the show's data carries, read from the archive the build packs.
class ShowImagesTest : public ImageArchiveTest {
 public:
  static void SetUpTestSuite() {
    GpuTest::SetUpTestSuite();
    MountShowArchive(BinaryDir() + "/Lumicraft-Nocturn.sts");
  }
  static void TearDownTestSuite() {
    UnmountArchive();
    GpuTest::TearDownTestSuite();
  }
};

TEST_F(ShowImagesTest, DataImagesAndCubeMapLoad) {
  const struct {
    const char* file;
    int width, height, kind;
  } images[] = {
      {"img/grid.png", 256, 256, 0},     {"img/sunset.jpg", 256, 128, 0},   {"img/plasma.png", 128, 128, 0},
      {"img/hullRGBH.png", 128, 128, 2}, {"img/hullNNOK.png", 128, 128, 3}, {"cube/nebula0-CANVAS.png", 128, 128, 5},
  };
  for (const auto& image : images) {
    Texture t = MakeTexture(image.file);
    ASSERT_NE(t.GetGLTexture(), 0u) << image.file;
    EXPECT_GT(t.image->bytes, 0) << image.file;
    EXPECT_EQ(t.GetWidth(), image.width) << image.file;
    EXPECT_EQ(t.GetHeight(), image.height) << image.file;
    EXPECT_EQ(t.GetKind(), image.kind) << image.file;
  }
  // Digit 0: +X, +Y and +Z at the top of their cells are the first colours of their gradients.
  Texture cube = MakeTexture("cube/nebula0-CANVAS.png");
  const uint32_t id = cube.GetGLTexture();
  EXPECT_TRUE(Near(ReadTexels(id, 0, 128, 128)[0], {0x60, 0x20, 0x20, 255}, 3));
  EXPECT_TRUE(Near(ReadTexels(id, 2, 128, 128)[0], {0x10, 0x18, 0x38, 255}, 3));
  EXPECT_TRUE(Near(ReadTexels(id, 4, 128, 128)[0], {0x30, 0x10, 0x40, 255}, 3));
  EXPECT_TRUE(Near(ReadTexels(id, 5, 128, 128)[0], {0x10, 0x30, 0x40, 255}, 3));
}

}  // namespace
