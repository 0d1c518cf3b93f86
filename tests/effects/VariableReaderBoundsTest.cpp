// Every reader of a looked-up component bounds it by the value size: a bracket index past the
// values finds the variable, and the drivers, seed drivers, value copies, seed links and texture
// lookups then read nothing beyond it (the shader bindings are drawn for real in FxShaderTest).
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstdint>
#include <string>

#include "effects/FxClassRegistry.h"
#include "gpu/Texture.h"
#include "model/ParamDesc.h"
#include "model/SafeJson.h"
#include "model/Seed.h"
#include "model/SeedDriver.h"
#include "model/VariableDriver.h"
#include "model/VariableTexture.h"

namespace {

class ReaderBounds : public ::testing::Test {
 protected:
  void SetUp() override {
    VariableManager::DeleteAllForTests();
    SeedManager::DeleteAllForTests();
    DemoSeed = BaseSeed = 0;
    LoopMode = false;
    FxClassRegistry::Get();  // installs the texture lookups
  }
  void TearDown() override {
    VariableManager::DeleteAllForTests();
    SeedManager::DeleteAllForTests();
  }
  static void Load(NoneDriver& driver, const std::string& text) {
    Json::Value object;
    ASSERT_TRUE(JsonParse(text, object)) << text;
    driver.Load(object);
  }
};

TEST_F(ReaderBounds, IndicesPastTheValuesReadNothing) {
  VariableFloat* x = CreateVariableFloat("X", "=3");
  x->values = {0.25f, 0.5f, 0.75f};
  auto* counts = new VariableInt("Counts", "=2");
  counts->values = {7, 9};
  VariableManager::Register(counts);
  auto* pictures = new VariableTexture("Pictures", 2, nullptr);
  pictures->textures[0].SetRawTexture(41);
  pictures->textures[1].SetRawTexture(42);
  VariableManager::Register(pictures);
  SeedFloat* s = CreateSeedFloat("S", "=2");
  s->values = {0.125f, 0.375f};

  ParamDesc target{ParamFloat, "Value", 0};
  const struct {
    int64_t index;       // the bracket index looked up
    float x;             // X[index] through the variable driver (0 past the values)
    int copied;          // floats CopyValuesOut copies from there, count 4
    float seed;          // S[index] through the seed range driver's element (0 past the values)
    int32_t linkAdds;    // what a seed linked to Counts[index] adds to its number
    uint32_t textureId;  // Pictures[index] through a texture's buffer name
  } cases[] = {
      {0, 0.25f, 3, 0.125f, 7, 41}, {1, 0.5f, 2, 0.375f, 9, 42}, {2, 0.75f, 1, 0.0f, 0, 0},
      {3, 0.0f, 0, 0.0f, 0, 0},     {5, 0.0f, 0, 0.0f, 0, 0},    {99999999999, 0.0f, 0, 0.0f, 0, 0},
  };
  for (const auto& c : cases) {
    // Appended: "[" + a temporary string makes g++ 12 warn of an impossible overlap (-Wrestrict).
    std::string index = "[";
    index += std::to_string(c.index);
    index += ']';
    SCOPED_TRACE(index);
    int32_t component = -1;
    ASSERT_EQ(FindVariable(("X" + index).c_str(), &component), x);  // found whatever the index
    EXPECT_GE(component, 0);

    VariableDriver driver(nullptr, &target);
    Load(driver, R"({"_sVarName": "X)" + index + R"(", "_fOffset": 0, "_fScale": 1})");
    float value = -1.0f;
    driver.Evaluate(0.0f, &value);
    EXPECT_EQ(value, c.x);

    float out[5] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    x->CopyValuesOut(out, 4, component);
    int copied = 0;
    while (copied < 5 && out[copied] != -1.0f) ++copied;
    EXPECT_EQ(copied, c.copied);

    int32_t seedComponent = -1;
    ASSERT_EQ(FindSeed(("S" + index).c_str(), &seedComponent), s);
    EXPECT_EQ(ReadSeedElement(s, IsSeedElementReadable(s, seedComponent), seedComponent), c.seed);

    SeedFloat* linked = CreateSeedFloat(("L" + index).c_str(), "");
    linked->seedNumber = 100;
    SeedItem::LinkVariable(linked, 100, ("Counts" + index).c_str());
    EXPECT_EQ(linked->linkedVariable, counts);
    EXPECT_EQ(linked->GenerationNumber(), 100u + static_cast<uint32_t>(c.linkAdds));

    Texture texture;
    texture.settings.bufferName = "Pictures" + index;
    EXPECT_EQ(texture.GetGLTexture(), c.textureId);
    EXPECT_EQ(texture.variable, pictures);
    EXPECT_EQ(texture.GetWidth(), 0);
  }

  // A negative index names no component: nothing is found, so no reader gets one.
  int32_t component = 0;
  EXPECT_EQ(FindVariable("X[-1]", &component), nullptr);
  EXPECT_EQ(FindSeed("S[-2]", &component), nullptr);
  Texture texture;
  texture.settings.bufferName = "Pictures[-1]";
  EXPECT_EQ(texture.GetGLTexture(), 0u);
  EXPECT_EQ(texture.variable, nullptr);
}

}  // namespace
