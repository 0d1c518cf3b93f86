// The seed-name buffer: the name builder over small syllable lists (expected names worked out by
// hand from the seed draws), the class-wide list and its exit release, and the effect drawn for
// real into its own buffer from a test archive, read back band by band.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "EffectDrawFixture.h"
#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "core/StaticObjects.h"
#include "display/DisplayBase.h"
#include "display/VectorDisplay.h"
#include "effects/FxClassRegistry.h"
#include "model/Seed.h"
#include "production/ProductionStaticObjects.h"
#include "production/fxBufferSeedNames.h"
#include "support/ArchiveFixture.h"
#include "support/TestPaths.h"

namespace {

SyllableList List(const std::string& text) {
  SyllableList list;
  list.Parse(text);
  return list;
}

TEST(SeedNameBuilder, NamesFromTheSyllableDraws) {
  using F = fxBufferSeedNames;
  const std::string threes = "ven\ntal\nkor\n";
  const std::string four = "ka\nro\nven\ntal\n";
  struct Case {
    const char* what;
    std::string list;
    float value;
    int32_t lo, hi, maj;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"(5, 5): five letters, the second syllable cut", threes, 0.3f, 5, 5, F::kMajNone, "venko"},
      {"capital at each syllable start, also a cut one", threes, 0.3f, 5, 5, F::kMajSyllable, "VenKo"},
      {"length drawn in 3..9, capital first letter", four, 0.5f, 3, 9, F::kMajFirst, "Rotalvent"},
      {"capital per syllable; the last one cut at hi", four, 0.5f, 3, 9, F::kMajSyllable, "RoTalVenT"},
      {"every letter a capital", four, 0.5f, 3, 9, F::kMajAll, "ROTALVENT"},
      {"text after the last line feed is no syllable", four + "end", 0.5f, 3, 9, F::kMajNone, "rotalvent"},
      {"empty lines are empty syllables, chosen again", "\n\nki\n", 0.5f, 4, 4, F::kMajNone, "kiki"},
      {"CR of a CRLF list is no letter", "ka\r\nro\r\nven\r\ntal\r\n", 0.5f, 3, 9, F::kMajNone, "rotalvent"},
      {"one syllable: always the first", "solo\n", 0.3f, 3, 7, F::kMajNone, "solo"},
      {"lo > hi: empty", four, 0.5f, 6, 5, F::kMajNone, ""},
      {"only empty syllables: empty, not endless", "\n\n\n", 0.5f, 3, 5, F::kMajNone, ""},
      {"no line feed at all: no syllable", "kaven", 0.5f, 3, 5, F::kMajNone, ""},
      {"empty list", "", 0.5f, 3, 5, F::kMajNone, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(F::BuildName(List(c.list), c.value, c.lo, c.hi, c.maj), c.expected) << c.what;
}

TEST(SeedNameBuilder, LengthStaysInTheRangeAndOneValueGivesOneName) {
  const SyllableList list = List("ka\nro\nven\ntal\nquin\n\nbri\n");
  for (int i = 0; i < 200; ++i) {
    const float value = static_cast<float>(i) / 200.0f;
    const std::string name = fxBufferSeedNames::BuildName(list, value, 5, 8, fxBufferSeedNames::kMajNone);
    EXPECT_GE(name.size(), 5u) << value;
    EXPECT_LE(name.size(), 8u) << value;
    EXPECT_EQ(fxBufferSeedNames::BuildName(list, value, 5, 8, fxBufferSeedNames::kMajNone), name);
  }
  // A range past the 127 letters a name can hold stops there.
  EXPECT_EQ(fxBufferSeedNames::BuildName(list, 0.25f, 200, 300, fxBufferSeedNames::kMajNone).size(), 127u);
}

TEST(SeedNameSyllables, LinesAndTheirExitRelease) {
  const SyllableList list = List("ka\n\nro\nend");
  EXPECT_EQ(list.offsets, (std::vector<uint32_t>{0, 3, 4}));
  EXPECT_TRUE(list.HasLetters());
  EXPECT_FALSE(List("\n\n").HasLetters());

  StaticObjectRegistry registry;
  RegisterProductionStaticObjects(registry);
  EXPECT_TRUE(registry.HasRelease(StaticObject::BufferSeedNames));
  fxBufferSeedNames::Syllables().Parse("ka\nro\n");
  registry.ReleaseAll();
  EXPECT_TRUE(fxBufferSeedNames::Syllables().text.empty());
  EXPECT_TRUE(fxBufferSeedNames::Syllables().offsets.empty());
}

// The effect in an 80 × 60 buffer (bands of 20 rows for three names) drawn from a test archive
// with the show's syllable list and a font; the main render buffer is current before and after.
class SeedNamesDrawTest : public EffectDrawTest {
 protected:
  static constexpr int kW = 80;
  static constexpr int kH = 60;

  void SetUp() override {
    EffectDrawTest::SetUp();
    FxClassRegistry& registry = FxClassRegistry::Get();
    if (!registry.Find("fxBufferSeedNames")) registry.Register(fxBufferSeedNames::InitClassDesc());
    fxBufferSeedNames::ReleaseSyllables();
    SeedManager::DeleteAllForTests();
    // Buffers get their vector layer, as in the player.
    InstallDisplayFactory();
    MainRenderBuffer.Create("Default", kW, kH, kRenderBufferHasFramebuffer, kFbColor);
    RenderBuffer::Bind(nullptr);
    seed = CreateSeedFloat("Test_Names", "a|b|c");
    seed->Apply();
  }
  void TearDown() override {
    effect.reset();
    RenderBuffer::Current = nullptr;
    MainRenderBuffer.Destroy();
    SeedManager::DeleteAllForTests();
    scope.Leave();
    fxBufferSeedNames::ReleaseSyllables();
    EffectDrawTest::TearDown();
  }

  static std::string ReadSource(const std::string& path) {
    std::ifstream file(SourceDir() + "/data/DataFarvoyage/" + path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }
  // Mounts an archive with the font and, unless null, a syllable list.
  void Mount(const char* syllables) {
    scratch.Write("pack/DataFarvoyage/Font/Test.ttf", ReadSource("Font/Retronoid.ttf"));
    if (syllables) scratch.Write("pack/DataFarvoyage/font/common-syllables.txt", syllables);
    ASSERT_TRUE(PackEncryptedArchive(scratch.path() + "/pack", scratch.path() + "/names.sts", kDataArchivePassword));
    scope.Enter("DataFarvoyage", scratch.path() + "/names.sts");
  }
  // Three names, middle-aligned in their bands, over the debug bands, in white.
  void Start(const std::string& extra = "") {
    effect.reset(dynamic_cast<fxBufferSeedNames*>(
        Make("fxBufferSeedNames", R"({"Name": "Names", "Font": "Font/Test.ttf", "SeedName": "Test_Names",
            "NbNames": 3, "DebugBack": true, "AlignV": 1, "Pos.x": 0.1, "Pos.y": 0.5, "Size": 0.1,
            "SizePixel.x": 80, "SizePixel.y": 60, "KeepRatio": false)" +
                                      extra + "}")));
    ASSERT_NE(effect, nullptr);
    effect->OnStartDemo();
  }
  // The effect's buffer, bottom row first.
  std::vector<uint8_t> Picture() {
    Framebuffer* fb = effect->buffer.framebuffer.get();
    if (!fb) return {};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fb->GetFramebufferObject(0));
    std::vector<uint8_t> pixels = ReadPixels(0, 0, kW, kH);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, MainRenderBuffer.framebuffer->GetFramebufferObject(0));
    return pixels;
  }
  // Fills the effect's buffer with one colour, as if something else had drawn there.
  void Paint(float r, float g, float b) {
    Framebuffer* fb = effect->buffer.framebuffer.get();
    glBindFramebuffer(GL_FRAMEBUFFER, fb->GetFramebufferObject(0));
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    RenderBuffer::Current = nullptr;
    RenderBuffer::Bind(nullptr);
  }
  static const uint8_t* PixelAt(const std::vector<uint8_t>& p, int x, int rowFromTop) {
    return &p[(static_cast<size_t>(kH - 1 - rowFromTop) * kW + x) * 4];
  }
  // Text pixels (brighter than any band) in rows [top, bottom) counted from the top.
  static int TextPixels(const std::vector<uint8_t>& p, int top, int bottom) {
    int n = 0;
    for (int row = top; row < bottom; ++row)
      for (int x = 0; x < kW; ++x) n += PixelAt(p, x, row)[0] > 100 ? 1 : 0;
    return n;
  }
  static bool AllOf(const std::vector<uint8_t>& p, int r, int g, int b) {
    for (size_t i = 0; i < p.size(); i += 4)
      if (p[i] != r || p[i + 1] != g || p[i + 2] != b) return false;
    return !p.empty();
  }

  ScratchDir scratch;
  DataArchiveScope scope;
  SeedFloat* seed = nullptr;
  std::unique_ptr<fxBufferSeedNames> effect;
};

TEST_F(SeedNamesDrawTest, ThreeNamesInTheirBandsOverGreyBands) {
  Mount(ReadSource("font/common-syllables.txt").c_str());
  Start();
  effect->OnUpdate();
  EXPECT_EQ(RenderBuffer::Current, &MainRenderBuffer) << "the buffer that was current is bound again";
  const std::vector<uint8_t> p = Picture();
  ASSERT_FALSE(p.empty());
  // The right edge holds no text: the band greys 0.1, 0.2, 0.1 from the top.
  const int greys[3] = {26, 51, 26};
  for (int band = 0; band < 3; ++band) {
    const uint8_t* edge = PixelAt(p, kW - 1, band * 20 + 10);
    EXPECT_NEAR(edge[0], greys[band], 1) << band;
    EXPECT_NEAR(edge[2], greys[band], 1) << band;
    // Each name sits in the middle of its own band, clear of the band's edges.
    EXPECT_GT(TextPixels(p, band * 20 + 3, band * 20 + 17), 5) << band;
    EXPECT_EQ(TextPixels(p, band * 20, band * 20 + 2), 0) << band;
    EXPECT_EQ(TextPixels(p, band * 20 + 18, band * 20 + 20), 0) << band;
  }
  EXPECT_EQ(effect->drawnValues.size(), 3u);
  EXPECT_EQ(effect->drawnValues[1], seed->floatValues[1]);
}

TEST_F(SeedNamesDrawTest, DrawsAgainOnlyWhenAValueChanges) {
  Mount(ReadSource("font/common-syllables.txt").c_str());
  Start();
  effect->OnUpdate();
  const std::vector<uint8_t> first = Picture();

  // Unchanged values: the buffer is neither cleared nor drawn again.
  Paint(1.0f, 0.0f, 0.0f);
  effect->OnUpdate();
  EXPECT_TRUE(AllOf(Picture(), 255, 0, 0));

  // A seed step changes the names at the next update; stepping back brings them back.
  SeedManager::NextSeed();
  effect->OnUpdate();
  const std::vector<uint8_t> stepped = Picture();
  EXPECT_FALSE(AllOf(stepped, 255, 0, 0));
  EXPECT_NE(stepped, first);
  SeedManager::PreviousSeed();
  effect->OnUpdate();
  EXPECT_EQ(Picture(), first);

  // A property change draws everything again at the next update.
  Paint(1.0f, 0.0f, 0.0f);
  effect->OnPropertyChanged(nullptr);
  effect->OnUpdate();
  EXPECT_EQ(Picture(), first);

  // So does another band count written without a property change (as a driver writes it).
  Paint(1.0f, 0.0f, 0.0f);
  effect->NbNames = 2;
  effect->OnUpdate();
  const std::vector<uint8_t> two = Picture();
  EXPECT_FALSE(AllOf(two, 255, 0, 0));
  EXPECT_NEAR(PixelAt(two, kW - 1, 25)[0], 26, 1) << "two bands: the first reaches below row 20";
}

TEST_F(SeedNamesDrawTest, UnknownSeedLeavesTheBufferAsItIs) {
  Mount(ReadSource("font/common-syllables.txt").c_str());
  Start(R"(, "SeedName": "No_Such_Seed")");
  Paint(0.0f, 1.0f, 0.0f);
  effect->OnUpdate();
  EXPECT_TRUE(AllOf(Picture(), 0, 255, 0));
  EXPECT_EQ(RenderBuffer::Current, &MainRenderBuffer);
}

TEST_F(SeedNamesDrawTest, SyllableListWithoutLettersDrawsBandsOnly) {
  Mount("\n\n\n");
  Start();
  effect->OnUpdate();
  const std::vector<uint8_t> p = Picture();
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(TextPixels(p, 0, kH), 0);
  EXPECT_NEAR(PixelAt(p, 40, 30)[0], 51, 1);
}

TEST_F(SeedNamesDrawTest, MissingSyllableFileStopsTheStart) {
  Mount(nullptr);
  const size_t logStart = CopyLogText(GetLog()).size();
  Start();
  EXPECT_EQ(effect->buffer.framebuffer, nullptr);
  EXPECT_EQ(effect->GetRenderBuffer()->width, 0);
  EXPECT_TRUE(fxBufferSeedNames::Syllables().text.empty());
  effect->OnUpdate();
  EXPECT_EQ(RenderBuffer::Current, &MainRenderBuffer) << "no buffer was bound in its place";
  const std::string log = CopyLogText(GetLog()).substr(logStart);
  EXPECT_NE(log.find("[fxBufferSeedNames] Names: no syllables in font/common-syllables.txt"), std::string::npos) << log;
}

TEST_F(SeedNamesDrawTest, MissingFontLogsOnceAndDrawsNoNames) {
  Mount(ReadSource("font/common-syllables.txt").c_str());
  const size_t logStart = CopyLogText(GetLog()).size();
  Start(R"(, "Font": "Font/DroidSerif-Regular.ttf", "DebugBack": false,
           "BackColor.r": 0.0, "BackColor.g": 0.0, "BackColor.b": 1.0)");
  effect->OnUpdate();
  SeedManager::NextSeed();
  effect->OnUpdate();
  EXPECT_TRUE(AllOf(Picture(), 0, 0, 255));
  const std::string log = CopyLogText(GetLog()).substr(logStart);
  size_t lines = 0;
  for (size_t at = log.find("DroidSerif-Regular.ttf"); at != std::string::npos;
       at = log.find("DroidSerif-Regular.ttf", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << log;
}

TEST_F(SeedNamesDrawTest, GlowDrawsTheNamesThroughTheVectorLayer) {
  Mount(ReadSource("font/common-syllables.txt").c_str());
  Start(R"(, "Glow": 0.8, "DebugBack": false)");
  effect->OnUpdate();
  const std::vector<uint8_t> p = Picture();
  ASSERT_FALSE(p.empty());
  EXPECT_GT(TextPixels(p, 0, kH), 15);
  auto* layer = dynamic_cast<VectorDisplay*>(effect->buffer.displays[kDisplayVector].get());
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->params.colorBrightness, 1.0f) << "the layer's own brightness is put back";
  EXPECT_EQ(RenderBuffer::Current, &MainRenderBuffer);
}

}  // namespace
