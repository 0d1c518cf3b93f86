// The seed change effect: its command parser over a small seed registry (a table of lines), and
// the effect played in a real timeline with the play head moving forwards and backwards: one
// command per frame in registry order, all at once, sets with group bases, copies into variables,
// the steps taken back when the item is left backwards, the repeat period, a seed that goes away
// while commands are pending, and the property panel with the command help.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "effects/FxClassRegistry.h"
#include "effects/PropertyPanel.h"
#include "gpu/RenderBuffer.h"
#include "model/Seed.h"
#include "model/Sequence.h"
#include "model/Variable.h"
#include "production/DemoHooks.h"
#include "production/fxSeedChange.h"
#include "support/GlTestWindow.h"
#include "support/ImGuiTestFrame.h"

namespace {

class SeedChangeTest : public GlTest {
 protected:
  // One context for the process: other suites' caches hold GL objects from one suite to the next.
  static void TearDownTestSuite() {}
  void SetUp() override {
    GlTest::SetUp();
    FramesPerSecond = 60.0f;
    DemoSeed = BaseSeed = kDemoBaseSeed;
    LoopMode = false;
    SeedManager::DeleteAllForTests();
    VariableManager::DeleteAllForTests();
    // A few seeds of the show's vocabulary, in the show's order; the planet's group base is -1.
    SeedGroupBase = 0;
    CreateSeedColor("Virus_Color", "low0|low1");
    CreateSeedFloat("Virus_Atom", "particle_amount|particle_speed");
    CreateSeedFloat("Hud_Shape", "seed|decalx|decaly|seedx|seedy|seedz|seedw|alpha");
    CreateSeedFloat("Space_Shape", "color_r|color_g");
    CreateSeedColor("Space_Color", "sun0|sun1");
    SeedGroupBase = -1;
    CreateSeedColor("Planet_Color", "water1|water2");
    CreateSeedFloat("Planet_Ring", "nb|start");
    CreateSeedFloat("Planet_Shape", "seed|ratio_size");
    SeedGroupBase = 0;
    CreateSeedFloat("ObjW_Road_Shape", "seed");
    CreateVariableFloat("Var_Hud", "alpha");
    CreateVariableFloat("Var_Locked", "alpha")->flags |= kVariableFlagLocked;
    for (SeedItem* seed : SeedManager::List()) seed->Apply();
    ParamsChanged = false;

    ClassDesc* desc = fxSeedChange::InitClassDesc();
    if (!FxClassRegistry::Get().Find(desc->className)) FxClassRegistry::Get().Register(desc);
    target.width = target.height = kWidth;
    RenderBuffer::Current = &target;
  }
  void TearDown() override {
    sequence.Clear();
    RenderBuffer::Current = nullptr;
    SeedManager::DeleteAllForTests();
    VariableManager::DeleteAllForTests();
    SeedGroupBase = 0;
    DemoSeed = BaseSeed = 0;
    ParamsChanged = false;
  }

  // The item covers 1 s to 4 s; a second track keeps the timeline going until 10 s.
  void Load(const std::string& seeds, bool allAtOnce = false, float repeatStep = 0.0f) {
    Json::Value root;
    Json::Value& item = root["Tracks"][0]["Items"][0];
    item["FrameStart"] = 60;
    item["FrameEnd"] = 239;
    item["FX"]["Class"] = "fxSeedChange";
    item["FX"]["Properties"]["Name"] = "Change";
    item["FX"]["Properties"]["Seeds"] = seeds;
    item["FX"]["Properties"]["ChangeAllAtOnce"] = allAtOnce;
    item["FX"]["Properties"]["RepeatStep"] = repeatStep;
    Json::Value& pad = root["Tracks"][1]["Items"][0];
    pad["FrameStart"] = 0;
    pad["FrameEnd"] = 599;
    pad["FX"]["Class"] = "fxSeedChange";
    sequence.LoadJson(root, true, true);
    ASSERT_NE(Change(), nullptr);
    sequence.Start();
  }
  fxSeedChange* Change() { return dynamic_cast<fxSeedChange*>(sequence.FindFx("Change")); }
  // Frames of 1/8 s (exact in floats), backwards when negative.
  void Play(int frames, float dt = 0.125f) {
    for (int i = 0; i < frames; ++i) sequence.Update(dt);
  }
  static int32_t Number(const char* name) {
    SeedItem* seed = FindSeed(name, nullptr);
    return seed ? seed->seedNumber : INT32_MIN + 1;
  }
  static std::vector<int32_t> Numbers(std::initializer_list<const char*> names) {
    std::vector<int32_t> numbers;
    for (const char* name : names) numbers.push_back(Number(name));
    return numbers;
  }
  static std::vector<int32_t> Planets() { return Numbers({"Planet_Color", "Planet_Ring", "Planet_Shape"}); }
  static float Value(const char* name, int32_t element = 0) {
    VariableItem* variable = FindVariable(name, nullptr);
    return variable && variable->floatValues ? variable->floatValues[element] : -1.0f;
  }

  RenderBuffer target;
  Sequence sequence{1};
};

std::string Describe(const std::vector<fxSeedChange::Command>& commands) {
  std::string text;
  for (const auto& c : commands) {
    if (!text.empty()) text += "; ";
    static const char* const kinds[] = {"add", "set", "backup"};
    text += std::string(kinds[c.kind]) + " " + c.seed;
    text += c.kind == fxSeedChange::kBackup ? " > " + c.variable : " " + std::to_string(c.value);
  }
  return text;
}

TEST_F(SeedChangeTest, ParsesEachLineIntoCommandsOverTheRegistry) {
  const std::string planets = "add Planet_Color 1; add Planet_Ring 1; add Planet_Shape 1";
  const struct {
    const char* text;
    std::string expected;
  } cases[] = {
      {"Planet_*++", planets},
      {"planet_*--", "add Planet_Color -1; add Planet_Ring -1; add Planet_Shape -1"},
      {"Planet_*++\r", planets},
      {"(Planet_Ring)\nPlanet_*++", "add Planet_Color 1; add Planet_Shape 1"},
      {"Planet_*++\n(Planet_Ring)", planets},
      {"(*_ring)\n(planet_c*)\nPlanet_*++", "add Planet_Shape 1"},
      {"Virus_*+=3", "add Virus_Color 3; add Virus_Atom 3"},
      {"Virus_Atom += -3", "add Virus_Atom -3"},
      {"  Virus_Atom -= 2x7", "add Virus_Atom -2"},
      {"Virus_Atom+=x", "add Virus_Atom 0"},
      {"Hud_Shape+=99999999999", "add Hud_Shape 2147483647"},
      {"Hud_Shape-=99999999999", "add Hud_Shape -2147483648"},
      {"+Hud_Shape++", "add Hud_Shape 1"},
      {"*_shape*++", "add Hud_Shape 1; add Space_Shape 1; add Planet_Shape 1; add ObjW_Road_Shape 1"},
      {"*color++", "add Virus_Color 1; add Space_Color 1; add Planet_Color 1"},
      {"Hud_Shape=5", "set Hud_Shape 5"},
      {"\tHUD_SHAPE = -5", "set Hud_Shape -5"},
      {"Hud_Shape=abc", "set Hud_Shape 0"},
      {"Var_Hud = Hud_Shape", "backup Hud_Shape > Var_Hud"},
      {"Hud_Shape=Planet_Shape", "backup Planet_Shape > Hud_Shape"},
      {"(Hud_*)\nVar_Hud = Hud_Shape", ""},
      // No writable variable on the left of a seed: a set of the seeds named on the left, to the
      // number the seed's name reads as (0), never a set of the seed on the right.
      {"Var_Missing = Hud_Shape", ""},
      {"Var_Locked = Hud_Shape", ""},
      {"hud_shape = Planet_Shape", "set Hud_Shape 0"},
      {"+Hud_Shape = Planet_Shape", "set Hud_Shape 0"},
      {"(hud_*)\nhud_shape = Planet_Shape", ""},
      {"Planet_*=3", ""},
      {"-Planet_*++", ""},
      {"Unknown_*++", ""},
      {"++\n=5\n()\n\n   \nPlanet_Shape\ngarbage*", ""},
      {"Planet_Shape++\nVar_Hud=Hud_Shape\nVirus_Atom--",
       "add Planet_Shape 1; backup Hud_Shape > Var_Hud; add Virus_Atom -1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(fxSeedChange::Parse(c.text)), c.expected) << c.text;

  // A locked seed is no writable variable either: it is set, not written into.
  FindSeed("Hud_Shape", nullptr)->variable->flags |= kVariableFlagLocked;
  EXPECT_EQ(Describe(fxSeedChange::Parse("Hud_Shape = Planet_Shape")), "set Hud_Shape 0");
}

TEST_F(SeedChangeTest, StepsOneSeedPerFrameInRegistryOrderFromTheEnteringFrame) {
  Load("Planet_*++");
  Play(7);  // 0.875 s: before the item
  EXPECT_EQ(Planets(), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_FALSE(ParamsChanged);
  Play(1);  // 1 s: entered, and the first command runs in this frame's update
  EXPECT_EQ(Planets(), (std::vector<int32_t>{1, 0, 0}));
  EXPECT_TRUE(ParamsChanged);
  Play(1);
  EXPECT_EQ(Planets(), (std::vector<int32_t>{1, 1, 0}));
  Play(1);
  EXPECT_EQ(Planets(), (std::vector<int32_t>{1, 1, 1}));
  // Regenerated from the new number.
  SeedFloat reference("Reference", "seed|ratio_size");
  reference.Generate(1);
  EXPECT_EQ(static_cast<SeedFloat*>(FindSeed("Planet_Shape", nullptr))->values, reference.values);
  // Leaving forwards keeps the steps; nothing else was touched.
  Play(30);  // 4.75 s
  EXPECT_EQ(Planets(), (std::vector<int32_t>{1, 1, 1}));
  EXPECT_EQ(Numbers({"Virus_Color", "Virus_Atom", "Hud_Shape", "Space_Shape", "ObjW_Road_Shape"}),
            (std::vector<int32_t>{0, 0, 0, 0, 0}));
}

TEST_F(SeedChangeTest, LeavingBackwardsTakesTheStepsBack) {
  Load("Virus_*+=3\nHud_Shape-=99999999999");
  const std::vector<int32_t> none = {0, 0, 0};
  // Left backwards after one frame: the pending commands complete, then all are taken back.
  Play(8);
  EXPECT_EQ(Numbers({"Virus_Color", "Virus_Atom", "Hud_Shape"}), (std::vector<int32_t>{3, 0, 0}));
  Play(1, -0.125f);
  EXPECT_EQ(Numbers({"Virus_Color", "Virus_Atom", "Hud_Shape"}), none);

  // Through the item forwards, back into it (nothing changes), then out of it backwards.
  Play(30);  // 4.625 s
  const std::vector<int32_t> stepped = {3, 3, INT32_MIN};
  EXPECT_EQ(Numbers({"Virus_Color", "Virus_Atom", "Hud_Shape"}), stepped);
  Play(10, -0.125f);  // 3.375 s
  EXPECT_EQ(Numbers({"Virus_Color", "Virus_Atom", "Hud_Shape"}), stepped);
  Play(20, -0.125f);  // 0.875 s
  EXPECT_EQ(Numbers({"Virus_Color", "Virus_Atom", "Hud_Shape"}), none);
  SeedFloat reference("Reference", "particle_amount|particle_speed");
  reference.Generate(0);
  EXPECT_EQ(static_cast<SeedFloat*>(FindSeed("Virus_Atom", nullptr))->values, reference.values);
}

TEST_F(SeedChangeTest, AllAtOnceSetsOverTheGroupBaseAndCopiesIntoAVariable) {
  Load("Hud_Shape=5\nPlanet_Shape = 5\nVar_Hud = Hud_Shape\nVirus_Atom++", true);
  const float before = Value("Hud_Shape");
  Play(8);  // every command in the entering frame
  EXPECT_EQ(Numbers({"Hud_Shape", "Planet_Shape", "Virus_Atom"}), (std::vector<int32_t>{5, 4, 1}));
  EXPECT_NE(Value("Hud_Shape"), before);
  EXPECT_EQ(Value("Var_Hud"), Value("Hud_Shape"));
  // Hud_Shape moves on meanwhile (a seed key). Backwards out of the item: the step is taken back;
  // neither the sets nor the copy run again.
  const float copied = Value("Var_Hud");
  ASSERT_NE(copied, 0.25f);
  FindSeed("Hud_Shape", nullptr)->seedNumber = 7;
  FindSeed("Hud_Shape", nullptr)->Apply();
  ASSERT_NE(Value("Hud_Shape"), copied);
  Play(1, -0.125f);
  EXPECT_EQ(Numbers({"Hud_Shape", "Planet_Shape", "Virus_Atom"}), (std::vector<int32_t>{7, 4, 0}));
  EXPECT_EQ(Value("Var_Hud"), copied);
  // Entered again: a variable locked since the parse is not written.
  VariableItem* hud = FindVariable("Var_Hud", nullptr);
  hud->flags |= kVariableFlagLocked;
  hud->floatValues[0] = 0.25f;
  Play(1);
  EXPECT_EQ(Numbers({"Hud_Shape", "Planet_Shape", "Virus_Atom"}), (std::vector<int32_t>{5, 4, 1}));
  EXPECT_EQ(Value("Var_Hud"), 0.25f);
}

TEST_F(SeedChangeTest, RepeatStepRestartsTheListEveryPeriodOfItemTime) {
  Load("Space_*++", false, 0.5f);
  // Restarts at item times 0.625, 1.125, 1.625, ... (the timer falls below zero one frame after a
  // whole period); the second seed follows one frame later.
  const std::map<float, std::vector<int32_t>> expected = {
      {1.0f, {1, 0}}, {1.125f, {1, 1}}, {1.5f, {1, 1}},  {1.625f, {2, 1}}, {1.75f, {2, 2}},
      {2.0f, {2, 2}}, {2.125f, {3, 2}}, {2.25f, {3, 3}}, {3.625f, {6, 5}}, {3.875f, {6, 6}},
  };
  size_t checked = 0;
  for (int frame = 0; frame < 31; ++frame) {
    Play(1);
    const auto found = expected.find(sequence.time);
    if (found == expected.end()) continue;
    EXPECT_EQ(Numbers({"Space_Shape", "Space_Color"}), found->second) << "at " << sequence.time;
    ++checked;
  }
  EXPECT_EQ(checked, expected.size());
}

TEST_F(SeedChangeTest, ARestartFirstCompletesThePendingCommands) {
  Load("Planet_*++", false, 0.1f);
  Play(8);
  EXPECT_EQ(Planets(), (std::vector<int32_t>{1, 0, 0}));
  Play(1);  // the period ends before the list: the rest of it runs, then it starts again
  EXPECT_EQ(Planets(), (std::vector<int32_t>{2, 1, 1}));
  Play(1);
  EXPECT_EQ(Planets(), (std::vector<int32_t>{3, 2, 2}));
}

TEST_F(SeedChangeTest, ASeedThatGoesAwayWhileCommandsArePendingIsSkipped) {
  Load("Planet_*++");
  Play(8);
  EXPECT_EQ(Planets(), (std::vector<int32_t>{1, 0, 0}));
  // Planet_Ring is deleted; a new seed of that name takes its place, Planet_Shape is gone for good.
  auto& list = SeedManager::List();
  for (const char* name : {"Planet_Ring", "Planet_Shape"}) {
    SeedItem* seed = FindSeed(name, nullptr);
    list.erase(std::find(list.begin(), list.end(), seed));
    delete seed;
  }
  CreateSeedFloat("Planet_Ring", "nb|start")->seedNumber = 10;
  Play(2);
  EXPECT_EQ(Numbers({"Planet_Color", "Planet_Ring"}), (std::vector<int32_t>{1, 11}));
  EXPECT_EQ(FindSeed("Planet_Shape", nullptr), nullptr);
  Play(3, -0.125f);  // back out: taken back where the seeds are
  EXPECT_EQ(Numbers({"Planet_Color", "Planet_Ring"}), (std::vector<int32_t>{0, 10}));
}

TEST_F(SeedChangeTest, ClassLinePropertiesAndTheirPanel) {
  ClassDesc* desc = fxSeedChange::GetClassDesc();
  EXPECT_EQ(desc->className, "fxSeedChange");
  EXPECT_EQ(desc->parent, fxBase::GetClassDesc());
  EXPECT_TRUE(desc->category.empty());
  EXPECT_EQ(desc->color, 0xffffc0b7u);
  ASSERT_EQ(desc->params.size(), 3u);
  EXPECT_EQ(desc->params[0]->name, "ChangeAllAtOnce");
  EXPECT_EQ(desc->params[0]->type, ParamBool);
  EXPECT_EQ(desc->params[1]->name, "RepeatStep");
  EXPECT_EQ(desc->params[1]->type, ParamFloat);
  const ParamDesc& seeds = *desc->params[2];
  EXPECT_EQ(seeds.name, "Seeds");
  EXPECT_EQ(seeds.type, ParamString);
  EXPECT_TRUE(seeds.multiLine);
  EXPECT_EQ(seeds.tooltip,
            " Commands (separated by \\n) : \n - Ignore : (myseed*) \n - Add/Sub : myseed*++  myseed*--  "
            "myseed*+=k  myseed*-=k \n - Set : myseed=k \n - Backup in var : myvar = myseed ");

  std::unique_ptr<fxSeedChange> fx(static_cast<fxSeedChange*>(desc->factory(desc)));
  ASSERT_NE(fx, nullptr);
  EXPECT_FALSE(fx->ChangeAllAtOnce);
  EXPECT_EQ(fx->RepeatStep, 0.0f);
  EXPECT_TRUE(fx->Seeds.empty());
  EXPECT_EQ(fx->commandIndex, -1);

  // The command text is a box with its help under it.
  fx->Seeds = "Planet_*++\nVar_Hud = Hud_Shape";
  ImGuiTestFrame ui;
  auto body = [&] { DrawPropertiesPanel(fx.get()); };
  ui.Frame(body);
  ui.Frame(body);
  const EditorItem* box = FindEditorItem("Seeds");
  const EditorItem* help = FindEditorItem("Seeds.help");
  ASSERT_NE(box, nullptr);
  ASSERT_NE(help, nullptr);
  EXPECT_GE(help->min.y, box->max.y);
  EXPECT_GE(help->max.y - help->min.y, 5.0f * ImGui::GetTextLineHeight());
  EXPECT_GE(box->max.y - box->min.y, 3.0f * ImGui::GetTextLineHeight());
  EXPECT_FALSE(ui.Has("RepeatStep.help"));
}

}  // namespace
