// Variables: component specs and names, the lookup grammar (seeds first), and the value copies.
#include "model/Variable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "SeedTestSupport.h"

using Variables = SeedFixture;

// An empty spec gives one component. "=n" gives n components named #index. A '|'-separated list
// gives the names, and an empty name is filled in as #index. Counts below 1 and non-numeric counts
// fall back to a single component. Float storage is four bytes per component.
TEST_F(Variables, ComponentSpecTable) {
  struct Case {
    const char* spec;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"", {"#0"}},
      {"=3", {"#0", "#1", "#2"}},
      {"= 2", {"#0", "#1"}},  // read as atol reads: leading blanks
      {"=0", {"#0"}},
      {"=-4", {"#0"}},
      {"=x", {"#0"}},
      {"near|far", {"near", "far"}},
      {"seed|||", {"seed", "#1", "#2", "#3"}},
      {"a||b", {"a", "#1", "b"}},
      {"|", {"#0", "#1"}},
  };
  for (const Case& c : cases) {
    // A local, unregistered variable: the spec is parsed by construction alone.
    VariableFloat variable("V", c.spec);
    EXPECT_EQ(variable.componentNames, c.names) << '"' << c.spec << '"';
    EXPECT_EQ(variable.componentCount, static_cast<int32_t>(c.names.size()));
    EXPECT_EQ(variable.valueSize, c.names.size() * 4);
  }
}

// Too many components, given either as a number or as 5000 separators, are clamped to
// kMaxVariableComponents. The numeric case writes a log line naming the variable.
TEST_F(Variables, ComponentCountsAreBounded) {
  VariableFloat huge("Huge", "=99999999999999999999");
  EXPECT_EQ(huge.componentCount, kMaxVariableComponents);
  EXPECT_EQ(huge.values.size(), static_cast<size_t>(kMaxVariableComponents));
  EXPECT_NE(Log().find("Huge"), std::string::npos);
  const std::string bars(5000, '|');
  VariableInt many("Many", bars.c_str());
  EXPECT_EQ(many.componentCount, kMaxVariableComponents);
}

// Ints take 4 bytes per component, so two take 8. Colours keep three floats per component in both
// rgb and hsv: six each, 24 bytes for two components, with rgb starting at 0 and hsv at 1. Strings
// count one per component. The typed pointers alias the data of values. A null name and spec give
// an empty name and one component.
TEST_F(Variables, KindsSizeTheirStorage) {
  VariableInt ints("I", "=2");
  VariableColor color("C", "a|b");
  VariableString strings("S", "=3");
  EXPECT_EQ(ints.type, kVariableInt);
  EXPECT_EQ(ints.valueSize, 8u);
  EXPECT_EQ(ints.intValues, ints.values.data());
  EXPECT_EQ(color.type, kVariableColor);
  EXPECT_EQ(color.elementsPerComponent, 3);
  EXPECT_EQ(color.valueSize, 24u);
  EXPECT_EQ(color.rgb, std::vector<float>(6, 0.0f));
  EXPECT_EQ(color.hsv, std::vector<float>(6, 1.0f));
  EXPECT_EQ(strings.valueSize, 3u);
  EXPECT_EQ(strings.stringValues, strings.values.data());
  EXPECT_STREQ(VariableTypeNames[color.type], "color");
  VariableFloat unnamed(nullptr, nullptr);
  EXPECT_EQ(unnamed.name, "");
  EXPECT_EQ(unnamed.componentCount, 1);
}

// Channel names use the component name when the index lies inside the components, and [index]
// otherwise, including for negative indices. Colour element names split an index into component
// index / 3 and channel r, g or b by index % 3, so 5 is bottom.b and 7 is [2].g. FindComponent
// matches names exactly and is case-sensitive.
TEST_F(Variables, ChannelAndElementNames) {
  VariableFloat x("X", "");
  EXPECT_EQ(x.GetChannelName(0), "X.#0");
  EXPECT_EQ(x.GetChannelName(4), "X[4]");
  EXPECT_EQ(x.GetChannelName(-1), "X[-1]");
  EXPECT_EQ(x.GetComponentLabel(0), "X.#0");
  VariableColor tint("Tint", "top|bottom");
  EXPECT_EQ(tint.GetElementName(0), "Tint.top.r");
  EXPECT_EQ(tint.GetElementName(5), "Tint.bottom.b");
  EXPECT_EQ(tint.GetElementName(7), "Tint[2].g");
  EXPECT_EQ(tint.FindComponent("bottom"), 1);
  EXPECT_EQ(tint.FindComponent(""), -1);
  EXPECT_EQ(tint.FindComponent("Bottom"), -1);
}

// A bare name means component 0. A '.' suffix must match a component name, and a '[n]' suffix is
// parsed allowing leading blanks. Indices too large for int32 saturate to INT32_MAX. Variables
// with the same name are tried in registration order until one has the named component.
TEST_F(Variables, LookupTable) {
  VariableFloat* x = CreateVariableFloat("X", "=3");
  VariableFloat* firstDup = CreateVariableFloat("D", "a");
  VariableFloat* secondDup = CreateVariableFloat("D", "b|c");
  auto* tint = new VariableColor("Tint", "top|bottom");
  VariableManager::Register(tint);
  // Its own name contains a dot, so it can be found only when no component pointer is passed.
  VariableFloat* dotted = CreateVariableFloat("X.a", "");

  struct Case {
    const char* text;
    VariableItem* expected;
    int32_t component;
  };
  const Case cases[] = {
      {"X", x, 0},
      {"X.#0", x, 0},
      {"X.#2", x, 2},
      {"X[2]", x, 2},
      {"X[5]", x, 5},  // not compared with the three components: readers bound it
      {"X[-1]", nullptr, 0},  // negative: no component at all
      {"X[99999999999]", x, INT32_MAX},
      {"X[5", x, 0},       // no closing bracket: the index stays 0
      {"X[1]tail", x, 1},  // text after the bracket is ignored
      {"X[ 1]", x, 1},
      {"X.#9", nullptr, 0},
      {"D", firstDup, 0},
      {"D.b", secondDup, 0},  // the first D lacks b: the scan goes on
      {"D.c", secondDup, 1},
      {"D[1]", firstDup, 1},  // the first D answers any index that is not negative
      {"Tint.b", nullptr, 0},  // component names, not colour channels
      {"Tint.bottom", tint, 1},
      {"Tint[5]", tint, 5},  // the bracket form indexes elements
      {"Tint.bottom.r", nullptr, 0},
      {"Nope", nullptr, 0},
      {"", nullptr, 0},
  };
  for (const Case& c : cases) {
    // A sentinel that no expected component equals, so a component that was never written fails
    // the check.
    int32_t component = -7;
    EXPECT_EQ(FindVariable(c.text, &component), c.expected) << c.text;
    if (c.expected) {
      EXPECT_EQ(component, c.component) << c.text;
    }
  }
  // Without a component pointer the text is one whole name.
  EXPECT_EQ(FindVariable("X.a", nullptr), dotted);
  // Without a component pointer, X[1] is taken as a literal name and nothing matches it.
  EXPECT_EQ(FindVariable("X[1]", nullptr), nullptr);
  EXPECT_EQ(FindVariable(nullptr, nullptr), nullptr);
}

// Seeds are searched before variables. With both named Shared, the seed answers both the bare name
// and a component that both have.
TEST_F(Variables, SeedsShadowVariablesOfTheSameName) {
  VariableFloat* plain = CreateVariableFloat("Shared", "a|b");
  SeedFloat* seed = CreateSeedFloat("Shared", "a|b");
  int32_t component = -1;
  EXPECT_EQ(FindVariable("Shared", nullptr), static_cast<VariableItem*>(seed));
  EXPECT_EQ(FindVariable("Shared.b", &component), static_cast<VariableItem*>(seed));
  EXPECT_EQ(component, 1);
  // A seed without the wanted component does not hide a variable that has it.
  SeedFloat* other = CreateSeedFloat("Other", "a");
  VariableFloat* otherVariable = CreateVariableFloat("Other", "a|z");
  EXPECT_EQ(FindVariable("Other.z", &component), otherVariable);
  EXPECT_EQ(component, 1);
  EXPECT_EQ(FindVariable("Other", &component), static_cast<VariableItem*>(other));
  EXPECT_NE(plain, nullptr);
}

// CopyValuesOut(dest, count, first) copies from element first and stops at the end of the values
// even when count allows more. Starting at 1 with room for 8 writes only 2 and 3. A first that is
// negative or at or past the end writes nothing, and an int variable writes no floats.
TEST_F(Variables, CopyValuesOutIsBoundedByTheValues) {
  VariableFloat v("V", "=3");
  v.values = {1.0f, 2.0f, 3.0f};
  // Assigning the vector can move its storage, so the aliasing pointer is refreshed before
  // copying.
  v.floatValues = v.values.data();
  float dest[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  v.CopyValuesOut(dest, 8, 1);
  EXPECT_EQ(dest[0], 2.0f);
  EXPECT_EQ(dest[1], 3.0f);
  EXPECT_EQ(dest[2], -1.0f);
  for (int32_t first : {3, -1, 1000}) {
    float untouched[2] = {-1, -1};
    v.CopyValuesOut(untouched, 2, first);
    EXPECT_EQ(untouched[0], -1.0f) << first;
  }
  float one[2] = {-1, -1};
  v.CopyValuesOut(one, 1, 0);
  EXPECT_EQ(one[0], 1.0f);
  EXPECT_EQ(one[1], -1.0f);
  VariableInt ints("I", "=2");
  ints.values = {5, 6};
  float none[2] = {-1, -1};
  ints.CopyValuesOut(none, 2, 0);
  EXPECT_EQ(none[0], -1.0f);
}

// Copies happen only between kinds that share storage, and only as many entries as both sides
// hold. Floats into ints change nothing, two ints fill the first two of three, and three ints into
// two stop at two. Strings follow the same rule. A colour takes a float source as RGB and keeps
// its HSV.
TEST_F(Variables, CopyValuesFromCopiesSharedKindsOnly) {
  VariableFloat floats("F", "=2");
  floats.values = {0.5f, 0.25f};
  VariableInt ints("I", "=3");
  ints.values = {1, 2, 3};
  ints.CopyValuesFrom(&floats);
  EXPECT_EQ(ints.values, (std::vector<int32_t>{1, 2, 3}));
  VariableInt fewer("I2", "=2");
  fewer.values = {8, 9};
  ints.CopyValuesFrom(&fewer);
  EXPECT_EQ(ints.values, (std::vector<int32_t>{8, 9, 3}));
  fewer.CopyValuesFrom(&ints);
  EXPECT_EQ(fewer.values, (std::vector<int32_t>{8, 9}));

  VariableString three("S3", "=3");
  VariableString five("S5", "=5");
  five.values = {"a", "b", "c", "d", "e"};
  three.CopyValuesFrom(&five);
  EXPECT_EQ(three.values, (std::vector<std::string>{"a", "b", "c"}));
  three.values = {"x", "y", "z"};
  five.CopyValuesFrom(&three);
  EXPECT_EQ(five.values, (std::vector<std::string>{"x", "y", "z", "d", "e"}));

  // A colour copies RGB floats but keeps its own HSV triples.
  VariableColor color("C", "");
  color.hsv = {0.1f, 0.2f, 0.3f};
  VariableFloat rgb("RGB", "=3");
  rgb.values = {0.7f, 0.8f, 0.9f};
  color.CopyValuesFrom(&rgb);
  EXPECT_EQ(color.rgb, (std::vector<float>{0.7f, 0.8f, 0.9f}));
  EXPECT_EQ(color.hsv, (std::vector<float>{0.1f, 0.2f, 0.3f}));
  // A null source must be accepted without a crash. The float-to-float copy that follows must not
  // set ParamsChanged.
  color.CopyValuesFrom(nullptr);
  ParamsChanged = false;
  floats.CopyValuesFrom(&rgb);
  EXPECT_EQ(floats.values, (std::vector<float>{0.7f, 0.8f}));
  EXPECT_FALSE(ParamsChanged);
}

// SetFloat writes only in-range elements of an unlocked variable. Indices past either end, and any
// write to a locked variable, leave the values unchanged. Colours address their rgb floats by
// element, while ints ignore the call. None of these writes sets ParamsChanged.
TEST_F(Variables, SetFloatRules) {
  VariableFloat v("V", "=2");
  v.SetFloat(1, 0.5f);
  EXPECT_EQ(v.values[1], 0.5f);
  for (int32_t element : {2, -1, 1000000}) v.SetFloat(element, 9.0f);
  EXPECT_EQ(v.values, (std::vector<float>{0.0f, 0.5f}));
  v.flags |= kVariableFlagLocked;
  v.SetFloat(0, 7.0f);
  EXPECT_EQ(v.values[0], 0.0f);
  VariableColor color("C", "");
  color.SetFloat(2, 0.25f);  // colours expose three floats per component
  EXPECT_EQ(color.rgb[2], 0.25f);
  VariableInt ints("I", "");
  ints.SetFloat(0, 3.0f);
  EXPECT_EQ(ints.values[0], 0);
  EXPECT_FALSE(ParamsChanged);
}

TEST_F(Variables, CreateVariableFloatRegistersInOrder) {
  VariableFloat* a = CreateVariableFloat("A", "");
  VariableFloat* b = CreateVariableFloat("B", "x|y");
  // The size check relies on the manager list being empty when the test starts.
  ASSERT_EQ(VariableManager::List().size(), 2u);
  EXPECT_EQ(VariableManager::List()[0], a);
  EXPECT_EQ(VariableManager::List()[1], b);
  EXPECT_EQ(b->componentCount, 2);
}
