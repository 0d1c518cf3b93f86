// Keyframe driver: each curve at and between keys and outside them, key editing that keeps the
// list sorted, moves across neighbours, loading unsorted keys, and the "_aKeys" round trip.
#include "model/KeyFrameDriver.h"

#include "model/ParamDesc.h"
#include "model/SafeJson.h"
#include "model/Sequence.h"

#include <gtest/gtest.h>

#include "DriverTestSupport.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

class KeyOwner {
 public:
  virtual ~KeyOwner() = default;
  float Value = 0.0f;
  int32_t Count = 0;
  bool On = false;
};

fxBase* AsOwner(KeyOwner& o) { return reinterpret_cast<fxBase*>(&o); }

ParamDesc& ValueDesc() {
  static ParamDesc d(ParamFloat, "Value", NOCTURN_FIELD_OFFSET(KeyOwner, Value));
  return d;
}

class KeyFrameTest : public ::testing::Test {
 protected:
  void SetUp() override { FramesPerSecond = 60.0f; }
  void TearDown() override {
    FramesPerSecond = 60.0f;
    SetDriverTimeSource(nullptr);
  }
  std::unique_ptr<KeyFrameDriver> Make(int32_t mode, std::vector<KeyFrameKey> keys, float p0 = 0.0f, float p1 = 0.0f) {
    auto d = std::make_unique<KeyFrameDriver>(nullptr, &ValueDesc());
    d->_eInterpolation = mode;
    d->_fParams[0] = p0;
    d->_fParams[1] = p1;
    d->keys = std::move(keys);
    return d;
  }
  static std::vector<int32_t> Frames(const KeyFrameDriver& d) {
    std::vector<int32_t> out;
    for (const KeyFrameKey& k : d.keys) out.push_back(k.frame);
    return out;
  }
};

}  // namespace

TEST_F(KeyFrameTest, CurvesAgainstHandComputedValues) {
  const std::vector<KeyFrameKey> two = {{0, 0.0f, 1}, {60, 1.0f, 2}};
  const std::vector<KeyFrameKey> three = {{0, 0.0f, 1}, {60, 1.0f, 2}, {120, 0.0f, 3}};
  const std::vector<KeyFrameKey> jump = {{0, 0.0f, 1}, {1, 10.0f, 2}, {61, 20.0f, 3}};
  const struct {
    int32_t mode;
    const std::vector<KeyFrameKey>* keys;
    float p0, p1, t, expected;
  } cases[] = {
      {InterpLinear, &two, 0, 0, 0.5f, 0.5f},
      {InterpLinear, &two, 0, 0, -1.0f, 0.0f},
      {InterpLinear, &two, 0, 0, 2.0f, 1.0f},
      {InterpLinear, &two, 0, 0, 1.0f, 1.0f},
      {InterpNone, &two, 0, 0, 0.99f, 0.0f},
      {InterpNone, &three, 0, 0, 1.5f, 1.0f},
      {InterpSmoothstep, &two, 0, 0, 0.25f, 0.15625f},
      {InterpEasyIn, &two, 0, 0, 0.25f, 1.0f - std::sqrt(0.9375f)},
      {InterpEasyOut, &two, 0, 0, 0.25f, std::sqrt(0.4375f)},
      {InterpEasyIn, &two, 0.1f, 0, 0.5f, 1.0f - std::sqrt(1.0f - std::pow(0.5f, 3.0f))},
      {InterpBounce, &three, 0.1f, 0.5f, 0.5f, 1.5f},
      {InterpBounce, &three, 0.1f, 0.5f, 1.5f, 1.0f},
      {InterpBounce, &three, 0.1f, 0.5f, 0.0f, 0.0f},
      {InterpEasyInOut, &three, 0, 0, 0.25f, 1.0f - std::sqrt(0.9375f)},  // first segment eases in
      {InterpEasyInOut, &three, 0, 0, 1.25f, 1.0f - std::sqrt(0.4375f)},  // second eases out (1 -> 0)
      {InterpSpline, &two, 0, 0, 0.5f, 0.5f},
      {InterpSpline, &two, 0, 0, 0.25f, 0.203125f},  // 0.5 * (B2 + B3) = 0.5 * (0.453125 - 0.046875)
      {InterpSpline, &three, 0, 0, 0.5f, 0.5625f},
      {InterpLinear, &jump, 0, 0, 0.01f, 0.0f},
      {InterpLinear, &jump, 0, 0, 31.0f / 60.0f, 15.0f},
      {InterpSpline, &jump, 0, 0, 0.01f, 0.0f},
      {9, &three, 0, 0, -1.0f, 0.0f},
      {9, &three, 0, 0, 5.0f, 0.0f},
  };
  for (const auto& c : cases) {
    auto d_ = Make(c.mode, *c.keys, c.p0, c.p1);
    KeyFrameDriver& d = *d_;
    EXPECT_NEAR(At(d, c.t), c.expected, 1e-5f) << "mode " << c.mode << " t " << c.t;
  }
  // An unknown mode has no value strictly between keys.
  auto odd_ = Make(9, three);
  KeyFrameDriver& odd = *odd_;
  float v = 0;
  EXPECT_FALSE(odd.Evaluate(0.5f, &v));
  auto none_ = Make(InterpLinear, {});
  KeyFrameDriver& none = *none_;
  EXPECT_FALSE(none.Evaluate(0.5f, &v));
  EXPECT_FALSE(none.HasKeys());
  EXPECT_EQ(none.ValueAt(0.5f), 0.0f);
  auto single_ = Make(InterpSpline, {{30, 4.0f, 0}});
  KeyFrameDriver& single = *single_;
  EXPECT_EQ(At(single, 100.0f), 4.0f);
}

TEST_F(KeyFrameTest, SplineUsesNeighboursAndExtrapolatesOverJumps) {
  // Keys 0:0, 60:1, 120:3, 180:2. Segment 60..120 at h = 0.5: 0.5 * (B0 P0 + B1 P1 + B2 P2 + B3 P3).
  auto basis = [](float h, float c0, float c1, float c2, float c3) { return ((c0 * h + c1) * h + c2) * h + c3; };
  const float h = 0.5f;
  const float b0 = basis(h, -1, 2, -1, 0), b1 = basis(h, 3, -5, 0, 2), b2 = basis(h, -3, 4, 1, 0),
              b3 = basis(h, 1, -1, 0, 0);
  auto d_ = Make(InterpSpline, {{0, 0.0f, 0}, {60, 1.0f, 0}, {120, 3.0f, 0}, {180, 2.0f, 0}});
  KeyFrameDriver& d = *d_;
  EXPECT_NEAR(At(d, 1.5f), 0.5f * b0 * 0 + 0.5f * b1 * 1 + 0.5f * b2 * 3 + 0.5f * b3 * 2, 1e-5f);
  // A jump before the segment: P0 is extrapolated from the segment instead of read across it.
  auto j_ = Make(InterpSpline, {{59, 100.0f, 0}, {60, 1.0f, 0}, {120, 3.0f, 0}, {121, -50.0f, 0}});
  KeyFrameDriver& j = *j_;
  const float p0 = 1.0f + 0.5f * (1.0f - 3.0f);
  const float p3 = 3.0f + 0.5f * (3.0f - 1.0f);
  EXPECT_NEAR(At(j, 1.5f), 0.5f * b0 * p0 + 0.5f * b1 * 1 + 0.5f * b2 * 3 + 0.5f * b3 * p3, 1e-5f);
}

TEST_F(KeyFrameTest, EditingKeepsKeysSorted) {
  KeyOwner owner;
  KeyFrameDriver d(AsOwner(owner), &ValueDesc());
  owner.Value = 1.0f;
  EXPECT_EQ(d.SetKey(30), 0);
  owner.Value = 2.0f;
  EXPECT_EQ(d.SetKey(30), 0);
  ASSERT_EQ(d.keys.size(), 1u);
  EXPECT_EQ(d.keys[0].value, 2.0f);
  owner.Value = 3.0f;
  EXPECT_EQ(d.SetKey(10), 0);
  owner.Value = 4.0f;
  EXPECT_EQ(d.SetKey(50), 2);
  EXPECT_EQ(d.SetKey(20), 1);
  EXPECT_EQ(Frames(d), (std::vector<int32_t>{10, 20, 30, 50}));
  // Every key got its own id.
  for (size_t i = 0; i < d.keys.size(); ++i)
    for (size_t j = i + 1; j < d.keys.size(); ++j) EXPECT_NE(d.keys[i].id, d.keys[j].id);

  // Negative frame: the owner's current frame.
  SetDriverTimeSource([](const fxBase*) { return 0.5f; });
  owner.Value = 7.0f;
  EXPECT_EQ(d.SetKey(-1), 2);  // frame 30 exists: it takes the value
  EXPECT_EQ(d.keys.size(), 4u);
  EXPECT_EQ(d.keys[2].value, 7.0f);
  EXPECT_TRUE(d.HasKeyAtFrame(-1));
  EXPECT_EQ(d.FindKey(-5), 2);

  d.DeleteKeyAt(-1);
  d.DeleteKeyAt(4);
  d.DeleteKeyAt(1);
  EXPECT_EQ(Frames(d), (std::vector<int32_t>{10, 30, 50}));
  EXPECT_TRUE(d.HasKeyAtFrame(30));
  EXPECT_FALSE(d.HasKeyAtFrame(20));
  EXPECT_EQ(d.FindKey(99), -1);

  // Int and bool properties are keyed with their numeric value.
  ParamDesc count(ParamInt, "Count", NOCTURN_FIELD_OFFSET(KeyOwner, Count));
  ParamDesc on(ParamBool, "On", NOCTURN_FIELD_OFFSET(KeyOwner, On));
  owner.Count = -4;
  owner.On = true;
  KeyFrameDriver ci(AsOwner(owner), &count), cb(AsOwner(owner), &on);
  ci.SetKey(0);
  cb.SetKey(0);
  EXPECT_EQ(ci.keys[0].value, -4.0f);
  EXPECT_EQ(cb.keys[0].value, 1.0f);
}

TEST_F(KeyFrameTest, MoveKeyAcrossNeighbours) {
  auto d_ = Make(InterpLinear, {{0, 0.0f, 100}, {10, 1.0f, 101}, {20, 2.0f, 102}, {30, 3.0f, 103}});
  KeyFrameDriver& d = *d_;
  // Onto another key's frame: that key goes, the moved one keeps its id.
  EXPECT_EQ(d.MoveKey(1, 20, 5.0f), 1);
  EXPECT_EQ(Frames(d), (std::vector<int32_t>{0, 20, 30}));
  EXPECT_EQ(d.keys[1].id, 101u);
  EXPECT_EQ(d.keys[1].value, 5.0f);
  // Past its neighbours, both ways; the result is the key's new position.
  EXPECT_EQ(d.MoveKey(0, 40, 9.0f), 2);
  EXPECT_EQ(Frames(d), (std::vector<int32_t>{20, 30, 40}));
  EXPECT_EQ(d.keys[2].id, 100u);
  EXPECT_EQ(d.MoveKey(2, 5, 1.0f), 0);
  EXPECT_EQ(d.keys[0].id, 100u);
  // Onto its own frame: nothing is deleted.
  EXPECT_EQ(d.MoveKey(1, 20, 6.0f), 1);
  EXPECT_EQ(d.keys.size(), 3u);
  // Out of range: nothing happens.
  EXPECT_EQ(d.MoveKey(3, 0, 0.0f), -1);
  EXPECT_EQ(d.MoveKey(-1, 0, 0.0f), -1);
  EXPECT_EQ(d.keys.size(), 3u);
  // Keys that share an id (loaded ones may all be 0): the key at the index is the one that moves.
  auto same_ = Make(InterpLinear, {{0, 0.0f, 0}, {10, 1.0f, 0}, {20, 2.0f, 0}});
  KeyFrameDriver& same = *same_;
  EXPECT_EQ(same.MoveKey(2, 5, 7.0f), 1);
  EXPECT_EQ(Frames(same), (std::vector<int32_t>{0, 5, 10}));
  EXPECT_EQ(same.keys[1].value, 7.0f);
  EXPECT_EQ(same.keys[2].value, 1.0f);
}

TEST_F(KeyFrameTest, QueriesOverTime) {
  auto d_ = Make(InterpLinear, {{0, 0.0f, 0}, {60, 1.0f, 0}});
  KeyFrameDriver& d = *d_;
  EXPECT_FALSE(d.HasKeyInRange(0.2f, 0.4f));
  EXPECT_TRUE(d.HasKeyInRange(0.0f, 0.0f));
  EXPECT_TRUE(d.HasKeyInRange(0.5f, 1.0f));
  EXPECT_FALSE(d.HasKeyInRange(1.01f, 5.0f));
  EXPECT_EQ(d.FindNextKey(1.0f), -1);
  EXPECT_EQ(d.FindNextKey(0.99f), 1);
  EXPECT_EQ(d.FindNextKey(-1.0f), 0);
  FramesPerSecond = 30.0f;
  EXPECT_NEAR(At(d, 1.0f), 0.5f, 1e-6f);
  EXPECT_NEAR(d.ValueAtFrame(30), 0.5f, 1e-6f);
  FramesPerSecond = 0.0f;  // never set so by a timeline; must not put keys at infinity
  EXPECT_TRUE(std::isfinite(At(d, 0.5f)));
}

TEST_F(KeyFrameTest, LoadedKeysAreSortedAndRoundTrip) {
  Json::Value in;
  ASSERT_TRUE(JsonParse(R"({"_eType": 1, "_eInterpolation": 1, "_fParams": [0.25],
      "_aKeys": [{"f": 60, "v": 1, "id": 2}, {"f": 0, "v": 0, "id": 1}, {"f": 30, "v": 9, "id": 3}]})",
                        in));
  KeyFrameDriver d(nullptr, &ValueDesc());
  d.Load(in);
  EXPECT_EQ(Frames(d), (std::vector<int32_t>{0, 30, 60}));
  EXPECT_EQ(d._eInterpolation, 1);
  EXPECT_EQ(d._fParams[0], 0.25f);
  EXPECT_EQ(d._fParams[1], 0.0f);
  EXPECT_NEAR(At(d, 0.25f), 4.5f, 1e-5f);
  Json::Value out;
  d.Save(out);
  ASSERT_EQ(out["_aKeys"].size(), 3u);
  EXPECT_EQ(out["_aKeys"][1]["f"].asInt(), 30);
  EXPECT_EQ(out["_aKeys"][1]["id"].asUInt(), 3u);
  KeyFrameDriver copy(nullptr, &ValueDesc());
  copy.Load(out);
  EXPECT_EQ(Frames(copy), Frames(d));
  EXPECT_EQ(copy._fParams[0], 0.25f);
  // A load without "_aKeys" keeps the keys.
  ASSERT_TRUE(JsonParse(R"({"_eInterpolation": 3})", in));
  copy.Load(in);
  EXPECT_EQ(copy.keys.size(), 3u);
}

TEST_F(KeyFrameTest, ExtremeFramesDoNotOverflow) {
  auto d_ = Make(InterpSpline, {{-2147483647 - 1, 0.0f, 0}, {2147483647, 1.0f, 0}});
  KeyFrameDriver& d = *d_;
  EXPECT_TRUE(std::isfinite(At(d, 0.0f)));
  auto nan_ = Make(InterpLinear, {{0, 0.0f, 0}, {60, 1.0f, 0}});
  KeyFrameDriver& nan = *nan_;
  EXPECT_EQ(At(nan, std::nanf("")), 1.0f);
}
