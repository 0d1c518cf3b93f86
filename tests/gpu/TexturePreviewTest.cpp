// The texture viewer and the view button: a click on a texture row's button draws the texture into
// the 512 x 512 viewer and marks it shown, a second click closes it; cube maps are marked but not
// drawn; opening another texture or destroying the shown one closes the previous view.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <map>
#include <memory>
#include <string>

#include "ImageFixture.h"
#include "gpu/BufferObjects.h"
#include "gpu/Framebuffer.h"
#include "gpu/Texture.h"
#include "gpu/TexturePreview.h"
#include "support/ImGuiTestFrame.h"

namespace {

// Passes the quad's position and texture coordinates straight through.
const char* kCopyVertex = R"(#version 450 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTexCoords;
out vec2 TexCoords;
void main() { TexCoords = aTexCoords; gl_Position = vec4(aPos, 0.0, 1.0); }
)";
// Samples texture unit 0, the unit set in TestCopyDrawer.
const char* kCopyFragment = R"(#version 450 core
uniform sampler2D uTexture;
in vec2 TexCoords;
out vec4 FragColor;
void main() { FragColor = texture(uTexture, TexCoords); }
)";

// Linked on the first draw and kept for the whole suite; zero means not yet built, and
// TearDownTestSuite deletes it.
uint32_t copyProgram = 0;

// Stands for the shader layer's copy shader, which this layer's tests do not link.
bool TestCopyDrawer(uint32_t /*texture*/, glm::vec2 /*uvScale*/, glm::vec4 /*maxColor*/) {
  if (!copyProgram) copyProgram = BuildTestProgram(kCopyVertex, kCopyFragment);
  glUseProgram(copyProgram);
  glUniform1i(glGetUniformLocation(copyProgram, "uTexture"), 0);
  // The texture, UV scale and max colour are ignored, so the viewer gets the bound texture's
  // colours unscaled and the call reports success.
  EnsureSharedQuad()->Draw();
  glUseProgram(0);
  return true;
}

// A 16 x 12 dark grey picture stored under the cube path; the cube test only needs GetKind to
// report at least 4 for it.
Picture CrossPicture() {
  Picture p(16, 12, {9, 9, 9, 255});
  return p;
}

}  // namespace

class TexturePreviewTest : public ImageArchiveTest {
 public:
  // The archive is mounted once for every test in the suite: two 4 x 4 single-colour PNGs and the
  // cube picture.
  static void SetUpTestSuite() {
    GpuTest::SetUpTestSuite();
    std::map<std::string, std::string> files;
    files["img/orange.png"] = EncodePng(Picture(4, 4, {200, 100, 20, 255}));
    files["img/teal.png"] = EncodePng(Picture(4, 4, {10, 150, 160, 255}));
    files["cube/sky1-CANVAS.png"] = EncodePng(CrossPicture());
    MountArchive(files);
  }
  static void TearDownTestSuite() {
    // The viewer is a singleton that outlives each test, so it is cleared here as well as in
    // TearDown, before its copy program and archive go.
    TexturePreview::Get().Clear();
    if (copyProgram) glDeleteProgram(copyProgram);
    copyProgram = 0;
    UnmountArchive();
    GpuTest::TearDownTestSuite();
  }
  void SetUp() override {
    ImageArchiveTest::SetUp();
    // Each test installs the fake copy drawer, and TearDown removes it again after clearing the
    // viewer.
    SetCopyColorDrawer(TestCopyDrawer);
  }
  void TearDown() override {
    TexturePreview::Get().Clear();
    SetCopyColorDrawer(nullptr);
    ImageArchiveTest::TearDown();
  }

  // Reads the viewer's 512 x 512 colour texture and takes row 256, column 256 (index 256 * 512 +
  // 256 = 131328). The sources are single-coloured, so any drawn texel shows their colour.
  static Rgba PreviewCentre() {
    const std::vector<Rgba> texels = ReadTexels(TexturePreview::Get().framebuffer.GetColorTexture(0), -1, 512, 512);
    return texels[256 * 512 + 256];
  }
};

TEST_F(TexturePreviewTest, ViewButtonOpensTheViewerOnTheTextureAndClosesIt) {
  ImGuiTestFrame ui;
  Texture texture;
  texture.settings.fileName = "img/orange.png";
  // Without a sequence only the file name resolves.
  texture.ResolveTextureName(nullptr);
  auto body = [&] { Texture::DrawViewButton(&texture, "Orange", nullptr, nullptr); };
  ui.Frame(body);
  ASSERT_TRUE(ui.Has("Orange##view"));
  // Drawing the button alone does not open the viewer.
  EXPECT_FALSE(texture.previewShown);

  ASSERT_TRUE(ui.Click("Orange##view", body));
  TexturePreview& preview = TexturePreview::Get();
  EXPECT_TRUE(texture.previewShown);
  EXPECT_EQ(preview.texture, &texture);
  EXPECT_EQ(preview.name, "Orange");
  // With no filter passed, the viewer keeps ".png|.jpg".
  EXPECT_EQ(preview.filter, ".png|.jpg");
  EXPECT_EQ(preview.framebuffer.name, "TextureViewer");
  EXPECT_EQ(preview.framebuffer.width, 512);
  EXPECT_EQ(preview.framebuffer.height, 512);
  // The centre pixel is the orange picture's colour, so the drawer ran into the viewer's
  // framebuffer.
  EXPECT_EQ(PreviewCentre(), (Rgba{200, 100, 20, 255}));

  // A second click on the same button closes the viewer and clears both the mark and the name.
  ASSERT_TRUE(ui.Click("Orange##view", body));
  EXPECT_FALSE(texture.previewShown);
  EXPECT_EQ(preview.texture, nullptr);
  EXPECT_TRUE(preview.name.empty());
}

TEST_F(TexturePreviewTest, OpeningAnotherTextureClearsThePreviousFlag) {
  Texture first, second;
  first.settings.fileName = "img/orange.png";
  second.settings.fileName = "img/teal.png";
  first.ResolveTextureName(nullptr);
  second.ResolveTextureName(nullptr);
  bool ownFlag = false;
  TexturePreview& preview = TexturePreview::Get();
  EXPECT_NE(preview.Draw(&first, "first", nullptr, nullptr), 0u);
  EXPECT_TRUE(first.previewShown);
  // Passing ownFlag sends the shown mark there, and the explicit filter replaces the default.
  EXPECT_NE(preview.Draw(&second, "second", &ownFlag, "RGBH.png|RGBH.jpg"), 0u);
  EXPECT_FALSE(first.previewShown);
  EXPECT_TRUE(ownFlag) << "a given flag is set instead of the texture's own";
  EXPECT_FALSE(second.previewShown);
  EXPECT_EQ(preview.filter, "RGBH.png|RGBH.jpg");
  EXPECT_EQ(PreviewCentre(), (Rgba{10, 150, 160, 255}));
}

TEST_F(TexturePreviewTest, CubeMapsAndSourcelessTexturesAreMarkedButNotDrawn) {
  TexturePreview& preview = TexturePreview::Get();
  Texture unresolved;
  unresolved.settings.fileName = "img/orange.png";
  // This texture was never resolved, so nothing is drawn and 0 comes back, but it is still marked
  // shown.
  EXPECT_EQ(preview.Draw(&unresolved, "unresolved", nullptr, nullptr), 0u) << "no source yet";
  EXPECT_TRUE(unresolved.previewShown);
  Texture cube;
  cube.settings.fileName = "cube/sky1-CANVAS.png";
  cube.ResolveTextureName(nullptr);
  ASSERT_GE(cube.GetKind(), 4);
  EXPECT_EQ(preview.Draw(&cube, "sky", nullptr, nullptr), 0u);
  EXPECT_TRUE(cube.previewShown);
  EXPECT_EQ(preview.texture, &cube);

  Framebuffer target;
  target.Create("Target", 8, 8, kFbColor);
  Texture framebufferTexture;
  framebufferTexture.SetFramebufferSource(&target);
  EXPECT_EQ(preview.Draw(&framebufferTexture, "fb", nullptr, nullptr), 0u) << "neither an image nor a variable";
  // Opening the framebuffer texture clears the cube's mark even though neither was drawn.
  EXPECT_FALSE(cube.previewShown);
  EXPECT_TRUE(framebufferTexture.previewShown);
  framebufferTexture.SetFramebufferSource(nullptr);
}

TEST_F(TexturePreviewTest, DestroyedOrMovedTextureTakesTheViewerAlong) {
  TexturePreview& preview = TexturePreview::Get();
  auto texture = std::make_unique<Texture>();
  texture->settings.fileName = "img/orange.png";
  texture->ResolveTextureName(nullptr);
  ASSERT_NE(preview.Draw(texture.get(), "moving", nullptr, nullptr), 0u);
  // Move construction hands the viewer's pointer and the shown mark to the new object.
  Texture moved(std::move(*texture));
  EXPECT_EQ(preview.texture, &moved);
  EXPECT_TRUE(moved.previewShown);
  EXPECT_TRUE(preview.Shows(&moved));
  // Destroying the moved-from original leaves the viewer pointing at moved.
  texture.reset();
  EXPECT_EQ(preview.texture, &moved);
  {
    // This texture is destroyed at the closing brace while it is the one shown, which is what
    // empties the viewer below.
    Texture gone;
    gone.settings.fileName = "img/teal.png";
    gone.ResolveTextureName(nullptr);
    ASSERT_NE(preview.Draw(&gone, "gone", nullptr, nullptr), 0u);
  }
  EXPECT_EQ(preview.texture, nullptr) << "the destroyed texture closed the viewer";
  EXPECT_TRUE(preview.name.empty());
}
