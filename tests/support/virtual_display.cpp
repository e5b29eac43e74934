#include "support/virtual_display.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <stdexcept>

extern char** environ;
#include <thread>

namespace corvane::test {

namespace {
// Windows come and go while the tests look at them: a window destroyed between XQueryTree and a
// later request answers BadWindow, which Xlib's default handler turns into an exit of the whole test.
int ignore_vanished_windows(Display*, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
  char text[256] = {};
  XGetErrorText(error->display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "X error: %s (request %d)\n", text, static_cast<int>(error->request_code));
  return 0;
}
}  // namespace

std::map<std::string, std::string> process_environment() {
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    if (const auto eq = text.find('='); eq != std::string::npos) env[text.substr(0, eq)] = text.substr(eq + 1);
  }
  return env;
}

VirtualDisplay::VirtualDisplay(const std::filesystem::path& capture_dir) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  // -displayfd picks a free display and writes its number once the server is ready.
  server_ = std::make_unique<ChildProcess>(
      "/usr/bin/Xvfb",
      std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1000x24",
                               "-nolisten", "tcp"},
      process_environment(), capture_dir);
  ::close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c = 0;
  while (::poll(&p, 1, 60000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not name its display within 60 s");
  name_ = ":" + number;
  XSetErrorHandler(ignore_vanished_windows);
  display_ = XOpenDisplay(name_.c_str());
  if (!display_) throw std::runtime_error("cannot open " + name_);
}

VirtualDisplay::~VirtualDisplay() {
  if (display_) XCloseDisplay(display_);
  server_->send_signal(SIGTERM);
  server_->wait(std::chrono::seconds(10));
}

std::optional<Window> VirtualDisplay::find_window(const std::string& title) {
  Window root_return = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::optional<Window> found;
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children, &count)) return found;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display_, children[i], &name) && name) {
      XWindowAttributes attributes{};
      // Qt also names its 1x1 group-leader window after the application.
      if (title == name && XGetWindowAttributes(display_, children[i], &attributes) && attributes.width > 1) {
        found = children[i];
      }
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

void VirtualDisplay::request_close(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
}

void VirtualDisplay::iconify(Window window) {
  XIconifyWindow(display_, window, DefaultScreen(display_));
  XFlush(display_);
}

bool VirtualDisplay::is_viewable(Window window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display_, window, &attributes)) return false;
  return attributes.map_state == IsViewable;
}

bool VirtualDisplay::is_topmost(Window window) {
  Window root_return = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children, &count)) return false;
  std::optional<Window> top;
  for (unsigned i = 0; i < count; ++i) {  // bottom to top
    if (is_viewable(children[i])) top = children[i];
  }
  if (children) XFree(children);
  return top == window;
}

void VirtualDisplay::focus_window_of_our_own() {
  const Window own = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 50, 50, 0, 0, 0);
  XMapRaised(display_, own);
  XSync(display_, False);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!is_viewable(own) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  XSetInputFocus(display_, own, RevertToParent, CurrentTime);
  XSync(display_, False);
}

}  // namespace corvane::test
