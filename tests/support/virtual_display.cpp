/*
 * Starts a private Xvfb server as a child process, learns its display number through a pipe, and
 * opens one Xlib connection to it that every query here shares. Window lookups walk the root
 * window's direct children with XQueryTree and filter them by WM_NAME and attributes. pixels()
 * turns the on-screen part of a window into 0xRRGGBB values. The remaining methods send the close,
 * iconify and focus requests the tests need. The error handler is installed before XOpenDisplay,
 * so a window that vanishes mid-query makes the request report failure instead of ending the
 * process.
 */
#include "support/virtual_display.hpp"

#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>

// process_environment walks this null-terminated array of NAME=value strings.
extern char** environ;
#include <thread>

namespace corvane::test {

namespace {
// Windows come and go while the tests look at them: a window destroyed between XQueryTree and a
// later request answers BadWindow, which Xlib's default handler turns into an exit of the whole test.
int ignore_vanished_windows(Display*, XErrorEvent* error) {
  // Returning 0 lets the failing call go back to its caller, which then sees its usual failure
  // result: XGetWindowAttributes returns 0 and XGetImage returns null.
  if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
  // A window unmapped between finding it and reading its pixels.
  if (error->error_code == BadMatch && error->request_code == X_GetImage) return 0;
  // Any other error is only printed and never ends the test; the test decides through its own
  // checks.
  char text[256] = {};
  XGetErrorText(error->display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "X error: %s (request %d)\n", text, static_cast<int>(error->request_code));
  return 0;
}
}  // namespace

std::map<std::string, std::string> process_environment() {
  std::map<std::string, std::string> env;
  // Entries without '=' are skipped, and only the first '=' splits, so 'A=b=c' gives key A with
  // value 'b=c'. A later duplicate name overwrites an earlier one.
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    if (const auto eq = text.find('='); eq != std::string::npos) env[text.substr(0, eq)] = text.substr(eq + 1);
  }
  return env;
}

// The write end of the pipe goes to Xvfb by its descriptor number. The parent closes its own copy
// right after the start, so the read below sees end of file if the server ends without writing.
VirtualDisplay::VirtualDisplay(const std::filesystem::path& capture_dir) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  // -displayfd picks a free display and writes its number once the server is ready.
  // -noreset: by default the server regenerates when its last client leaves, and
  // a client connecting meanwhile is never served (a program started again right
  // after the last one ended would wait for ever).
  server_ = std::make_unique<ChildProcess>(
      "/usr/bin/Xvfb",
      std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1000x24",
                               "-nolisten", "tcp", "-noreset"},
      process_environment(), capture_dir);
  ::close(fds[1]);
  // Bytes are read one at a time until a newline, end of file, a read error, or 60 s with no new
  // byte. Each byte restarts the 60 s wait, so the whole wait can be longer than a minute. If the
  // server writes '7\n', name_ becomes ':7'.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c = 0;
  while (::poll(&p, 1, 60000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not name its display within 60 s");
  name_ = ":" + number;
  // The handler is process-wide and set before the connection opens, so even the first requests go
  // through it.
  XSetErrorHandler(ignore_vanished_windows);
  display_ = XOpenDisplay(name_.c_str());
  if (!display_) throw std::runtime_error("cannot open " + name_);
}

VirtualDisplay::~VirtualDisplay() {
  if (display_) XCloseDisplay(display_);
  // server_ is always set here, because a constructor that failed before creating it threw, and
  // then no destructor runs.
  server_->send_signal(SIGTERM);
  // A server that ignores SIGTERM is killed by the wait itself; a destructor has no test to fail.
  static_cast<void>(server_->wait(std::chrono::seconds(10)));
}

double WindowPixels::share_of(std::uint32_t colour) const {
  // An empty image gives 0 instead of dividing by zero. For example, 3 matching pixels out of 4
  // give 0.75.
  if (rgb.empty()) return 0;
  return static_cast<double>(std::count(rgb.begin(), rgb.end(), colour)) / static_cast<double>(rgb.size());
}

std::uint32_t WindowPixels::commonest() const {
  // Colours are counted in an ordered map. max_element keeps the first maximum it meets, so on a
  // tie the numerically smallest colour wins. No pixels gives 0, the same value as black.
  std::map<std::uint32_t, std::size_t> counts;
  for (const auto colour : rgb) ++counts[colour];
  const auto top = std::max_element(counts.begin(), counts.end(),
                                    [](const auto& a, const auto& b) { return a.second < b.second; });
  return top == counts.end() ? 0 : top->first;
}

// The first matching child in bottom-to-top stacking order wins. Map state is not checked, so an
// unmapped window can be found.
std::optional<Window> VirtualDisplay::find_window(const std::string& title) {
  // Qt also names its 1x1 group-leader window after the application.
  return find_top_level(title, [](const XWindowAttributes& attributes) { return attributes.width > 1; });
}

std::optional<Window> VirtualDisplay::find_window(const std::string& title, int width, int height) {
  // Both sizes must match exactly and the window must be viewable now, so unmapped or iconified
  // windows never match.
  return find_top_level(title, [&](const XWindowAttributes& attributes) {
    return attributes.map_state == IsViewable && attributes.width == width && attributes.height == height;
  });
}

std::optional<Window> VirtualDisplay::find_top_level(const std::string& title,
                                                     const std::function<bool(const XWindowAttributes&)>& fits) {
  Window root_return = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::optional<Window> found;
  // Only direct children of the root are searched. A failed query gives no window.
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children, &count)) return found;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    // XFetchName reads WM_NAME. Windows without a name, or windows that vanished, are skipped. A
    // returned name must be freed with XFree.
    if (XFetchName(display_, children[i], &name) && name) {
      XWindowAttributes attributes{};
      // The title is compared byte for byte. Attributes are read only for a matching title, and
      // the filter sees them only if that read succeeded.
      if (title == name && XGetWindowAttributes(display_, children[i], &attributes) && fits(attributes)) {
        found = children[i];
      }
      XFree(name);
    }
  }
  // children can be null when the root has no children.
  if (children) XFree(children);
  return found;
}

std::optional<WindowPixels> VirtualDisplay::pixels(Window window) {
  XWindowAttributes attributes{};
  // A window that is gone or not viewable gives no pixels, since XGetImage cannot read it.
  if (!XGetWindowAttributes(display_, window, &attributes) || attributes.map_state != IsViewable) return std::nullopt;
  // Only the part on the screen can be read (a larger rectangle answers BadMatch).
  int left = 0;
  int top = 0;
  Window child = 0;
  const Window root = DefaultRootWindow(display_);
  // left and top are the window's origin in root coordinates. They are negative when the window
  // starts off the screen.
  if (!XTranslateCoordinates(display_, window, root, 0, 0, &left, &top, &child)) return std::nullopt;
  const int screen_width = DisplayWidth(display_, DefaultScreen(display_));
  const int screen_height = DisplayHeight(display_, DefaultScreen(display_));
  // Clip to the screen. A 400x300 window at (-50, 900) on a 1600x1000 screen gives x0=50 and y0=0,
  // width=min(400, 1650)-50=350 and height=min(300, 100)-0=100. So a 350x100 rectangle starting at
  // window point (50, 0) is read.
  const int x0 = std::max(0, -left);
  const int y0 = std::max(0, -top);
  const int width = std::min(attributes.width, screen_width - left) - x0;
  const int height = std::min(attributes.height, screen_height - top) - y0;
  if (width <= 0 || height <= 0) return std::nullopt;
  // Unmapped meanwhile: BadMatch, no image.
  XImage* image = XGetImage(display_, window, x0, y0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  // Scales each channel to 0-255 whatever the width of its mask. The lowest set bit gives the
  // shift, and mask>>shift gives the channel's maximum. With mask 0xFF0000 and pixel 0x336699,
  // shift is 16, max is 255 and red is 0x33. A 5-bit mask 0xF800 with all bits set gives
  // 31*255/31=255. A zero mask returns 0 before __builtin_ctzl, which has no defined result for 0.
  const auto channel = [](unsigned long pixel, unsigned long mask) -> std::uint32_t {
    if (mask == 0) return 0;
    const int shift = __builtin_ctzl(mask);
    const unsigned long max = mask >> shift;
    return static_cast<std::uint32_t>(((pixel & mask) >> shift) * 255 / max);
  };
  WindowPixels out;
  out.width = width;
  out.height = height;
  out.depth = attributes.depth;
  out.rgb.reserve(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      // Packs the channels as 0xRRGGBB; any bits outside the three masks are dropped.
      out.rgb.push_back(channel(pixel, image->red_mask) << 16 | channel(pixel, image->green_mask) << 8 |
                        channel(pixel, image->blue_mask));
    }
  }
  XDestroyImage(image);
  return out;
}

void VirtualDisplay::request_close(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With no event mask, XSendEvent delivers the event to the client that created the window.
  // data.l[0] names the protocol and l[1] its timestamp. XFlush sends the request at once, since
  // nothing here waits for a reply.
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
}

void VirtualDisplay::iconify(Window window) {
  // XIconifyWindow only sends a request, so XFlush pushes it to the server now.
  XIconifyWindow(display_, window, DefaultScreen(display_));
  XFlush(display_);
}

bool VirtualDisplay::is_viewable(Window window) {
  XWindowAttributes attributes{};
  // A window that no longer exists reads as not viewable, because the tolerant handler turns
  // BadWindow into a 0 return.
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
  // The last viewable child in XQueryTree's bottom-to-top order is the topmost. So the window
  // counts only if it is a viewable direct child of the root above every other viewable one. Each
  // child costs one round trip.
  for (unsigned i = 0; i < count; ++i) {  // bottom to top
    if (is_viewable(children[i])) top = children[i];
  }
  if (children) XFree(children);
  return top == window;
}

void VirtualDisplay::focus_window_of_our_own() {
  // Mapping a window of this connection on top moves the focus away from the program under test.
  // The window is never destroyed and lives until the connection closes.
  const Window own = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 50, 50, 0, 0, 0);
  XMapRaised(display_, own);
  XSync(display_, False);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Waits up to 30 s for the map to take effect, because XSetInputFocus on a window that is not
  // yet viewable fails with BadMatch, which the handler only prints. After the timeout the focus
  // is set anyway.
  while (!is_viewable(own) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  XSetInputFocus(display_, own, RevertToParent, CurrentTime);
  XSync(display_, False);
}

}  // namespace corvane::test
