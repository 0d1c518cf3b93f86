// Show-wide parameters: readers always find the values in force, the timeline item's between its
// start and end of demo (driven values included), the default instance before and after.
#include <gtest/gtest.h>

#include <memory>

#include "effects/FxClassRegistry.h"
#include "effects/fxDemoGlobalParams.h"
#include "gpu/RenderBuffer.h"
#include "model/SafeJson.h"
#include "model/Sequence.h"
#include "support/GlTestWindow.h"

namespace {

// Each test loads its timeline into a one-track sequence at 60 frames per second with this
// fixture's buffer as the current render target; TearDown clears the sequence so that no loaded
// item is left holding DemoGlobalParams::Current for the next test.
class DemoGlobalParamsTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    FxClassRegistry::Get();
    // At 60 frames per second, the key at frame 60 in the driven test falls one second into the
    // timeline.
    FramesPerSecond = 60.0f;
    target.width = target.height = kWidth;
    // Current points into this fixture, so TearDown sets it back to null before the fixture is
    // destroyed.
    RenderBuffer::Current = &target;
  }
  void TearDown() override {
    sequence.Clear();
    RenderBuffer::Current = nullptr;
  }
  void Load(const char* text) {
    Json::Value root;
    // A fatal assertion inside this helper returns only from Load, so a test that calls it must
    // not rely on anything having been loaded.
    ASSERT_TRUE(JsonParse(text, root)) << text;
    sequence.LoadJson(root, true, false);
  }

  RenderBuffer target;
  Sequence sequence{1};
};

const glm::vec4 kWhite(1.0f, 1.0f, 1.0f, 1.0f);

TEST_F(DemoGlobalParamsTest, WithoutAnItemReadersSeeTheDefaultWhite) {
  Load(R"({"Tracks": [{"Items": [{"FrameStart": 0, "FrameEnd": 59, "FX": {"Class": "fxBase"}}]}]})");
  ASSERT_NE(DemoGlobalParams::Current, nullptr);
  // An fxBase item alone does not take over the parameters, so readers get the default instance.
  EXPECT_EQ(DemoGlobalParams::Current, DemoGlobalParams::Default());
  EXPECT_EQ(DemoGlobalParams::Current->MonochromeColor, kWhite);
  // The class descriptor was declared once, though the default instance and the registry both ask.
  ClassDesc* desc = FxClassRegistry::Get().Find("fxDemoGlobalParams");
  ASSERT_NE(desc, nullptr);
  // The class has a single top-level entry, yet FindParam still reaches its green component by
  // dotted name.
  EXPECT_EQ(desc->params.size(), 1u);
  EXPECT_NE(desc->FindParam("MonochromeColor.g"), nullptr);
}

TEST_F(DemoGlobalParamsTest, ADrivenItemIsInForceFromStartToEndOfDemo) {
  Load(R"json({"Tracks": [{"Items": [{"FrameStart": 0, "FrameEnd": 119, "FX": {"Class": "fxDemoGlobalParams",
      "Properties": {"Name": "Globals", "MonochromeColor.b": 0.5, "MonochromeColor.a": 1.0,
        "_apAttribDrivers": [{"_attribName": "MonochromeColor.r", "_eType": 1, "_eInterpolation": 1,
          "_aKeys": [{"f": 0, "v": 0.0, "id": 1}, {"f": 60, "v": 1.0, "id": 2}]}]}}}]}]})json");
  fxBase* item = static_cast<fxBase*>(sequence.FindFx("Globals"));
  ASSERT_NE(item, nullptr);
  // Right after loading, and before Start, Current already points at the loaded item.
  EXPECT_EQ(static_cast<fxBase*>(DemoGlobalParams::Current), item);

  sequence.Start();
  // Each step adds to the time already played, giving 0, 0.25 and 0.75 seconds, that is frames 0,
  // 15 and 45. Linear keys run from 0 at frame 0 to 1 at frame 60, so red reads 0, 0.25 and 0.75.
  const struct { float step, red; } frames[] = {{0.0f, 0.0f}, {0.25f, 0.25f}, {0.5f, 0.75f}};
  for (const auto& f : frames) {
    sequence.Update(f.step);
    EXPECT_NEAR(DemoGlobalParams::Current->MonochromeColor.r, f.red, 1e-4f);
    // Blue is a plain property with no driver, so it keeps its loaded 0.5 on every frame.
    EXPECT_FLOAT_EQ(DemoGlobalParams::Current->MonochromeColor.b, 0.5f);
  }
  sequence.Stop();
  sequence.Clear();
  // Clearing deletes the item, and readers fall back to the default white.
  EXPECT_EQ(DemoGlobalParams::Current, DemoGlobalParams::Default());
  EXPECT_EQ(DemoGlobalParams::Current->MonochromeColor, kWhite);
}

TEST_F(DemoGlobalParamsTest, TheLastStartedIsInForceAndDeletionHandsBackTheDefault) {
  ClassDesc* desc = fxDemoGlobalParams::GetClassDesc();
  // Both instances come straight from the class factory, so no sequence is involved.
  std::unique_ptr<fxBase> first(desc->factory(desc));
  std::unique_ptr<fxBase> second(desc->factory(desc));
  first->SetState(FxStateDemoStarted);
  second->SetState(FxStateDemoStarted);
  // The instance that started last is the one in force.
  EXPECT_EQ(static_cast<fxBase*>(DemoGlobalParams::Current), second.get());
  second.reset();  // deleted without an end of demo
  // Deleting the current instance hands back the default, not the other instance that is still
  // started.
  EXPECT_EQ(DemoGlobalParams::Current, DemoGlobalParams::Default());
  // The first instance was not current, so moving it back to the created state leaves Current
  // untouched.
  first->SetState(FxStateCreated);
  EXPECT_EQ(DemoGlobalParams::Current, DemoGlobalParams::Default());
}

}  // namespace
