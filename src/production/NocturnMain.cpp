// Entry point of NOCTURN: fills the application descriptor with the production's values, plays the
// show and tears down.
#include <GLFW/glfw3.h>

#include "application/Application.h"
#include "gpu/RenderBuffer.h"
#include "model/Seed.h"
#include "platform/Platform.h"

int main(int argc, char** argv) {
  platform::SetCommandLine(argc, argv);

  static AppDescriptor descriptor;
  descriptor.title = "Kalmeria 2023 - Lumicraft - NOCTURN";
  descriptor.shortName = "NOCTURN";
  descriptor.dataFolder = "DataFarvoyage";
  descriptor.archivePath = "./Lumicraft-Nocturn.sts";
  descriptor.loadingListPath = "csv/demo.csv";
  descriptor.sequencePath = "seq/_DemoFull_.seq";
  descriptor.launcherWidth = 500;
  descriptor.launcherHeight = 400;
  descriptor.framebufferFlags = 0x400;

  BaseSeed = 0x2023;
  DemoSeed = 0x2023;

  Application& app = Application::Get();
  app.Init(descriptor);
  app.Run(descriptor);

  RenderBuffer::Current = nullptr;
  MainRenderBuffer.Destroy();
  glfwDestroyWindow(MainWindow);
  glfwTerminate();
  return 0;
}
