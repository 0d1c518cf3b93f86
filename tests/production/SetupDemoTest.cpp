// The production's setup: the variables and seed items it makes, in order and of their kinds, the
// tweak links of the seed items, and the cube seed's generation size. No archive is mounted, so
// the two configuration files are not found and every entry here comes from the test itself.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "effects/FxClassRegistry.h"
#include "effects/SeedTexShader.h"
#include "model/SafeJson.h"
#include "model/Seed.h"
#include "model/SeedString.h"
#include "model/SeedTexture.h"
#include "model/VariableTexture.h"
#include "production/DemoHooks.h"
#include "production/SetupDemo.h"
#include "production/fxBufferSeedNames.h"
#include "support/GlTestWindow.h"

namespace {

class SetupDemoTest : public GlTest {
 protected:
  // One context for the process: the seed-texture passes' stage caches hold GL objects.
  static void TearDownTestSuite() {}
  // The registries are emptied before SetupDemo runs, so positions such as made[9] or list[31]
  // count only setup's own entries; DemoSeed at kDemoBaseSeed is the seed the planet trigger cases
  // below are built around.
  void SetUp() override {
    GlTest::SetUp();
    DemoSeed = BaseSeed = kDemoBaseSeed;
    LoopMode = false;
    SeedManager::DeleteAllForTests();
    VariableManager::DeleteAllForTests();
    SetupDemo(FxClassRegistry::Get());
  }
  // LoopMode is reset here as well, because the linked-seed test switches it on and the globals
  // outlive the test.
  void TearDown() override {
    SeedManager::DeleteAllForTests();
    VariableManager::DeleteAllForTests();
    DemoSeed = BaseSeed = 0;
    LoopMode = false;
  }
  // Parses a JSON array and hands it to a loader such as VariableManager::LoadEntries or
  // SeedManager::LoadEntries; the ASSERT inside this void helper only returns from Load, so on a
  // parse error the calling test goes on with the failure recorded.
  static void Load(const char* json, void (*loader)(const Json::Value&)) {
    Json::Value entries;
    ASSERT_TRUE(JsonParse(json, entries));
    loader(entries);
  }
};

// Kind letters: F float, C colour, I int, S string, T file textures, P map pairs, X shader texture,
// K cube shader texture.
char KindOf(const SeedItem* seed) {
  if (dynamic_cast<const SeedFloat*>(seed)) return 'F';
  if (dynamic_cast<const SeedColor*>(seed)) return 'C';
  if (dynamic_cast<const SeedInt*>(seed)) return 'I';
  if (dynamic_cast<const SeedString*>(seed)) return 'S';
  if (dynamic_cast<const SeedTexFile*>(seed)) return 'T';
  if (dynamic_cast<const SeedTexFilePbr*>(seed)) return 'P';
  // The first cast that succeeds picks the letter, so cube shader textures are tested before plain
  // shader textures and a cube seed reports 'K' even if its class also converts to SeedTexShader.
  if (dynamic_cast<const SeedTexCubeShader*>(seed)) return 'K';
  if (dynamic_cast<const SeedTexShader*>(seed)) return 'X';
  // Any other class gets '?', which matches no expected kind, so the kind check fails for it.
  return '?';
}

// Each test starts from one SetupDemo run over empty registries with no archive mounted, so the
// lists hold only what setup itself makes, in the order it makes them.
TEST_F(SetupDemoTest, MakesTheVariablesAndSeedsInOrderWithTheirKindsAndComponents) {
  struct Expected {
    const char* name;
    int32_t type;
    int32_t components;
  };
  // The ten variables in creation order; later checks reach them by position: made[1]
  // Var_MapShadow, made[4] Var_ExplorerTraces, made[8] Var_Fadein, made[9] Demo_Tweak.
  const std::vector<Expected> variables = {{"Var_Tex1", kVariableTexture, 1},
                                           {"Var_MapShadow", kVariableTextureBuf, 1},
                                           {"Var_Hud", kVariableFloat, 1},
                                           {"Var_Ship", kVariableFloat, 15},
                                           {"Var_ExplorerTraces", kVariableFloat, 16},
                                           {"Var_Cam", kVariableFloat, 15},
                                           {"Var_LaboShape", kVariableFloat, 5},
                                           {"Var_EyeRot", kVariableFloat, 3},
                                           {"Var_Fadein", kVariableFloat, 1},
                                           {"Demo_Tweak", kVariableInt, 4}};
  // Compared position by position, so setup creating the same variables in another order also
  // fails.
  const auto& made = VariableManager::List();
  ASSERT_EQ(made.size(), variables.size());
  for (size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(made[i]->name, variables[i].name) << i;
    EXPECT_EQ(made[i]->type, variables[i].type) << variables[i].name;
    EXPECT_EQ(made[i]->componentCount, variables[i].components) << variables[i].name;
  }
  // Var_ExplorerTraces has 16 components, which is eight names twice; index 8 is the first name of
  // the second copy.
  EXPECT_EQ(made[4]->componentNames[8], "PosX");  // the eight trace names are given twice
  EXPECT_EQ(made[8]->floatValues[0], 1.0f);
  // These four names are the tweak slots: the seed links below point at component 0 (virus), 1
  // (HUD), 2 (space) or 3 (planet).
  EXPECT_EQ(made[9]->componentNames, (std::vector<std::string>{"EndVirus", "EndHud", "EndSpace", "StartPlanet"}));

  // Name, kind, component count (textures: textures or pairs), group base.
  struct Seed {
    const char* name;
    char kind;
    int32_t components;
    int32_t group;
  };
  // 58 rows in registry order; Planet_ and Eye_ seeds have group base -1 and all others 0; 'X' and
  // 'K' seeds have one component each.
  const std::vector<Seed> seeds = {{"Labo_TexMetal", 'T', 8, 0},
                                   {"Labo_TexFloor", 'T', 17, 0},
                                   {"Labo_TexWall", 'T', 17, 0},
                                   {"Labo_Shape", 'F', 31, 0},
                                   {"Labo_Pick", 'F', 32, 0},
                                   {"Labo_Drop", 'F', 6, 0},
                                   {"Labo_Tube", 'I', 2, 0},
                                   {"Virus_TexMap", 'T', 8, 0},
                                   {"Virus_TexLogo", 'T', 8, 0},
                                   {"Virus_TexCell", 'T', 5, 0},
                                   {"Virus_Color", 'C', 4, 0},
                                   {"Virus_Atom", 'F', 16, 0},
                                   {"Virus_Adn", 'F', 25, 0},
                                   {"Virus_Expand", 'F', 11, 0},
                                   {"Hud_TexWarning", 'T', 4, 0},
                                   {"Hud_TexLayer", 'T', 6, 0},
                                   {"Hud_Color", 'C', 3, 0},
                                   {"Hud_Shape", 'F', 8, 0},
                                   {"Flag_Color", 'C', 3, 0},
                                   {"Flag_Tex", 'X', 1, 0},
                                   {"Escape_Nasa", 'F', 17, 0},
                                   {"Escape_TexShadow", 'T', 5, 0},
                                   {"Escape_Takeoff", 'F', 10, 0},
                                   {"Explore_Shape", 'F', 12, 0},
                                   {"Corridor_Shape", 'F', 14, 0},
                                   {"Corridor_TexWall", 'P', 7, 0},
                                   {"Corridor_TexDoor", 'P', 6, 0},
                                   {"Corridor_TexFloor", 'P', 4, 0},
                                   {"Space_Color", 'C', 3, 0},
                                   {"Space_Shape", 'F', 16, 0},
                                   {"Space_TexOrganic", 'T', 21, 0},
                                   {"Planet_Color", 'C', 18, -1},
                                   {"Planet_Ring", 'F', 7, -1},
                                   {"Planet_Moon", 'F', 10, -1},
                                   {"Planet_Shape", 'F', 18, -1},
                                   {"Planet_TexLand", 'T', 8, -1},
                                   {"Planet_TexWater", 'T', 8, -1},
                                   {"Planet_TexCloud", 'T', 8, -1},
                                   {"Planet_TexMoon", 'T', 4, -1},
                                   {"Planet_TexMap", 'X', 1, -1},
                                   {"Planet_String", 'S', 7, -1},
                                   {"Planet_LandMap", 'X', 1, -1},
                                   {"Planet_LandSkybox", 'K', 1, -1},
                                   {"Eye_Color", 'C', 19, -1},
                                   {"Eye_Shape", 'F', 19, -1},
                                   {"Eye_TexIris", 'T', 8, -1},
                                   {"Eye_TexSkin", 'T', 8, -1},
                                   {"ObjB_Tex", 'P', 12, 0},
                                   {"ObjW_Tex", 'P', 12, 0},
                                   {"ObjB_Ship_Shape", 'F', 1, 0},
                                   {"ObjW_Explorer_Shape", 'F', 1, 0},
                                   {"ObjW_Terraform_Shape", 'F', 1, 0},
                                   {"ObjW_Terrarium_Shape", 'F', 1, 0},
                                   {"ObjW_Train_Shape", 'F', 1, 0},
                                   {"ObjW_Road_Shape", 'F', 1, 0},
                                   {"ObjW_Satellite_Shape", 'F', 1, 0},
                                   {"ObjW_Screen_Shape", 'F', 1, 0},
                                   {"Obj_Desk_Shape", 'F', 17, 0}};
  const auto& list = SeedManager::List();
  // The loop indexes seeds[i] by list position, so this count must equal the table's length.
  ASSERT_EQ(list.size(), 58u);
  for (size_t i = 0; i < list.size(); ++i) {
    const Seed& want = seeds[i];
    // ASSERT rather than EXPECT, because the next lines dereference variable.
    ASSERT_NE(list[i]->variable, nullptr) << want.name;
    EXPECT_EQ(list[i]->variable->name, want.name) << i;
    EXPECT_EQ(KindOf(list[i]), want.kind) << want.name;
    EXPECT_EQ(list[i]->variable->componentCount, want.components) << want.name;
    EXPECT_EQ(list[i]->groupBase, want.group) << want.name;
    // No configuration file is found without the archive, so every seed keeps number 0 whatever
    // its group base.
    EXPECT_EQ(list[i]->seedNumber, 0) << want.name;
  }
  // The global SeedGroupBase is 0 after setup, even though the planet and eye seeds carry -1 as
  // their own base.
  EXPECT_EQ(SeedGroupBase, 0);
  // list[31] is Planet_Color and list[34] is Planet_Shape.
  EXPECT_EQ(list[31]->variable->componentNames[16], "towers");
  EXPECT_EQ(list[34]->variable->componentNames[2], "ratio_water");

  // The tweak links: component and trigger per linked seed, every other seed unlinked.
  const std::vector<std::pair<std::string, int32_t>> links = {
      {"Virus_Color", 0},     {"Virus_Atom", 0},      {"Virus_Adn", 0},        {"Hud_Color", 1},
      {"Space_Color", 2},     {"Space_Shape", 2},     {"Space_TexOrganic", 2}, {"Planet_Color", 3},
      {"Planet_Ring", 3},     {"Planet_Moon", 3},     {"Planet_Shape", 3},     {"Planet_TexLand", 3},
      {"Planet_TexWater", 3}, {"Planet_TexCloud", 3}, {"Planet_TexMoon", 3},   {"Planet_TexMap", 3},
      {"Planet_String", 3},   {"Planet_LandMap", 3},  {"Planet_LandSkybox", 3}};
  // Links are collected in registry order, so the comparison with links also checks their order.
  std::vector<std::pair<std::string, int32_t>> linked;
  for (const SeedItem* seed : list) {
    if (!seed->linkedVariable) continue;
    EXPECT_EQ(seed->linkedVariable, made[9]) << seed->variable->name;
    // The planet slot (component 3) triggers at -1 and the other slots at 1; the next test shows
    // what these triggers mean in seed numbers.
    EXPECT_EQ(seed->linkTrigger, seed->linkedComponent == 3 ? -1 : 1) << seed->variable->name;
    linked.emplace_back(seed->variable->name, seed->linkedComponent);
  }
  EXPECT_EQ(linked, links);
  // Demo_Tweak keeps its own list of linked seeds, one entry per link, 19 in all.
  EXPECT_EQ(made[9]->linkedSeeds.size(), links.size());

  // Sampling templates: clamped lists, tiled lists, and lists with the texture defaults.
  auto settingsOf = [&](size_t index) { return dynamic_cast<SeedTexFile*>(list[index])->textures.back().settings; };
  for (size_t index : {8u, 9u, 14u, 15u}) {
    EXPECT_EQ(settingsOf(index).filter, 1) << seeds[index].name;
    EXPECT_EQ(settingsOf(index).wrapU, 0) << seeds[index].name;
    EXPECT_EQ(settingsOf(index).wrapV, 0) << seeds[index].name;
  }
  for (size_t index : {30u, 35u, 36u, 37u, 38u}) {
    EXPECT_EQ(settingsOf(index).filter, 3) << seeds[index].name;
    EXPECT_EQ(settingsOf(index).wrapU, 2) << seeds[index].name;
    EXPECT_EQ(settingsOf(index).wrapV, 2) << seeds[index].name;
  }
  // Labo_TexMetal has no template and keeps the filter of a default-built TextureSettings.
  EXPECT_EQ(settingsOf(0).filter, TextureSettings().filter);

  // The shadow map's target exists and was cleared to (0, 0.5) in its two channels.
  auto* shadow = dynamic_cast<VariableTextureBuf*>(made[1]);
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(shadow->framebuffer.width, 1024);
  EXPECT_EQ(shadow->framebuffer.height, 1024);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, shadow->framebuffer.GetFramebufferObject(0));
  // Reads the centre pixel of the 1024 by 1024 target.
  const std::vector<uint8_t> pixel = ReadPixels(512, 512, 1, 1);
  // The read binding is set back to 0 so that later reads do not come from the shadow target.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  ASSERT_EQ(pixel.size(), 4u);
  EXPECT_EQ(pixel[0], 0);
  // 0.5 stored in 8 bits is 127.5, so 127 and 128 are both accepted.
  EXPECT_NEAR(pixel[1], 128, 1);
}

// Which seeds take which tweak, and when: the virus, HUD and space seeds one step above their
// configured number, the planet seeds one below it (so at the default demo seed), never in loop
// mode; the stored number never changes.
TEST_F(SetupDemoTest, LinkedSeedsAddTheirTweakAtTheTriggerNumberOnlyOutsideLoopMode) {
  // Tweak per slot: virus 5, HUD 6, space 7, planet 9.
  Load(R"([{"Name": "Demo_Tweak", "00": 5, "01": 6, "02": 7, "03": 9}])", VariableManager::LoadEntries);
  // Default 3 for every entry gives a stored number of group base + 3: 3 for base-0 seeds, 2 for
  // the planet and eye seeds.
  Load(R"([{"Name": "Virus_Color", "Default": 3}, {"Name": "Hud_Color", "Default": 3},
           {"Name": "Space_TexOrganic", "Default": 3}, {"Name": "Planet_Color", "Default": 3},
           {"Name": "Planet_String", "Default": 3}, {"Name": "Flag_Color", "Default": 3},
           {"Name": "Eye_Color", "Default": 3}])",
       SeedManager::LoadEntries);
  struct Case {
    const char* name;
    int32_t number;      // stored number after the configuration (group base + Default)
    int32_t atStart;     // tweak added at that number
    int32_t afterOneUp;  // tweak added one step up
  };
  // Example: Virus_Color stores 3 and generates at 3; after one step up it generates at 4 + 5 = 9.
  // Planet_Color stores 2 and generates at 2 + 9 = 11; after the step it generates at plain 3.
  // Flag_Color and Eye_Color are unlinked and never tweaked.
  const Case cases[] = {{"Virus_Color", 3, 0, 5},  {"Hud_Color", 3, 0, 6},     {"Space_TexOrganic", 3, 0, 7},
                        {"Planet_Color", 2, 9, 0}, {"Planet_String", 2, 9, 0}, {"Flag_Color", 3, 0, 0},
                        {"Eye_Color", 2, 0, 0}};
  for (const Case& c : cases) {
    SeedItem* seed = FindSeed(c.name, nullptr);
    ASSERT_NE(seed, nullptr) << c.name;
    EXPECT_EQ(seed->seedNumber, c.number) << c.name;
    // GenerationNumber returns uint32_t, so the expected sum is cast to match.
    EXPECT_EQ(seed->GenerationNumber(), static_cast<uint32_t>(c.number + c.atStart)) << c.name;
  }

  // The generated values follow the fed number: the tweaked colours are those of number + tweak.
  auto* virus = dynamic_cast<SeedColor*>(FindSeed("Virus_Color", nullptr));
  ASSERT_NE(virus, nullptr);
  // A separate colour seed with the four component names of Virus_Color; calling Generate with an
  // explicit number gives the reference colours for that number.
  SeedColor reference("Reference", "low0|low1|high0|high1");
  // NextSeed raises every stored number by one and regenerates, so Virus_Color now holds the
  // colours of 4 + 5 = 9, which reference.Generate(9) reproduces.
  SeedManager::NextSeed();
  reference.Generate(4 + 5);
  EXPECT_EQ(virus->rgb, reference.rgb);
  for (const Case& c : cases) {
    SeedItem* seed = FindSeed(c.name, nullptr);
    EXPECT_EQ(seed->seedNumber, c.number + 1) << c.name;
    EXPECT_EQ(seed->GenerationNumber(), static_cast<uint32_t>(c.number + 1 + c.afterOneUp)) << c.name;
  }

  // In loop mode no tweak is added: each seed generates at its stored number, c.number + 1.
  LoopMode = true;
  for (const Case& c : cases)
    EXPECT_EQ(FindSeed(c.name, nullptr)->GenerationNumber(), static_cast<uint32_t>(c.number + 1)) << c.name;
  // Apply regenerates at the untweaked number 4, so the colours must now equal those of
  // reference.Generate(4).
  virus->Apply();
  reference.Generate(4);
  EXPECT_EQ(virus->rgb, reference.rgb);
  SeedManager::PreviousSeed();
  // After stepping back, Planet_Color stores 2 and, still in loop mode, generates at 2 instead of
  // 11.
  EXPECT_EQ(FindSeed("Planet_Color", nullptr)->GenerationNumber(), 2u);
}

TEST_F(SetupDemoTest, LandSkyboxKeepsItsSizeUnlessTheEntryGivesOne) {
  auto* skybox = dynamic_cast<SeedTexCubeShader*>(FindSeed("Planet_LandSkybox", nullptr));
  ASSERT_NE(skybox, nullptr);
  // This entry has no "size", so the 1024 edge set by setup and the framebuffer's 1024 width both
  // stay.
  Load(R"([{"Name": "Planet_LandSkybox", "Default": 2, "TexFilter": 3}])", SeedManager::LoadEntries);
  EXPECT_EQ(skybox->size, 1024);
  EXPECT_EQ(skybox->framebuffer.width, 1024);
  // An entry that does give "size" replaces the edge: 256.
  Load(R"([{"Name": "Planet_LandSkybox", "Default": 2, "size": 256}])", SeedManager::LoadEntries);
  EXPECT_EQ(skybox->size, 256);
}

// A second start-up in one process keeps one seed and one variable of every name.
TEST_F(SetupDemoTest, ASecondSetupMakesNoDuplicates) {
  // SetUp has already run setup once; a second run must leave 58 seeds and 10 variables.
  SetupDemo(FxClassRegistry::Get());
  EXPECT_EQ(SeedManager::List().size(), 58u);
  EXPECT_EQ(VariableManager::List().size(), 10u);
}

// The production's classes follow the engine's 37 in registration order, each registered once
// however often the setup runs; a timeline makes them by class name.
TEST_F(SetupDemoTest, RegistersTheSeedNameBufferAfterTheEngineClasses) {
  FxClassRegistry& registry = FxClassRegistry::Get();
  // The class count before the second setup, used below to show that the second run registers
  // nothing new.
  const size_t count = registry.classes.size();
  ClassDesc* names = registry.Find("fxBufferSeedNames");
  ASSERT_NE(names, nullptr);
  // index is the class's position in classes; at least 37 puts it after the engine's classes.
  EXPECT_GE(names->index, 37);
  EXPECT_EQ(registry.classes[static_cast<size_t>(names->index)], names);
  EXPECT_EQ(names->color, 0xffeea600u);
  EXPECT_TRUE(names->category.empty());
  // The buffer parameters come from the buffer effect's descriptor.
  EXPECT_NE(names->FindParam("LodViewport"), nullptr);
  EXPECT_NE(names->FindParam("NbLetterRange.y"), nullptr);
  SetupDemo(registry);
  EXPECT_EQ(registry.classes.size(), count);

  Json::Value item;
  // Only NbNames and MajLetters are given, so Font and SeedName below show the class's own
  // defaults; the check on MajLetters requires that 3 is read as fxBufferSeedNames::kMajAll.
  ASSERT_TRUE(JsonParse(R"({"Class": "fxBufferSeedNames", "Properties": {"NbNames": 4, "MajLetters": 3}})", item));
  // The unique_ptr owns the created effect and frees it when the test ends.
  std::unique_ptr<fxBase> fx(registry.CreateFx(item, nullptr));
  auto* made = dynamic_cast<fxBufferSeedNames*>(fx.get());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->NbNames, 4);
  EXPECT_EQ(made->MajLetters, fxBufferSeedNames::kMajAll);
  EXPECT_EQ(made->Font, "Font/DroidSerif-Regular.ttf");
  EXPECT_EQ(made->SeedName, "Seed_Names");
}

}  // namespace
