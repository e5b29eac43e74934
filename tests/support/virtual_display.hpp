#pragma once
// An Xvfb server of the test's own, for tests that start the windowed program,
// and the few X11 requests those tests make of it.
#include <X11/Xlib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.hpp"

namespace corvane::test {

// What the X server holds in a window's area: 0xRRGGBB per pixel, row by row.
struct WindowPixels {
  int width = 0;
  int height = 0;
  int depth = 0;  // of the window's visual: 32 is an ARGB one
  std::vector<std::uint32_t> rgb;

  // The share of pixels of exactly this colour.
  double share_of(std::uint32_t colour) const;
  // The colour most pixels have.
  std::uint32_t commonest() const;
};

// The test process's own environment, as a starting point for a child's.
std::map<std::string, std::string> process_environment();

class VirtualDisplay {
 public:
  // Xvfb's own output goes to files in capture_dir.
  explicit VirtualDisplay(const std::filesystem::path& capture_dir);
  ~VirtualDisplay();
  const std::string& name() const { return name_; }  // ":N"

  // The top-level window with this exact title (not Qt's 1x1 group leader).
  std::optional<Window> find_window(const std::string& title);
  // The viewable top-level window with this title and size.
  std::optional<Window> find_window(const std::string& title, int width, int height);
  // The pixels of the window's part on the screen, as the X server holds them: with no
  // compositing manager running, what the user sees there.
  std::optional<WindowPixels> pixels(Window window);
  // A polite close request, as a window manager's close button sends it.
  void request_close(Window window);
  void iconify(Window window);
  bool is_viewable(Window window);
  // Whether the window is the topmost mapped top-level window.
  bool is_topmost(Window window);
  // A small window of the test's own that takes the input focus.
  void focus_window_of_our_own();

 private:
  std::optional<Window> find_top_level(const std::string& title,
                                       const std::function<bool(const XWindowAttributes&)>& fits);

  std::unique_ptr<ChildProcess> server_;
  std::string name_;
  Display* display_ = nullptr;
};

}  // namespace corvane::test
