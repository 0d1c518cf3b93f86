// Asks a GLFW window to close the way a window manager does, so that the close request reaches the
// program through its event poll. Kept apart because X11's macros clash with gtest.
#include <GLFW/glfw3.h>
#include <X11/Xlib.h>

// GLFW's X11 accessors, declared here because glfw3native.h needs the XRandR headers.
extern "C" Display* glfwGetX11Display(void);
extern "C" Window glfwGetX11Window(GLFWwindow* window);

void RequestCloseLikeAWindowManager(GLFWwindow* window) {
  Display* display = glfwGetX11Display();
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = glfwGetX11Window(window);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XSync(display, False);  // the event is in our queue before the next poll
}
