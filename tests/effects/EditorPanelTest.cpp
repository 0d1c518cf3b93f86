// The editor panels drawn in off-screen UI frames: the properties panel over a class with every
// property type and over every registered class, the driver buttons and windows of every driver
// kind, the key editor, the variable and seed editors, the file dialog and the gizmo.
#include <gtest/gtest.h>

#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "support/ImGuiTestFrame.h"
#include "core/EditorWidgets.h"
#include "core/FileDialog.h"
#include "display/Transform.h"
#include "effects/FxClassRegistry.h"
#include "effects/PropertyPanel.h"
#include "effects/fxBase.h"
#include "gpu/RenderBufferSeams.h"
#include "gpu/Texture.h"
#include "model/KeyFrameDriver.h"
#include "model/Seed.h"
#include "model/SeedDriver.h"
#include "model/Sequence.h"
#include "model/Variable.h"
#include "model/VariableDriver.h"
#include "support/gizmo/Gizmo.h"

namespace {

// These are the labels for the enum E; the count of 3 given to SetEnumItems must match them, and E
// = 1 shows "Second".
const char* const kItems[] = {"First", "Second", "Third"};
// This global counts the calls to Press; a test resets it to 0 before clicking the button.
int pressCount = 0;
void Press(fxBase*) { ++pressCount; }

// An effect with one property of every type.
class PanelFx : public fxBase {
 public:
  using fxBase::fxBase;
  // The descriptor is built once, on the first call, inside a function-local static. The registry
  // is fetched first so that fxBase's descriptor exists as the parent. Each AddParam records a
  // field offset, so the panel reads and writes that field in whichever PanelFx it draws. Because
  // every test shares these ParamDesc objects, any state a test sets on them (open rows, start
  // folder) must be undone by that test.
  static ClassDesc* Desc() {
    static ClassDesc* desc = [] {
      FxClassRegistry::Get();
      static ClassDesc d(fxBase::GetClassDesc(), "fxPanel", [](ClassDesc* c) { return CreateEffect<PanelFx>(c); });
      d.AddParam(ParamButton, "Press", NOCTURN_FIELD_OFFSET(PanelFx, PressFn))->SetTooltip("Press it");
      d.AddParam(ParamBool, "B", NOCTURN_FIELD_OFFSET(PanelFx, B));
      d.AddParam(ParamIntSlider, "IS", NOCTURN_FIELD_OFFSET(PanelFx, IS))->SetRangeInt(0, 10);
      d.AddParam(ParamInt, "I", NOCTURN_FIELD_OFFSET(PanelFx, I));
      d.AddParam(ParamFloat, "F", NOCTURN_FIELD_OFFSET(PanelFx, F))->SetRange(0.0f, 2.0f);
      d.AddParam(ParamFloat, "Fn", NOCTURN_FIELD_OFFSET(PanelFx, Fn));
      // A separator has no field, hence offset 0, and the panel test checks that it gets no driver
      // button.
      d.AddParam(ParamSeparator, "Sep", 0);
      d.AddParam(ParamString, "S", NOCTURN_FIELD_OFFSET(PanelFx, S));
      d.AddParam(ParamFilePath, "P", NOCTURN_FIELD_OFFSET(PanelFx, P))->SetFileFilter(".png");
      d.AddParam(ParamEnum, "E", NOCTURN_FIELD_OFFSET(PanelFx, E))->SetEnumItems(kItems, 3);
      d.AddParam(ParamColor, "Col", NOCTURN_FIELD_OFFSET(PanelFx, Col));
      d.AddParam(ParamColorAlpha, "ColA", NOCTURN_FIELD_OFFSET(PanelFx, ColA));
      d.AddParam(ParamColorStrength, "ColS", NOCTURN_FIELD_OFFSET(PanelFx, ColS));
      d.AddParam(ParamInt2, "I2", NOCTURN_FIELD_OFFSET(PanelFx, I2));
      d.AddParam(ParamInt3, "I3", NOCTURN_FIELD_OFFSET(PanelFx, I3));
      d.AddParam(ParamInt4, "I4", NOCTURN_FIELD_OFFSET(PanelFx, I4));
      d.AddParam(ParamVec2, "V2", NOCTURN_FIELD_OFFSET(PanelFx, V2));
      // Ordered components keep y between x and z; the OrderedComponentsAndUniformScale test
      // drives this.
      d.AddParam(ParamVec3, "V3", NOCTURN_FIELD_OFFSET(PanelFx, V3))->SetOrderedComponents()->SetRange(0.0f, 1.0f);
      d.AddParam(ParamVec4, "V4", NOCTURN_FIELD_OFFSET(PanelFx, V4));
      d.AddParam(ParamScale2, "Sc2", NOCTURN_FIELD_OFFSET(PanelFx, Sc2));
      d.AddParam(ParamScale3, "Sc3", NOCTURN_FIELD_OFFSET(PanelFx, Sc3));
      d.AddParam(ParamTransform2D, "T2", NOCTURN_FIELD_OFFSET(PanelFx, T2));
      d.AddParam(ParamTransform3D, "T3", NOCTURN_FIELD_OFFSET(PanelFx, T3));
      d.AddParam(ParamCamera, "Cam", NOCTURN_FIELD_OFFSET(PanelFx, Cam));
      d.AddParam(ParamTexture, "Tex", NOCTURN_FIELD_OFFSET(PanelFx, Tex));
      d.AddParam(ParamVideo, "Vid", NOCTURN_FIELD_OFFSET(PanelFx, Vid));
      d.AddParam(ParamGrading, "Grade", NOCTURN_FIELD_OFFSET(PanelFx, Grade));
      // The array holds up to 5 floats, but only ArrCount of them (3 here) get rows: "Arr[2]" is
      // drawn and "Arr[3]" is not.
      d.AddParamArray("Arr", ParamFloat, sizeof(float), NOCTURN_FIELD_OFFSET(PanelFx, Arr),
                      NOCTURN_FIELD_OFFSET(PanelFx, ArrCount), 5);
      // The tooltip has three lines and the box is multi-line; the help test expects both the box
      // and the help under it to be at least three text lines tall.
      d.AddParam(ParamString, "Cmd", NOCTURN_FIELD_OFFSET(PanelFx, Cmd))->SetTooltip("Syntax:\n a\n b")->multiLine =
          true;
      return &d;
    }();
    return desc;
  }
  // Records the name of each property the panel changes, in order, so tests can check which one
  // was notified first or last.
  void OnPropertyChanged(ParamDesc* desc) override { changed.push_back(desc->name); }

  // The button's field holds the callback that a click on "Press" runs.
  ParamButtonFn PressFn = &Press;
  bool B = false;
  int32_t IS = 3, I = 4, E = 1;
  float F = 0.5f, Fn = 1.5f;
  std::string S = "text", P = "img/a.png";
  float Col[3] = {1, 0, 0}, ColA[4] = {0, 1, 0, 1}, ColS[4] = {0, 0, 1, 2};
  int32_t I2[2] = {1, 2}, I3[3] = {1, 2, 3}, I4[4] = {1, 2, 3, 4};
  float V2[2] = {1, 2}, V3[3] = {1, 2, 3}, V4[4] = {1, 2, 3, 4}, Sc2[2] = {1, 1}, Sc3[3] = {1, 1, 1};
  rvTransform2D T2;
  rvTransform3D T3;
  float Cam[6] = {};
  Texture Tex;
  VideoParam Vid{"vid/clip.bpg", 0, true};
  // The four floats match the value array that DrawColorGradingControl edits in the grading tests.
  float Grade[4] = {0.5f, 0.5f, 0.5f, 0.0f};
  int32_t ArrCount = 3;
  float Arr[5] = {};
  std::string Cmd = "a\nb";
  std::vector<std::string> changed;
};

// Creates the effect through the descriptor's factory, as the registry would, and takes ownership
// of the result.
std::unique_ptr<PanelFx> MakePanelFx() {
  return std::unique_ptr<PanelFx>(static_cast<PanelFx*>(PanelFx::Desc()->factory(PanelFx::Desc())));
}

ParamDesc* Param(const char* name) { return PanelFx::Desc()->FindParam(name); }

// Opens every composite so that the children rows are drawn too.
void OpenAll(ParamDesc* d, bool open) {
  // Recurses into every level so that nested rows such as "T3.Rot.y" are drawn. Tests call it
  // again with false afterwards, since the flag lives on the shared descriptor.
  d->childrenOpen = open;
  for (auto& c : d->children) OpenAll(c.get(), open);
}

}  // namespace

TEST(PropertiesPanel, EveryPropertyTypeDrawsItsRow) {
  auto fx = MakePanelFx();
  ImGuiTestFrame ui;
  // Every composite is opened before drawing so that the child labels checked below exist.
  for (auto& p : PanelFx::Desc()->params) OpenAll(p.get(), true);
  auto body = [&] { DrawPropertiesPanel(fx.get()); };
  ui.Frame(body);
  ui.Frame(body);
  for (const char* label : {"Press",       "fxPanel",    "B",
                            "IS",          "I",          "F",
                            "Fn",          "S",          "P",
                            "E",           "Col",        "ColA",
                            "ColS",        "I2",         "I3",
                            "I4",          "V2",         "V3",
                            "V4",          "Sc2",        "Sc3",
                            "T2",          "T3",         "Cam",
                            "Tex",         "Vid",        "Grade",
                            "Arr",         "B.driver",   "F.driver",
                            "T2. Guizmo ", "T3. Reset ", "ColS##ColorS",
                            "##Y",         "##B",        "Tex##view"})
    EXPECT_TRUE(ui.Has(label)) << label;
  // Children of open composites, an array as long as its size child says.
  for (const char* label : {"V3.x", "V3.z", "T3.Rot", "T3.Rot.y", "Cam.Dist", "Arr.size", "Arr[0]", "Arr[2]"})
    EXPECT_TRUE(ui.Has(label)) << label;
  // ArrCount is 3, so index 3 gets no row even though the array can hold 5.
  EXPECT_FALSE(ui.Has("Arr[3]"));
  // No driver button on composites, separators or buttons.
  EXPECT_FALSE(ui.Has("V3.driver"));
  EXPECT_FALSE(ui.Has("Sep.driver"));
  // The rows are closed again so that later tests start from collapsed composites.
  for (auto& p : PanelFx::Desc()->params) OpenAll(p.get(), false);
}

TEST(PropertiesPanel, AMultiLineStringShowsItsHelpUnderTheBox) {
  auto fx = MakePanelFx();
  ImGuiTestFrame ui;
  auto body = [&] { DrawPropertiesPanel(fx.get()); };
  ui.Frame(body);
  ui.Frame(body);
  const EditorItem* box = FindEditorItem("Cmd");
  const EditorItem* help = FindEditorItem("Cmd.help");
  ASSERT_NE(box, nullptr);
  ASSERT_NE(help, nullptr);
  const float line = ImGui::GetTextLineHeight();
  // The Cmd tooltip "Syntax:\n a\n b" has three lines, which is why both heights are compared with
  // three line heights.
  EXPECT_GE(box->max.y - box->min.y, 3.0f * line);  // a box of several lines
  EXPECT_GE(help->min.y, box->max.y);
  EXPECT_GE(help->max.y - help->min.y, 3.0f * line);  // every line of the help
  // A single-line string keeps its help (if any) out of the row.
  EXPECT_TRUE(ui.Has("S"));
  // S has no multi-line flag, so no separate help item is drawn for it.
  EXPECT_FALSE(ui.Has("S.help"));
}

TEST(PropertiesPanel, WidgetsWriteTheFieldAndNotify) {
  auto fx = MakePanelFx();
  ImGuiTestFrame ui;
  auto body = [&] { DrawPropertiesPanel(fx.get()); };
  // A press at the right end of the slider takes the maximum.
  ASSERT_TRUE(ui.Click("F", body, 0.999f));
  EXPECT_NEAR(fx->F, 2.0f, 1e-3f);
  // The change notification reaches OnPropertyChanged, so "F" is the first name recorded.
  ASSERT_FALSE(fx->changed.empty());
  EXPECT_EQ(fx->changed.front(), "F");
  ASSERT_TRUE(ui.Click("B", body));
  EXPECT_TRUE(fx->B);
  // pressCount is global, so it is reset so that exactly one press is counted.
  pressCount = 0;
  ASSERT_TRUE(ui.Click("Press", body));
  EXPECT_EQ(pressCount, 1);
}

TEST(PropertiesPanel, OrderedComponentsAndUniformScale) {
  auto fx = MakePanelFx();
  ImGuiTestFrame ui;
  ParamDesc* v3 = Param("V3");
  ParamDesc* sc2 = Param("Sc2");
  // Opening both composites makes the rows "V3.y" and "Sc2.x" clickable.
  v3->childrenOpen = sc2->childrenOpen = true;
  // With x = 0.5 and z = 0.9, y's slider clamps its own 0 to 1 range to [0.5, 0.9]: the left end
  // gives 0.5, the right end 0.9.
  fx->V3[0] = 0.5f, fx->V3[1] = 0.7f, fx->V3[2] = 0.9f;
  auto body = [&] { DrawPropertiesPanel(fx.get()); };
  // The middle component's slider: at its left end it stops at the first, at the right at the third.
  ASSERT_TRUE(ui.Click("V3.y", body, 0.001f));
  EXPECT_FLOAT_EQ(fx->V3[1], 0.5f);
  ASSERT_TRUE(ui.Click("V3.y", body, 0.999f));
  EXPECT_FLOAT_EQ(fx->V3[1], 0.9f);
  // Scale2's x changed through its composite row: y follows.
  ASSERT_TRUE(ui.Click("Sc2.x", body, 0.999f));
  // One more frame is drawn after the click before the scale is read.
  ui.Frame(body);
  const float x = fx->Sc2[0];
  // The press at the right end raises x from its starting 1 to above 1.5.
  EXPECT_GT(x, 1.5f);
  // The rows are closed again on the shared descriptors.
  v3->childrenOpen = sc2->childrenOpen = false;
}

TEST(PropertiesPanel, DriverButtonCreatesTheChosenKindAndOpensItsWindow) {
  struct Case {
    const char* entry;
    uint8_t type;
    std::vector<const char*> labels;
  };
  // Each case pairs a menu entry with the driver type it must create and labels its editor window
  // must show.
  const Case cases[] = {
      {"Keyframe", DriverKeyframe, {"Create Key", "##Interpo", "##Type", "##Lines"}},
      {"Sinus", DriverSinus, {"Count", "Min", "Max", "Period1", "Phase1", "Random Values"}},
      {"Triangle", DriverTriangle, {"Min", "Max", "Period", "Phase", "Symmetry"}},
      {"Noise", DriverNoise, {"Octaves", "Persistence", "FreezePerPeriod", "FreezeRatio", "FreezeEasing", "Offset"}},
      {"Expression", DriverExpression, {"Exprtk help", "##string"}},
      {"Variable", DriverVariable, {"Variable: ", "Offset", "Scale"}},
      {"Seed Keyframe", DriverSeedKeyframe, {"Keys (Offset)", "Seed (Base) ", "Seed Remap ", "##minmax"}},
  };
  for (const Case& c : cases) {
    // A fresh effect and frame for each case, so each driver is created on a property that has
    // none.
    auto fx = MakePanelFx();
    ImGuiTestFrame ui;
    auto body = [&] { DrawPropertiesPanel(fx.get()); };
    ASSERT_TRUE(ui.Click("F.driver", body)) << c.entry;
    ASSERT_TRUE(ui.Has(c.entry)) << c.entry;
    // The seed range entry is offered only for properties of some types; the bool case below has
    // it.
    EXPECT_FALSE(ui.Has("Seed Range")) << "a float takes no seed range";
    ASSERT_TRUE(ui.Click(c.entry, body)) << c.entry;
    NoneDriver* driver = fx->FindDriver(Param("F"));
    ASSERT_NE(driver, nullptr) << c.entry;
    EXPECT_EQ(driver->_eType, c.type);
    // The newly created driver opens its window at once.
    EXPECT_TRUE(driver->editorOpen);
    // One more frame draws the window that just opened, so its contents can be checked.
    ui.Frame(body);
    EXPECT_TRUE(ui.Has("F")) << "window titled with the property";
    for (const char* label : c.labels) EXPECT_TRUE(ui.Has(label)) << c.entry << ": " << label;
  }
  // A bool offers the seed range and its editor.
  auto fx = MakePanelFx();
  ImGuiTestFrame ui;
  auto body = [&] { DrawPropertiesPanel(fx.get()); };
  ASSERT_TRUE(ui.Click("B.driver", body));
  // The same driver menu on the bool offers "Seed Range", and its editor shows the seed fields
  // checked below.
  ASSERT_TRUE(ui.Click("Seed Range", body));
  ui.Frame(body);
  EXPECT_TRUE(ui.Has("Seed: "));
  EXPECT_TRUE(ui.Has("True in range "));
}

TEST(PropertiesPanel, TypeComboReplacesTheDriver) {
  auto fx = MakePanelFx();
  ImGuiTestFrame ui;
  // The sinus driver is created directly, without going through the menu.
  NoneDriver* driver = fx->SetDriverType(Param("F"), DriverSinus);
  ASSERT_NE(driver, nullptr);
  driver->editorOpen = true;
  auto body = [&] { DrawPropertiesPanel(fx.get()); };
  ASSERT_TRUE(ui.Click("##Type", body));
  // Picking Noise in the type combo swaps the driver in place. Only one driver remains on the
  // effect, and its window stays open.
  ASSERT_TRUE(ui.Click(GetDriverTypeLabel(DriverNoise), body));
  NoneDriver* replaced = fx->FindDriver(Param("F"));
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(replaced->_eType, DriverNoise);
  EXPECT_TRUE(replaced->editorOpen);
  EXPECT_EQ(fx->drivers.size(), 1u);
}

TEST(KeyEditor, CreatesAndMovesAKey) {
  auto fx = MakePanelFx();
  ImGuiTestFrame ui;
  auto* driver = static_cast<KeyFrameDriver*>(fx->SetDriverType(Param("F"), DriverKeyframe));
  ASSERT_NE(driver, nullptr);
  driver->editorOpen = true;
  // The key created below takes the property's current value, 0.75, at frame 0.
  fx->F = 0.75f;
  auto body = [&] { DrawPropertiesPanel(fx.get()); };
  ASSERT_TRUE(ui.Click("Create Key", body));
  ASSERT_EQ(driver->keys.size(), 1u);
  EXPECT_EQ(driver->keys[0].frame, 0);
  EXPECT_FLOAT_EQ(driver->keys[0].value, 0.75f);
  // A second key, then the first moved past it by typing its frame: the list stays sorted.
  driver->SetKey(10);
  // A press near the left of the first row's frame field, then typing, replaces its frame 0 with
  // 25.
  ASSERT_TRUE(ui.Click("key0.frame", body, 0.2f));
  ui.Type("25");
  ui.Frame(body);

  // This key press commits the typed frame, the same way it confirms the typed name in the file
  // dialog test. After the commit the keys re-sort to [10, 25].
  ui.PressKey(1, body);
  ASSERT_EQ(driver->keys.size(), 2u);
  EXPECT_EQ(driver->keys[0].frame, 10);
  EXPECT_EQ(driver->keys[1].frame, 25);
  // The delete button of the first row removes it.
  ui.Frame(body);
  // After the re-sort the first row holds frame 10, so deleting it leaves only the key at 25.
  ASSERT_TRUE(ui.Click("key0.delete", body));
  ASSERT_EQ(driver->keys.size(), 1u);
  EXPECT_EQ(driver->keys[0].frame, 25);
}

TEST(PropertiesPanel, EveryRegisteredClassDrawsItsPanel) {
  FxClassRegistry& registry = FxClassRegistry::Get();
  ASSERT_FALSE(registry.classes.empty());
  ImGuiTestFrame ui;
  for (ClassDesc* desc : registry.classes) {
    // Classes without a factory, or whose factory returns null, are skipped rather than drawn.
    if (!desc->factory) continue;
    std::unique_ptr<fxBase> fx(desc->factory(desc));
    if (!fx) continue;
    for (auto& p : desc->params) OpenAll(p.get(), true);
    ui.Frame([&] { DrawPropertiesPanel(fx.get()); });
    // The panel shows the class name as a label, as "fxPanel" was in the first panel test.
    EXPECT_TRUE(ui.Has(desc->className)) << desc->className;
    for (auto& p : desc->params) OpenAll(p.get(), false);
  }
}

// Effects' own buttons stand in the button row: the camera's "Key Position" keys its three position
// tracks at the play head.
TEST(PropertiesPanel, EffectButtonRunsItsCallback) {
  ClassDesc* desc = FxClassRegistry::Get().Find("fxCamera");
  ASSERT_NE(desc, nullptr);
  std::unique_ptr<fxBase> camera(desc->factory(desc));
  ASSERT_NE(camera, nullptr);
  // At a local time of one second, the keys land on frame round(FramesPerSecond), for example 60
  // at 60 frames per second.
  camera->localTime = 1.0f;
  ImGuiTestFrame ui;
  auto body = [&] { DrawPropertiesPanel(camera.get()); };
  ui.Frame(body);
  EXPECT_TRUE(ui.Has("Key Rotation"));
  ASSERT_TRUE(ui.Click("Key Position", body));
  for (const char* name : {"CamPosition.x", "CamPosition.y", "CamPosition.z"}) {
    auto* track = dynamic_cast<KeyFrameDriver*>(camera->FindDriver(desc->FindParam(name)));
    ASSERT_NE(track, nullptr) << name;
    ASSERT_EQ(track->keys.size(), 1u) << name;
    EXPECT_EQ(track->keys[0].frame, static_cast<int32_t>(std::lround(FramesPerSecond))) << name;
  }
  // The position button adds no key to the rotation tracks.
  EXPECT_EQ(camera->FindDriver(desc->FindParam("CamQuaternion.x")), nullptr);
}

TEST(GizmoButtons, ActivateMoveAndReset) {
  auto fx = MakePanelFx();
  ImGuiTestFrame ui;
  auto body = [&] { DrawPropertiesPanel(fx.get()); };
  // Update rebuilds the matrix, so column 3 holds the translation (1, 2, 3).
  fx->T3.translation = glm::vec3(1, 2, 3);
  fx->T3.Update();
  ASSERT_TRUE(ui.Click("T2. Guizmo ", body));
  EXPECT_EQ(ActiveGizmo().target, Param("T2"));
  // Activating another transform moves the gizmo to it. Its saved matrix is T3's, whose
  // translation y is 2 at saved[3][1].
  ASSERT_TRUE(ui.Click("T3. Guizmo ", body));
  EXPECT_EQ(ActiveGizmo().target, Param("T3"));
  EXPECT_FLOAT_EQ(ActiveGizmo().saved[3][1], 2.0f);
  // Clicking the active gizmo's button again turns it off.
  ASSERT_TRUE(ui.Click("T3. Guizmo ", body));
  EXPECT_EQ(ActiveGizmo().target, nullptr);
  // Reset brings the translation to zero and the matrix back to identity.
  ASSERT_TRUE(ui.Click("T3. Reset ", body));
  EXPECT_EQ(fx->T3.translation, glm::vec3(0.0f));
  EXPECT_EQ(fx->T3.matrix, glm::mat4(1.0f));
}

TEST(GizmoButtons, ManipulatorCoversTheLetterboxedPicture) {
  auto fx = MakePanelFx();
  ImGuiTestFrame ui;
  // The picture fills the lower-left quarter of a 1200 x 900 window (GL origin at the bottom).
  FrameWindowRects rects;
  rects.clientWidth = 1200;
  rects.clientHeight = 900;
  rects.letterboxWidth = 600;
  rects.letterboxHeight = 450;
  SetFrameWindowRects(rects);
  // The gizmo is aimed at T3 directly, and only that one parameter is drawn.
  ActiveGizmo().target = Param("T3");
  auto body = [&] { EditParam(Param("T3"), fx.get()); };
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(300 + 30, 675);  // on the x handle, right of the picture's centre
  ui.Frame(body);
  io.MouseDown[0] = true;
  ui.Frame(body);
  // 60 pixels out of the 300-pixel half width is 0.2 of the unit half width, so x moves by 0.2 and
  // y stays at 0.
  io.MousePos = ImVec2(300 + 30 + 60, 675);  // 60 pixels of a 300-pixel half width = 0.2 units
  ui.Frame(body);
  io.MouseDown[0] = false;
  ui.Frame(body);
  EXPECT_NEAR(fx->T3.translation.x, 0.2f, 1e-3f);
  EXPECT_NEAR(fx->T3.translation.y, 0.0f, 1e-5f);
  // The gizmo target and the window rectangles are global, so both are reset for the other tests.
  ActiveGizmo().target = nullptr;
  SetFrameWindowRects(FrameWindowRects());
}

TEST(Gizmo, DecomposeRecomposeRoundTrip) {
  // Each row is three translation, three rotation and three scale values, read as c, c + 3 and c +
  // 6.
  const float cases[][9] = {
      {0, 0, 0, 0, 0, 0, 1, 1, 1},     {1, 2, 3, 20, 30, 40, 1, 1, 1},        {-5, 0, 2, -60, 120, -170, 2, 0.5f, 3},
      {0, 0, 0, 89, -45, 10, 1, 1, 1}, {7, 7, 7, -30, -179, 179, 0.1f, 1, 1},
  };
  for (const auto& c : cases) {
    float m[16], t[3], r[3], s[3];
    gizmo::RecomposeMatrixFromComponents(c, c + 3, c + 6, m);
    // The same matrix as a 3D transform builds from those fields.
    rvTransform3D ref;
    ref.translation = glm::make_vec3(c);
    ref.rotation = glm::make_vec3(c + 3);
    ref.scale = glm::make_vec3(c + 6);
    ref.Update();
    // The recomposed matrix must equal, element by element, the one rvTransform3D builds from the
    // same fields.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], glm::value_ptr(ref.matrix)[i], 1e-4f);
    gizmo::DecomposeMatrixToComponents(m, t, r, s);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(t[i], c[i], 1e-4f);
      // Rotation is checked with a looser tolerance than translation and scale.
      EXPECT_NEAR(r[i], c[3 + i], 2e-2f) << c[3] << " " << i;
      EXPECT_NEAR(s[i], c[6 + i], 1e-4f);
    }
  }
}

TEST(Gizmo, DraggingTheXHandleTranslatesAlongX) {
  ImGuiTestFrame ui;
  // With identity view and projection, [-1, 1] spans the 1200-pixel width, so the centre is x 600
  // and one unit is 600 pixels: 60 pixels reaches the x handle and a 120-pixel drag is 0.2 units.
  const glm::mat4 view(1.0f), projection(1.0f);  // the display maps [-1, 1] onto the screen
  gizmo::SetRect(0, 0, 1200, 900);
  glm::mat4 m(1.0f);
  bool changed = false;
  auto body = [&] {
    changed |= gizmo::Manipulate(glm::value_ptr(view), glm::value_ptr(projection), gizmo::Translate, gizmo::World,
                                 glm::value_ptr(m));
  };
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(600 + 60, 450);  // on the x handle, right of the centre
  ui.Frame(body);
  io.MouseDown[0] = true;
  ui.Frame(body);
  io.MousePos = ImVec2(600 + 60 + 120, 450);  // 120 pixels = 0.2 units
  ui.Frame(body);
  io.MouseDown[0] = false;
  ui.Frame(body);
  EXPECT_TRUE(changed);
  EXPECT_NEAR(m[3][0], 0.2f, 1e-3f);
  EXPECT_NEAR(m[3][1], 0.0f, 1e-5f);
  // Once the button is released, the gizmo is no longer in use.
  EXPECT_FALSE(gizmo::IsUsing());
}

namespace {
// This source feeds the plot values from a table and reports no keys.
struct TableSource : ValuePlotSource {
  std::vector<float> values;
  float Value(int32_t i) override { return values[static_cast<size_t>(i)]; }
  bool HasKey(int32_t) override { return false; }
};
}  // namespace

TEST(ValuePlot, ScaleWidensFlatValuesAndSkipsNaN) {
  TableSource flat;
  flat.values = {2, 2, 2, 2};
  // Both bounds start at FLT_MAX and are then read back as the scale that ValuePlotScale gives.
  float lo = FLT_MAX, hi = FLT_MAX;
  ValuePlotScale(flat, 4, lo, hi);
  // Flat values are widened by 0.0001 on each side, so 2 becomes 1.9999 to 2.0001.
  EXPECT_FLOAT_EQ(lo, 1.9999f);
  EXPECT_FLOAT_EQ(hi, 2.0001f);
  TableSource mixed;
  mixed.values = {1, NAN, -3, 5};
  lo = hi = FLT_MAX;
  ValuePlotScale(mixed, 4, lo, hi);
  // The NaN is skipped, so the range runs from the smallest to the largest of 1, -3 and 5.
  EXPECT_FLOAT_EQ(lo, -3.0f);
  EXPECT_FLOAT_EQ(hi, 5.0f);
  ImGuiTestFrame ui;
  ui.Frame([&] { DrawValuePlot(flat, 1, FLT_MAX, FLT_MAX, ImVec2(0, 100), 0); });
  EXPECT_TRUE(ui.Has("##Lines"));
}

TEST(GradingControl, SlidersChangeTheValue) {
  ImGuiTestFrame ui;
  float value[4] = {0.5f, 0.5f, 0.5f, 0.0f};
  int changes = 0;
  auto body = [&] {
    ImGui::SetNextItemWidth(300);
    if (DrawColorGradingControl("grade", value)) ++changes;
  };
  // Dragging "##R" to the left lowers red only.
  ui.Frame(body);
  // Point places the mouse on the red slider, and the drag starts from there.
  ASSERT_TRUE(ui.Point("##R"));
  ImGuiIO& io = ImGui::GetIO();
  io.MouseDown[0] = true;
  ui.Frame(body);
  io.MousePos.x -= 40;
  ui.Frame(body);
  io.MouseDown[0] = false;
  ui.Frame(body);
  EXPECT_LT(value[0], 0.5f);
  EXPECT_FLOAT_EQ(value[1], 0.5f);
  EXPECT_GE(changes, 1);
  // A press on the ring (right of the centre) keeps a grey grey: the saturation is still 0.
  value[0] = value[1] = value[2] = 0.5f;
  const EditorItem* wheel = FindEditorItem("hsv");
  ASSERT_NE(wheel, nullptr);
  const float s = wheel->max.y - wheel->min.y;
  const ImVec2 centre(wheel->min.x + (wheel->max.x - wheel->min.x) * 0.5f, wheel->min.y + s * 0.5f);
  io.MousePos = ImVec2(centre.x + s * 0.45f, centre.y);
  ui.Frame(body);
  io.MouseDown[0] = true;
  ui.Frame(body);
  io.MouseDown[0] = false;
  ui.Frame(body);
  EXPECT_NEAR(value[0], value[1], 1e-3f);
  EXPECT_NEAR(value[1], value[2], 1e-3f);
  // A press inside the triangle near its hue vertex saturates the colour.
  io.MousePos = ImVec2(centre.x + s * 0.3f, centre.y);
  ui.Frame(body);
  io.MouseDown[0] = true;
  ui.Frame(body);
  io.MouseDown[0] = false;
  ui.Frame(body);
  const float spread = std::max({value[0], value[1], value[2]}) - std::min({value[0], value[1], value[2]});
  EXPECT_GT(spread, 0.3f);
}

namespace {
// The centre of the vertices drawn in one colour (alpha aside) in the last frame, and how many.
ImVec2 CentreOfColour(ImU32 colour, int& count) {
  // Sums the positions of every vertex whose packed colour matches once the alpha byte is masked
  // off, then averages them. With no match it returns (0, 0) and a count of 0, which callers
  // assert against.
  ImVec2 sum(0.0f, 0.0f);
  count = 0;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; data && l < data->CmdListsCount; ++l) {
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
      if ((v.col & 0x00FFFFFFu) != (colour & 0x00FFFFFFu)) continue;
      sum = ImVec2(sum.x + v.pos.x, sum.y + v.pos.y);
      ++count;
    }
  }
  return count > 0 ? ImVec2(sum.x / static_cast<float>(count), sum.y / static_cast<float>(count)) : sum;
}
}  // namespace

// A press inside the triangle draws the saturation/value cursor (a disc in the picked colour) where
// it was pressed, off the hue axis too; a press on the ring puts the hue marker in that direction.
TEST(GradingControl, APickPutsTheCursorWhereItWasPicked) {
  ImGuiTestFrame ui;
  float value[4] = {0.8f, 0.2f, 0.2f, 0.0f};  // hue 0: the triangle's tip points up
  auto body = [&] {
    ImGui::SetNextItemWidth(300);
    DrawColorGradingControl("grade", value);
  };
  ui.Frame(body);
  const EditorItem* wheel = FindEditorItem("hsv");
  ASSERT_NE(wheel, nullptr);
  const float s = wheel->max.y - wheel->min.y;
  const ImVec2 centre(wheel->min.x + (wheel->max.x - wheel->min.x) * 0.5f, wheel->min.y + s * 0.5f);
  ImGuiIO& io = ImGui::GetIO();
  // Three picks inside the triangle, two of them off the vertical hue axis.
  for (const ImVec2 offset : {ImVec2(0.08f * s, 0.03f * s), ImVec2(-0.06f * s, 0.08f * s), ImVec2(0.0f, -0.1f * s)}) {
    const ImVec2 pick(centre.x + offset.x, centre.y + offset.y);
    io.MousePos = pick;
    ui.Frame(body);
    io.MouseDown[0] = true;
    ui.Frame(body);  // picked and drawn while the press lasts
    int count = 0;
    // The cursor is a disc drawn in the picked colour, so the centre of its vertices, found by
    // that colour, should sit within a pixel of the press.
    const ImVec2 cursor =
        CentreOfColour(ImGui::ColorConvertFloat4ToU32(ImVec4(value[0], value[1], value[2], 1.0f)), count);
    io.MouseDown[0] = false;
    ui.Frame(body);
    ASSERT_GT(count, 0);
    EXPECT_NEAR(cursor.x, pick.x, 1.0f) << offset.x << ", " << offset.y;
    EXPECT_NEAR(cursor.y, pick.y, 1.0f) << offset.x << ", " << offset.y;
  }

  // The ring, down and to the left: the marker's centre lies in that direction.
  const ImVec2 direction(-0.6f, 0.8f);
  // 0.45 of the size from the centre lies on the ring, as in the previous test.
  io.MousePos = ImVec2(centre.x + direction.x * 0.45f * s, centre.y + direction.y * 0.45f * s);
  ui.Frame(body);
  io.MouseDown[0] = true;
  ui.Frame(body);
  int count = 0;
  // The hue marker is drawn in the SliderGrab colour, which is what identifies its vertices.
  const ImVec2 marker = CentreOfColour(ImGui::GetColorU32(ImGuiCol_SliderGrab), count);
  io.MouseDown[0] = false;
  ui.Frame(body);
  ASSERT_GT(count, 0);
  const ImVec2 seen(marker.x - centre.x, marker.y - centre.y);
  const float length = std::sqrt(seen.x * seen.x + seen.y * seen.y);
  // Only the direction from the centre is compared, so the marker's distance from the centre does
  // not matter.
  EXPECT_NEAR(seen.x / length, direction.x, 0.02f);
  EXPECT_NEAR(seen.y / length, direction.y, 0.02f);
}

TEST(FileDialog, ListsFoldersFirstFilteredAndReturnsThePath) {
  namespace fs = std::filesystem;
  // The process id keeps the folder apart from other runs, and removing it first clears anything
  // left behind.
  const fs::path dir = fs::temp_directory_path() / ("nocturn_dialog_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "a.PNG") << "x";
  std::ofstream(dir / "b.png") << "x";
  std::ofstream(dir / "c.jpg") << "x";
  ImGuiTestFrame ui;
  {
    FileDialog* dialog = nullptr;
    // The dialog is built inside a frame, then handed straight to a unique_ptr so that it is
    // freed.
    ui.Frame([&] { dialog = new FileDialog("file selection", ".png", dir.string()); });
    std::unique_ptr<FileDialog> owned(dialog);
    std::vector<std::string> names;
    for (const auto& e : dialog->entries) names.push_back(e.name);
    // The list shows ".." and folders before files. With the ".png" filter, neither "c.jpg" nor
    // "a.PNG" is listed.
    EXPECT_EQ(names, (std::vector<std::string>{"..", "sub", "b.png"}));
    std::string out;
    bool done = false;
    auto body = [&] {
      // Draw returns true once the dialog finishes, and the flag stops it from being drawn after
      // that.
      if (!done) done = dialog->Draw(out);
    };
    ui.Frame(body);
    ui.Frame(body);
    EXPECT_TRUE(ui.Has("[sub]"));
    EXPECT_TRUE(ui.Has("Ok"));
    // Typing a name without extension and pressing Enter takes the single filter as extension.
    ui.Type("image");
    ui.Frame(body);
    ui.PressKey(1, body);
    EXPECT_TRUE(done);
    // The name "image" gets the single filter's ".png" and is joined to the folder with "/".
    EXPECT_EQ(out, dir.string() + "/image.png");
  }
  {
    FileDialog* dialog = nullptr;
    ui.Frame([&] { dialog = new FileDialog("file selection", ".png;.jpg", dir.string()); });
    std::unique_ptr<FileDialog> owned(dialog);
    // Both filters are in force, yet "a.PNG" is still left out.
    EXPECT_EQ(dialog->entries.size(), 4u);  // .., sub, b.png, c.jpg
    // out starts as "x", so the empty result shows that Cancel cleared it.
    std::string out = "x";
    bool done = false;
    auto body = [&] {
      if (!done) done = dialog->Draw(out);
    };
    // Clicking a folder enters it; clicking Cancel ends with nothing.
    ASSERT_TRUE(ui.Click("[sub]", body));
    EXPECT_EQ(dialog->folder, dir / "sub");
    EXPECT_TRUE(dialog->fileName.empty());
    ASSERT_TRUE(ui.Click("Cancel", body));
    EXPECT_TRUE(done);
    EXPECT_TRUE(out.empty());
  }
  // A folder that cannot be listed gives only "..".
  FileDialog* dialog = nullptr;
  ui.Frame([&] { dialog = new FileDialog("file selection", "", dir.string()); });
  std::unique_ptr<FileDialog> owned(dialog);
  // Refresh on a folder that does not exist still leaves the ".." entry.
  dialog->Refresh(dir / "missing");
  ASSERT_EQ(dialog->entries.size(), 1u);
  EXPECT_EQ(dialog->entries[0].name, "..");
  fs::remove_all(dir);
}

TEST(PropertiesPanel, FilePathSelectorWritesItsResultAndAsksForReInit) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("nocturn_panel_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "pic.png") << "x";
  auto fx = MakePanelFx();
  ParamDesc* p = Param("P");
  // The start folder lives on the shared descriptor, so it is saved here and restored at the end.
  const std::string savedFolder = p->startFolder;
  p->startFolder = dir.string();
  ImGuiTestFrame ui;
  auto body = [&] { DrawPropertiesPanel(fx.get()); };
  // The path button opens a file selector that lists the start folder.
  ASSERT_TRUE(ui.Click("P.path", body));
  ASSERT_NE(p->fileSelector, nullptr);
  EXPECT_TRUE(ui.Has("pic.png"));
  // Picking the file fills the name; Ok writes folder + "/" + name.
  ASSERT_TRUE(ui.Click("pic.png", body));
  ASSERT_TRUE(ui.Click("Ok", body));
  EXPECT_EQ(fx->P, dir.string() + "/pic.png");
  // After Ok, the selector is released and the effect is asked to re-initialise.
  EXPECT_EQ(p->fileSelector, nullptr);
  EXPECT_TRUE(fx->reInitRequest);
  ASSERT_FALSE(fx->changed.empty());
  EXPECT_EQ(fx->changed.back(), "P");
  // Cancelled, the path becomes empty.
  ASSERT_TRUE(ui.Click("P.path", body));
  ASSERT_TRUE(ui.Click("Cancel", body));
  // Cancel writes an empty path, unlike the file dialog test above, where a cancelled result left
  // the output empty without touching any field.
  EXPECT_TRUE(fx->P.empty());
  p->startFolder = savedFolder;
  fs::remove_all(dir);
}
