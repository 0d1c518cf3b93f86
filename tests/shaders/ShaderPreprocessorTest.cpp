// Stage assembly as text in, text out: normalisation, the dialects, includes, constants and the
// mapping of driver error lines. No GL context is needed.
#include <gtest/gtest.h>

#include <algorithm>

#include "ShaderTestSupport.h"
#include "shaders/Shader.h"
#include "shaders/ShaderFiles.h"

namespace {
// Prefix that RewriteCompileLogText puts before each line it maps back to a file, include or
// header line; lines it cannot map come out without it, as the expected strings below show.
constexpr const char* kLeadIn = "    \xEF\x84\x98 ";

// Each test starts with an empty in-memory file map served through the memory reader and an empty
// global error log, so file lookups and log comparisons see only what that test set up.
class ShaderPreprocessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The map is a process-wide static, so without this it would still hold files written by an
    // earlier test.
    MemoryFiles().clear();
    SetShaderFileReader(ReadMemoryFile);
    ShaderErrorLog.clear();
  }
  // Uninstalls the memory reader so it does not stay in effect for tests outside this fixture.
  void TearDown() override { SetShaderFileReader(nullptr); }

  // Assembles text as the fragment stage of shader.
  static bool Build(shShader& shader, const char* text) {
    shader.stages[SHADER_FRAGMENT].textPointer = text;
    shader.stages[SHADER_FRAGMENT].origin = StageOrigin::Embedded;
    // The assembled text is read from the global StageSourceText; the return value only says
    // whether assembly succeeded.
    return shader.BuildStageSource(SHADER_FRAGMENT);
  }
};
}  // namespace

// NormalizeShaderText returns the input's newline count plus one: one newline gives 2, and both an
// empty text and a text without a newline give 1. A block comment is cut but its newline stays,
// which keeps the count and the line numbers intact.
TEST_F(ShaderPreprocessorTest, NormalizeKeepsLinesAndDropsMeaninglessBlanks) {
  struct Case {
    std::string in, out;
    int lines;
  };
  const Case cases[] = {
      // Spaces around '=', inside parentheses and around the comma go; the tab before the comment
      // becomes one space; the comment keeps no space at all.
      {"vec2 v = vec2( 1.0 , 2.0 );\t// ATTR=Speed, MIN=0 MAX=1\n", "vec2 v=vec2(1.0,2.0); //ATTR=Speed,MIN=0MAX=1\n",
       2},
      {"a/* one\ntwo */b\n", "a\nb\n", 3},
      {"  \tindented\r\n\t\tline  two\n", "indented\nline two\n", 3},
      {"x;  // note /* not a block\ny;\n", "x; //note/*notablock\ny;\n", 3},
      {"a == b", "a==b", 1},
      {"", "", 1},
  };
  // Each case checks both the returned count and the rewritten text, with the input as the failure
  // message.
  for (const Case& c : cases) {
    std::string text = c.in;
    EXPECT_EQ(NormalizeShaderText(text), c.lines) << c.in;
    EXPECT_EQ(text, c.out) << c.in;
  }
}

// SHADER_HEADER selects the own dialect. The marker line, the blank line and the #extension line
// are taken off the body (3 lines), and the #extension lands right after #define LUMICRAFT, while
// #define FOO stays in the body. The 5 header lines are #version, LUMICRAFT, the extension and the
// two uniforms.
TEST_F(ShaderPreprocessorTest, OwnDialectMovesLeadingDirectivesIntoTheHeader) {
  shShader shader;
  ASSERT_TRUE(Build(shader, "SHADER_HEADER\n\n#extension GL_ARB_gpu_shader5 : enable\n#define FOO 1\nvoid main(){}\n"));
  const ShaderStage& stage = shader.stages[SHADER_FRAGMENT];
  EXPECT_EQ(stage.dialect, ShaderDialect::Own);
  EXPECT_EQ(stage.linesMovedToHeader, 3);
  EXPECT_EQ(stage.headerLines, 5);
  EXPECT_EQ(StageSourceText,
            "#version 450 core\n#define LUMICRAFT\n#extension GL_ARB_gpu_shader5 : enable\n"
            "uniform vec2 iResolution;\nuniform float iTime;\n#define FOO 1\nvoid main(){}\n");
}

// The 8 header lines are #version, LUMICRAFT and FULL_DEMO, then the two uniforms, then the three
// constants in the order they were emitted. The float prints with six decimals, so 0.5 becomes
// 0.500000.
TEST_F(ShaderPreprocessorTest, FullDemoAndConstantsExtendTheHeader) {
  shShader shader;
  shader.fullDemo = true;
  EXPECT_TRUE(shader.EmitConstInt("ALPHA_CHANNEL", -1));
  EXPECT_TRUE(shader.EmitConstFloat("SCALE", 0.5f));
  EXPECT_TRUE(shader.EmitConstBool("ENABLED", true));
  ASSERT_TRUE(Build(shader, "SHADER_HEADER\nvoid main(){}\n"));
  EXPECT_EQ(shader.stages[SHADER_FRAGMENT].headerLines, 3 + 2 + 3);
  EXPECT_EQ(StageSourceText,
            "#version 450 core\n#define LUMICRAFT\n#define FULL_DEMO\nuniform vec2 iResolution;\nuniform float iTime;\n"
            "const int ALPHA_CHANNEL = -1;\nconst float SCALE = 0.500000;\nconst bool ENABLED = true;\n"
            "void main(){}\n");
}

// An emit that changes a constant sets dirtyStages to 0x3f and returns true; repeating the same
// value returns false and leaves dirtyStages at 0. A new value for an existing name replaces that
// record, so only one record remains.
TEST_F(ShaderPreprocessorTest, ConstantsMarkTheShaderDirtyOnlyWhenTheirValueChanges) {
  shShader shader;
  shader.dirtyStages = 0;
  EXPECT_TRUE(shader.EmitConstInt("MODE", 1));
  EXPECT_EQ(shader.dirtyStages, 0x3f);
  shader.dirtyStages = 0;
  EXPECT_FALSE(shader.EmitConstInt("MODE", 1));
  EXPECT_EQ(shader.dirtyStages, 0);
  EXPECT_TRUE(shader.EmitConstInt("MODE", 2));
  EXPECT_EQ(shader.dirtyStages, 0x3f);
  ASSERT_EQ(shader.constants.size(), 1u);
  EXPECT_EQ(shader.constants[0].text, "const int MODE = 2;\n");
}

// A value block is supplied because registering uniforms needs one. The mainImage signature marks
// the Shadertoy dialect, whose 14-line header declares fragCoord and fragColor as stage globals.
TEST_F(ShaderPreprocessorTest, ShadertoyBecomesAMainWithGlobalsAndRegisteredUniforms) {
  uint32_t words[1024] = {};
  shShader shader;
  shader.block = words;
  shader.blockCapacity = 1024;
  const char* text = "void mainImage(out vec4 fragColor,in vec2 fragCoord)\n{\n  fragColor = vec4(iTime);\n}\n";
  ASSERT_TRUE(Build(shader, text)) << ShaderErrorLog;
  const ShaderStage& stage = shader.stages[SHADER_FRAGMENT];
  EXPECT_EQ(stage.dialect, ShaderDialect::Shadertoy);
  EXPECT_EQ(stage.headerLines, 14);
  EXPECT_NE(StageSourceText.find("in vec2 fragCoord;\nout vec4 fragColor;\n"), std::string::npos);
  // The normalised signature is 52 characters long and "void main()" is 11, so 41 spaces pad main
  // out to the signature's length.
  EXPECT_NE(StageSourceText.find("uniform sampler2D iChannel3;\nvoid main()" + std::string(41, ' ') + "\n{"),
            std::string::npos);

  // Expected records in registration order; iChannel0 to iChannel3 take KIND_TEXTURE plus their
  // channel number.
  const std::pair<const char*, int32_t> expected[] = {{"iTimeDelta", KIND_TIME_STEP},  {"iFrame", KIND_FRAME},
                                                      {"iFrameRate", KIND_FRAME_RATE}, {"iMouse", KIND_MOUSE},
                                                      {"iChannel0", KIND_TEXTURE},     {"iChannel1", KIND_TEXTURE + 1},
                                                      {"iChannel2", KIND_TEXTURE + 2}, {"iChannel3", KIND_TEXTURE + 3}};
  ASSERT_EQ(shader.variables.size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(shader.variables[i].name, expected[i].first);
    EXPECT_EQ(shader.variables[i].kind, expected[i].second);
  }
  // The stored text is untouched: a second assembly recognises it again and adds no variable.
  ASSERT_TRUE(shader.BuildStageSource(SHADER_FRAGMENT));
  EXPECT_EQ(shader.stages[SHADER_FRAGMENT].dialect, ShaderDialect::Shadertoy);
  EXPECT_EQ(shader.variables.size(), 8u);
}

// Every spacing of the mainImage signature marks a Shadertoy text, and the signature becomes main
// with the lines where they were.
TEST_F(ShaderPreprocessorTest, ShadertoySignatureIgnoresBlanks) {
  // Spaces inside the parentheses, doubled blanks and a tab, and a signature broken over three
  // lines.
  const char* const texts[] = {
      "void mainImage( out vec4 fragColor, in vec2 fragCoord )\n{\n  fragColor = vec4(1.0);\n}\n",
      "void  mainImage(out\tvec4 fragColor ,in vec2 fragCoord)\n{\n  fragColor = vec4(1.0);\n}\n",
      "void mainImage(\n  out vec4 fragColor,\n  in vec2 fragCoord)\n{\n  fragColor = vec4(1.0);\n}\n",
  };
  for (const char* text : texts) {
    uint32_t words[1024] = {};
    shShader shader;
    shader.block = words;
    shader.blockCapacity = 1024;
    ShaderErrorLog.clear();
    ASSERT_TRUE(Build(shader, text)) << text << ShaderErrorLog;
    EXPECT_EQ(shader.stages[SHADER_FRAGMENT].dialect, ShaderDialect::Shadertoy) << text;
    EXPECT_NE(StageSourceText.find("void main()"), std::string::npos) << text;
    // The old name must not remain anywhere in the assembled text.
    EXPECT_EQ(StageSourceText.find("mainImage"), std::string::npos) << text;
    // The header's 14 lines, then the text's own lines: "fragColor" stays on the body's line 3.
    const size_t assignment = StageSourceText.find("fragColor=vec4(1.0);");
    ASSERT_NE(assignment, std::string::npos) << StageSourceText;
    // Counts the newlines before an offset, which gives the zero-based line of that offset.
    const auto lineOf = [](const std::string& t, size_t at) { return std::count(t.begin(), t.begin() + at, '\n'); };
    const size_t body = lineOf(StageSourceText, assignment) - 14;
    EXPECT_EQ(body, static_cast<size_t>(lineOf(text, std::string(text).find("fragColor = vec4(1.0);")))) << text;
  }
}

// This text is taken as Bonzomatic. The first two characters of its #version line are overwritten
// with //, so the line count is unchanged and only the leading #version 450 core applies. Eight
// uniforms are registered, from fGlobalTime as KIND_TIME to texChecker as KIND_TEXTURE + 5.
TEST_F(ShaderPreprocessorTest, BonzomaticVersionLineIsCommentedOut) {
  uint32_t words[1024] = {};
  shShader shader;
  shader.block = words;
  shader.blockCapacity = 1024;
  ASSERT_TRUE(Build(shader, "#version 410 core\nuniform float fGlobalTime;\nvoid main(){}\n")) << ShaderErrorLog;
  EXPECT_EQ(shader.stages[SHADER_FRAGMENT].dialect, ShaderDialect::Bonzomatic);
  EXPECT_EQ(StageSourceText.rfind("#version 450 core\n#define LUMICRAFT\n//ersion 410 core\n", 0), 0u)
      << StageSourceText;
  ASSERT_EQ(shader.variables.size(), 8u);
  EXPECT_EQ(shader.variables[0].name, "fGlobalTime");
  EXPECT_EQ(shader.variables[0].kind, KIND_TIME);
  EXPECT_EQ(shader.variables[7].name, "texChecker");
  EXPECT_EQ(shader.variables[7].kind, KIND_TEXTURE + 5);
}

// SHADER_RAW is replaced by an empty line after the two fixed header lines, and the body keeps its
// doubled spaces. Each text in the loop must fail with exactly the unknown-format message: the
// marker with no newline after it, a plain main, a mainImage whose second parameter is fragPos,
// and voidmainImage.
TEST_F(ShaderPreprocessorTest, RawAndUnknownTexts) {
  const std::string unknown = "ERROR: shader format unknown (not shadertoy, bonzomatic or lumicraft shader).\n";
  {
    shShader shader;
    ASSERT_TRUE(Build(shader, "SHADER_RAW\nvoid main(){  }\n"));
    EXPECT_EQ(shader.stages[SHADER_FRAGMENT].dialect, ShaderDialect::Raw);
    // Not normalised: the raw text reaches the driver as written.
    EXPECT_EQ(StageSourceText, "#version 450 core\n#define LUMICRAFT\n\nvoid main(){  }\n");
  }
  // Another signature, or its words run together, is no Shadertoy text.
  for (const char* text : {"SHADER_RAW", "void main(){}\n", "void mainImage(out vec4 fragColor,in vec2 fragPos)\n{}\n",
                           "voidmainImage(out vec4 fragColor,in vec2 fragCoord)\n{}\n"}) {
    shShader shader;
    ShaderErrorLog.clear();
    EXPECT_FALSE(Build(shader, text)) << text;
    EXPECT_EQ(ShaderErrorLog, unknown) << text;
  }
}

TEST_F(ShaderPreprocessorTest, IncludesExpandOneLevel) {
  MemoryFiles()["shader/common.glsl"] = "float one() { return 1.0; }\n#include \"shader/inner.glsl\"\n";
  shShader shader;
  ASSERT_TRUE(Build(shader, "SHADER_HEADER\nvoid a(){}\n  #include \"shader/common.glsl\"\nvoid main(){}\n"))
      << ShaderErrorLog;
  const ShaderStage& stage = shader.stages[SHADER_FRAGMENT];
  ASSERT_EQ(stage.includes.size(), 1u);
  EXPECT_EQ(stage.includes[0].name, "shader/common.glsl");
  EXPECT_EQ(stage.includes[0].path, "DataFarvoyage/shader/common.glsl");
  EXPECT_EQ(stage.includes[0].firstLine, 1);
  EXPECT_EQ(stage.includes[0].lineCount, 3);
  // The inner include stays as written and reaches the driver.
  EXPECT_NE(StageSourceText.find("void a(){}\nfloat one() { return 1.0; }\n#include \"shader/inner.glsl\"\n"
                                 "//nclude \"shader/common.glsl\"\nvoid main(){}\n"),
            std::string::npos)
      << StageSourceText;
}

// A missing file fails the stage with a log line naming the include, and no include record is
// kept.
TEST_F(ShaderPreprocessorTest, MissingIncludeFailsTheStageWithItsName) {
  shShader shader;
  EXPECT_FALSE(Build(shader, "SHADER_HEADER\n#include \"shader/missing.glsl\"\nvoid main(){}\n"));
  EXPECT_EQ(ShaderErrorLog, "ERROR: included file shader/missing.glsl not found or empty\n");
  EXPECT_TRUE(shader.stages[SHADER_FRAGMENT].includes.empty());
}

TEST_F(ShaderPreprocessorTest, StageFilesAreReadOnceUnlessForced) {
  MemoryFiles()["shader/a.fs"] = "SHADER_HEADER\nA";
  MemoryFiles()["shader/b.fs"] = "SHADER_HEADER\nB";
  shShader shader;
  shader.SetStageFile(SHADER_FRAGMENT, "shader/a.fs", false);
  shader.SetStageFile(SHADER_FRAGMENT, "shader/b.fs", false);
  const ShaderStage& stage = shader.stages[SHADER_FRAGMENT];
  EXPECT_STREQ(stage.textPointer, "SHADER_HEADER\nA");
  EXPECT_EQ(stage.origin, StageOrigin::File);
  shader.SetStageFile(SHADER_FRAGMENT, "shader/b.fs", true);
  EXPECT_STREQ(stage.textPointer, "SHADER_HEADER\nB");
  EXPECT_EQ(stage.path, "shader/b.fs");
  // A missing file leaves the stage without text, named after the file, with the cause kept for its
  // compile; a file read again clears the cause.
  shader.SetStageFile(SHADER_FRAGMENT, "shader/none.fs", true);
  EXPECT_STREQ(stage.textPointer, "");
  EXPECT_EQ(stage.path, "shader/none.fs");
  EXPECT_EQ(stage.readFailure, "not found or empty");
  shader.SetStageFile(SHADER_FRAGMENT, "shader/a.fs", true);
  EXPECT_STREQ(stage.textPointer, "SHADER_HEADER\nA");
  EXPECT_EQ(stage.readFailure, "");
}

TEST_F(ShaderPreprocessorTest, DriverLinesMapBackToFileAndIncludeLines) {
  ShaderStage stage;
  stage.headerLines = 4;
  stage.linesMovedToHeader = 1;
  stage.includes.push_back({"inc.glsl", "DataFarvoyage/inc.glsl", 2, 3});
  // Body lines 0..1 are file lines 2..3, body 2..4 the include's lines 1..3, body 5 file line 5.
  struct Case {
    std::string in, out;
  };
  const std::string L = kLeadIn;
  const Case cases[] = {
      {"0(6) : error C0000: syntax error", L + "Line 3 : error C0000: syntax error"},
      {"0:8(12): error: `x' undeclared", L + "[inc.glsl] Line 2(12): error: `x' undeclared"},
      {"0:10(1): error: y", L + "Line 5(1): error: y"},
      {"0:2(3): error: in the header", L + "[header] Line 2(3): error: in the header"},
      // Forms without a recognisable line pass through unchanged; empty lines are dropped.
      {"ERROR: 0:3: 'x' : undeclared identifier", "ERROR: 0:3: 'x' : undeclared identifier"},
      {"0(abc) : error", "0(abc) : error"},
      {"error: linking failed\n\n0:7(2): warning: w\n",
       "error: linking failed\n" + L + "[inc.glsl] Line 1(2): warning: w"},
  };
  // Rejoined lines carry no trailing newline after the last one, as the multi-line case shows.
  for (const Case& c : cases) EXPECT_EQ(RewriteCompileLogText(c.in, stage), c.out) << c.in;

  // A header of 3 lines and no moved lines: driver line 12 is line 9.
  ShaderStage plain;
  plain.headerLines = 3;
  EXPECT_EQ(RewriteCompileLogText("0(12) : error C1: m", plain), L + "Line 9 : error C1: m");
}

// A 2000-line log is rewritten to its end: every mapped line grows by the lead-in, and the last
// line is still present and mapped.
TEST_F(ShaderPreprocessorTest, LongLogsAreRewrittenWhole) {
  ShaderStage stage;
  std::string log;
  for (int i = 1; i <= 2000; ++i) log += "0:" + std::to_string(i) + "(1): error: `value" + std::to_string(i) + "'\n";
  const std::string out = RewriteCompileLogText(log, stage);
  EXPECT_GT(out.size(), log.size());
  EXPECT_NE(out.find("Line 2000(1): error: `value2000'"), std::string::npos);
}
