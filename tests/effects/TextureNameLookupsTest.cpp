// The texture name lookups of the effects layer: effect buffers found in a timeline and in the
// timelines that enclose it, linked so that the effect's end clears the texture; texture variables
// by name and component; texture properties that load into a Texture's fields.
#include <gtest/gtest.h>

#include "RecordingFx.h"
#include "effects/TextureNameLookups.h"
#include "gpu/RenderBuffer.h"
#include "gpu/Texture.h"
#include "model/ClassDesc.h"
#include "model/SafeJson.h"
#include "model/Sequence.h"
#include "model/Variable.h"

namespace {

void LoadItems(Sequence& sequence, const char* names) {
  Json::Value root;
  std::string items;
  for (const char* name = names; *name;) {
    const char* end = name;
    while (*end && *end != ',') ++end;
    if (!items.empty()) items += ",";
    items += R"({"FrameStart": 0, "FrameEnd": 59, "FX": {"Class": "fxRecording", "Properties": {"Name": ")" +
             std::string(name, end) + R"("}}})";
    name = *end ? end + 1 : end;
  }
  ASSERT_TRUE(JsonParse(R"({"Tracks": [{"Items": [)" + items + "]}]}", root));
  sequence.LoadJson(root, true, true);
}

fxBase* Fx(Sequence& sequence, const char* name) { return dynamic_cast<fxBase*>(sequence.FindFx(name)); }

TEST(TextureNameLookups, EffectBuffersAreFoundOutwardAndLinked) {
  InstallTextureNameLookups();
  RecordingFx::Register();
  Sequence outer(1), inner(2);
  LoadItems(outer, "Blur,Nest,Plain");
  LoadItems(inner, "Inner");
  inner.ownerEffect = outer.FindFx("Nest");
  // Buffers without GL objects: the lookups only hand pointers over.
  RenderBuffer blurBuffer, innerBuffer;
  blurBuffer.name = "Blur";
  innerBuffer.name = "Inner";
  Fx(outer, "Blur")->renderBuffer = &blurBuffer;
  Fx(inner, "Inner")->renderBuffer = &innerBuffer;

  Texture depth, own, plain, nowhere;
  depth.settings.bufferName = "Blur#Depth";
  own.settings.bufferName = "Inner";
  plain.settings.bufferName = "Plain";  // an effect without a render buffer
  nowhere.settings.bufferName = "Inner";
  depth.ResolveTextureName(&inner);  // not in the inner timeline: found in the enclosing one
  own.ResolveTextureName(&inner);
  plain.ResolveTextureName(&inner);
  nowhere.ResolveTextureName(&outer);  // the inner timeline is not searched from outside
  EXPECT_EQ(depth.renderBuffer, &blurBuffer);
  EXPECT_TRUE(depth.depth);
  EXPECT_TRUE(depth.DependsOn(Fx(outer, "Blur")));
  EXPECT_EQ(own.renderBuffer, &innerBuffer);
  EXPECT_EQ(plain.renderBuffer, nullptr);
  EXPECT_EQ(nowhere.renderBuffer, nullptr);

  // The effects go with their timeline: the textures are told and hold nothing of them.
  inner.Clear();
  EXPECT_EQ(own.renderBuffer, nullptr);
  EXPECT_TRUE(own.dependencies.empty());
  outer.Clear();
  EXPECT_EQ(depth.renderBuffer, nullptr);
  EXPECT_TRUE(depth.dependencies.empty());
  EXPECT_EQ(depth.GetGLTexture(), 0u);
}

class TextureVariable : public VariableItem {
 public:
  TextureVariable(const char* name, const char* components) : VariableItem(kVariableTexture, name) {
    componentCount = ParseComponents(components);
    textureValues = new Texture[static_cast<size_t>(componentCount)];
    valueSize = static_cast<uint64_t>(componentCount);
  }
  ~TextureVariable() override { delete[] textureValues; }
  void DrawEditor() override {}
  void LoadJson(const Json::Value&) override {}
  void SaveJson(Json::Value&) override {}
};

TEST(TextureNameLookups, TextureVariablesByNameAndComponent) {
  InstallTextureNameLookups();
  auto* clouds = new TextureVariable("Clouds", "day|night");
  VariableManager::Register(clouds);
  CreateVariableFloat("Speed", "");  // registers itself
  clouds->textureValues[0].SetRawTexture(41);
  clouds->textureValues[1].SetRawTexture(42);

  // A bracket index beyond the textures still names the variable; its texture is the default one.
  const struct {
    const char* name;
    uint32_t id;
    bool bound;
  } cases[] = {{"Clouds", 41, true},   {"Clouds.night", 42, true}, {"Clouds[1]", 42, true},
               {"Clouds[2]", 0, true}, {"Clouds[-1]", 0, false},   {"Clouds.dusk", 0, false},
               {"Speed", 0, false},    {"Nobody", 0, false}};
  for (const auto& c : cases) {
    Texture t;
    t.settings.bufferName = c.name;
    EXPECT_EQ(t.GetGLTexture(), c.id) << c.name;
    EXPECT_EQ(t.variable != nullptr, c.bound) << c.name;
  }
  VariableManager::DeleteAllForTests();
}

TEST(TextureNameLookups, TexturePropertiesLoadIntoTheTextureFields) {
  InstallTextureNameLookups();
  struct Holder {
    int32_t before = 0;
    Texture texture;
  };
  ClassDesc desc(nullptr, "Holder", nullptr);
  ParamDesc* tex = desc.AddParam(ParamTexture, "Tex", NOCTURN_FIELD_OFFSET(Holder, texture));
  ASSERT_EQ(tex->children.size(), 7u);
  Holder holder;
  *ParamStringField(&holder, *tex->children[0]) = "img/grid.png";
  *ParamStringField(&holder, *tex->children[1]) = "Blur";
  WriteParamScalar<int32_t>(&holder, *tex->children[2], 5);
  WriteParamScalar<int32_t>(&holder, *tex->children[3], 0);
  WriteParamScalar<int32_t>(&holder, *tex->children[4], 1);
  WriteParamScalar<float>(&holder, *tex->children[5]->children[2], 0.5f);
  WriteParamScalar<float>(&holder, *tex->children[6]->children[3], 2.0f);
  EXPECT_EQ(holder.texture.settings.fileName, "img/grid.png");
  EXPECT_EQ(holder.texture.settings.bufferName, "Blur");
  EXPECT_EQ(holder.texture.settings.filter, 5);
  EXPECT_EQ(holder.texture.settings.wrapU, 0);
  EXPECT_EQ(holder.texture.settings.wrapV, 1);
  EXPECT_EQ(holder.texture.SetupUV, glm::vec4(1.0f, 1.0f, 0.5f, 1.0f));
  EXPECT_EQ(holder.texture.SetupMat, glm::vec4(1.0f, 1.0f, 1.0f, 2.0f));
  EXPECT_EQ(holder.before, 0);
}

}  // namespace
