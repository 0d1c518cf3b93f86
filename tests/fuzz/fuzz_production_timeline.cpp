// Timelines of the production's effect classes, with whatever property values the input gives,
// loaded from the show's archive (its parts, shaders and configurations) and played for a few
// frames as the player plays them (frame start, timeline update, frame end) into a small main
// buffer. Besides the production's classes only the camera, particle emitter, buffer and shader
// effects that its scenes play with them stay; items of other classes are dropped (the timeline
// target covers loading any class; sound, video and nested timelines are not fuzzed here).
// Drawing needs a GL 4.5 context: without an X server (scripts/fuzz starts one) every input is
// skipped.
#include "FuzzTarget.h"

#include <epoxy/gl.h>
// epoxy first: GLFW must not pull in its own GL header.
#include <GLFW/glfw3.h>

#include <physfs.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "display/DisplayBase.h"
#include "effects/FxClassRegistry.h"
#include "gpu/GlContext.h"
#include "gpu/Images.h"
#include "gpu/RenderBuffer.h"
#include "model/ClassDesc.h"
#include "model/SafeJson.h"
#include "model/Seed.h"
#include "model/Sequence.h"
#include "production/DemoHooks.h"
#include "production/PartCatalogue.h"
#include "production/SetupDemo.h"
#include "shaders/BuiltinShaders.h"
#include "shaders/Shader.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 36;

struct Setup {
  bool ready = false;
  std::set<std::string> classes;  // the production's, and the engine's it plays with
};

bool OpenContext() {
  if (glfwInit() != GLFW_TRUE) return false;
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_DEPTH_BITS, 24);
  glfwWindowHint(GLFW_STENCIL_BITS, 8);
  // Kept for the whole run: the process ends with it.
  GLFWwindow* window = glfwCreateWindow(kWidth, kHeight, "fuzz", nullptr, nullptr);
  return window && MakeGlContextCurrent(window);
}

// The show's archive of this build, mounted afresh (a target run before may have tried another).
void MountShowArchive() {
  delete SharedDataArchive;
  SharedDataArchive = nullptr;
  if (PHYSFS_isInit()) PHYSFS_deinit();
  DataFolder = "DataFarvoyage";
  ArchivePath = NOCTURN_FUZZ_ARCHIVE;
  if (!GetDataArchive().failure.empty())
    std::fprintf(stderr, "fuzz_production_timeline: %s\n", GetDataArchive().failure.c_str());
}

const Setup& GetSetup() {
  static const Setup setup = [] {
    Setup made;
    if (!OpenContext()) {
      std::fprintf(stderr, "fuzz_production_timeline: no GL 4.5 context (no X server?): every input is skipped\n");
      return made;
    }
    MountShowArchive();
    KeepGlDriverLoaded();
    SetGlContextAlive(true);
    InitBuiltinShaders();
    InstallDisplayFactory();
    FramesPerSecond = 60.0f;
    DemoSeed = BaseSeed = kDemoBaseSeed;
    FxClassRegistry& registry = FxClassRegistry::Get();
    const size_t engine = registry.classes.size();
    SetupDemo(registry);
    for (size_t i = engine; i < registry.classes.size(); ++i) made.classes.insert(registry.classes[i]->className);
    made.classes.insert({"fxCamera", "fxParticleEmitter", "fxBufferDisplay", "fxShader"});
    SetMainRenderSize(kWidth, kHeight);
    MainRenderBuffer.Create("Default", kWidth, kHeight, kRenderBufferHasFramebuffer, kFbColor | kFbDepth);
    // As the player ends: the GL objects go while the context is current, before the statics that
    // list them; after that nothing calls GL.
    std::atexit([] {
      FreeAllImages();
      ReleaseBuiltinShaders();
      ReleaseGpuObjects();
      ReleaseContextShaders();
      SetGlContextAlive(false);
      // The parts the first machine loaded (the player's exit release frees them too).
      ReleasePartCatalogue();
    });
    made.ready = true;
    return made;
  }();
  return setup;
}

// Only the items whose effect is of one of those classes stay.
void KeepProductionItems(Json::Value& root, const std::set<std::string>& classes) {
  Json::Value& tracks = root["Tracks"];
  if (!tracks.isArray()) return;
  for (Json::Value& track : tracks) {
    if (!track.isObject() || !track["Items"].isArray()) continue;
    Json::Value kept(Json::arrayValue);
    for (const Json::Value& item : track["Items"]) {
      if (!item.isObject() || !item["FX"].isObject()) continue;
      const Json::Value& name = item["FX"]["Class"];
      if (name.isString() && classes.count(name.asString())) kept.append(item);
    }
    track["Items"] = kept;
  }
}

}  // namespace

NOCTURN_FUZZ_TARGET(production_timeline) {
  const Setup& setup = GetSetup();
  if (!setup.ready) return 0;
  Json::Value root;
  if (!JsonParse(FuzzText(data, size), root) || !root.isObject()) return 0;
  KeepProductionItems(root, setup.classes);
  ClearLog();
  DemoSeed = BaseSeed = kDemoBaseSeed;
  Sequence sequence(1);
  sequence.path = "fuzz.seq";
  sequence.LoadJson(root, true, true);
  sequence.Start();
  double total = 0.0;
  // Two ordinary frames, a long one (the step cap), and one more.
  for (float step : {1.0f / 60.0f, 1.0f / 60.0f, 0.5f, 1.0f / 60.0f}) {
    total += step;
    BeginFrame(total, step, false);
    sequence.Update(step);
    EndFrame(0);
  }
  sequence.Clear();
  return 0;
}
