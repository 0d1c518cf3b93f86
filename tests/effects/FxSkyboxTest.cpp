// The skybox for real: cube maps from six face files and from one cross, written by the test into
// an encrypted archive, drawn around a camera into a small target and read back.
#include <gtest/gtest.h>

#include <epoxy/gl.h>
#include <stb/stb_image_write.h>

#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "core/DataArchive.h"
#include "effects/BlendModes.h"
#include "effects/FxClassRegistry.h"
#include "effects/fxSkybox.h"
#include "gpu/GlContext.h"
#include "gpu/Images.h"
#include "gpu/RenderBuffer.h"
#include "model/SafeJson.h"
#include "model/Sequence.h"
#include "support/ArchiveFixture.h"
#include "support/GlTestWindow.h"

namespace {

struct Rgb {
  uint8_t r, g, b;
};
// +X, -X, +Y, -Y, +Z, -Z.
const Rgb kFaceColors[6] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};

void Append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// A PNG of cells, each cell size x size pixels, colours given per cell (top row first).
std::string CellsPng(int columns, int rows, int size, const std::vector<Rgb>& cells) {
  std::vector<uint8_t> pixels(static_cast<size_t>(columns * size) * rows * size * 4, 0);
  for (int y = 0; y < rows * size; ++y) {
    for (int x = 0; x < columns * size; ++x) {
      const Rgb& c = cells[static_cast<size_t>((y / size) * columns + x / size)];
      uint8_t* p = &pixels[(static_cast<size_t>(y) * columns * size + x) * 4];
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
    }
  }
  std::string out;
  stbi_write_png_to_func(&Append, &out, columns * size, rows * size, 4, pixels.data(), columns * size * 4);
  return out;
}

class FxSkyboxTest : public GlTest {
 protected:
  static constexpr int kSize = 32;
  static void TearDownTestSuite() {
    scratch.reset();
    GlTest::TearDownTestSuite();
  }

  static void SetUpTestSuite() {
    GlTest::SetUpTestSuite();
    scratch = std::make_unique<ScratchDir>();
    const char* letters = "RLUDFB";
    for (int face = 0; face < 6; ++face) {
      scratch->Write(std::string("pack/DataFarvoyage/cube/sky") + letters[face] + "-FACE.png",
                     CellsPng(1, 1, 4, {kFaceColors[face]}));
    }
    // A cross with the front face in column 0: -Z in column 2 of the middle row, +X in column 1,
    // -X in column 3, +Y above and -Y below the front face.
    const Rgb none{0, 0, 0};
    scratch->Write("pack/DataFarvoyage/cube/cross0-CANVAS.png",
                   CellsPng(4, 3, 4,
                            {kFaceColors[2], none, none, none,                                //
                             kFaceColors[4], kFaceColors[0], kFaceColors[5], kFaceColors[1],  //
                             kFaceColors[3], none, none, none}));
    ASSERT_TRUE(PackEncryptedArchive(scratch->path() + "/pack", scratch->path() + "/sky.sts", kDataArchivePassword));
  }

  void SetUp() override {
    GlTest::SetUp();
    SetGlContextAlive(true);
    FxClassRegistry::Get();
    scope.Enter("DataFarvoyage", scratch->path() + "/sky.sts");
    FramesPerSecond = 60.0f;
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    glViewport(0, 0, kSize, kSize);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    buffer.width = buffer.height = kSize;
    buffer.projection = glm::perspective(1.2f, 1.0f, 0.1f, 10.0f);
    RenderBuffer::Current = &buffer;
  }

  void TearDown() override {
    RenderBuffer::Current = nullptr;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &color);
    glDisable(GL_BLEND);
    FreeAllImages();
    SetGlContextAlive(false);
    scope.Leave();
  }

  std::unique_ptr<fxSkybox> Make(const std::string& properties) {
    Json::Value fx;
    EXPECT_TRUE(JsonParse(R"({"Class":"fxSkybox","Properties":)" + properties + "}", fx));
    fxBase* made = FxClassRegistry::Get().CreateFx(fx, nullptr);
    EXPECT_TRUE(made && made->IsKindOf("fxSkybox"));
    return std::unique_ptr<fxSkybox>(static_cast<fxSkybox*>(made));
  }

  std::vector<uint8_t> Centre(fxBase& fx, const glm::mat4& view, float r = 0, float g = 0, float b = 0) {
    buffer.view = view;
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    fx.SetState(FxStateItemActive);
    fx.ExternalUpdate();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    return ReadPixels(kSize / 2, kSize / 2, 1, 1);
  }

  static std::unique_ptr<ScratchDir> scratch;
  DataArchiveScope scope;
  GLuint fbo = 0;
  GLuint color = 0;
  RenderBuffer buffer;
};
std::unique_ptr<ScratchDir> FxSkyboxTest::scratch;

bool Is(const std::vector<uint8_t>& p, const Rgb& c) {
  return std::abs(p[0] - c.r) <= 2 && std::abs(p[1] - c.g) <= 2 && std::abs(p[2] - c.b) <= 2;
}

}  // namespace

// Both sources give each direction its face; moving the camera leaves the sky, turning it turns it.
TEST_F(FxSkyboxTest, FacesFollowTheCameraRotationOnly) {
  // The view turns the world: a view turned by +90 degrees about Y brings +X in front of the camera.
  const glm::mat4 ahead(1.0f);  // looking along -Z
  const glm::mat4 moved = glm::translate(glm::mat4(1.0f), glm::vec3(5.0f, -3.0f, 7.0f));
  const glm::mat4 right = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 1, 0));  // to +X
  const glm::mat4 up = glm::rotate(glm::mat4(1.0f), glm::radians(-90.0f), glm::vec3(1, 0, 0));    // to +Y
  for (const char* file : {"cube/skyF-FACE.png", "cube/cross0-CANVAS.png"}) {
    auto fx = Make(std::string(R"({"Skybox.TexFile":")") + file + R"(","ColorBlend":0})");
    fx->SetState(FxStateDemoStarted);
    EXPECT_TRUE(Is(Centre(*fx, ahead), kFaceColors[5])) << file;
    EXPECT_TRUE(Is(Centre(*fx, moved), kFaceColors[5])) << file;
    EXPECT_TRUE(Is(Centre(*fx, right), kFaceColors[0])) << file;
    EXPECT_TRUE(Is(Centre(*fx, up), kFaceColors[2])) << file;
    fx->SetState(FxStateCreated);
  }
}

// Intensity and the colour terms scale the sample; with intensity 0 the output is (0, 0, 0, 0),
// which "Alpha*Copy" leaves the picture unchanged with; a second start makes no new cube.
TEST_F(FxSkyboxTest, IntensityColoursAndBlend) {
  auto fx = Make(R"({"Skybox.TexFile":"cube/skyF-FACE.png","ColorBlend":0,"Intensity":0.5,
                     "ColorMul.r":1,"ColorMul.g":1,"ColorMul.b":1,"ColorMul.a":1,"ColorAdd.g":1})");
  fx->SetState(FxStateDemoStarted);
  const uint32_t cube = fx->vertexArray;
  fx->OnStartDemo();
  EXPECT_EQ(fx->vertexArray, cube);
  EXPECT_TRUE(Is(Centre(*fx, glm::mat4(1.0f)), {128, 128, 128}));  // (1, 0, 1) * 0.5 + (0, 1, 0) * 0.5

  fx->Intensity = 0.0f;
  fx->ColorBlend = BLEND_ALPHA_COPY;
  EXPECT_TRUE(Is(Centre(*fx, glm::mat4(1.0f), 0.25f, 0.5f, 0.75f), {64, 128, 191}));
  fx->ColorBlend = 42;  // beyond the table: clamped to the last mode, no out-of-range read
  Centre(*fx, glm::mat4(1.0f));
  fx->SetState(FxStateCreated);
  EXPECT_EQ(fx->vertexArray, 0u);
}

// The picture is read when the demo starts (with the load), not by the first drawn frame, which
// would stop for its decoding.
TEST_F(FxSkyboxTest, ThePictureIsReadAtTheStart) {
  auto fx = Make(R"({"Skybox.TexFile":"cube/cross0-CANVAS.png"})");
  fx->SetState(FxStateDemoStarted);
  ASSERT_NE(fx->Skybox.image, nullptr);
  EXPECT_NE(fx->Skybox.image->glId, 0u);
  fx->SetState(FxStateCreated);
}
