// Hidden GL 4.5 core window for tests.
#include "support/GlTestWindow.h"

#include <epoxy/gl.h>
// epoxy first: GLFW must not pull in its own GL header.
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"

// Shared by every GlTest suite; SetUpTestSuite opens it only when null and TearDownTestSuite
// destroys it and resets it.
GLFWwindow* GlTest::window = nullptr;
void (*GlTest::releaseContextObjects)() = nullptr;

GLFWwindow* OpenHiddenGlWindow(int width, int height) {
  // Set before glfwInit so that initialisation failures are printed too.
  glfwSetErrorCallback([](int code, const char* text) { std::fprintf(stderr, "glfw error %d: %s\n", code, text); });
  // A loaded X server can refuse a connection now and then: a few more tries before giving up.
  bool initialised = false;
  for (int attempt = 0; attempt < 5 && !initialised; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    initialised = glfwInit() == GLFW_TRUE;
  }
  if (!initialised) return nullptr;
  // Resets hints, so nothing set elsewhere in the process changes this window.
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_DEPTH_BITS, 24);
  glfwWindowHint(GLFW_STENCIL_BITS, 8);
  GLFWwindow* w = glfwCreateWindow(width, height, "test", nullptr, nullptr);
  if (!w) return nullptr;
  // A window whose context cannot be made current is destroyed, not returned.
  if (!MakeGlContextCurrent(w)) {
    glfwDestroyWindow(w);
    return nullptr;
  }
  return w;
}

void GlTest::SetUpTestSuite() {
  if (!window) window = OpenHiddenGlWindow(kWidth, kHeight);
}

void GlTest::TearDownTestSuite() {
  if (window) {
    // Called before glfwDestroyWindow, while the context and its object names still exist.
    if (releaseContextObjects) releaseContextObjects();
    glfwDestroyWindow(window);
    window = nullptr;
  }
  // Terminates GLFW after every suite, so the next suite's OpenHiddenGlWindow initialises it
  // again.
  glfwTerminate();
}

void GlTest::SetUp() {
  ASSERT_NE(window, nullptr) << "no GL 4.5 core context: run the tests under xvfb-run";
  // epoxy reports the version times ten: 4.5 is 45.
  ASSERT_GE(epoxy_gl_version(), 45);
}

std::vector<uint8_t> GlTest::ReadPixels(int x, int y, int width, int height) {
  // Widened to size_t before multiplying; 64 by 64 pixels take 16384 bytes.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  // Rows packed with no padding between them.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

void ResetMainBufferCamera() {
  // A default-constructed buffer supplies the initial camera values; only camera fields are
  // copied, the rest of the main buffer is kept.
  const RenderBuffer fresh;
  RenderBuffer& main = MainRenderBuffer;
  main.projection = fresh.projection;
  main.view = fresh.view;
  main.viewProjection = fresh.viewProjection;
  main.inverseProjection = fresh.inverseProjection;
  main.inverseView = fresh.inverseView;
  main.inverseViewProjection = fresh.inverseViewProjection;
  main.orbitDistance = fresh.orbitDistance;
  main.orbitPolar = fresh.orbitPolar;
  main.orbitAzimuth = fresh.orbitAzimuth;
  main.orbitPanX = fresh.orbitPanX;
  main.orbitPanY = fresh.orbitPanY;
  main.fieldOfView = fresh.fieldOfView;
  main.eyePosition = fresh.eyePosition;
  main.angles = fresh.angles;
  main.nearPlane = fresh.nearPlane;
  main.farPlane = fresh.farPlane;
  main.orbitMode = fresh.orbitMode;
}
