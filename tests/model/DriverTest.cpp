// Attribute driver base: type tables (and their icons drawn from the editors' font), the factory by
// type number, persistence of the base keys, and the conversion of a driven value into each
// property type.
#include "model/AttribDriver.h"

#include "core/EditorUi.h"
#include "core/LogConsole.h"
#include "model/ClassDesc.h"
#include "model/ExpressionDriver.h"
#include "model/KeyFrameDriver.h"
#include "model/SeedDriver.h"
#include "model/VariableDriver.h"
#include "model/SafeJson.h"
#include "model/WaveDrivers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "support/ImGuiTestFrame.h"

namespace {

// Supplies the inherited Fade property, found through the chain by Driven's descriptor.
class DrivenRoot {
 public:
  virtual ~DrivenRoot() = default;
  float Fade = 0.5f;
};

// The starting values matter: when a non-finite value is rejected, the conversion test expects
// Slider and Count to stay 7 and Mode to stay 1.
class Driven : public DrivenRoot {
 public:
  bool On = false;
  int32_t Slider = 7;
  int32_t Count = 7;
  float Speed = 1.0f;
  std::string Text = "old";
  std::string File = "a.png";
  int32_t Mode = 1;
  // Starts at zero so the test can show that driving the Color composite writes nothing.
  float Color[3] = {0, 0, 0};
};

// Descriptors for Driven, with one property of each kind the allowed-type and conversion tests
// need.
struct DrivenDescs {
  ClassDesc root{nullptr, "DrivenRoot", nullptr};
  ClassDesc desc{&root, "Driven", nullptr};
  DrivenDescs() {
    root.AddParam(ParamFloat, "Fade", NOCTURN_FIELD_OFFSET(DrivenRoot, Fade));
    desc.AddParam(ParamBool, "On", NOCTURN_FIELD_OFFSET(Driven, On));
    desc.AddParam(ParamIntSlider, "Slider", NOCTURN_FIELD_OFFSET(Driven, Slider));
    desc.AddParam(ParamInt, "Count", NOCTURN_FIELD_OFFSET(Driven, Count));
    desc.AddParam(ParamFloat, "Speed", NOCTURN_FIELD_OFFSET(Driven, Speed));
    desc.AddParam(ParamString, "Text", NOCTURN_FIELD_OFFSET(Driven, Text));
    desc.AddParam(ParamFilePath, "File", NOCTURN_FIELD_OFFSET(Driven, File));
    desc.AddParam(ParamEnum, "Mode", NOCTURN_FIELD_OFFSET(Driven, Mode));
    desc.AddParam(ParamColor, "Color", NOCTURN_FIELD_OFFSET(Driven, Color));
    desc.AddParam(ParamSeparator, "Sep", 0);
    // Registered at offset 0 and never written: it only provides a composite that no driver type
    // may take.
    desc.AddParam(ParamTransform2D, "T2", 0);
  }
};

// A driver that yields a fixed value (and a fixed text), for the conversion rules.
class FixedDriver : public NoneDriver {
 public:
  // Evaluate and EvaluateText return constants, so ApplyAt's conversion into each field is tested
  // apart from any curve or wave.
  FixedDriver(fxBase* owner, ParamDesc* target, float v) : NoneDriver(owner, target), value(v) {}
  bool Evaluate(float, float* out) override {
    *out = value;
    return true;
  }
  // The text path serves ParamString and ParamFilePath targets, which both receive "new text".
  bool EvaluateText(float, const char** out) override {
    *out = "new text";
    return true;
  }
  float value = 0.0f;
};

// The driven object stands in for an effect: drivers only use its address.
fxBase* AsOwner(Driven& d) { return reinterpret_cast<fxBase*>(&d); }

}  // namespace

// A type number past the table gives an empty name. A label is the icon, a space, then the name.
TEST(DriverTypes, NamesIconsAndLabels) {
  EXPECT_STREQ(GetDriverTypeName(0), "None");
  EXPECT_STREQ(GetDriverTypeName(8), "Seed Keyframe");
  EXPECT_STREQ(GetDriverTypeName(10), "");
  EXPECT_STREQ(GetDriverTypeIcon(1), "\xEF\x84\x92");  // U+F112
  EXPECT_STREQ(GetDriverTypeIcon(0), "\xEE\xA0\xB6");  // U+E836
  EXPECT_STREQ(GetDriverTypeIcon(7), "\xEE\x83\x99");  // U+E0D9
  EXPECT_EQ(GetDriverTypeLabel(1), "\xEF\x84\x92 Keyframe");
}

// A driver type's label in a button draws its icon's own glyph, not the missing-glyph box.
TEST(DriverTypes, EveryIconDrawsFromTheEditorsFont) {
  // The test frame gives an ImGui context; Fonts[0] is the font the buttons draw with.
  ImGuiTestFrame ui;
  ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
  for (uint8_t type = 0; type < DriverTypeCount; ++type) {
    const auto* icon = reinterpret_cast<const unsigned char*>(GetDriverTypeIcon(type));
    ASSERT_EQ(std::strlen(GetDriverTypeIcon(type)), 3u) << int{type};
    // Rebuilds a 16-bit code point from a three-byte UTF-8 sequence: the low 4 bits of the lead
    // byte and the low 6 bits of each continuation byte. The length check above guarantees those
    // three bytes exist.
    const ImWchar code = static_cast<ImWchar>(((icon[0] & 0x0F) << 12) | ((icon[1] & 0x3F) << 6) | (icon[2] & 0x3F));
    const ImFontGlyph* glyph = font->FindGlyphNoFallback(code);
    ASSERT_NE(glyph, nullptr) << GetDriverTypeName(type);
    // A glyph can be found and still be the fallback glyph; both cases are rejected.
    ASSERT_NE(glyph, font->FallbackGlyph) << GetDriverTypeName(type);
    // Draws the label in a real frame, so the vertex buffers hold what the editor would render.
    ui.Frame([&] { ImGui::Button(GetDriverTypeLabel(type).c_str()); });
    // The quad of the icon: the glyph's texture corners in the frame's vertices.
    bool drawn = false, box = false;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
      const ImVector<ImDrawVert>& v = data->CmdLists[l]->VtxBuffer;
      for (int i = 0; i + 3 < v.Size; ++i) {
        auto is = [&](const ImFontGlyph& g) {
          // A glyph quad is recognised by its corners: vertex i carries (U0, V0) and vertex i + 2
          // carries (U1, V1).
          return v[i].uv.x == g.U0 && v[i].uv.y == g.V0 && v[i + 2].uv.x == g.U1 && v[i + 2].uv.y == g.V1;
        };
        drawn |= is(*glyph);
        // The fallback box's corners appearing anywhere in the frame would mean some glyph of the
        // label was missing.
        box |= is(*font->FallbackGlyph);
      }
    }
    EXPECT_TRUE(drawn) << GetDriverTypeName(type);
    EXPECT_FALSE(box) << GetDriverTypeName(type);
  }
}

// Reading a row: "On" accepts types 0 to 7 and 9, but not 8, 10 or 11. Text and file paths take
// only None, composites take nothing, and a colour's component takes the same types as a float.
TEST(DriverTypes, AllowedTypesPerProperty) {
  DrivenDescs d;
  const struct {
    const char* prop;
    const char* allowed;  // one character per type code 0..11: 1 allowed
  } cases[] = {
      {"On", "111111110100"},      {"Slider", "111111111000"}, {"Count", "111111111000"}, {"Speed", "111111111000"},
      {"Mode", "111111111000"},    {"Text", "100000000000"},   {"File", "100000000000"},  {"Color", "000000000000"},
      {"Color.r", "111111111000"}, {"Sep", "000000000000"},    {"T2", "000000000000"},
  };
  for (const auto& c : cases) {
    const ParamDesc* p = d.desc.FindParam(c.prop);
    ASSERT_NE(p, nullptr) << c.prop;
    for (uint8_t type = 0; type < 12; ++type)
      EXPECT_EQ(IsDriverTypeAllowed(type, p), c.allowed[type] == '1') << c.prop << " type " << int(type);
  }
  // Without a target, even None is refused.
  EXPECT_FALSE(IsDriverTypeAllowed(0, nullptr));
}

TEST(DriverFactory, ByTypeNumber) {
  DrivenDescs d;
  Driven fx;
  ParamDesc* speed = d.desc.FindParam("Speed");
  // Tries all 256 codes. Only Keyframe through SeedRange, minus Bass, produce a driver, and each
  // starts with the target's name as key and attribute, range 0..1, period 2 and phase 0.
  for (int type = 0; type < 256; ++type) {
    std::unique_ptr<NoneDriver> driver(CreateAttribDriver(AsOwner(fx), static_cast<uint8_t>(type), speed));
    const bool expected = type >= DriverKeyframe && type <= DriverSeedRange && type != DriverBass;
    EXPECT_EQ(driver != nullptr, expected) << type;
    if (!driver) continue;
    EXPECT_EQ(driver->_eType, type);
    EXPECT_EQ(driver->requestedType, type);
    EXPECT_EQ(driver->key, "Speed");
    EXPECT_EQ(driver->_attribName, "Speed");
    EXPECT_EQ(driver->_fMin, 0.0f);
    EXPECT_EQ(driver->_fMax, 1.0f);
    EXPECT_EQ(driver->_fPeriod, 2.0f);
    EXPECT_EQ(driver->_fPhase, 0.0f);
    // Keyframe kinds start without keys.
    EXPECT_EQ(driver->HasKeys(), type != DriverKeyframe && type != DriverSeedKeyframe) << type;
    EXPECT_FALSE(driver->editorOpen);
  }
  std::unique_ptr<NoneDriver> keyframe(CreateAttribDriver(AsOwner(fx), DriverKeyframe, speed));
  auto* k = dynamic_cast<KeyFrameDriver*>(keyframe.get());
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->_eInterpolation, 2);
  EXPECT_EQ(k->_fParams[0], 0.0f);
  EXPECT_EQ(k->_fParams[1], 0.0f);
  EXPECT_TRUE(k->keys.empty());
  // A keyframe driver without keys evaluates to 0.
  EXPECT_EQ(k->ValueAt(1.0f), 0.0f);
  std::unique_ptr<NoneDriver> expression(CreateAttribDriver(AsOwner(fx), DriverExpression, speed));
  auto* e = dynamic_cast<ExpressionDriver*>(expression.get());
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->_sExpression.empty());
  EXPECT_TRUE(e->variables.empty());
  std::unique_ptr<NoneDriver> sinus(CreateAttribDriver(AsOwner(fx), DriverSinus, speed));
  auto* s = dynamic_cast<SinusDriver*>(sinus.get());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->_Count, 1);
  EXPECT_EQ(s->_Period[3], 2.0f);
  EXPECT_EQ(s->_AmplitudeFactor[2], 1.0f);
  std::unique_ptr<NoneDriver> tri(CreateAttribDriver(AsOwner(fx), DriverTriangle, speed));
  EXPECT_EQ(dynamic_cast<TriangleDriver*>(tri.get())->_fSymmetry, 0.5f);
  std::unique_ptr<NoneDriver> noise(CreateAttribDriver(AsOwner(fx), DriverNoise, speed));
  auto* n = dynamic_cast<NoiseDriver*>(noise.get());
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->_nOctaves, 4);
  EXPECT_EQ(n->_fPersistence, 0.5f);
  EXPECT_EQ(n->_nFreezePerPeriod, 10);
  EXPECT_EQ(n->_fFreezeRatio, 0.0f);
  EXPECT_EQ(n->_iFreezeEasing, 0);
  // A code that makes a driver for Speed makes none without a target.
  EXPECT_EQ(CreateAttribDriver(AsOwner(fx), DriverSinus, nullptr), nullptr);
}

TEST(DriverFactory, EachCodeMakesItsKind) {
  DrivenDescs d;
  Driven fx;
  ParamDesc* speed = d.desc.FindParam("Speed");
  auto make = [&](uint8_t type) { return std::unique_ptr<NoneDriver>(CreateAttribDriver(AsOwner(fx), type, speed)); };
  EXPECT_NE(dynamic_cast<KeyFrameDriver*>(make(DriverKeyframe).get()), nullptr);
  EXPECT_NE(dynamic_cast<SinusDriver*>(make(DriverSinus).get()), nullptr);
  EXPECT_NE(dynamic_cast<TriangleDriver*>(make(DriverTriangle).get()), nullptr);
  EXPECT_NE(dynamic_cast<NoiseDriver*>(make(DriverNoise).get()), nullptr);
  EXPECT_NE(dynamic_cast<ExpressionDriver*>(make(DriverExpression).get()), nullptr);
  EXPECT_NE(dynamic_cast<VariableDriver*>(make(DriverVariable).get()), nullptr);
  EXPECT_NE(dynamic_cast<SeedDriverKeyframe*>(make(DriverSeedKeyframe).get()), nullptr);
  EXPECT_NE(dynamic_cast<SeedDriverRange*>(make(DriverSeedRange).get()), nullptr);
  // None and Bass make nothing and say nothing.
  ClearLog();
  EXPECT_EQ(make(DriverNone), nullptr);
  EXPECT_EQ(make(DriverBass), nullptr);
  EXPECT_EQ(make(200), nullptr);
  EXPECT_EQ(CopyLogText(GetLog()), "");
}

// Save writes the base keys and the subclass's own keys, here the triangle's symmetry.
TEST(NoneDriver, BaseKeysPersistAndTypeKeepsLowByte) {
  DrivenDescs d;
  Driven fx;
  std::unique_ptr<NoneDriver> driver(CreateAttribDriver(AsOwner(fx), DriverTriangle, d.desc.FindParam("Speed")));
  Json::Value saved;
  driver->Save(saved);
  EXPECT_EQ(saved["_eType"].asInt(), 3);
  EXPECT_EQ(saved["_attribName"].asString(), "Speed");
  EXPECT_DOUBLE_EQ(saved["_fPeriod"].asDouble(), 2.0);
  EXPECT_TRUE(saved.isMember("_fSymmetry"));
  Json::Value in;
  // 258 keeps its low byte, 258 & 0xFF = 2. A non-number "_fMax" leaves 1, and the number 5
  // becomes the name "5".
  ASSERT_TRUE(JsonParse(R"({"_eType": 258, "_fMin": -1, "_fMax": "x", "_attribName": 5})", in));
  driver->Load(in);
  EXPECT_EQ(driver->_eType, 2);
  EXPECT_EQ(driver->_fMin, -1.0f);
  EXPECT_EQ(driver->_fMax, 1.0f);
  EXPECT_EQ(driver->_attribName, "5");
  // A non-numeric "_eType" leaves the type at 2.
  ASSERT_TRUE(JsonParse(R"({"_eType": "two"})", in));
  driver->Load(in);
  EXPECT_EQ(driver->_eType, 2);
}

// Int targets round half away from zero (2.5 to 3, -2.5 to -3, 2.49 to 2) and saturate at the
// int32 limits; NaN and infinities leave the field as it was. Bools turn on for -0.6, 0.51 and
// infinity but not for 0.5 or NaN.
TEST(NoneDriver, ApplyConvertsToEachPropertyType) {
  DrivenDescs d;
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* prop;
    float value;
    double expected;  // read back as a number; bools as 0/1
  } cases[] = {
      {"Speed", 0.25f, 0.25},
      {"Fade", -3.0f, -3.0},
      {"Color.g", 0.75f, 0.75},
      {"Count", 2.5f, 3},
      {"Count", -2.5f, -3},
      {"Count", 2.49f, 2},
      {"Slider", -0.4f, 0},
      {"Mode", 1.5f, 2},
      {"Count", nan, 7},
      {"Count", inf, 7},
      {"Count", -inf, 7},
      {"Mode", nan, 1},
      {"Slider", inf, 7},
      {"Count", 1e20f, 2147483647.0},
      {"Count", -1e20f, -2147483648.0},
      {"On", -0.6f, 1},
      {"On", 0.5f, 0},
      {"On", 0.51f, 1},
      {"On", nan, 0},
      {"On", inf, 1},
  };
  // A fresh Driven per case, so the expected 7 and 1 for rejected values are the untouched
  // defaults, not a previous case's write.
  for (const auto& c : cases) {
    Driven fx;
    ParamDesc* p = d.desc.FindParam(c.prop);
    ASSERT_NE(p, nullptr) << c.prop;
    FixedDriver driver(AsOwner(fx), p, c.value);
    driver.ApplyAt(1.0f);
    double got = 0;
    switch (p->type) {
      case ParamFloat:
        got = ReadParamScalar<float>(&fx, *p);
        break;
      case ParamBool:
        got = ReadParamBool(&fx, *p) ? 1 : 0;
        break;
      default:
        got = ReadParamScalar<int32_t>(&fx, *p);
        break;
    }
    EXPECT_EQ(got, c.expected) << c.prop << " <- " << c.value;
  }
  Driven fx;
  // Unlike int and bool targets, a float target takes NaN unchanged.
  FixedDriver nanFloat(AsOwner(fx), d.desc.FindParam("Speed"), nan);
  nanFloat.ApplyAt(0.0f);
  EXPECT_TRUE(std::isnan(fx.Speed));  // floats take the value as it is
  FixedDriver text(AsOwner(fx), d.desc.FindParam("Text"), 0.0f);
  text.ApplyAt(0.0f);
  EXPECT_EQ(fx.Text, "new text");
  FixedDriver file(AsOwner(fx), d.desc.FindParam("File"), 0.0f);
  file.ApplyAt(0.0f);
  EXPECT_EQ(fx.File, "new text");
  // A composite is driven through its components only.
  FixedDriver colour(AsOwner(fx), d.desc.FindParam("Color"), 0.9f);
  colour.ApplyAt(0.0f);
  EXPECT_EQ(fx.Color[0], 0.0f);
  // The base driver gives no value: the field stays.
  Driven plain;
  // The base driver yields no value, so the field keeps its 1.0, ValueAt gives 0, and no key is
  // found anywhere.
  NoneDriver none(AsOwner(plain), d.desc.FindParam("Speed"));
  none.ApplyAt(3.0f);
  EXPECT_EQ(plain.Speed, 1.0f);
  EXPECT_EQ(none.ValueAt(3.0f), 0.0f);
  EXPECT_FALSE(none.HasKeyAtFrame(0));
  EXPECT_FALSE(none.HasKeyInRange(0, 100));
}

// ApplyToProperty asks the installed time source for the owner's time. With the triangle defaults
// (0..1, period 2), time 0 gives 0 and time 1, half a period, gives 1.
TEST(NoneDriver, ApplyToPropertyUsesTheOwnersTime) {
  DrivenDescs d;
  Driven fx;
  std::unique_ptr<NoneDriver> tri(CreateAttribDriver(AsOwner(fx), DriverTriangle, d.desc.FindParam("Speed")));
  tri->ApplyToProperty();  // no time source: time 0, the wave's minimum
  EXPECT_FLOAT_EQ(fx.Speed, 0.0f);
  SetDriverTimeSource([](const fxBase*) { return 1.0f; });
  tri->ApplyToProperty();
  EXPECT_FLOAT_EQ(fx.Speed, 1.0f);
  // Removes the source so later tests see time 0, which GetDriverOwnerTime then returns.
  SetDriverTimeSource(nullptr);
  EXPECT_EQ(GetDriverOwnerTime(AsOwner(fx)), 0.0f);
  NoneDriver orphan(nullptr, d.desc.FindParam("Speed"));
  orphan.ApplyToProperty();  // no owner: nothing to write, no crash
}
