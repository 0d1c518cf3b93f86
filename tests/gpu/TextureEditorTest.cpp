// The texture editor tools in off-screen UI frames: the source label's text and colour per
// source, and the sampling editor writing the settings.
#include <gtest/gtest.h>

#include "gpu/Framebuffer.h"
#include "gpu/Texture.h"
#include "support/ImGuiTestFrame.h"

TEST(TextureEditor, SourceLabelNamesTheSource) {
  ImGuiTestFrame ui;
  Texture file;
  file.settings.fileName = "img/missing.png";
  Texture buffer;
  buffer.settings.bufferName = "Blur";
  Texture raw;
  // The raw id 42 is handed over directly, so this texture's source is that id rather than a file
  // or buffer name.
  raw.SetRawTexture(42);
  // This texture has no file, buffer name or raw id, so it is the one draw call the item count
  // below expects to add nothing.
  Texture none;
  ui.Frame([&] {
    file.DrawSourceLabel();
    buffer.DrawSourceLabel();
    raw.DrawSourceLabel();
    none.DrawSourceLabel();
  });
  EXPECT_TRUE(ui.Has("img/missing.png"));
  EXPECT_TRUE(ui.Has("Blur"));
  EXPECT_TRUE(ui.Has("External Texture"));
  EXPECT_EQ(EditorItems().size(), 3u) << "a texture without a source draws nothing";
  // Handing back id 0 means raw no longer holds 42 when it is destroyed at the end of the test.
  raw.SetRawTexture(0);
}

TEST(TextureEditor, SamplingEditorWritesTheSettings) {
  ImGuiTestFrame ui;
  Texture texture;
  bool changed = false;
  // The result is OR-ed over every frame, so a true return from one of the click frames is kept
  // even if later frames return false.
  auto body = [&] { changed |= texture.EditTextureSampling(); };
  ui.Frame(body);
  for (const char* label : {"##TexFilter", "##TexWrapU", "##TexWrapV", "##SetupUV", "##SetupMat"})
    EXPECT_TRUE(ui.Has(label)) << label;
  // Before any click, U wrapping starts at 2.
  EXPECT_EQ(texture.settings.wrapU, 2);
  // The first click opens the U wrap combo; the second picks its "Mirror" entry, which writes 1.
  ASSERT_TRUE(ui.Click("##TexWrapU", body));
  ASSERT_TRUE(ui.Click("Mirror", body));
  EXPECT_EQ(texture.settings.wrapU, 1);
  // Editing U leaves V at its starting value.
  EXPECT_EQ(texture.settings.wrapV, 2);
  EXPECT_TRUE(changed);
}
