// Values a timeline gives beyond what the player can hold, one row each: a timeline with the effect
// and the value plays a few frames, then the same timeline with the value the row says is used.
// Both runs give the same frame and the same effect state, and only the first logs its line, once
// however many frames use the value. Before the values were held, these rows aborted (a reserve of
// 2^31 particles, a projection with no angle), overflowed ints, or built without bound.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include "TimelineRunFixture.h"
#include "core/LogConsole.h"
#include "effects/fxBufferDisplay.h"
#include "effects/fxParticleEmitter.h"
#include "model/SafeJson.h"
#include "model/Variable.h"
#include "production/fxLineExpansion.h"
#include "production/fxObjBase.h"

namespace {

using State = std::vector<double>;

// The placed parts: how many, and each one's iteration and position.
State Instances(fxBase& fx) {
  State state;
  auto& object = dynamic_cast<fxObjBase&>(fx);
  state.push_back(static_cast<double>(object.instances.size()));
  for (const ObjInstance* instance : object.instances) {
    state.push_back(instance->iteration);
    for (int k = 0; k < 3; ++k) state.push_back(instance->basePlacement[3][k]);
  }
  return state;
}

// What a particle system reserves and holds, each particle's place, motion, colour and life
// included: a value held to another shows in them wherever it is used.
void AddParticles(State& state, const ParticleSystem& system) {
  state.push_back(static_cast<double>(system.particles.capacity()));
  state.push_back(static_cast<double>(system.particles.size()));
  for (const Particle& p : system.particles)
    for (float v : {p.position.x, p.position.y, p.position.z, p.tail.x, p.tail.y, p.tail.z, p.velocity.x, p.velocity.y,
                    p.velocity.z, p.color.r, p.color.g, p.color.b, p.color.a, p.age, p.life})
      state.push_back(v);
}

// The trays of every part.
State Trays(fxBase& fx) {
  State state = Instances(fx);
  for (const ObjInstance* instance : dynamic_cast<fxObjBase&>(fx).instances) AddParticles(state, instance->tray);
  return state;
}

// The shared reactor emitter.
State Reactors(fxBase& fx) {
  State state;
  AddParticles(state, dynamic_cast<fxObjBase&>(fx).Reactors);
  return state;
}

State Particles(fxBase& fx) {
  State state;
  AddParticles(state, dynamic_cast<fxParticleEmitter&>(fx).system);
  return state;
}

State Buffer(fxBase& fx) {
  const RenderBuffer* buffer = dynamic_cast<fxBufferDisplay&>(fx).GetRenderBuffer();
  return {static_cast<double>(buffer->width), static_cast<double>(buffer->height), buffer->viewportScale.x,
          buffer->viewportScale.y};
}

State Traces(fxBase&) {
  const VariableItem* traces = FindVariable("Var_ExplorerTraces", nullptr);
  State state;
  if (traces && traces->floatValues)
    for (uint64_t k = 0; k < traces->valueSize / 4; ++k) state.push_back(traces->floatValues[k]);
  return state;
}

// The angle the camera gave the main buffer, and the projection the next frame's start makes of it.
State MainCamera(fxBase&) {
  MainRenderBuffer.SetCamera(glm::mat4(1.0f));
  return {MainRenderBuffer.fieldOfView, MainRenderBuffer.projection[0][0], MainRenderBuffer.projection[1][1]};
}

State Nothing(fxBase&) { return {}; }

// The placed parts and how many points each part has (the builders' segments).
State Geometry(fxBase& fx) {
  State state = Instances(fx);
  for (const ObjInstance* instance : dynamic_cast<fxObjBase&>(fx).instances)
    state.push_back(instance->part ? static_cast<double>(instance->part->points.size()) : -1.0);
  return state;
}

State LineBuffers(fxBase& fx) {
  const auto& lines = dynamic_cast<fxLineExpansion&>(fx);
  return {static_cast<double>(lines.velocity.width), static_cast<double>(lines.velocity.height),
          static_cast<double>(lines.position.width), static_cast<double>(lines.position.height)};
}

struct Row {
  const char* effect;  // class of the one effect, named "Item"
  const char* property;
  const char* value;  // JSON; "=text" is an expression driver of the property instead
  const char* used;   // JSON
  const char* line;   // the log line, after its time
  const char* more;   // other properties of both runs (JSON members), or ""
  std::function<State(fxBase&)> state;
};

const Row kRows[] = {
    {"fxParticleEmitter", "Particle Max", "2147483647", "10000",
     "[Fx] fxParticleEmitter \"Item\": property \"Particle Max\" is 2147483647, out of range: 10000 used",
     R"("Emission": 1000, "LifeTime.x": 5, "LifeTime.y": 5)", Particles},
    {"fxObjTerraform", "Trays/CountMax", "100000", "10000",
     "[Fx] fxObjTerraform \"Item\": property \"Trays/CountMax\" is 100000, out of range: 10000 used",
     R"("Display Trays": true, "Trays/SpawnPerSec": 200)", Trays},
    // The rest of the emitter block, on the emitter effect under its own keys where it has them,
    // else on a machine's trays or reactors: a value that is not a number takes the setting's
    // default; a finite one is held only where a particle's state (or what it draws) would leave
    // the finite numbers within a minute, far beyond the sliders.
    {"fxParticleEmitter", "Speed.y", "1e30", "1e8",
     "[Fx] fxParticleEmitter \"Item\": property \"Speed.y\" is 1e+30, out of range: 100000000 used",
     R"("Emission": 600)", Particles},
    {"fxParticleEmitter", "Speed.x", "=0/0", "10",
     "[Fx] fxParticleEmitter \"Item\": property \"Speed.x\" is nan, out of range: 10 used",
     R"("Emission": 600)", Particles},
    {"fxParticleEmitter", "Pos.x", "-3.4e38", "-1e30",
     "[Fx] fxParticleEmitter \"Item\": property \"Pos.x\" is -3.4e+38, out of range: -1e+30 used",
     R"("Emission": 600)", Particles},
    {"fxParticleEmitter", "Radius", "3.4e38", "1e30",
     "[Fx] fxParticleEmitter \"Item\": property \"Radius\" is 3.4e+38, out of range: 1e+30 used",
     R"("Emission": 600)", Particles},
    {"fxParticleEmitter", "ColorStart.g", "1e30", "1e18",
     "[Fx] fxParticleEmitter \"Item\": property \"ColorStart.g\" is 1e+30, out of range: 1e+18 used",
     R"("Emission": 600)", Particles},
    {"fxParticleEmitter", "Accel Gravity.x", "-3.4e38", "-1e8",
     "[Fx] fxParticleEmitter \"Item\": property \"Accel Gravity.x\" is -3.4e+38, out of range: -100000000 used",
     R"("Emission": 600)", Particles},
    {"fxParticleEmitter", "Accel Radial.y", "1e30", "1e8",
     "[Fx] fxParticleEmitter \"Item\": property \"Accel Radial.y\" is 1e+30, out of range: 100000000 used",
     R"("Emission": 600)", Particles},
    {"fxParticleEmitter", "Accel Tangential.x", "-1e30", "-1e8",
     "[Fx] fxParticleEmitter \"Item\": property \"Accel Tangential.x\" is -1e+30, out of range: -100000000 used",
     R"("Emission": 600)", Particles},
    // The share of velocity kept, 1 - friction, has no power below 0 and doubles it each second at 2.
    {"fxParticleEmitter", "Accel Friction", "2", "1",
     "[Fx] fxParticleEmitter \"Item\": property \"Accel Friction\" is 2, out of range: 1 used",
     R"("Emission": 600)", Particles},
    {"fxParticleEmitter", "Accel Friction", "-3", "-1",
     "[Fx] fxParticleEmitter \"Item\": property \"Accel Friction\" is -3, out of range: -1 used",
     R"("Emission": 600)", Particles},
    {"fxParticleEmitter", "Accel Rebound", "1e30", "100",
     "[Fx] fxParticleEmitter \"Item\": property \"Accel Rebound\" is 1e+30, out of range: 100 used",
     R"("Emission": 600, "Plane Rebound.y": 1, "Plane Rebound.w": 1)", Particles},
    {"fxParticleEmitter", "Accel Rebound", "-3", "-1",
     "[Fx] fxParticleEmitter \"Item\": property \"Accel Rebound\" is -3, out of range: -1 used",
     R"("Emission": 600, "Plane Rebound.y": 1, "Plane Rebound.w": 1)", Particles},
    {"fxParticleEmitter", "Plane Rebound.w", "3.4e38", "1e30",
     "[Fx] fxParticleEmitter \"Item\": property \"Plane Rebound.w\" is 3.4e+38, out of range: 1e+30 used",
     R"("Emission": 600, "Plane Rebound.y": 1)", Particles},
    {"fxParticleEmitter", "Plane Rebound.y", "=0/0", "0",
     "[Fx] fxParticleEmitter \"Item\": property \"Plane Rebound.y\" is nan, out of range: 0 used",
     R"("Emission": 600)", Particles},
    {"fxObjTerraform", "Trays/Intensity", "3.4e38", "1e18",
     "[Fx] fxObjTerraform \"Item\": property \"Trays/Intensity\" is 3.4e+38, out of range: 1e+18 used",
     R"("Display Trays": true, "Trays/SpawnPerSec": 200)", Trays},
    {"fxObjTerraform", "Trays/Thickness", "3.4e38", "1e18",
     "[Fx] fxObjTerraform \"Item\": property \"Trays/Thickness\" is 3.4e+38, out of range: 1e+18 used",
     R"("Display Trays": true, "Trays/SpawnPerSec": 200)", Trays},
    {"fxObjTerraform", "Trays/Alpha", "-1e30", "-1e18",
     "[Fx] fxObjTerraform \"Item\": property \"Trays/Alpha\" is -1e+30, out of range: -1e+18 used",
     R"("Display Trays": true, "Trays/SpawnPerSec": 200)", Trays},
    {"fxObjTerraform", "Trays/ShapeSize.y", "3.4e38", "1e30",
     "[Fx] fxObjTerraform \"Item\": property \"Trays/ShapeSize.y\" is 3.4e+38, out of range: 1e+30 used",
     R"("Display Trays": true, "Trays/SpawnPerSec": 200)", Trays},
    {"fxObjTerraform", "Trays/Spread Rebound", "1e30", "1e8",
     "[Fx] fxObjTerraform \"Item\": property \"Trays/Spread Rebound\" is 1e+30, out of range: 100000000 used",
     R"("Display Trays": true, "Trays/SpawnPerSec": 200, "Trays/Plane Rebound.y": 1, "Trays/Plane Rebound.w": 1)",
     Trays},
    {"fxObjTerraform", "Reactors/LifeTime.x", "=0/0", "0.1",
     "[Fx] fxObjTerraform \"Item\": property \"Reactors/LifeTime.x\" is nan, out of range: 0.1 used",
     R"("Reactors/SpawnPerSec": 200)", Reactors},
    {"fxObjSpaceship", "Iterations", "100000", "20",
     "[Fx] fxObjSpaceship \"Item\": property \"Iterations\" is 100000, out of range: 20 used", "", Instances},
    {"fxObjTrain", "Iterations", "100000", "20",
     "[Fx] fxObjTrain \"Item\": property \"Iterations\" is 100000, out of range: 20 used", "", Instances},
    {"fxObjTerraform", "Iterations", "100000", "20",
     "[Fx] fxObjTerraform \"Item\": property \"Iterations\" is 100000, out of range: 20 used", "", Instances},
    {"fxObjExplorer", "Iterations", "-7", "1",
     "[Fx] fxObjExplorer \"Item\": property \"Iterations\" is -7, out of range: 1 used", "", Instances},
    {"fxObjTerrarium", "Pillar Count", "100000", "8",
     "[Fx] fxObjTerrarium \"Item\": property \"Pillar Count\" is 100000, out of range: 8 used", "", Instances},
    {"fxObjExplorer", "WheelTraceIdd", "2147483647", "1",
     "[Fx] fxObjExplorer \"Item\": property \"WheelTraceIdd\" is 2147483647, out of range: 1 used", "", Traces},
    {"fxBufferDisplay", "SizePixel.x", "1e12", "16384",
     "[Fx] render buffer \"Item\": property \"SizePixel.x\" is 1e+12, out of range: 16384 used",
     R"("KeepRatio": false, "SizePixel.y": 48)", Buffer},
    {"fxBufferDisplay", "SizeUnit.y", "1e12", "8",
     "[Fx] render buffer \"Item\": property \"SizeUnit.y\" is 1e+12, out of range: 8 used",
     R"("KeepRatio": false, "SizeUnit.x": 0.25)", Buffer},
    {"fxBufferDisplay", "LodViewport", "-1e12", "0",
     "[Fx] render buffer \"Item\": property \"LodViewport\" is -1e+12, out of range: 0 used",
     R"("SizePixel.y": 90)", Buffer},
    {"fxShader", "Viewport.z", "=0/0", "1",
     "[Fx] fxShader \"Item\": property \"Viewport.z\" is nan, out of range: 1 used",
     R"("Shaders/Fragment": "shader/dialects/Raw.fs", "Viewport.w": 0.5)", Nothing},
    {"fxCamera", "CamFov", "0", "0.01", "[Fx] fxCamera \"Item\": property \"CamFov\" is 0, out of range: 0.01 used",
     "", MainCamera},
    {"fxCamera", "CamFov", "=0/0", "60", "[Fx] fxCamera \"Item\": property \"CamFov\" is nan, out of range: 60 used",
     "", MainCamera},
    // Sizes, viewports and levels of detail.
    {"fxLineExpansion", "SizePixel.x", "1000000", "16384",
     "[Fx] fxLineExpansion \"Item\": property \"SizePixel.x\" is 1000000, out of range: 16384 used",
     R"("SizePixel.y": 8)", LineBuffers},
    {"fxHuds", "Viewport.x", "=0/0", "0", "[Fx] fxHuds \"Item\": property \"Viewport.x\" is nan, out of range: 0 used",
     R"("Viewport.z": 0.5, "Viewport.w": 0.5)", Nothing},
    {"fxHuds", "Viewport.z", "=0/0", "1", "[Fx] fxHuds \"Item\": property \"Viewport.z\" is nan, out of range: 1 used",
     R"("Viewport.y": 0.5, "Viewport.w": 0.5)", Nothing},
    {"fxObjExplorer", "WheelLod", "1000", "100",
     "[Fx] fxObjExplorer \"Item\": property \"WheelLod\" is 1000, out of range: 100 used", "", Geometry},
    {"fxObjTerrarium", "Chassis Lod", "-5", "0",
     "[Fx] fxObjTerrarium \"Item\": property \"Chassis Lod\" is -5, out of range: 0 used", "", Geometry},
    {"fxObjTerrarium", "Plateau Lod", "2147483647", "100",
     "[Fx] fxObjTerrarium \"Item\": property \"Plateau Lod\" is 2147483647, out of range: 100 used", "",
     Geometry},
};

class ValuesInRangeRun : public ObjectTimelineRunTest {
 protected:
  ValuesInRangeRun() : ObjectTimelineRunTest(160, 90) {}

  static std::string Timeline(const Row& row, const std::string& value) {
    std::string properties = R"("Name": "Item")";
    if (*row.more) properties += std::string(", ") + row.more;
    if (value[0] == '=')
      properties += std::string(R"(, "_apAttribDrivers": [{"_attribName": ")") + row.property +
                    R"(", "_eType": 5, "_sExpression": ")" + value.substr(1) + "\"}]";
    else
      properties += std::string(", \"") + row.property + "\": " + value;
    return std::string(R"({"FramerateBPM": 120, "FramerateSubdiv": 30, "Tracks": [{"Name": "Main", "Items": [)") +
           R"({"FrameStart": 0, "FrameEnd": 599, "FX": {"Class": ")" + row.effect + R"(", "Properties": {)" +
           properties + "}}}]}]}";
  }

  struct Run {
    std::vector<uint8_t> frame;
    State state;
    int lines = 0;  // log lines holding the row's line
    std::string log;
  };

  // Five frames of the timeline with the value, each from a frame start that remakes the main
  // buffer's camera, as the player's does.
  Run Play(const Row& row, const std::string& value) {
    Json::Value timeline;
    EXPECT_TRUE(JsonParse(Timeline(row, value), timeline)) << Timeline(row, value);
    ClearLog();
    root.LoadJson(timeline, true, true);
    root.Start();
    Run run;
    for (int i = 0; i < 5; ++i) {
      MainRenderBuffer.SetCamera(glm::mat4(1.0f));
      run.frame = Frame(1.0f / 60.0f);
    }
    auto* fx = dynamic_cast<fxBase*>(root.FindFx("Item"));
    EXPECT_NE(fx, nullptr) << row.effect;
    if (fx) run.state = row.state(*fx);
    run.log = CopyLogText(GetLog());
    for (size_t at = run.log.find(row.line); at != std::string::npos; at = run.log.find(row.line, at + 1)) ++run.lines;
    root.Clear();
    return run;
  }
};

TEST_F(ValuesInRangeRun, EachValueIsHeldWhereItIsUsedWithOneLine) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.effect) + " " + row.property + " " + row.value);
    const Run given = Play(row, row.value);
    const Run used = Play(row, row.used);
    EXPECT_EQ(given.lines, 1) << given.log;
    EXPECT_EQ(used.lines, 0);
    EXPECT_EQ(given.state, used.state);
    for (double v : given.state) EXPECT_TRUE(std::isfinite(v));
    EXPECT_TRUE(given.frame == used.frame);
  }
}

// Values beyond the sliders that hold nothing play as given, with no line: each gives another state
// than the slider's end (or the same one, for an angle a turn out and a plane's normal of another
// length), finite, and what each costs stays bounded (births stop at the capacity, the step at
// 0.1 s).
TEST_F(ValuesInRangeRun, OtherFiniteValuesPlayAsGiven) {
  const struct {
    const char* effect;
    const char* property;
    const char* value;
    const char* other;  // the slider's end, or a value the same as the given one
    bool same;
    const char* more;
    std::function<State(fxBase&)> state;
  } kGiven[] = {
      {"fxParticleEmitter", "InitialCount", "5000", "1000", false, R"("Particle Max": 10000)", Particles},
      {"fxParticleEmitter", "Emission", "2000000000", "1000", false, "", Particles},
      {"fxParticleEmitter", "LifeTime.y", "8", "5", false, R"("Emission": 600)", Particles},
      {"fxParticleEmitter", "LifeTime.x", "-3.4e38", "0.01", false, R"("Emission": 600, "LifeTime.y": 3.4e38)",
       Particles},
      {"fxParticleEmitter", "Speed.y", "40", "20", false, R"("Emission": 600)", Particles},
      {"fxParticleEmitter", "Spread", "3.4e38", "360", false, R"("Emission": 600)", Particles},
      {"fxParticleEmitter", "Pos.x", "200", "50", false, R"("Emission": 600)", Particles},
      {"fxParticleEmitter", "Radius", "30", "20", false, R"("Emission": 600)", Particles},
      {"fxParticleEmitter", "Segment Length", "0", "0.01", false, R"("Emission": 600)", Particles},
      {"fxParticleEmitter", "Segment Length", "-1e30", "0", true, R"("Emission": 600)", Particles},
      {"fxParticleEmitter", "Accel Rebound", "2", "1", false,
       R"("Emission": 600, "Plane Rebound.y": 1, "Plane Rebound.w": 1)", Particles},
      {"fxParticleEmitter", "ColorStart.g", "2", "1", false, R"("Emission": 600)", Particles},
      {"fxParticleEmitter", "Accel Gravity.x", "-40", "-20", false, R"("Emission": 600)", Particles},
      {"fxParticleEmitter", "Accel Friction", "-0.5", "0", false, R"("Emission": 600)", Particles},
      {"fxParticleEmitter", "Rot.x", "270", "-90", true, R"("Emission": 600)", Particles},
      {"fxParticleEmitter", "Plane Rebound.y", "1e-30", "1", true, R"("Emission": 600)", Particles},
      {"fxObjTerraform", "Trays/SpawnPerSec", "19922944", "1000", false, R"("Display Trays": true)", Trays},
      {"fxObjTerraform", "Trays/TimeScale", "1e30", "2", false, R"("Display Trays": true, "Trays/SpawnPerSec": 200)",
       Trays},
  };
  for (const auto& given : kGiven) {
    SCOPED_TRACE(std::string(given.effect) + " " + given.property + " " + given.value);
    const std::string line = std::string("property \"") + given.property + "\" is";
    const Row row{given.effect, given.property, given.value, given.other, line.c_str(), given.more, given.state};
    const Run played = Play(row, row.value);
    const Run other = Play(row, row.used);
    EXPECT_EQ(played.lines, 0) << played.log;
    EXPECT_EQ(played.state == other.state, given.same);
    for (double v : played.state) EXPECT_TRUE(std::isfinite(v));
  }
}

// A wheel radius tiny against the chassis asks for a million wheel pairs; the rover draws at most
// 201, what a chassis 500 radii long asks, and says so once (the radius itself is kept: the wheels
// stay as small as asked). The longest chassis on wheels of radius 1 is that ratio: it keeps its
// wheels, with no line.
TEST_F(ValuesInRangeRun, ATinyWheelRadiusDrawsAtMost201WheelPairs) {
  const Row row{"fxObjExplorer", "WheelRadius", "1e-05", "1e-05",
                "[Fx] fxObjExplorer \"Item\": property \"wheel pairs\" is ", "", Instances};
  const Run run = Play(row, row.value);
  EXPECT_EQ(run.lines, 1) << run.log;
  EXPECT_NE(run.log.find("out of range: 201 used"), std::string::npos) << run.log;
  ASSERT_FALSE(run.state.empty());
  EXPECT_LE(run.state[0], 1 + 2 * 201 + 201);  // chassis, wheels and what iterations attach
  EXPECT_GE(run.state[0], 1 + 2 * 2);

  const Row longest{"fxObjExplorer", "WheelRadius", "1", "1", row.line, R"("ChassisMaxLength": 500)", Instances};
  const Run kept = Play(longest, longest.value);
  EXPECT_EQ(kept.lines, 0) << kept.log;
  ASSERT_FALSE(kept.state.empty());
  EXPECT_LE(kept.state[0], 1 + 2 * 201 + 201);
}

}  // namespace
