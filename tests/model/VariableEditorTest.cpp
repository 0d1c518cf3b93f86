// The variable and seed editors and the choosers of the variable and seed drivers, drawn in
// off-screen UI frames and edited through the UI's input state.
#include <gtest/gtest.h>

#include <cmath>

#include "SeedTestSupport.h"
#include "model/ParamDesc.h"
#include "model/SeedDriver.h"
#include "model/VariableDriver.h"
#include "support/ImGuiTestFrame.h"

using VariableEditor = SeedFixture;

// Registers one variable of each of four kinds and draws all four editors in one frame. Each row
// label starts with a two-digit component index in brackets. It is followed by the component's
// name, or by #n when the spec gives only a count. The colour's hue, saturation and value widgets
// are told apart by ## suffixes, and a string row has a text label and an edit box.
TEST_F(VariableEditor, RowsOfEveryKindAreDrawnWithIndexedLabels) {
  auto* ints = new VariableInt("Ints", "start|end");
  VariableManager::Register(ints);
  VariableFloat* floats = CreateVariableFloat("Fog", "near|far");
  auto* colours = new VariableColor("Tint", "=2");
  VariableManager::Register(colours);
  auto* strings = new VariableString("Pages", "one");
  VariableManager::Register(strings);
  ImGuiTestFrame ui;
  auto body = [&] {
    ints->DrawEditor();
    floats->DrawEditor();
    colours->DrawEditor();
    strings->DrawEditor();
  };
  ui.Frame(body);
  for (const char* label : {"[00]start", "[01]end", "[00]near", "[01]far", "[00]#0", "[01]#1##hue",
                            "[01]#1##saturation", "[01]#1##value", "[00]one:", "[00]one##edit"})
    EXPECT_TRUE(ui.Has(label)) << label;
  // Drawing alone must not set ParamsChanged.
  EXPECT_FALSE(ParamsChanged);
  // The far slider pressed at its right end: 1.0 and the change is announced.
  ASSERT_TRUE(ui.Click("[01]far", body, 0.999f, "[01]far"));
  EXPECT_NEAR(floats->values[1], 1.0f, 1e-3f);
  EXPECT_FLOAT_EQ(floats->values[0], 0.0f);
  EXPECT_TRUE(ParamsChanged);
  // The colour's value slider (from 1, the initial value, to one half) moves the RGB triple.
  ParamsChanged = false;
  // hsv holds three entries per component, so indices 3 to 5 are component 1's hue, saturation and
  // value. With hue 0 and saturation 1, value 0.5 gives red 0.5 and green 0.
  colours->hsv[3] = 0.0f;  // hue red
  colours->hsv[4] = 1.0f;
  ASSERT_TRUE(ui.Click("[01]#1##value", body, 0.5f));
  EXPECT_TRUE(ParamsChanged);
  EXPECT_NEAR(colours->hsv[5], 0.5f, 1e-2f);
  EXPECT_NEAR(colours->rgb[3], 0.5f, 1e-2f);
  EXPECT_NEAR(colours->rgb[4], 0.0f, 1e-2f);
}

// At the default seed number, an edit is kept by shifting the stored offset while the random draw
// stays the same, so Apply regenerates the edited value. At any other number, the edit changes
// only the current value.
TEST_F(VariableEditor, SeedEditAtDefaultMovesTheOffset) {
  SeedFloat* seed = CreateSeedFloat("Rand", "a");
  // Setting both numbers equal puts the seed at its default.
  seed->seedNumber = seed->defaultNumber = 5;
  seed->Apply();
  const float random = seed->seeds[0].random;
  ImGuiTestFrame ui;
  auto body = [&] { seed->DrawEditor(); };
  ASSERT_TRUE(ui.Click("[00]a", body, 0.999f, "[00]a"));
  const float edited = seed->values[0];
  EXPECT_NEAR(edited, 1.0f, 1e-3f);
  // Default generates the edited value again.
  seed->Apply();
  // Compared modulo 1, so a regenerated value that wrapped to near 0 matches an edited 1.0.
  EXPECT_NEAR(std::fmod(seed->values[0] + 1.0f, 1.0f), std::fmod(edited, 1.0f), 1e-3f);
  EXPECT_FLOAT_EQ(seed->seeds[0].random, random);
  // Away from Default an edit changes the value only.
  seed->seedNumber = 6;
  seed->Apply();
  // The offset is taken after Apply at number 6, so the next check can show that an edit leaves it
  // alone.
  const float offset = seed->seeds[0].offset;
  ASSERT_TRUE(ui.Click("[00]a", body, 0.001f, "[00]a"));
  EXPECT_NEAR(seed->values[0], 0.0f, 1e-3f);
  EXPECT_FLOAT_EQ(seed->seeds[0].offset, offset);
}

// The chooser lists only variables that have float values, one tree node each, labelled with the
// type and size. Clicking an element sets the name, binds the variable and marks the driver valid
// without an Evaluate. With offset 1 and scale 2, the 0.25 element gives 2.5, and the next frame
// shows 0.25 with three decimals.
TEST_F(VariableEditor, VariableDriverPicksAnElementFromTheChooser) {
  VariableFloat* fog = CreateVariableFloat("Fog", "near|far");
  fog->values[1] = 0.25f;
  auto* strings = new VariableString("Pages", "one");  // no float values: not listed
  VariableManager::Register(strings);
  ParamDesc target(ParamFloat, "Value", 0);
  VariableDriver driver(nullptr, &target);
  driver._fOffset = 1.0f;
  driver._fScale = 2.0f;
  ImGuiTestFrame ui;
  auto body = [&] { driver.DrawEditor(); };
  ui.Frame(body);
  EXPECT_TRUE(ui.Has("Variable Selection"));
  EXPECT_TRUE(ui.Has("[Fog] "));
  EXPECT_TRUE(ui.Has("float[2]"));
  EXPECT_FALSE(ui.Has("[Pages] "));
  ASSERT_TRUE(ui.Click("[Fog] ", body));  // opens the node
  ASSERT_TRUE(ui.Click("Fog.far", body));
  EXPECT_EQ(driver._sVarName, "Fog.far");
  // Binding happens in the click handler, before any evaluation.
  EXPECT_EQ(driver.variable, fog);
  EXPECT_TRUE(driver.valid);
  float v = 0.0f;
  ASSERT_TRUE(driver.Evaluate(0.0f, &v));
  EXPECT_FLOAT_EQ(v, 2.5f);
  ui.Frame(body);
  EXPECT_TRUE(ui.Has("(0.250)"));
}

// For the range driver, the chooser stores the seed's bare name and puts the element's position
// into _iIndex. The next frame shows the element's value.
TEST_F(VariableEditor, SeedDriversPickASeedElement) {
  SeedFloat* seed = CreateSeedFloat("Rand", "a|b");
  seed->Apply();
  ParamDesc flag(ParamBool, "Flag", 0);
  SeedDriverRange range(nullptr, &flag);
  range._fRemap[0] = 0.0f;
  range._fRemap[1] = 1.0f;
  ImGuiTestFrame ui;
  auto body = [&] { range.DrawEditor(); };
  ui.Frame(body);
  EXPECT_TRUE(ui.Has("Seed Selection"));
  ASSERT_TRUE(ui.Click("[Rand] ", body));
  ASSERT_TRUE(ui.Click("Rand.b", body));
  EXPECT_EQ(range.seed, seed);
  EXPECT_EQ(range._iIndex, 1);
  EXPECT_EQ(range._sSeedName, "Rand");
  EXPECT_TRUE(range.valid);
  ui.Frame(body);
  char text[32];
  // Formats the expected label from the seed's own value, so the test does not depend on which
  // number Apply drew.
  std::snprintf(text, sizeof(text), "(%.3f)", seed->values[1]);
  EXPECT_TRUE(ui.Has(text));

  ParamDesc value(ParamFloat, "Value", 0);
  SeedDriverKeyframe keyed(nullptr, &value);
  auto keyedBody = [&] { keyed.DrawEditor(); };
  // The keyframe driver's editor adds sections for the keys, the seed base and the remap above the
  // same seed chooser.
  ui.Frame(keyedBody);
  for (const char* label : {"Keys (Offset)", "Seed (Base) ", "Seed Remap ", "##minmax", "Seed Selection"})
    EXPECT_TRUE(ui.Has(label)) << label;
  EXPECT_FALSE(ui.Has("Create Key")) << "the key header starts closed without keys";
}
