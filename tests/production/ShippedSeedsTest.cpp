// The shipped seed configuration, generated as the player does it (the production's setup over the
// packed data) at the default demo seed and at "-seed 1A2B": every one of the 58 seeds generates
// something from our data (values, colours that are not black, textures of their files' or their
// configured sizes, pictures that are not flat), the shader seeds' pictures change with the demo
// seed, and the log has no missing file and no seed without a render target.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "TimelineRunFixture.h"
#include "core/LogConsole.h"
#include "effects/SeedTexShader.h"
#include "gpu/GlContext.h"
#include "model/SeedString.h"
#include "model/SeedTexture.h"
#include "model/VariableTexture.h"

namespace {

class ShippedSeeds : public TimelineRunTest {
 protected:
  ShippedSeeds() : TimelineRunTest(64, 64, false) {}

  // The setup at a demo seed, from a clean registry; the log of it.
  std::string SetupAt(int32_t demoSeed) {
    SeedManager::DeleteAllForTests();
    VariableManager::DeleteAllForTests();
    DemoSeed = demoSeed;
    ClearLog();
    SetupDemo(FxClassRegistry::Get());
    return CopyLogText(GetLog());
  }

  // RGBA8 of a 2D texture or one cube face, read through a framebuffer of its own once the GPU
  // has finished drawing it (a generation does not wait for its last draw).
  static std::vector<uint8_t> Read(uint32_t texture, GLenum target, int width, int height) {
    WaitForGpuCommands();
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, texture, 0);
    std::vector<uint8_t> pixels = ReadPixels(0, 0, width, height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    glDeleteFramebuffers(1, &fbo);
    return pixels;
  }

  // Width and height from the PNG header of a data file (0, 0 when it is no PNG).
  static std::pair<int, int> PngSize(const std::string& path) {
    int32_t size = 0;
    char* bytes = GetDataArchive().ReadFile(path, size);
    std::pair<int, int> result{0, 0};
    if (bytes && size >= 24 && std::string(bytes + 1, 3) == "PNG") {
      auto word = [bytes](int at) {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes + at);
        return static_cast<int>((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]);
      };
      result = {word(16), word(20)};
    }
    std::free(bytes);
    return result;
  }

  static bool Flat(const std::vector<uint8_t>& pixels) {
    for (size_t i = 4; i < pixels.size(); i += 4) {
      if (!std::equal(pixels.begin(), pixels.begin() + 3, pixels.begin() + static_cast<ptrdiff_t>(i))) return false;
    }
    return true;
  }

  // Checks every seed of the registry; returns the shader seeds' pictures (a cube's six faces one
  // after another), by name.
  std::map<std::string, std::vector<uint8_t>> CheckEverySeed() {
    std::map<std::string, std::vector<uint8_t>> pictures;
    const auto& seeds = SeedManager::List();
    EXPECT_EQ(seeds.size(), 58u);
    for (SeedItem* seed : seeds) {
      VariableItem* variable = seed->variable;
      const std::string name = variable->name;
      SCOPED_TRACE(name);
      if (auto* colour = dynamic_cast<SeedColor*>(seed)) {
        for (size_t i = 0; i + 2 < colour->rgb.size(); i += 3) {
          const float brightest = std::max({colour->rgb[i], colour->rgb[i + 1], colour->rgb[i + 2]});
          EXPECT_GT(brightest, 0.1f) << "component " << i / 3 << " is black";
        }
      } else if (auto* cube = dynamic_cast<SeedTexCubeShader*>(seed)) {
        const int edge = cube->size;
        EXPECT_EQ(cube->texture.GetWidth(), edge);
        EXPECT_EQ(cube->texture.GetHeight(), edge);
        std::vector<uint8_t>& faces = pictures[name];
        for (int face = 0; face < 6; ++face) {
          const std::vector<uint8_t> pixels =
              Read(cube->texture.GetGLTexture(), GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, edge, edge);
          EXPECT_FALSE(Flat(pixels)) << "face " << face;
          faces.insert(faces.end(), pixels.begin(), pixels.end());
        }
      } else if (auto* flat = dynamic_cast<SeedTexShader*>(seed)) {
        Texture& texture = flat->textures[0];
        EXPECT_EQ(texture.GetWidth(), flat->sizeX);
        EXPECT_EQ(texture.GetHeight(), flat->sizeY);
        EXPECT_GE(flat->sizeX, 64);
        pictures[name] = Read(texture.GetGLTexture(), GL_TEXTURE_2D, flat->sizeX, flat->sizeY);
        EXPECT_FALSE(Flat(pictures[name]));
      } else if (dynamic_cast<SeedTexFile*>(seed) || dynamic_cast<SeedTexFilePbr*>(seed)) {
        // The selected picture (or map pair) alone, each of its file's size.
        const bool pair = dynamic_cast<SeedTexFilePbr*>(seed) != nullptr;
        EXPECT_EQ(variable->valueSize, pair ? 2u : 1u);
        for (uint64_t i = 0; i < variable->valueSize; ++i) {
          Texture& texture = variable->textureValues[i];
          const std::string file = texture.settings.fileName;
          EXPECT_FALSE(file.empty());
          if (pair) {
            EXPECT_NE(file.find(i == 0 ? "RGBH." : "NNOK."), std::string::npos) << file;
          }
          const std::pair<int, int> size = PngSize(file);
          EXPECT_GE(size.first, 64) << file;
          EXPECT_LE(size.first, 256) << file;
          EXPECT_NE(texture.GetGLTexture(), 0u) << file;
          EXPECT_EQ(texture.GetWidth(), size.first) << file;
          EXPECT_EQ(texture.GetHeight(), size.second) << file;
        }
      } else if (auto* text = dynamic_cast<SeedString*>(seed)) {
        // The planet card fills every text after its generation.
        for (uint64_t i = 0; i < text->valueSize; ++i) EXPECT_FALSE(text->stringValues[i].empty()) << i;
      } else if (variable->floatValues || variable->intValues) {
        bool any = false;
        for (int32_t i = 0; i < variable->ElementCount(); ++i)
          any = any || (variable->floatValues ? variable->floatValues[i] != 0.0f : variable->intValues[i] != 0);
        EXPECT_TRUE(any) << "nothing generated";
      } else {
        ADD_FAILURE() << "a seed of an unknown kind";
      }
    }
    return pictures;
  }

  static void ExpectCleanLog(const std::string& log) {
    for (const char* fault : {"no render target", "no cube map", "not found", "FAILED", "Can't read", "draws nothing"})
      EXPECT_EQ(log.find(fault), std::string::npos) << fault << " in:\n" << log;
  }
};

TEST_F(ShippedSeeds, EverySeedGeneratesFromTheShippedDataAtTwoDemoSeeds) {
  std::string log = SetupAt(kDemoBaseSeed);
  ExpectCleanLog(log);
  // Every configured entry was read, in registry order.
  size_t at = 0;
  for (SeedItem* seed : SeedManager::List()) {
    at = log.find("[SeedManager] Load " + seed->variable->name + "\n", at);
    EXPECT_NE(at, std::string::npos) << seed->variable->name;
    if (at == std::string::npos) at = 0;
  }
  // The tweak offsets are 0: no default planet, virus, HUD or space differs from its number.
  for (SeedItem* seed : SeedManager::List())
    EXPECT_EQ(seed->GenerationNumber(), static_cast<uint32_t>(seed->seedNumber)) << seed->variable->name;
  const auto first = CheckEverySeed();

  log = SetupAt(0x1A2B);
  ExpectCleanLog(log);
  const auto second = CheckEverySeed();
  ASSERT_EQ(first.size(), 4u);
  for (const auto& [name, picture] : first) {
    ASSERT_EQ(second.count(name), 1u) << name;
    EXPECT_NE(second.at(name), picture) << name << " is the same at both demo seeds";
  }
}

// Every seed has its own number: two seeds of the shipped data meet on one number only after more
// than 99 steps. The seeds the first act reads kept the numbers it was made with (the planet's
// colours, shape and map share theirs; the card's number is the demo seed's offset).
TEST_F(ShippedSeeds, SeedNumbersLieFarApart) {
  SetupAt(kDemoBaseSeed);
  const std::vector<std::string> firstAct = {"Hud_Color",    "Space_Color",   "Planet_Color",
                                             "Planet_Shape", "Planet_TexMap", "Planet_String"};
  auto kept = [&](const SeedItem* seed) {
    return std::find(firstAct.begin(), firstAct.end(), seed->variable->name) != firstAct.end();
  };
  const auto& seeds = SeedManager::List();
  for (size_t i = 0; i < seeds.size(); ++i) {
    for (size_t j = i + 1; j < seeds.size(); ++j) {
      if (kept(seeds[i]) && kept(seeds[j])) continue;
      EXPECT_GT(std::abs(seeds[i]->seedNumber - seeds[j]->seedNumber), 99)
          << seeds[i]->variable->name << " and " << seeds[j]->variable->name;
    }
  }
}

}  // namespace
