// The ship editor of the vector objects: its operations on the catalogue parts (select, mirror,
// rotate, new and deleted connectors, the part origin), and its window in off-screen Dear ImGui
// frames driven by mouse and keys: the selection rows, the headers, the buttons that mirror, rotate,
// save and reset a part, the iterations table, the preview, the gizmo edits and the close box.
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "display/VectorDisplay.h"
#include "gpu/RenderBuffer.h"
#include "production/PartCatalogue.h"
#include "production/fxObjBase.h"
#include "support/ArchiveFixture.h"
#include "support/ImGuiTestFrame.h"
#include "support/TestPaths.h"
#include "support/gizmo/Gizmo.h"

namespace fs = std::filesystem;

namespace {

// A frame at position facing direction, its two other axes formed as the builders do.
glm::mat4 Frame(const glm::vec3& position, const glm::vec3& d) {
  glm::vec3 s, u;
  if (std::abs(d.y) < 0.5f) {
    s = glm::vec3(d.z, 0.0f, -d.x);
    u = glm::cross(d, s);
  } else {
    u = glm::vec3(0.0f, d.z, -d.y);
    s = glm::cross(u, d);
  }
  return glm::mat4(glm::vec4(s, 0), glm::vec4(u, 0), glm::vec4(d, 0), glm::vec4(position, 1));
}

// An asymmetric part: a quad, two triangles, a pentagon fan and five connectors.
ObjPart* MakePart(const std::string& name, int32_t index) {
  auto* part = new ObjPart(name, index);
  part->points = {{0, 0, 0, 1}, {2, 0, 0, 1}, {2, 1, 0.5f, 1}, {0, 1, 0, 1}, {1, 3, -1, 1}, {-1, 2, 1, 1}};
  part->quads = {0, 1, 2, 3};
  part->triangles = {0, 1, 4, 2, 3, 5};
  part->polygons = {5, 0, 1, 2, 4, 5};
  part->flags = kPartHull;
  part->AddConnector("Front", Frame({5, 0, 0}, {1, 0, 0}), 0);
  part->AddConnector("Back", Frame({-5, 0, 0}, {-1, 0, 0}), 0);
  part->AddConnector("Top", Frame({0, 4, 0}, {0, 1, 0}), 0);
  part->AddConnector("Jet", Frame({0, 0, -3}, {0, 0, -1}), kConnectorReactor);
  part->AddConnector("Lamp", Frame({1, 1, 1}, {0, 0, 1}), kConnectorLight);
  part->BuildEdges();
  part->BuildPointCodes();
  return part;
}

// The unit normal of a face given by three point indices.
glm::vec3 Normal(const ObjPart& part, uint32_t a, uint32_t b, uint32_t c) {
  const glm::vec3 pa(part.points[a]), pb(part.points[b]), pc(part.points[c]);
  return glm::normalize(glm::cross(pb - pa, pc - pa));
}

void ExpectSameGeometry(const ObjPart& a, const ObjPart& b, const std::string& what) {
  EXPECT_EQ(a.points, b.points) << what;
  EXPECT_EQ(a.pointCodes, b.pointCodes) << what;
  EXPECT_EQ(a.quads, b.quads) << what;
  EXPECT_EQ(a.triangles, b.triangles) << what;
  EXPECT_EQ(a.polygons, b.polygons) << what;
  EXPECT_EQ(a.flags, b.flags) << what;
  ASSERT_EQ(a.connectors.size(), b.connectors.size()) << what;
  for (size_t i = 0; i < a.connectors.size(); ++i) {
    EXPECT_EQ(a.connectors[i].name, b.connectors[i].name) << what << " " << i;
    EXPECT_EQ(a.connectors[i].matrix, b.connectors[i].matrix) << what << " " << i;
    EXPECT_EQ(a.connectors[i].kind, b.connectors[i].kind) << what << " " << i;
    EXPECT_EQ(a.connectors[i].index, static_cast<int32_t>(i)) << what;
  }
}

std::string PartBytes(ObjPart& part) {
  std::ostringstream out;
  part.Write(out);
  return out.str();
}

// A machine that places catalogue parts: (part, iteration, parent part, parent connector).
class EditedObject : public fxObjBase {
 public:
  using fxObjBase::fxObjBase;
  struct Placement {
    int32_t part;
    int32_t iteration;
    int32_t parent;
    int32_t parentConnector;
  };
  bool Build(uint32_t& /*seed*/, glm::vec3& /*centre*/) override {
    ++builds;
    for (const Placement& p : placements) {
      ObjPart* parent = p.parent >= 0 ? parts[static_cast<size_t>(p.parent)] : nullptr;
      AddAttachedInstance(p.iteration, parent, p.parentConnector, parts[static_cast<size_t>(p.part)], -1,
                          glm::translate(glm::mat4(1.0f), glm::vec3(static_cast<float>(p.iteration), 0, 0)));
    }
    return true;
  }
  std::vector<Placement> placements;
  int32_t builds = 0;
};

class StarshipEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ReleasePartCatalogue();
    for (int32_t i = 0; i < kPartCatalogueSize; ++i) PartCatalogue.push_back(MakePart(kPartCatalogueNames[i], i));
    savedFrameCounter = FrameCounter;
    buffer.name = "Editor";
    buffer.displays[kDisplayVector] = std::make_unique<VectorDisplay>();
    // Looking down -z from z = 10: one unit at the origin is 50 pixels on the 1800 x 1000 display.
    buffer.view = glm::lookAt(glm::vec3(0, 0, 10), glm::vec3(0.0f), glm::vec3(0, 1, 0));
    buffer.projection = glm::perspective(glm::radians(90.0f), 1.8f, 0.1f, 100.0f);
    RenderBuffer::Current = &buffer;
    object = std::make_unique<EditedObject>(fxObjBase::InitClassDesc());
    object->parts.assign(PartCatalogue.begin(), PartCatalogue.end());
    fxObjBase::editorRotationAngle = 0.0f;
  }
  void TearDown() override {
    object.reset();
    RenderBuffer::Current = nullptr;
    FrameCounter = savedFrameCounter;
    fxObjBase::editorRotationAngle = 0.0f;
    ReleasePartCatalogue();
  }

  VectorDisplay& Layer() { return *dynamic_cast<VectorDisplay*>(buffer.displays[kDisplayVector].get()); }
  ObjPart& Part(int32_t i) { return *PartCatalogue[static_cast<size_t>(i)]; }

  RenderBuffer buffer;
  std::unique_ptr<EditedObject> object;
  int32_t savedFrameCounter = 0;
};

// The window in test frames: the display is 1800 x 1000, the test frame's own panel covers its
// left 700 pixels, the editor its right 600, and the scene's origin lies in the free middle.
class StarshipWindowTest : public StarshipEditorTest {
 protected:
  void SetUp() override {
    StarshipEditorTest::SetUp();
    ui = std::make_unique<ImGuiTestFrame>();
    ImGui::GetIO().DisplaySize = ImVec2(1800.0f, 1000.0f);
    object->editorOpen = true;
    body = [this] {
      ImGui::SetNextWindowPos(ImVec2(1200.0f, 0.0f));
      ImGui::SetNextWindowSize(ImVec2(600.0f, 1000.0f));
      ++FrameCounter;
      Layer().ClearPrimitives();
      object->OnUpdate();
    };
  }
  void TearDown() override {
    ui.reset();
    StarshipEditorTest::TearDown();
  }
  bool Click(const std::string& label) { return ui->Click(label, body); }
  void Frames(int32_t n) {
    for (int32_t i = 0; i < n; ++i) ui->Frame(body);
  }
  // Presses the left button at from, moves through the points, releases at the last.
  void Drag(const ImVec2& from, const std::vector<ImVec2>& through) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = from;
    Frames(1);
    io.MouseDown[0] = true;
    Frames(1);
    for (const ImVec2& p : through) {
      io.MousePos = p;
      Frames(1);
    }
    io.MouseDown[0] = false;
    Frames(1);
  }

  std::unique_ptr<ImGuiTestFrame> ui;
  std::function<void()> body;
};

}  // namespace

// ---- the operations ----

TEST_F(StarshipEditorTest, SelectionIsClampedAndCopiesTheNames) {
  struct Case {
    int32_t part, connector, part2, connector2;
    const char* partName;
    const char* connectorName;
  };
  const Case cases[] = {
      {7, 2, 7, 2, "Bracket Engine", "Top"}, {7, -1, 7, -1, "Bracket Engine", ""}, {7, 5, 7, -1, "Bracket Engine", ""},
      {30, 0, -1, -1, "", ""},               {-3, 1, -1, -1, "", ""},             {29, 4, 29, 4, "Fore-Bridge", "Lamp"},
  };
  for (const Case& c : cases) {
    object->SelectPart(c.part, c.connector);
    EXPECT_EQ(object->selectedPart, c.part2) << c.part << "," << c.connector;
    EXPECT_EQ(object->selectedConnector, c.connector2) << c.part << "," << c.connector;
    EXPECT_STREQ(object->partName, c.partName);
    EXPECT_STREQ(object->connectorName, c.connectorName);
  }
  // A name longer than the buffer is cut to fit.
  Part(3).connectors[0].name = std::string(400, 'n');
  object->SelectPart(3, 0);
  EXPECT_EQ(std::strlen(object->connectorName), 255u);
}

TEST_F(StarshipEditorTest, MirroringTwiceRestoresPointsWindingsAndFramesAndFacesKeepFacingOut) {
  const char* axes[3] = {"x", "y", "z"};
  for (int32_t axis = 0; axis < 3; ++axis) {
    std::unique_ptr<ObjPart> original(MakePart("copy", 4));
    ObjPart& part = Part(4);
    object->partStatus = PartStatus();
    object->MirrorPart(4, axis == 0, axis == 1, axis == 2);
    EXPECT_EQ(object->partStatus.text, "Part mirrored");
    EXPECT_EQ(object->partStatus.countdown, 256);
    glm::vec3 flip(1.0f);
    flip[axis] = -1.0f;
    for (size_t i = 0; i < part.points.size(); ++i)
      EXPECT_EQ(glm::vec3(part.points[i]), glm::vec3(original->points[i]) * flip) << axes[axis];
    EXPECT_EQ(part.quads, (std::vector<uint32_t>{0, 3, 2, 1})) << axes[axis];
    EXPECT_EQ(part.triangles, (std::vector<uint32_t>{0, 4, 1, 2, 5, 3})) << axes[axis];
    EXPECT_EQ(part.polygons, (std::vector<uint32_t>{5, 0, 5, 4, 2, 1})) << axes[axis];
    // Every face's normal is the mirror image of the one it had: the faces still face out.
    // (first triangles of the quad, of the triangle list and of the polygon's fan).
    EXPECT_LT(glm::distance(Normal(part, 0, 3, 2), Normal(*original, 0, 2, 3) * flip), 1e-5f) << axes[axis];
    EXPECT_LT(glm::distance(Normal(part, 0, 4, 1), Normal(*original, 0, 1, 4) * flip), 1e-5f) << axes[axis];
    EXPECT_LT(glm::distance(Normal(part, 0, 5, 4), Normal(*original, 0, 4, 5) * flip), 1e-5f) << axes[axis];
    // Frames: the position mirrored, the direction too (in z as well), still right-handed.
    for (size_t i = 0; i < part.connectors.size(); ++i) {
      const glm::mat4& m = part.connectors[i].matrix;
      const glm::mat4& o = original->connectors[i].matrix;
      EXPECT_EQ(glm::vec3(m[3]), glm::vec3(o[3]) * flip) << axes[axis] << " " << i;
      EXPECT_EQ(glm::vec3(m[2]), glm::vec3(o[2]) * flip) << axes[axis] << " " << i;
      EXPECT_GT(glm::dot(glm::cross(glm::vec3(m[0]), glm::vec3(m[1])), glm::vec3(m[2])), 0.0f) << axes[axis];
    }
    EXPECT_EQ(part.connectors[0].kind, axis == 0 ? kConnectorXNeg : kConnectorXPos) << axes[axis];
    EXPECT_EQ(part.connectors[3].kind, kConnectorReactor | (axis == 2 ? kConnectorZPos : kConnectorZNeg));

    object->MirrorPart(4, axis == 0, axis == 1, axis == 2);
    ExpectSameGeometry(part, *original, std::string("twice in ") + axes[axis]);
  }
}

TEST_F(StarshipEditorTest, RotatingTurnsPointsFramesAndDirectionBits) {
  ObjPart& part = Part(2);
  object->RotatePart(2, 90.0f, glm::vec3(0, 1, 0));
  EXPECT_EQ(object->partStatus.text, "Part rotated");
  EXPECT_EQ(object->partStatus.countdown, 256);
  // +X turns into -Z about +Y.
  EXPECT_EQ(part.connectors[0].kind, kConnectorZNeg);
  EXPECT_LT(glm::distance(glm::vec3(part.connectors[0].matrix[3]), glm::vec3(0, 0, -5)), 1e-5f);
  EXPECT_EQ(part.connectors[2].kind, kConnectorYPos);
  EXPECT_EQ(part.connectors[3].kind, kConnectorReactor | kConnectorXNeg);
  EXPECT_LT(glm::distance(part.points[1], glm::vec4(0, 0, -2, 1)), 1e-5f);

  // Four quarter turns give the part back (to rounding); a zero axis and a missing part do nothing.
  for (int32_t k = 0; k < 3; ++k) object->RotatePart(2, 90.0f, glm::vec3(0, 1, 0));
  std::unique_ptr<ObjPart> original(MakePart("copy", 2));
  for (size_t i = 0; i < part.points.size(); ++i) EXPECT_LT(glm::distance(part.points[i], original->points[i]), 1e-5f);
  EXPECT_EQ(part.connectors[0].kind, kConnectorXPos);
  const std::vector<glm::vec4> before = part.points;
  object->partStatus = PartStatus();
  object->RotatePart(2, 90.0f, glm::vec3(0.0f));
  object->RotatePart(30, 90.0f, glm::vec3(0, 1, 0));
  object->MirrorPart(-1, true, false, false);
  object->NewConnector(30, 0, false);
  EXPECT_EQ(part.points, before);
  EXPECT_TRUE(object->partStatus.text.empty());
  EXPECT_TRUE(object->connectorStatus.text.empty());
}

TEST_F(StarshipEditorTest, NewConnectorsCopyOrMirrorTheSourceFrameButNotItsKind) {
  ObjPart& part = Part(5);
  // " MirrorX Connector" from the connector at (5, 0, 0) facing +X.
  object->SelectPart(5, 0);
  object->NewConnector(5, 0, true);
  ASSERT_EQ(part.connectors.size(), 6u);
  const ObjConnector& mirrored = part.connectors[5];
  EXPECT_EQ(mirrored.name, "New Connector");
  EXPECT_EQ(mirrored.index, 5);
  EXPECT_EQ(glm::vec3(mirrored.matrix[3]), glm::vec3(-5, 0, 0));
  EXPECT_EQ(glm::vec3(mirrored.matrix[2]), glm::vec3(-1, 0, 0));
  EXPECT_EQ(mirrored.kind, kConnectorXNeg);
  EXPECT_EQ(object->selectedPart, 5);
  EXPECT_EQ(object->selectedConnector, 5);
  EXPECT_STREQ(object->connectorName, "New Connector");
  EXPECT_EQ(object->connectorStatus.text, "New Connector created");
  EXPECT_EQ(object->connectorStatus.countdown, 256);

  // A reactor's copy is a plain connector; without a source the frame is the identity.
  object->NewConnector(5, 3, false);
  EXPECT_EQ(part.connectors[6].matrix, part.connectors[3].matrix);
  EXPECT_EQ(part.connectors[6].kind, kConnectorZNeg);
  object->NewConnector(5, -1, false);
  EXPECT_EQ(part.connectors[7].matrix, glm::mat4(1.0f));
  EXPECT_EQ(part.connectors[7].kind, kConnectorZPos);
  EXPECT_EQ(object->selectedConnector, 7);
}

TEST_F(StarshipEditorTest, DeletingAConnectorRenumbersSelectsTheNextAndRebuilds) {
  object->placements = {{6, 0, -1, -1}};
  object->Regenerate();
  const int32_t builds = object->builds;
  ObjPart& part = Part(6);
  object->SelectPart(6, 2);
  ASSERT_TRUE(object->DeleteSelectedConnector());
  ASSERT_EQ(part.connectors.size(), 4u);
  const char* names[4] = {"Front", "Back", "Jet", "Lamp"};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(part.connectors[i].name, names[i]);
    EXPECT_EQ(part.connectors[i].index, i);
  }
  EXPECT_EQ(object->selectedPart, 6);
  EXPECT_EQ(object->selectedConnector, 2);
  EXPECT_STREQ(object->connectorName, "Jet");
  EXPECT_EQ(object->connectorStatus.text, "Connector removed");
  EXPECT_EQ(object->builds, builds + 1);

  // The last one deleted leaves nothing selected; with nothing selected nothing is deleted.
  object->SelectPart(6, 3);
  ASSERT_TRUE(object->DeleteSelectedConnector());
  EXPECT_EQ(object->selectedConnector, -1);
  EXPECT_EQ(part.connectors.size(), 3u);
  EXPECT_FALSE(object->DeleteSelectedConnector());
  EXPECT_EQ(part.connectors.size(), 3u);
}

TEST_F(StarshipEditorTest, MovingThePartOriginShiftsPointsAndConnectors) {
  ObjPart& part = Part(8);
  std::unique_ptr<ObjPart> original(MakePart("copy", 8));
  object->MovePartOrigin(8, glm::vec3(1, 2, -3));
  for (size_t i = 0; i < part.points.size(); ++i)
    EXPECT_EQ(part.points[i], original->points[i] - glm::vec4(1, 2, -3, 0));
  for (size_t i = 0; i < part.connectors.size(); ++i) {
    EXPECT_EQ(part.connectors[i].matrix[3], original->connectors[i].matrix[3] - glm::vec4(1, 2, -3, 0));
    EXPECT_EQ(part.connectors[i].matrix[2], original->connectors[i].matrix[2]);
  }
  EXPECT_EQ(object->partStatus.text, "Part translated");
}

TEST_F(StarshipEditorTest, OutsideAnEditorFrameTheWindowDrawsNothing) {
  // No immediate-mode context: an open editor in a normal run only changes the colour and matrix.
  object->editorOpen = true;
  object->SelectPart(3, -1);
  object->OnUpdate();
  EXPECT_TRUE(object->previewInstances.empty());
  EXPECT_EQ(object->selectedPart, 3);
  // A context between frames: the same.
  ImGuiTestFrame ui;
  object->OnUpdate();
  EXPECT_TRUE(object->previewInstances.empty());
}

// ---- the window ----

TEST_F(StarshipWindowTest, TheWindowShowsItsRowsAndHeadersAndTheCloseBoxClearsTheFlag) {
  object->SelectPart(2, 1);
  ASSERT_TRUE(Click("Display"));
  ASSERT_TRUE(Click("Edition"));
  ASSERT_TRUE(Click("Generation"));
  for (const char* label :
       {"Starship Editor", "Starship.PartNone", "Starship.PartPrevious", "Starship.PartName", "Starship.PartNext",
        "Starship.PartCount", "Starship.ConnectorNone", "Starship.ConnectorPrevious", "Starship.ConnectorNext",
        "Starship.ConnectorCount", "Starship.Poly", "Starship.Brightness", "Starship.GridPos", "Starship.GridSize",
        "Starship.PlanYZ", "Starship.PlanXY", "Starship.PlanXZ", "Starship.GridUnit", "Starship.Radius",
        "Starship.Intensity", "Starship.RESET", "Starship.LOAD", "Starship.SAVE", "Starship.SAVE ALL",
        "Starship.MirrorX", "Starship.MirrorY", "Starship.MirrorZ", "Starship.RotateX", "Starship.RotateY",
        "Starship.RotateZ", "Starship.Angle", "Starship.CanPitch(X)", "Starship.CanRoll(Y)", "Starship.CanHead(Z)",
        "Starship.Leaf", "Starship.Hull", "Starship.ConnectorRename", "Starship.Pos", "Starship.Rot", "Starship.Scl",
        "Starship.Reactor", "Starship.Light", "Starship.New Connector", "Starship.MirrorX Connector",
        "Starship.Delete Connector", "Starship.REGENERATE SHIP", "Starship.Iterations", "Starship.SPACESHIP",
        "Starship.Total"})
    EXPECT_TRUE(ui->Has(label)) << label;
  // Without a connector the anchor is edited instead.
  object->SelectPart(2, -1);
  Frames(1);
  EXPECT_TRUE(ui->Has("Starship.Tr"));
  EXPECT_TRUE(ui->Has("Starship.Rt"));
  EXPECT_FALSE(ui->Has("Starship.Pos"));

  // The close box sits at the right end of the title bar.
  const EditorItem* title = FindEditorItem("Starship Editor");
  ASSERT_NE(title, nullptr);
  const ImGuiStyle& style = ImGui::GetStyle();
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(title->max.x - style.FramePadding.x - ImGui::GetFontSize() * 0.5f,
                       (title->min.y + title->max.y) * 0.5f);
  Frames(1);
  io.MouseDown[0] = true;
  Frames(1);
  io.MouseDown[0] = false;
  Frames(1);
  EXPECT_FALSE(object->editorOpen);
  EXPECT_EQ(object->selectedPart, 2) << "closing keeps the selection";
}

TEST_F(StarshipWindowTest, PreviousAndNextWrapOverPartsAndConnectors) {
  struct Case {
    int32_t from;
    const char* button;
    int32_t to;
  };
  const Case parts[] = {{-1, "Starship.PartPrevious", 28}, {-1, "Starship.PartNext", 0}, {29, "Starship.PartNext", 0},
                        {0, "Starship.PartPrevious", 29},  {12, "Starship.PartNext", 13}};
  for (const Case& c : parts) {
    object->SelectPart(c.from, -1);
    ASSERT_TRUE(Click(c.button)) << c.button;
    EXPECT_EQ(object->selectedPart, c.to) << c.from << " " << c.button;
    EXPECT_EQ(object->selectedConnector, -1);
  }
  const Case connectors[] = {{-1, "Starship.ConnectorPrevious", 3},
                             {-1, "Starship.ConnectorNext", 0},
                             {4, "Starship.ConnectorNext", 0},
                             {2, "Starship.ConnectorNone", -1}};
  for (const Case& c : connectors) {
    object->SelectPart(9, c.from);
    ASSERT_TRUE(Click(c.button)) << c.button;
    EXPECT_EQ(object->selectedPart, 9) << c.button;
    EXPECT_EQ(object->selectedConnector, c.to) << c.from << " " << c.button;
  }
  ASSERT_TRUE(Click("Starship.PartNone"));
  EXPECT_EQ(object->selectedPart, -1);
  // An empty catalogue: no part to step to.
  for (ObjPart* part : PartCatalogue) delete part;
  PartCatalogue.clear();
  ASSERT_TRUE(Click("Starship.PartNext"));
  EXPECT_EQ(object->selectedPart, -1);
}

TEST_F(StarshipWindowTest, ButtonsMirrorAndRotateWithTheSharedAngleAndTheStatusShowsFor256Frames) {
  object->SelectPart(4, -1);
  ASSERT_TRUE(Click("Edition"));
  std::unique_ptr<ObjPart> original(MakePart("copy", 4));
  ASSERT_TRUE(Click("Starship.MirrorX"));
  EXPECT_EQ(glm::vec3(Part(4).points[1]), glm::vec3(-2, 0, 0));
  EXPECT_EQ(Part(4).connectors[0].kind, kConnectorXNeg);
  EXPECT_EQ(object->partStatus.text, "Part mirrored");
  EXPECT_TRUE(ui->Has("Starship.PartStatus"));
  ASSERT_TRUE(Click("Starship.MirrorX"));
  ExpectSameGeometry(Part(4), *original, "mirrored twice through the window");

  // One angle for every object: another object's editor set it.
  EditedObject other(fxObjBase::InitClassDesc());
  other.editorRotationAngle = 90.0f;
  ASSERT_TRUE(Click("Starship.RotateY"));
  EXPECT_EQ(Part(4).connectors[0].kind, kConnectorZNeg);
  EXPECT_EQ(object->partStatus.text, "Part rotated");

  // Shown frames count down; the text goes after the 256th.
  object->partStatus.countdown = 3;
  Frames(2);
  EXPECT_EQ(object->partStatus.text, "Part rotated");
  EXPECT_TRUE(ui->Has("Starship.PartStatus"));
  Frames(1);
  EXPECT_TRUE(object->partStatus.text.empty());
  Frames(1);
  EXPECT_FALSE(ui->Has("Starship.PartStatus"));
}

TEST_F(StarshipWindowTest, ConnectorButtonsAndFieldsEditTheSelectedConnector) {
  object->placements = {{10, 0, -1, -1}};
  object->Regenerate();
  object->SelectPart(10, 0);
  ASSERT_TRUE(Click("Edition"));
  ASSERT_TRUE(Click("Starship.MirrorX Connector"));
  ObjPart& part = Part(10);
  ASSERT_EQ(part.connectors.size(), 6u);
  EXPECT_EQ(glm::vec3(part.connectors[5].matrix[3]), glm::vec3(-5, 0, 0));
  EXPECT_EQ(part.connectors[5].kind, kConnectorXNeg);
  EXPECT_EQ(object->selectedConnector, 5);
  EXPECT_TRUE(ui->Has("Starship.ConnectorStatus"));

  ASSERT_TRUE(Click("Starship.Reactor"));
  EXPECT_EQ(part.connectors[5].kind, kConnectorXNeg | kConnectorReactor);

  // Renaming through the field: a click after the text puts the cursor at its end.
  ASSERT_TRUE(ui->Click("Starship.ConnectorRename", body, 0.95f));
  for (int32_t i = 0; i < 20; ++i) ui->PressKey(2, body);  // backspace
  ui->Type("Wing");
  Frames(2);
  EXPECT_EQ(part.connectors[5].name, "Wing");

  const int32_t builds = object->builds;
  object->SelectPart(10, 1);
  ASSERT_TRUE(Click("Starship.Delete Connector"));
  EXPECT_EQ(part.connectors.size(), 5u);
  EXPECT_EQ(part.connectors[1].name, "Top");
  EXPECT_EQ(object->selectedConnector, 1);
  EXPECT_EQ(object->builds, builds + 1);
  EXPECT_EQ(object->connectorStatus.text, "Connector removed");
}

TEST_F(StarshipWindowTest, SaveWritesWhatTheReaderTakesBackLoadReadsItAndResetReadsTheWorkCopy) {
  ScratchDir scratch;
  DataArchiveScope archiveScope;
  // The working folder goes back before the scratch folder is removed, however the test ends.
  struct LeaveAtEnd {
    DataArchiveScope& scope;
    ~LeaveAtEnd() { scope.Leave(); }
  } leaveAtEnd{archiveScope};
  // The designer's original: the part turned a quarter about y.
  std::unique_ptr<ObjPart> work(MakePart("work", 7));
  for (glm::vec4& p : work->points) p = glm::vec4(-p.z, p.y, p.x, 1.0f);
  const std::string workBytes = PartBytes(*work);
  scratch.Write("pack/DataFarvoyage/mood/Spaceship/.work/07.Bracket Engine.part", workBytes);
  ASSERT_TRUE(PackEncryptedArchive(scratch.path() + "/pack", scratch.path() + "/fixture.sts", kDataArchivePassword));
  archiveScope.Enter("DataFarvoyage", "./fixture.sts", scratch.path());
  const std::string folder = scratch.path() + "/DataFarvoyage/mood/Spaceship";
  const std::string file = folder + "/07.Bracket Engine.part";

  object->SelectPart(7, -1);
  ASSERT_TRUE(Click("Edition"));
  ASSERT_TRUE(Click("Starship.MirrorX"));
  // No folder to write into: no file and no success said.
  object->partStatus = PartStatus();
  ASSERT_TRUE(Click("Starship.SAVE"));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(object->partStatus.text.empty());

  fs::create_directories(folder);
  ASSERT_TRUE(Click("Starship.SAVE"));
  EXPECT_EQ(object->partStatus.text, "Part 7 Saved");
  std::ifstream in(file, std::ios::binary);
  ObjPart read("read", 7);
  ASSERT_TRUE(read.Read(in));
  ExpectSameGeometry(read, Part(7), "saved and read back");
  EXPECT_EQ(read.edges, Part(7).edges);
  EXPECT_EQ(glm::vec3(read.points[1]), glm::vec3(-2, 0, 0));
  in.close();

  // The saved file, packed as the show's data, loads back equal.
  scratch.Write("pack2/DataFarvoyage/mood/Spaceship/07.Bracket Engine.part",
                std::string(std::istreambuf_iterator<char>(std::ifstream(file, std::ios::binary).rdbuf()), {}));
  const std::string saved = PartBytes(Part(7));
  ASSERT_TRUE(Click("Starship.RESET"));
  EXPECT_EQ(object->partStatus.text, "Part 7 Reset");
  work.reset(new ObjPart("work", 7));
  std::istringstream workIn(workBytes);
  ASSERT_TRUE(work->Read(workIn));
  ExpectSameGeometry(Part(7), *work, "reset to the work copy");

  archiveScope.Leave();
  ASSERT_TRUE(PackEncryptedArchive(scratch.path() + "/pack2", scratch.path() + "/saved.sts", kDataArchivePassword));
  archiveScope.Enter("DataFarvoyage", "./saved.sts", scratch.path());
  ASSERT_TRUE(Click("Starship.LOAD"));
  EXPECT_EQ(object->partStatus.text, "Part 7 Loaded");
  EXPECT_EQ(PartBytes(Part(7)), saved);

  // SAVE ALL writes every entry under its own name.
  ASSERT_TRUE(Click("Starship.SAVE ALL"));
  EXPECT_EQ(object->partStatus.text, "Part 29 Saved");
  int32_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) files += entry.path().extension() == ".part";
  EXPECT_EQ(files, 30);
  EXPECT_TRUE(fs::exists(folder + "/29.Fore-Bridge.part"));
}

// The show's data ships the designer's reference copy of every part: whatever was edited, RESET
// brings the part back as the show loads it.
TEST_F(StarshipWindowTest, ResetBringsEveryEditedPartOfTheShowBack) {
  DataArchiveScope archiveScope;
  struct LeaveAtEnd {
    DataArchiveScope& scope;
    ~LeaveAtEnd() { scope.Leave(); }
  } leaveAtEnd{archiveScope};
  archiveScope.Enter("DataFarvoyage", BinaryDir() + "/Lumicraft-Nocturn.sts");
  ASSERT_TRUE(GetDataArchive().failure.empty()) << GetDataArchive().failure;
  for (int32_t i = 0; i < kPartCatalogueSize; ++i) {
    SCOPED_TRACE(kPartCatalogueNames[i]);
    ASSERT_TRUE(object->LoadPart(i, kPartCatalogueNames[i], false));
    const std::string shown = PartBytes(Part(i));
    object->MirrorPart(i, true, false, false);
    object->RotatePart(i, 30.0f, glm::vec3(0, 0, 1));
    ASSERT_NE(PartBytes(Part(i)), shown);
    if (i == 7) {
      object->SelectPart(7, -1);
      ASSERT_TRUE(Click("Edition"));
      ASSERT_TRUE(Click("Starship.RESET"));
    } else {
      ASSERT_TRUE(object->LoadPart(i, kPartCatalogueNames[i], true));
    }
    EXPECT_EQ(object->partStatus.text, "Part " + std::to_string(i) + " Reset");
    EXPECT_EQ(PartBytes(Part(i)), shown);
  }
}

// Without a reference copy RESET changes nothing, and says so in the log.
TEST_F(StarshipWindowTest, ResetWithoutAReferenceCopyKeepsThePartAndLogsWhy) {
  ScratchDir scratch;
  DataArchiveScope archiveScope;
  struct LeaveAtEnd {
    DataArchiveScope& scope;
    ~LeaveAtEnd() { scope.Leave(); }
  } leaveAtEnd{archiveScope};
  scratch.Write("pack/DataFarvoyage/mood/Spaceship/07.Bracket Engine.part", PartBytes(Part(3)));
  ASSERT_TRUE(PackEncryptedArchive(scratch.path() + "/pack", scratch.path() + "/fixture.sts", kDataArchivePassword));
  archiveScope.Enter("DataFarvoyage", "./fixture.sts", scratch.path());

  object->SelectPart(7, -1);
  ASSERT_TRUE(Click("Edition"));
  ASSERT_TRUE(Click("Starship.MirrorX"));
  const std::string edited = PartBytes(Part(7));
  const std::string logBefore = CopyLogText(GetLog());
  ASSERT_TRUE(Click("Starship.RESET"));
  EXPECT_EQ(PartBytes(Part(7)), edited);
  EXPECT_EQ(object->partStatus.text, "Part mirrored");
  const std::string logAfter = CopyLogText(GetLog());
  ASSERT_GT(logAfter.size(), logBefore.size());
  const std::string added = logAfter.substr(logBefore.size());
  EXPECT_NE(added.find("Can't read part 7 from mood/Spaceship/.work/07.Bracket Engine.part: not in the data archive"),
            std::string::npos)
      << added;
  EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << added;
}

TEST_F(StarshipWindowTest, TheIterationsTableSelectsPartsAndParentConnectorsAndRegenerates) {
  object->Iterations = 4;
  object->placements = {{0, 0, -1, -1}, {3, 1, 0, 2}, {3, 1, 0, 1}, {5, 2, 3, 0}};
  object->Regenerate();
  ASSERT_TRUE(Click("Generation"));
  EXPECT_TRUE(ui->Has("Starship.Row0.Part"));
  EXPECT_FALSE(ui->Has("Starship.Row0.Parent"));
  EXPECT_TRUE(ui->Has("Starship.Row1.Parent"));
  EXPECT_TRUE(ui->Has("Starship.Row2.Part"));
  EXPECT_FALSE(ui->Has("Starship.Row2.Parent")) << "a part on its parent's connector 0 names none";
  EXPECT_FALSE(ui->Has("Starship.Row3.Part")) << "an iteration without parts";

  ASSERT_TRUE(Click("Starship.Row1.Part"));
  EXPECT_EQ(object->selectedPart, 3);
  EXPECT_EQ(object->selectedConnector, -1);
  // The last part of the iteration names the parent connector.
  ASSERT_TRUE(Click("Starship.Row1.Parent"));
  EXPECT_EQ(object->selectedPart, 0);
  EXPECT_EQ(object->selectedConnector, 1);
  ASSERT_TRUE(Click("Starship.SPACESHIP"));
  EXPECT_EQ(object->selectedPart, -1);

  object->SelectPart(5, 2);
  const int32_t builds = object->builds;
  ASSERT_TRUE(Click("Starship.REGENERATE SHIP"));
  EXPECT_EQ(object->builds, builds + 1);
  EXPECT_EQ(object->selectedPart, -1);
}

// A stored Iterations far beyond the build's range: the table shows the iterations the build uses
// (20), and the open editor keeps drawing frames.
TEST_F(StarshipWindowTest, TheIterationsTableHasARowPerIterationTheBuildUses) {
  object->Iterations = 2147483647;
  object->placements = {{0, 0, -1, -1}, {3, 1, 0, 2}, {5, 19, 3, 1}};
  object->Regenerate();
  ClearLog();
  ASSERT_TRUE(Click("Generation"));
  Frames(1);
  int32_t rows = 0;
  for (const EditorItem& item : EditorItems()) {
    const std::string& label = item.label;
    if (label.rfind("Starship.Row", 0) == 0 && label.find('.', 12) == std::string::npos) ++rows;
  }
  EXPECT_EQ(rows, 20);
  EXPECT_TRUE(ui->Has("Starship.Row19.Part"));
  EXPECT_TRUE(ui->Has("Starship.Total"));
  const std::string log = CopyLogText(GetLog());
  EXPECT_NE(log.find("property \"Iterations\" is 2147483647, out of range: 20 used"), std::string::npos) << log;
}

TEST_F(StarshipWindowTest, TheSelectedPartIsPreviewedAloneAtTheOrigin) {
  object->placements = {{0, 0, -1, -1}, {1, 1, 0, 0}};
  object->Regenerate();
  object->DisplayPoly = false;
  object->gizmoRadius = 1.0f;
  object->editorBrightness = 0.5f;
  Frames(2);
  EXPECT_TRUE(object->previewInstances.empty());
  // The object: both parts' edges and the gizmos of their reactor and light only.
  const int32_t edges = static_cast<int32_t>(Part(0).edges.size() / 2);
  EXPECT_EQ(Layer().lines.count, 4 * (2 * edges + 2 * 2 * 11));

  object->SelectPart(11, -1);
  Frames(1);
  ASSERT_EQ(object->previewInstances.size(), 1u);
  const ObjInstance& preview = *object->previewInstances[0];
  EXPECT_EQ(preview.part, &Part(11));
  EXPECT_EQ(preview.iteration, 0);
  EXPECT_EQ(preview.placement, glm::mat4(1.0f));
  // The three origin axes (drawn with the window), then the preview alone with its five connector
  // gizmos, in the editor's grey.
  EXPECT_EQ(Layer().lines.count, 4 * (3 + edges + 5 * 11));
  const VectorVertex* lines = Layer().lines.data.get();
  for (int32_t k = 0; k < 3; ++k) {
    glm::vec3 start(0.0f);
    start[k] = -1.0f;  // gizmo radius 1
    EXPECT_EQ(lines[4 * k].position, start) << k;
    EXPECT_EQ(lines[4 * k].color, glm::vec3(1.0f)) << k;
    EXPECT_EQ(lines[4 * k].width, object->gizmoIntensity) << k;
  }
  EXPECT_EQ(lines[12].color, glm::vec3(0.5f));
  EXPECT_EQ(lines[12].position, glm::vec3(Part(11).points[Part(11).edges[0]]));

  ASSERT_TRUE(Click("Starship.PartNone"));
  EXPECT_TRUE(object->previewInstances.empty());
  EXPECT_EQ(Layer().lines.count, 4 * (2 * edges + 2 * 2 * 11));
}

TEST_F(StarshipWindowTest, TheGizmoMovesThePartOriginOrEditsTheConnectorByModifier) {
  ObjPart& part = Part(12);
  std::unique_ptr<ObjPart> original(MakePart("copy", 12));
  object->SelectPart(12, -1);
  Frames(2);
  // The origin is at the middle of the display; the x handle runs 90 pixels right of it. A drag of
  // 50 pixels in two steps moves the origin one unit once: the points move by -1.
  Drag(ImVec2(950, 500), {ImVec2(975, 500), ImVec2(1000, 500)});
  for (size_t i = 0; i < part.points.size(); ++i)
    EXPECT_LT(glm::distance(part.points[i], original->points[i] - glm::vec4(1, 0, 0, 0)), 1e-3f) << i;
  for (size_t i = 0; i < part.connectors.size(); ++i)
    EXPECT_LT(glm::distance(part.connectors[i].matrix[3], original->connectors[i].matrix[3] - glm::vec4(1, 0, 0, 0)),
              1e-3f);
  EXPECT_EQ(object->partStatus.text, "Part translated");
  // The handle is back at the origin for the next drag.
  Drag(ImVec2(950, 500), {ImVec2(1000, 500)});
  EXPECT_LT(glm::distance(part.points[1], original->points[1] - glm::vec4(2, 0, 0, 0)), 1e-3f);

  // A connector: "Top", now at (-2, 4, 0), 200 pixels above and 100 left of the middle.
  object->SelectPart(12, 2);
  Frames(2);
  Drag(ImVec2(850, 300), {ImVec2(900, 300)});
  EXPECT_LT(glm::distance(glm::vec3(part.connectors[2].matrix[3]), glm::vec3(-1, 4, 0)), 1e-3f);
  EXPECT_EQ(part.connectors[2].kind, kConnectorYPos);
  EXPECT_LT(glm::distance(part.points[1], original->points[1] - glm::vec4(2, 0, 0, 0)), 1e-3f) << "points stay";

  // Shift scales along the frame's own axes: its x axis (1, 0, 0) by 1 + 45 / 90.
  ImGuiIO& io = ImGui::GetIO();
  io.KeyShift = true;
  Drag(ImVec2(900, 300), {ImVec2(945, 300)});
  io.KeyShift = false;
  EXPECT_LT(glm::distance(part.connectors[2].matrix[0], glm::vec4(1.5f, 0, 0, 0)), 1e-3f);
  EXPECT_LT(glm::distance(glm::vec3(part.connectors[2].matrix[3]), glm::vec3(-1, 4, 0)), 1e-3f);

  // Control turns it. A new connector at the origin, facing the eye: its ring about x is seen edge
  // on, a vertical line through the middle; dragged a quarter round the middle, it turns a quarter.
  object->NewConnector(12, -1, false);
  ASSERT_EQ(object->selectedConnector, 5);
  io.KeyCtrl = true;
  Frames(2);
  Drag(ImVec2(900, 470), {ImVec2(930, 500), ImVec2(960, 500)});
  io.KeyCtrl = false;
  const glm::vec3 direction(part.connectors[5].matrix[2]);
  EXPECT_NEAR(std::abs(direction.y), 1.0f, 1e-3f);
  EXPECT_NEAR(direction.z, 0.0f, 1e-3f);
  EXPECT_EQ(part.connectors[5].kind, direction.y > 0 ? kConnectorYPos : kConnectorYNeg);
  EXPECT_LT(glm::length(glm::vec3(part.connectors[5].matrix[3])), 1e-3f);

  // Control also offers the screen ring, outside the axis rings: a quarter turn on it, counter-
  // clockwise, turns the frame a quarter about the view axis (z here), its x axis onto y.
  io.KeyCtrl = true;
  Frames(2);
  Drag(ImVec2(1012.5f, 500), {ImVec2(1000, 444), ImVec2(956, 400), ImVec2(900, 387.5f)});
  io.KeyCtrl = false;
  EXPECT_LT(glm::distance(glm::vec3(part.connectors[5].matrix[0]), glm::vec3(0, 1, 0)), 1e-3f);
  EXPECT_LT(glm::distance(glm::vec3(part.connectors[5].matrix[2]), glm::vec3(direction.y > 0 ? -1 : 1, 0, 0)), 1e-3f);
  EXPECT_EQ(part.connectors[5].kind, direction.y > 0 ? kConnectorXNeg : kConnectorXPos);
}
