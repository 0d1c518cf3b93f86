// Entry point of NOCTURN: fills the application descriptor with the production's values and hooks,
// plays the show and tears down what the engine leaves to its caller.
#include <GLFW/glfw3.h>

#include "application/Application.h"
#include "core/StaticObjects.h"
#include "gpu/RenderBuffer.h"
#include "model/Seed.h"
#include "platform/Platform.h"
#include "production/DemoHooks.h"

int main(int argc, char** argv) {
  platform::SetCommandLine(argc, argv);

  // Static: the hooks and start-up hold on to it for the whole run.
  static AppDescriptor descriptor;
  StaticObjects().SetRelease(StaticObject::AppDescriptor, [] { descriptor = AppDescriptor(); });
  FillDemoDescriptor(descriptor);
  BaseSeed = kDemoBaseSeed;
  DemoSeed = kDemoBaseSeed;

  Application& app = Application::Get();
  app.Init(descriptor);
  const bool played = app.Run(descriptor);

  // Run has released "Default" and every listed framebuffer while the context was current; these
  // two steps only make sure nothing is left bound or alive before the window goes.
  RenderBuffer::Current = nullptr;
  MainRenderBuffer.Destroy();
  glfwDestroyWindow(MainWindow);
  glfwTerminate();
  // Every layer's process-wide objects, the last built first; their GL objects went with Run.
  StaticObjects().ReleaseAll();
  return played ? 0 : 1;
}
