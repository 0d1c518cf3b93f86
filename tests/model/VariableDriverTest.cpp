// The variable driver and the seed range driver: lookups, evaluation and the unbound cases.
#include "model/VariableDriver.h"

#include <gtest/gtest.h>

#include <memory>

#include "SeedTestSupport.h"
#include "model/SafeJson.h"
#include "model/SeedDriver.h"

namespace {

class DriverFixture : public SeedFixture {
 protected:
  ParamDesc floatParam{ParamFloat, "Value", 0};
  ParamDesc boolParam{ParamBool, "Flag", 0};

  // Evaluates at time 0 and fails the test if Evaluate reports false. The -99 start value makes an
  // output the driver never wrote show up as a mismatch in the caller's check.
  float Eval(NoneDriver& driver) {
    float value = -99.0f;
    EXPECT_TRUE(driver.Evaluate(0.0f, &value));
    return value;
  }
  // Parses the text and stops this helper, with the text in the failure message, if it does not
  // parse, so the driver's Load only ever gets a parsed object. ASSERT_TRUE may only be used in a
  // function returning void, which is why this helper returns nothing.
  static void Load(NoneDriver& driver, const char* text) {
    Json::Value object;
    ASSERT_TRUE(JsonParse(text, object)) << text;
    driver.Load(object);
  }
};

}  // namespace

using VariableDrivers = DriverFixture;

TEST_F(VariableDrivers, OffsetAndScaleOverTheElement) {
  VariableFloat* v = CreateVariableFloat("V", "a|b");
  v->values = {0.25f, 0.75f};
  struct Case {
    const char* name;
    float expected;  // (element + 1) * 2
  };
  const Case cases[] = {
      {"V", 2.5f},    {"V.a", 2.5f}, {"V.b", 3.5f}, {"V[1]", 3.5f}, {"V[2]", 2.0f},  // outside the elements: reads 0
      {"Nope", 2.0f}, {"", 2.0f},
  };
  for (const Case& c : cases) {
    // A fresh driver for each case, so every lookup starts unbound.
    VariableDriver driver(nullptr, &floatParam);
    Load(driver, (std::string(R"({"_sVarName": ")") + c.name + R"(", "_fOffset": 1, "_fScale": 2})").c_str());
    EXPECT_EQ(Eval(driver), c.expected) << c.name;
    // The lookup is marked done after the first evaluation whether or not a variable was found.
    EXPECT_TRUE(driver.lookedUp);
    EXPECT_EQ(driver.valid, c.expected != 2.0f) << c.name;
  }
}

// The lookup runs on the first evaluation and its result is kept. A driver that missed Late keeps
// reading 0 after Late is created. A driver first evaluated afterwards binds to it and reads the
// variable's current value on every evaluation.
TEST_F(VariableDrivers, ReadsTheCurrentValueButLooksUpOnce) {
  VariableDriver driver(nullptr, &floatParam);
  driver._sVarName = "Late";
  EXPECT_EQ(Eval(driver), 0.0f);
  VariableFloat* late = CreateVariableFloat("Late", "");
  late->values[0] = 0.5f;
  EXPECT_EQ(Eval(driver), 0.0f);  // the miss is kept

  // Evaluated only after Late exists, so this driver binds to it.
  VariableDriver bound(nullptr, &floatParam);
  bound._sVarName = "Late";
  EXPECT_EQ(Eval(bound), 0.5f);
  // After a write through SetFloat, the bound driver returns the new value with no reload.
  late->SetFloat(0, 0.125f);
  EXPECT_EQ(Eval(bound), 0.125f);
}

// A seed and a plain variable share the name S, and the driver reads the seed. After NextSeed it
// returns the seed's new element, never the plain variable's 0.5. An int variable is not read as a
// float: the driver returns 0 and is invalid.
TEST_F(VariableDrivers, SeedsComeFirstAndIntsAreNotRead) {
  VariableFloat* plain = CreateVariableFloat("S", "");
  plain->values[0] = 0.5f;
  SeedFloat* seed = CreateSeedFloat("S", "");
  seed->Apply();
  VariableDriver driver(nullptr, &floatParam);
  driver._sVarName = "S";
  EXPECT_FLOAT_EQ(Eval(driver), 0.9018016f);
  // NextSeed changes the seed's values. The driver follows because it reads the current element on
  // each evaluation.
  SeedManager::NextSeed();
  EXPECT_EQ(Eval(driver), seed->values[0]);

  auto* ints = new VariableInt("I", "");
  VariableManager::Register(ints);
  // A nonzero int makes a returned 0 show that the value was not used.
  ints->values[0] = 3;
  VariableDriver intDriver(nullptr, &floatParam);
  intDriver._sVarName = "I";
  EXPECT_EQ(Eval(intDriver), 0.0f);
  EXPECT_FALSE(intDriver.valid);
}

// Save writes the offset, which was never set, as 0 and the scale as 3. _sVarName must be third
// from last among the fields and _fScale last, so the driver's own keys follow those registered
// before them.
TEST_F(VariableDrivers, RegistersItsKeysAfterTheBaseKeys) {
  VariableDriver driver(nullptr, &floatParam);
  driver._sVarName = "X.y";
  driver._fScale = 3.0f;
  Json::Value saved;
  driver.Save(saved);
  EXPECT_EQ(JsonGetString(saved, "_sVarName", ""), "X.y");
  EXPECT_EQ(JsonGetFloat(saved, "_fOffset", -1.0f), 0.0f);
  EXPECT_EQ(JsonGetFloat(saved, "_fScale", -1.0f), 3.0f);
  // Keeps the size - 3 index below from wrapping around on an unsigned size.
  ASSERT_GE(driver.fields.size(), 3u);
  EXPECT_EQ(driver.fields[driver.fields.size() - 3].key, "_sVarName");
  EXPECT_EQ(driver.fields.back().key, "_fScale");
}

using SeedRangeDrivers = DriverFixture;

// The target is a bool, so the output is 1 inside the range and 0 outside it. s equal to lo counts
// as inside (0.25 gives 1), s equal to hi counts as outside (0.5 gives 0), and s below lo is
// outside. A top of 0.9 with s = 1 gives 0.
TEST_F(SeedRangeDrivers, RangeIsClosedBelowAndOpenAbove) {
  SeedFloat* seed = CreateSeedFloat("S", "");
  struct Case {
    float lo, hi, s, expected;
  };
  const Case cases[] = {
      {0.25f, 0.5f, 0.25f, 1.0f}, {0.25f, 0.5f, 0.5f, 0.0f},
      {0.25f, 0.5f, 0.2f, 0.0f},  {0.5f, 1.0f, 1.0f, 1.0f},  // a top of exactly 1 includes 1
      {0.5f, 0.9f, 1.0f, 0.0f},   {0.5f, 1.0f, 0.75f, 1.0f},
  };
  for (const Case& c : cases) {
    // A fresh driver for each case is bound to S by name. Element 0 of the seed is written
    // directly before each evaluation.
    SeedDriverRange driver(nullptr, &boolParam);
    driver._sSeedName = "S";
    driver._fRemap[0] = c.lo;
    driver._fRemap[1] = c.hi;
    seed->values[0] = c.s;
    EXPECT_EQ(Eval(driver), c.expected) << c.lo << ".." << c.hi << " s=" << c.s;
  }
}

// Every case loads _iIndex 2, but a successful lookup overwrites it from the name: S[1] gives 1
// and S.c gives 2. A name that does not resolve leaves the driver invalid, and the range is then
// tested against 0.
TEST_F(SeedRangeDrivers, LookupTakesTheIndexFromTheName) {
  SeedFloat* seed = CreateSeedFloat("S", "a|b|c");
  seed->values = {0.1f, 0.6f, 0.9f};
  struct Case {
    const char* name;
    int32_t index;
    bool valid;
  };
  const Case cases[] = {
      {"S", 0, true},  // the loaded "_iIndex" 2 is replaced by the plain name's 0
      {"S[1]", 1, true},  {"S.c", 2, true}, {"S[3]", -1, false},  // outside the values: nothing found
      {"Nope", 0, false},
  };
  for (const Case& c : cases) {
    SeedDriverRange driver(nullptr, &boolParam);
    // _fRemap[0] arrives as a flat key with the index in brackets. The next check confirms that
    // Load fills the array element from it.
    Load(driver, (std::string(R"({"_sSeedName": ")") + c.name + R"(", "_iIndex": 2, "_fRemap[0]": 0.5})").c_str());
    EXPECT_EQ(driver._fRemap[0], 0.5f);
    const float value = Eval(driver);
    EXPECT_EQ(driver.valid, c.valid) << c.name;
    if (c.valid) {
      EXPECT_EQ(driver._iIndex, c.index) << c.name;
      // With lower bound 0.5, the elements 0.6 and 0.9 give 1 and 0.1 gives 0.
      EXPECT_EQ(value, seed->values[static_cast<size_t>(c.index)] >= 0.5f ? 1.0f : 0.0f) << c.name;
    } else {
      EXPECT_EQ(value, 0.0f) << c.name;  // s = 0 lies below 0.5
    }
  }
}

// An unbound driver with the default range evaluates to 1, so a missing seed leaves the flag on. A
// bound driver reads the seed on every evaluation, so a NextSeed and a direct write to values both
// show on the next Evaluate.
TEST_F(SeedRangeDrivers, UnboundDriverWithDefaultsIsOnAndSeedStepsShowAtOnce) {
  SeedDriverRange unbound(nullptr, &boolParam);
  unbound._sSeedName = "Missing";
  EXPECT_EQ(Eval(unbound), 1.0f);

  SeedFloat* seed = CreateSeedFloat("S", "");
  SeedDriverRange driver(nullptr, &boolParam);
  driver._sSeedName = "S";
  driver._fRemap[0] = 0.5f;
  seed->Apply();  // 0.9018: in range
  EXPECT_EQ(Eval(driver), 1.0f);
  SeedManager::NextSeed();
  EXPECT_EQ(Eval(driver), seed->values[0] >= 0.5f ? 1.0f : 0.0f);
  seed->values[0] = 0.1f;
  EXPECT_EQ(Eval(driver), 0.0f);
}

using SeedKeyframeDrivers = DriverFixture;

// With remap 10..20 and no keys, the output is 10 + 0.25 * 10 = 12.5 at any time. Once keys are
// loaded their value is added. At 60 fps, t = 0.5 s is frame 30, midway between the keys at frames
// 0 and 60, which adds 0.5 to give 13. A seed of 0.5 moves the base to 15 and the result to 15.5.
TEST_F(SeedKeyframeDrivers, RemapsTheSeedAndAddsTheKeys) {
  FramesPerSecond = 60.0f;
  SeedFloat* seed = CreateSeedFloat("S", "");
  seed->values[0] = 0.25f;
  SeedDriverKeyframe driver(nullptr, &floatParam);
  Load(driver, R"({"_sSeedName": "S", "_fRemap[0]": 10, "_fRemap[1]": 20, "_eInterpolation": 1})");
  EXPECT_FALSE(driver.HasKeys());
  for (float t : {0.0f, 0.5f, 7.0f}) {
    float value = 0.0f;
    EXPECT_TRUE(driver.Evaluate(t, &value));
    EXPECT_EQ(value, 12.5f) << t;
  }
  // A second Load adds the keys, listed out of frame order, and keeps the remap loaded before; 13
  // = 12.5 + 0.5 shows both apply.
  Load(driver, R"({"_aKeys": [{"f": 60, "v": 1.0, "id": 2}, {"f": 0, "v": 0.0, "id": 1}]})");
  EXPECT_TRUE(driver.HasKeys());
  float value = 0.0f;
  driver.Evaluate(0.5f, &value);
  EXPECT_EQ(value, 13.0f);
  seed->values[0] = 0.5f;  // read at every evaluation
  driver.Evaluate(0.5f, &value);
  EXPECT_EQ(value, 15.5f);
}

// The keyframe driver takes the seed from the text before '.' or '['. Unlike the range driver, it
// keeps the _iIndex it was given. With remap 0..1 the output is the element itself. An index
// outside 0..2 or an unknown seed gives 0 and an invalid driver.
TEST_F(SeedKeyframeDrivers, NameIsCutAtTheComponentAndTheLoadedIndexIsKept) {
  SeedFloat* seed = CreateSeedFloat("S", "a|b|c");
  seed->values = {0.1f, 0.2f, 0.3f};
  struct Case {
    const char* name;
    int32_t index;
    float expected;  // remap (0, 1): the element itself, or 0 when it cannot be read
  };
  const Case cases[] = {
      {"S.a", 2, 0.3f},                   // the part before "." names the seed; "_iIndex" picks the element
      {"S[0]", 1, 0.2f}, {"S", 3, 0.0f},  // beyond the values
      {"S", -1, 0.0f},   {"Nope.a", 0, 0.0f},
  };
  for (const Case& c : cases) {
    SeedDriverKeyframe driver(nullptr, &floatParam);
    driver._sSeedName = c.name;
    driver._iIndex = c.index;
    EXPECT_EQ(Eval(driver), c.expected) << c.name << " " << c.index;
    EXPECT_EQ(driver._iIndex, c.index);
    EXPECT_EQ(driver.valid, c.expected != 0.0f) << c.name;
  }
}

// The factory makes the three kinds with their type codes and defaults.
TEST_F(VariableDrivers, FactoryCreatesTheVariableAndSeedKinds) {
  // The caller owns what the factory returns: each unique_ptr deletes its driver. The dynamic_cast
  // checks which concrete class the type code produced.
  std::unique_ptr<NoneDriver> variable(CreateAttribDriver(nullptr, DriverVariable, &floatParam));
  auto* asVariable = dynamic_cast<VariableDriver*>(variable.get());
  ASSERT_NE(asVariable, nullptr);
  EXPECT_EQ(asVariable->_eType, DriverVariable);
  EXPECT_EQ(asVariable->_fScale, 1.0f);
  // A new driver has not looked up its variable yet; the lookup waits for the first evaluation.
  EXPECT_FALSE(asVariable->lookedUp);

  std::unique_ptr<NoneDriver> keyframe(CreateAttribDriver(nullptr, DriverSeedKeyframe, &floatParam));
  auto* asKeyframe = dynamic_cast<SeedDriverKeyframe*>(keyframe.get());
  ASSERT_NE(asKeyframe, nullptr);
  EXPECT_EQ(asKeyframe->_eType, DriverSeedKeyframe);
  EXPECT_EQ(asKeyframe->_eInterpolation, InterpSpline);
  EXPECT_EQ(asKeyframe->_fRemap[1], 1.0f);

  std::unique_ptr<NoneDriver> range(CreateAttribDriver(nullptr, DriverSeedRange, &boolParam));
  auto* asRange = dynamic_cast<SeedDriverRange*>(range.get());
  ASSERT_NE(asRange, nullptr);
  EXPECT_EQ(asRange->_eType, DriverSeedRange);
  // The range driver's requestedType holds the same code as _eType.
  EXPECT_EQ(asRange->requestedType, DriverSeedRange);
}
