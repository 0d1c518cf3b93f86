// Effect properties: the "Properties" blocks written into fields through the descriptors (byte
// order of keys, renames, path normalisation, values of the wrong kind), drivers rebuilt from
// "_apAttribDrivers", saving back to JSON, and changing a property's driver type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingFx.h"
#include "core/LogConsole.h"
#include "effects/FxClassRegistry.h"
#include "model/KeyFrameDriver.h"
#include "model/SafeJson.h"
#include "model/WaveDrivers.h"

namespace {

// Uses EXPECT rather than ASSERT so it can return: text that fails to parse yields a null value.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(JsonParse(text, value)) << text;
  return value;
}

class FxPropertiesTest : public ::testing::Test {
 protected:
  // Register hands back the class descriptor, used to build effects directly and to look up
  // parameters.
  void SetUp() override { desc = RecordingFx::Register(); }
  ClassDesc* desc = nullptr;
};

// Keys are applied in byte order of the names. The renamed "OldValue" lands between "Mode" and
// "Path" under its new name "Value". "Unknown" is skipped and never recorded in loaded.
TEST_F(FxPropertiesTest, BlockIsWrittenInKeyByteOrder) {
  RecordingFx fx(desc);
  fx.LoadProperties(Parse(R"({"Viewport/RectIn.y": 0.2, "FadeIn": 12, "Unknown": 3, "OldValue": 0.75,
      "Path": ".img\\sub//a.png", "Count": 3.9, "Flag": 1, "Mode": 2, "Label": 5})"));
  EXPECT_EQ(fx.FadeIn, 12);
  EXPECT_FLOAT_EQ(fx.ViewportRectIn.y, 0.2f);
  EXPECT_FLOAT_EQ(fx.Value, 0.75f) << "an old key renamed by the class";
  // The path loses its leading dot, turns the backslash into a slash and collapses the double
  // slash: ".img\sub//a.png" becomes "img/sub/a.png".
  EXPECT_EQ(fx.Path, "img/sub/a.png");
  EXPECT_EQ(fx.Count, 3) << "a real is truncated for an int";
  EXPECT_TRUE(fx.Flag);
  EXPECT_EQ(fx.Mode, 2);
  // A number given for a text property is stored in its text form.
  EXPECT_EQ(fx.Label, "5");
  const std::vector<std::string> order = {"Count", "FadeIn", "Flag", "Label",
                                          "Mode",  "Value",  "Path", "Viewport/RectIn.y"};
  EXPECT_EQ(fx.loaded, order);
}

// A value of the wrong kind keeps the field at its constructed value and logs the key, while Count
// in the same block still loads. 1e20 does not fit an int, so Mode counts as the wrong kind too.
TEST_F(FxPropertiesTest, ValueOfTheWrongKindLosesOnlyThatValue) {
  struct Case {
    const char* block;
    const char* key;
  };
  const Case cases[] = {
      {R"({"FadeIn": "twelve", "Count": 4})", "FadeIn"},
      {R"({"Value": [1], "Count": 4})", "Value"},
      {R"({"Flag": "yes", "Count": 4})", "Flag"},
      {R"({"Label": {"a": 1}, "Count": 4})", "Label"},
      {R"({"Mode": 1e20, "Count": 4})", "Mode"},
      {R"({"Path": 1.5e300, "Count": 4})", nullptr},  // a number has a text form: it is taken
  };
  for (const Case& c : cases) {
    // Emptying the log makes the search below see only this case's message.
    ClearLog();
    RecordingFx fx(desc);
    fx.LoadProperties(Parse(c.block));
    EXPECT_EQ(fx.Count, 4) << c.block;
    // The Path case loads its number as text, so only Count is checked for it.
    if (!c.key) continue;
    EXPECT_EQ(fx.FadeIn, 0) << c.block;
    EXPECT_FLOAT_EQ(fx.Value, 0.25f) << c.block;
    EXPECT_FALSE(fx.Flag) << c.block;
    EXPECT_EQ(fx.Label, "label") << c.block;
    EXPECT_EQ(fx.Mode, 0) << c.block;
    const std::vector<std::string> loaded = {"Count"};
    EXPECT_EQ(fx.loaded, loaded) << c.block;
    EXPECT_NE(CopyLogText(GetLog()).find(std::string("property \"") + c.key + "\" has a value of the wrong kind"),
              std::string::npos)
        << c.block;
  }
}

// Null sets a field to zero or empty. A block that is not an object (array, string, null or
// number) is ignored, and Count keeps its constructed 7.
TEST_F(FxPropertiesTest, NullGivesZeroAndOtherBlocksAreEmpty) {
  RecordingFx fx(desc);
  fx.LoadProperties(Parse(R"({"Count": null, "Label": null, "Value": null, "Flag": null})"));
  EXPECT_EQ(fx.Count, 0);
  EXPECT_EQ(fx.Label, "");
  EXPECT_FLOAT_EQ(fx.Value, 0.0f);

  RecordingFx untouched(desc);
  for (const char* block : {"[1, 2]", "\"Count\"", "null", "7"}) untouched.LoadProperties(Parse(block));
  EXPECT_EQ(untouched.Count, 7);
  EXPECT_TRUE(untouched.loaded.empty());
}

// Of seven entries three survive. Types 0 and 6 give no driver, "Gone" names no parameter, and the
// string is not an object. "OldValue" is renamed to Value, and 257 keeps only its low byte, 1.
// Value ends up with two drivers.
TEST_F(FxPropertiesTest, DriversAreRebuiltFromTheirList) {
  RecordingFx fx(desc);
  fx.LoadAttribDrivers(Parse(R"({"_apAttribDrivers": [
      {"_attribName": "Value", "_eType": 2, "_fMin": 0.2, "_fMax": 0.4},
      {"_attribName": "Value", "_eType": 0},
      {"_attribName": "Value", "_eType": 6},
      {"_attribName": "Gone", "_eType": 2},
      {"_attribName": "OldValue", "_eType": 3},
      {"_attribName": "Count", "_eType": 257, "_aKeys": [{"f": 10, "v": 5, "id": 1}, {"f": 0, "v": 1, "id": 2}]},
      "not an object"]})"));
  ASSERT_EQ(fx.drivers.size(), 3u);
  EXPECT_EQ(fx.drivers[0]->_eType, DriverSinus);
  EXPECT_FLOAT_EQ(fx.drivers[0]->_fMax, 0.4f);
  EXPECT_EQ(fx.drivers[1]->_eType, DriverTriangle);
  EXPECT_EQ(fx.drivers[1]->target, desc->FindParam("Value"));
  EXPECT_EQ(fx.drivers[2]->_eType, DriverKeyframe) << "only the low byte of the type counts";
  auto* keyframes = static_cast<KeyFrameDriver*>(fx.drivers[2].get());
  ASSERT_EQ(keyframes->keys.size(), 2u);
  // Keys come back ordered by frame, so the key listed second, at frame 0, comes first.
  EXPECT_EQ(keyframes->keys[0].frame, 0);
  EXPECT_FALSE(fx.reInitRequest) << "an effect in state 0 needs no rebuild";

  // A block without the list removes every existing driver.
  fx.LoadAttribDrivers(Parse("{}"));
  EXPECT_TRUE(fx.drivers.empty());
}

// A value set by an active driver is not saved. The driver list goes into properties, composites
// are saved by component, and nothing goes to the dynamic block.
TEST_F(FxPropertiesTest, SaveLeavesOutDrivenValuesAndRoundTrips) {
  RecordingFx fx(desc);
  fx.LoadProperties(Parse(R"({"Name": "Saved", "FadeIn": 5, "Count": 9, "Flag": true, "Label": "text",
      "Path": "img/a.png", "Value": 0.5, "Viewport/RectIn.z": 0.5})"));
  fx.LoadAttribDrivers(Parse(R"({"_apAttribDrivers": [
      {"_attribName": "Value", "_eType": 2},
      {"_attribName": "Count", "_eType": 1}]})"));
  Json::Value properties, dynamic;
  fx.SaveProperties(properties, dynamic);
  EXPECT_FALSE(properties.isMember("Value")) << "a sine driver decides the value";
  EXPECT_TRUE(properties.isMember("Count")) << "a keyframe driver without keys does not";
  EXPECT_FALSE(properties.isMember("ReInit"));
  EXPECT_FALSE(properties.isMember("Viewport/RectIn")) << "composites go through their components";
  EXPECT_DOUBLE_EQ(JsonGetDouble(properties, "Viewport/RectIn.z", 0.0), 0.5);
  EXPECT_EQ(JsonArraySize(JsonMember(properties, "_apAttribDrivers")), 2u);
  EXPECT_TRUE(dynamic.isNull() || dynamic.empty());

  RecordingFx copy(desc);
  copy.LoadProperties(properties);
  // Drivers are saved inside the properties object, so the same object feeds both loads.
  copy.LoadAttribDrivers(properties);
  EXPECT_EQ(copy.Name, "Saved");
  EXPECT_EQ(copy.FadeIn, 5);
  EXPECT_EQ(copy.Count, 9);
  EXPECT_TRUE(copy.Flag);
  EXPECT_EQ(copy.Label, "text");
  EXPECT_EQ(copy.Path, "img/a.png");
  EXPECT_FLOAT_EQ(copy.ViewportRectIn.z, 0.5f);
  ASSERT_EQ(copy.drivers.size(), 2u);
  EXPECT_EQ(copy.drivers[0]->_eType, DriverSinus);
}

// A new wave driver takes the parameter's range, 0 to 1 for Value. Switching wave type replaces
// the single driver but keeps min, max, period and phase.
TEST_F(FxPropertiesTest, SetDriverTypeKeepsTheWaveSettingsOrTakesTheRange) {
  RecordingFx fx(desc);
  ParamDesc* value = desc->FindParam("Value");
  NoneDriver* sine = fx.SetDriverType(value, DriverSinus);
  ASSERT_NE(sine, nullptr);
  EXPECT_FLOAT_EQ(sine->_fMin, 0.0f);
  EXPECT_FLOAT_EQ(sine->_fMax, 1.0f);
  sine->_fMin = -2.0f;
  sine->_fMax = 3.0f;
  sine->_fPeriod = 4.0f;
  sine->_fPhase = 0.5f;
  // Asking for the current type returns the existing driver unchanged.
  EXPECT_EQ(fx.SetDriverType(value, DriverSinus), sine) << "the same type changes nothing";
  NoneDriver* noise = fx.SetDriverType(value, DriverNoise);
  ASSERT_NE(noise, nullptr);
  ASSERT_EQ(fx.drivers.size(), 1u);
  EXPECT_EQ(fx.FindDriver(value), noise);
  EXPECT_EQ(noise->requestedType, DriverNoise);
  EXPECT_FLOAT_EQ(noise->_fMin, -2.0f);
  EXPECT_FLOAT_EQ(noise->_fMax, 3.0f);
  EXPECT_FLOAT_EQ(noise->_fPeriod, 4.0f);
  EXPECT_FLOAT_EQ(noise->_fPhase, 0.5f);
  // DriverBass yields no driver and leaves the current one in place; DriverNone removes it.
  EXPECT_EQ(fx.SetDriverType(value, DriverBass), nullptr);
  EXPECT_EQ(fx.FindDriver(value), noise) << "a type without a driver changes nothing";
  EXPECT_EQ(fx.SetDriverType(value, DriverNone), nullptr);
  EXPECT_TRUE(fx.drivers.empty());

  // A keyframe driver on the bool Flag gets InterpNone, so the value steps from key to key.
  auto* stepped = static_cast<KeyFrameDriver*>(fx.SetDriverType(desc->FindParam("Flag"), DriverKeyframe));
  ASSERT_NE(stepped, nullptr);
  EXPECT_EQ(stepped->_eInterpolation, InterpNone);
}

}  // namespace
