// Display-layer base: name and size checks with their error texts, release before re-creation,
// the factory by type, and the parameter blocks and setups of the two kinds.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/LogConsole.h"
#include "display/DisplayBase.h"
#include "display/DisplayKinds.h"
#include "display/VectorDisplay.h"

namespace {

// A kind that only counts what the base asks of it.
class CountingLayer : public DisplayBase {
 public:
  CountingLayer() : DisplayBase(kDisplayFluid) {}
  void Release() override {
    ++releases;
    releasedSize = width;
    DisplayBase::Release();
  }
  void Render(DisplayParams* p, bool) override { params.CopyFrom(p); }
  DisplayParams* GetParams() override { return &params; }

  FluidDisplayParams params;
  int releases = 0;
  int releasedSize = -1;
};

TEST(DisplayBaseTest, BadNamesAndSizesReportAndLeaveTheLayerAlone) {
  CountingLayer layer;
  ASSERT_TRUE(layer.Create("A.Fluid", 8, 6, nullptr));
  EXPECT_EQ(layer.releases, 0);  // nothing to release on a layer without a size
  EXPECT_EQ(layer.type, kDisplayFluid);

  struct Case {
    std::string name;
    int w, h;
    std::string text;
  };
  const Case cases[] = {
      {"A.Fluid", 0, 5, "[A.Fluid] Invalid size creation 0x5\n"},
      {"B.Fluid", 5, -1, "[A.Fluid] Invalid size creation 5x-1\n"},  // the layer's current name
      {"", 4, 4, "[A.Fluid] Invalid empty name\n"},
  };
  for (const Case& c : cases) {
    ClearLog();
    EXPECT_FALSE(layer.Create(c.name, c.w, c.h, nullptr));
    EXPECT_EQ(layer.errorText, c.text);
    EXPECT_NE(CopyLogText(GetLog()).find(c.text), std::string::npos);
    EXPECT_EQ(layer.name, "A.Fluid");
    EXPECT_EQ(layer.width, 8);
    EXPECT_EQ(layer.height, 6);
    EXPECT_EQ(layer.releases, 0);
  }
  ClearLog();
  EXPECT_FALSE(layer.Resize(3, 0));
  EXPECT_EQ(layer.errorText, "[A.Fluid] Invalid size creation 3x0\n");
  EXPECT_EQ(layer.width, 8);

  // A successful resize keeps the error text; the next successful create clears it.
  EXPECT_TRUE(layer.Resize(16, 9));
  EXPECT_EQ(layer.width, 16);
  EXPECT_EQ(layer.height, 9);
  EXPECT_FALSE(layer.errorText.empty());
  EXPECT_TRUE(layer.Create("A.Fluid", 16, 9, nullptr));
  EXPECT_TRUE(layer.errorText.empty());
}

TEST(DisplayBaseTest, CreatingAgainReleasesFirstAndReleaseEmpties) {
  CountingLayer layer;
  ASSERT_TRUE(layer.Create("A.Fluid", 8, 8, nullptr));
  ASSERT_TRUE(layer.Create("B.Fluid", 32, 16, nullptr));
  EXPECT_EQ(layer.releases, 1);
  EXPECT_EQ(layer.releasedSize, 8);  // released before the new size was taken
  EXPECT_EQ(layer.name, "B.Fluid");
  EXPECT_EQ(layer.width, 32);
  EXPECT_EQ(layer.height, 16);
  layer.Release();
  EXPECT_EQ(layer.width, 0);
  EXPECT_EQ(layer.height, 0);
  EXPECT_TRUE(layer.name.empty());
}

TEST(DisplayBaseTest, ReportDisplayErrorFormatsLogsAndReturnsFalse) {
  CountingLayer layer;
  layer.name = "Main.Vector";
  ClearLog();
  EXPECT_FALSE(ReportDisplayError(&layer, "%s has %d%%", "buffer", 50));
  EXPECT_EQ(layer.errorText, "[Main.Vector] buffer has 50%\n");
  const std::string log = CopyLogText(GetLog());
  EXPECT_NE(log.find("[Main.Vector] buffer has 50%\n"), std::string::npos);
  // An empty message logs nothing and keeps the old text.
  ClearLog();
  EXPECT_FALSE(ReportDisplayError(&layer, "%s", ""));
  EXPECT_TRUE(CopyLogText(GetLog()).empty());
  EXPECT_EQ(layer.errorText, "[Main.Vector] buffer has 50%\n");
}

TEST(DisplayBaseTest, FactoryMakesTheVectorKindAndNoLayerForTypesWithoutAClass) {
  for (int32_t type : {kDisplayParticles, -1, 3}) {
    EXPECT_EQ(CreateDisplay(type), nullptr) << type;
  }
  std::unique_ptr<DisplayBase> vector(CreateDisplay(kDisplayVector));
  ASSERT_NE(dynamic_cast<VectorDisplay*>(vector.get()), nullptr);
  EXPECT_EQ(vector->type, kDisplayVector);
  EXPECT_EQ(vector->width, 0);  // unsized until Create
  InstallDisplayFactory();
  EXPECT_EQ(CreateDisplayLayer(kDisplayParticles), nullptr);
}

TEST(DisplayKindsTest, ParameterBlocksCopyTheirOwnKindOnly) {
  VectorDisplayParams vector;
  EXPECT_EQ(vector.GetType(), kDisplayVector);
  EXPECT_EQ(vector.decaySteps, 10.0f);
  EXPECT_EQ(vector.thicknessMinMax, glm::vec2(0.1f, 2.0f));
  EXPECT_EQ(vector.lightDirection, glm::vec3(0.0f, -0.5f, -1.0f));
  EXPECT_EQ(vector.shadowPosDist.w, 100.0f);
  EXPECT_EQ(vector.exportColor, 1);
  EXPECT_TRUE(vector.triangleCulling);

  VectorDisplayParams source;
  source.decaySteps = 3.0f;
  source.penColor = glm::vec4(0.5f);
  source.shadowBuffer = "Shadow";
  vector.CopyFrom(&source);
  EXPECT_EQ(vector.decaySteps, 3.0f);
  EXPECT_EQ(vector.penColor, glm::vec4(0.5f));
  EXPECT_EQ(vector.shadowBuffer, "Shadow");
  vector.CopyFrom(nullptr);  // the vector kind keeps its values
  EXPECT_EQ(vector.decaySteps, 3.0f);

  FluidDisplayParams fluid;
  EXPECT_EQ(fluid.GetType(), kDisplayFluid);
  fluid.pressureIterations = 0;
  fluid.shading = false;
  vector.CopyFrom(&fluid);  // another kind: ignored
  EXPECT_EQ(vector.decaySteps, 3.0f);
  fluid.CopyFrom(&vector);
  EXPECT_EQ(fluid.pressureIterations, 0);

  FluidDisplayParams copy;
  copy.CopyFrom(&fluid);
  EXPECT_EQ(copy.pressureIterations, 0);
  EXPECT_FALSE(copy.shading);
  copy.CopyFrom(nullptr);  // the fluid kind resets to its defaults
  EXPECT_EQ(copy.pressureIterations, 20);
  EXPECT_TRUE(copy.shading);
  EXPECT_EQ(copy.densityDiffusion, 1.0f);
  EXPECT_EQ(copy.velocityDiffusion, 0.2f);
  EXPECT_EQ(copy.vorticity, 30.0f);
  EXPECT_EQ(copy.bloomSoftKnee, 0.7f);

  // A layer copies a block handed to Render into its own.
  CountingLayer layer;
  layer.Render(&fluid, false);
  EXPECT_EQ(static_cast<FluidDisplayParams*>(layer.GetParams())->pressureIterations, 0);
  layer.Render(nullptr, false);
  EXPECT_EQ(static_cast<FluidDisplayParams*>(layer.GetParams())->pressureIterations, 20);
}

TEST(DisplayKindsTest, SetupsReportTheirEnabledWordAndType) {
  VectorDisplaySetup vector;
  FluidDisplaySetup fluid;
  EXPECT_EQ(vector.GetType(), kDisplayVector);
  EXPECT_EQ(fluid.GetType(), kDisplayFluid);
  EXPECT_EQ(vector.IsEnabled(), 0);
  vector.Enabled = 0x101;
  EXPECT_EQ(vector.IsEnabled(), 0x101);  // the word itself, not a bool
  EXPECT_EQ(fluid.ColorResolution, 1.0f);
  EXPECT_EQ(fluid.SimResolution, 0.125f);
  EXPECT_EQ(fluid.BloomIterations, 8);
  EXPECT_EQ(fluid.BloomResolution, 0.25f);
  EXPECT_EQ(fluid.SunrayResolution, 0.25f);
}

}  // namespace
