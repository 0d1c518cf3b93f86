// A machine whose every part shows a tray at the largest counts its keys allow, played for a few
// hundred frames: the trays together keep to the object's budget, and once they are full nothing
// the frame fills grows any more (the particles, the layer's vertex array, the frame-history ring).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "TimelineRunFixture.h"
#include "display/VectorDisplay.h"
#include "effects/fxVectorDisplay.h"
#include "model/SafeJson.h"
#include "production/fxObjBase.h"

namespace {

class TrayBudgetRun : public ObjectTimelineRunTest {
 protected:
  TrayBudgetRun() : ObjectTimelineRunTest(160, 90) {}

  struct Memory {
    int64_t particles = 0;  // live, over every tray
    int64_t reserved = 0;   // the trays' capacities
    int64_t lineVertices = 0;
    int64_t ring = 0;       // the history ring's capacities, every kind and slot
    bool operator==(const Memory& o) const {
      return reserved == o.reserved && lineVertices == o.lineVertices && ring == o.ring;
    }
  };

  static Memory Measure(const fxObjBase& object, const fxVectorDisplay& display) {
    Memory m;
    for (const ObjInstance* instance : object.instances) {
      m.particles += static_cast<int64_t>(instance->tray.particles.size());
      m.reserved += static_cast<int64_t>(instance->tray.particles.capacity());
    }
    if (auto* layer = dynamic_cast<VectorDisplay*>(MainRenderBuffer.displays[kDisplayVector].get()))
      m.lineVertices = layer->lines.capacity;
    for (const auto& kind : display.history.capacities)
      for (int32_t capacity : kind) m.ring += capacity;
    return m;
  }
};

TEST_F(TrayBudgetRun, TraysOfEveryPartKeepToTheBudgetAndStopGrowingOnceFull) {
  // Life 1 s, 1000 a second: each tray would hold 1000 particles after 10 frames of the longest
  // step (0.1 s), far more over all the parts than the budget.
  const std::string timeline = R"({"FramerateBPM": 120, "FramerateSubdiv": 30, "Tracks": [
    {"Name": "Machine", "Items": [{"FrameStart": 0, "FrameEnd": 99999, "FX": {"Class": "fxObjTerraform",
      "Properties": {"Name": "Machine", "Iterations": 6, "Display Trays": true, "Trays/CountMax": 10000,
        "Trays/SpawnPerSec": 1000, "Trays/LifeTime.x": 1, "Trays/LifeTime.y": 1}}}]},
    {"Name": "Display", "Items": [{"FrameStart": 0, "FrameEnd": 99999, "FX": {"Class": "fxVectorDisplay",
      "Properties": {"Name": "Display"}}}]}]})";
  Json::Value json;
  ASSERT_TRUE(JsonParse(timeline, json));
  root.LoadJson(json, true, true);
  root.Start();
  // Each frame from a start that remakes the main buffer's camera, as the player's does.
  auto frame = [this] {
    MainRenderBuffer.SetCamera(glm::mat4(1.0f));
    Frame(0.1f);
  };
  frame();
  auto* object = dynamic_cast<fxObjBase*>(root.FindFx("Machine"));
  auto* display = dynamic_cast<fxVectorDisplay*>(root.FindFx("Display"));
  ASSERT_NE(object, nullptr);
  ASSERT_NE(display, nullptr);
  const auto parts = static_cast<int64_t>(object->instances.size());
  ASSERT_GT(parts * 1000, kObjParticleBudget) << "too few parts to need the budget";

  for (int i = 0; i < 50; ++i) frame();  // full after 10, the ring's 32 frames too after 42
  const Memory full = Measure(*object, *display);
  for (int i = 0; i < 50; ++i) frame();
  const Memory later = Measure(*object, *display);

  // Every tray holds its share, all of them together the budget at most.
  const int64_t share = kObjParticleBudget / parts;
  EXPECT_EQ(later.particles, share * parts);
  EXPECT_LE(later.reserved, kObjParticleBudget);
  EXPECT_EQ(later.reserved, share * parts);
  // Four line vertices a particle, the array grown by doubling; the ring keeps 32 frames of them.
  EXPECT_GE(later.lineVertices, 4 * later.particles);
  EXPECT_LE(later.lineVertices, 2 * 4 * (kObjParticleBudget + 100000));
  EXPECT_GT(later.ring, 0);
  EXPECT_TRUE(later == full) << "reserved " << full.reserved << " -> " << later.reserved << ", line vertices "
                             << full.lineVertices << " -> " << later.lineVertices << ", ring " << full.ring << " -> "
                             << later.ring;
}

}  // namespace
