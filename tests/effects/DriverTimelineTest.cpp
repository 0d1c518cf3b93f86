// Drivers on a loaded timeline: an item whose keyframe and expression drivers change its
// properties as the timeline plays.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "RecordingFx.h"
#include "gpu/RenderBuffer.h"
#include "model/ExpressionDriver.h"
#include "model/KeyFrameDriver.h"
#include "model/SafeJson.h"
#include "model/Sequence.h"
#include "support/GlTestWindow.h"

namespace {

class DriverTimelineTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    RecordingFx::Register();
    FramesPerSecond = 60.0f;
    target.width = target.height = 64;
    RenderBuffer::Current = &target;
  }
  void TearDown() override {
    sequence.Clear();
    RenderBuffer::Current = nullptr;
    FramesPerSecond = 60.0f;
  }

  RenderBuffer target;
  Sequence sequence{1};
};

}  // namespace

TEST_F(DriverTimelineTest, KeyframeAndExpressionDriversMoveTheirProperties) {
  // Keys arrive out of order on purpose: they are sorted when loaded.
  Json::Value root;
  ASSERT_TRUE(JsonParse(R"json({"Tracks": [{"Items": [
      {"FrameStart": 60, "FrameEnd": 659, "FX": {"Class": "fxRecording", "Properties": {
        "Name": "Driven", "Value": 5.0, "Count": 99,
        "_apAttribDrivers": [
          {"_attribName": "Value", "_eType": 1, "_eInterpolation": 1,
           "_aKeys": [{"f": 120, "v": 3.0, "id": 2}, {"f": 0, "v": 1.0, "id": 1}]},
          {"_attribName": "Count", "_eType": 5, "_sExpression": "Round(k*X)", "nVarCount": 1,
           "Vars": [{"name": "k", "value": 10}]},
          {"_attribName": "Flag", "_eType": 5, "_sExpression": "x >= 1 and x < 1.5"}]}}}]}]})json",
                        root));
  sequence.LoadJson(root, true, true);
  auto* fx = static_cast<RecordingFx*>(sequence.FindFx("Driven"));
  ASSERT_NE(fx, nullptr);
  ASSERT_EQ(fx->drivers.size(), 3u);
  ASSERT_NE(dynamic_cast<KeyFrameDriver*>(fx->drivers[0].get()), nullptr);
  ASSERT_NE(dynamic_cast<ExpressionDriver*>(fx->drivers[1].get()), nullptr);

  sequence.Start();
  const struct {
    float step;     // seconds played before the check
    float local;    // the item's local time then
    float value;    // keyframe: 1 -> 3 over two seconds
    int32_t count;  // round(10 * local)
    bool flag;
  } checkpoints[] = {
      {1.5f, 0.5f, 1.5f, 5, false},
      {0.75f, 1.25f, 2.25f, 13, true},
      {0.5f, 1.75f, 2.75f, 18, false},
      {1.0f, 2.75f, 3.0f, 28, false},
  };
  for (const auto& c : checkpoints) {
    sequence.Update(c.step);
    ASSERT_NEAR(fx->localTime, c.local, 1e-4f);
    EXPECT_NEAR(fx->Value, c.value, 1e-4f) << "at " << c.local;
    EXPECT_EQ(fx->Count, c.count) << "at " << c.local;
    EXPECT_EQ(fx->Flag, c.flag) << "at " << c.local;
  }
}
