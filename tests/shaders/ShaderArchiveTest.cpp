// Stage files and includes read through the encrypted data archive, as the program reads them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ShaderTestSupport.h"
#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "gpu/BufferObjects.h"
#include "shaders/Shader.h"
#include "shaders/ShaderFiles.h"
#include "support/ArchiveFixture.h"

namespace {
// Each test gets a scratch pack tree holding the default vertex stage, an include and a fragment
// stage that includes it; the tree is packed into an encrypted archive that archiveScope makes the
// program's data archive.
class ShaderArchiveTest : public ShaderGlTest {
 protected:
  void SetUp() override {
    ShaderGlTest::SetUp();
    archiveScope.Enter("DataFarvoyage", scratch.path() + "/fixture.sts");
    const std::string pack = scratch.path() + "/pack";
    // A fragment-only shader is given this vertex stage, so it must be in the pack for anything to
    // compile.
    scratch.Write("pack/DataFarvoyage/shader/_lumicraft/_Default.vs", ShippedDefaultVertexStage());
    scratch.Write("pack/DataFarvoyage/shader/lib/colour.glsl",
                  "vec4 Tint()\n{\n\treturn vec4(0.0, 1.0, 0.0, 1.0);\n}\n");
    scratch.Write("pack/DataFarvoyage/shader/green.fs",
                  "SHADER_HEADER\n#include \"shader/lib/colour.glsl\"\nout vec4 FragColor;\n"
                  "void main() { FragColor = Tint(); }\n");
    ASSERT_TRUE(PackEncryptedArchive(pack, scratch.path() + "/fixture.sts", kDataArchivePassword));
    // Passing nullptr drops any test reader, such as the memory-file one, so stage files are read
    // through the archive.
    SetShaderFileReader(nullptr);
  }
  void TearDown() override {
    // The archive scope is left before the base fixture tears down the GL side.
    archiveScope.Leave();
    ShaderGlTest::TearDown();
  }

  ScratchDir scratch;
  DataArchiveScope archiveScope;
};
}  // namespace

TEST_F(ShaderArchiveTest, FragmentFileWithIncludeCompilesAndDraws) {
  shShader shader;
  shader.SetStageFile(SHADER_FRAGMENT, "shader/green.fs", false);
  ASSERT_EQ(shader.stages[SHADER_FRAGMENT].origin, StageOrigin::File);
  ASSERT_TRUE(shader.Compile()) << ShaderErrorLog;
  // Only the fragment stage was set, so the vertex path comes from the default stage.
  EXPECT_EQ(shader.stages[SHADER_VERTEX].path, "shader/_lumicraft/_Default.vs");
  const ShaderStage& fragment = shader.stages[SHADER_FRAGMENT];
  ASSERT_EQ(fragment.includes.size(), 1u);
  EXPECT_EQ(fragment.includes[0].name, "shader/lib/colour.glsl");
  // The name is kept as written in the #include, while the path carries the archive's top folder.
  EXPECT_EQ(fragment.includes[0].path, "DataFarvoyage/shader/lib/colour.glsl");
  // The include text has four newline-terminated lines, and the expected count is 5.
  EXPECT_EQ(fragment.includes[0].lineCount, 5);

  Clear(0, 0, 0, 1);
  shader.Bind();
  VertexArray* quad = EnsureSharedQuad();
  SharedQuadBuffer()->Update(QuadVertices, kQuadVertexBytes);
  quad->Draw();
  shader.Unbind();
  // Green at the centre shows that Tint() from the include reached the fragment stage.
  EXPECT_TRUE(PixelNear(Pixel(16, 16), 0, 255, 0, 255));
}

TEST_F(ShaderArchiveTest, ErrorsInsideAnIncludeNameTheIncludedFile) {
  scratch.Write("pack/DataFarvoyage/shader/lib/colour.glsl", "vec4 Tint()\n{\n\treturn vec4(missing);\n}\n");
  ASSERT_TRUE(PackEncryptedArchive(scratch.path() + "/pack", ArchivePath, kDataArchivePassword));
  shShader shader;
  shader.SetStageFile(SHADER_FRAGMENT, "shader/green.fs", false);
  EXPECT_FALSE(shader.Compile());
  EXPECT_NE(ShaderErrorLog.find("[shader/lib/colour.glsl] Line 3"), std::string::npos) << ShaderErrorLog;
}

// A stage file that cannot be read fails the compile with a line that names the file and the cause;
// the compile line names it too. The shader is left without a program, so nothing draws.
TEST_F(ShaderArchiveTest, UnreadableStageFilesNameTheFileAndTheCause) {
  scratch.Write("pack/DataFarvoyage/shader/empty.fs", "");
  scratch.Write("pack/DataFarvoyage/shader/damaged.fs",
                "SHADER_HEADER\nout vec4 FragColor;\nvoid main() { FragColor = vec4(1.0); }\n");
  ASSERT_TRUE(PackEncryptedArchive(scratch.path() + "/pack", ArchivePath, kDataArchivePassword));
  // The entry is damaged after packing, so only its checksum check can catch it.
  ASSERT_TRUE(DamageEntryData(ArchivePath, "DataFarvoyage/shader/damaged.fs"));
  const struct {
    SHADER_ID stage;
    const char* path;
    const char* cause;
  } rows[] = {{SHADER_FRAGMENT, "shader/land/missing.fs", "not in the data archive"},
              {SHADER_FRAGMENT, "shader/empty.fs", "the file is empty"},
              {SHADER_FRAGMENT, "shader/damaged.fs", "damaged entry (its CRC-32 does not match)"},
              {SHADER_VERTEX, "shader/missing.vs", "not in the data archive"}};
  for (const auto& row : rows) {
    shShader shader;
    // For the vertex row a good fragment stage is set first, so the failure comes from the vertex
    // file and the compile line names green.fs.
    if (row.stage == SHADER_VERTEX) shader.SetStageFile(SHADER_FRAGMENT, "shader/green.fs", false);
    shader.SetStageFile(row.stage, row.path, false);
    // Only text logged from here on is searched, so earlier rows cannot satisfy this row's checks.
    const size_t logStart = CopyLogText(GetLog()).size();
    EXPECT_FALSE(shader.Compile()) << row.path;
    EXPECT_EQ(shader.program, 0u) << row.path;
    const std::string log = CopyLogText(GetLog()).substr(logStart);
    const std::string name = row.stage == SHADER_FRAGMENT ? row.path : "shader/green.fs";
    EXPECT_NE(log.find("[Shader] compile " + name + "\n"), std::string::npos) << log;
    // The error line must be followed directly by the heading of the failing stage.
    EXPECT_NE(log.find(std::string("ERROR: shader file ") + row.path + " can't be read: " + row.cause + "\n" +
                       StageHeading(row.stage)),
              std::string::npos)
        << log;
  }
}
