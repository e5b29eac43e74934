#pragma once
// An Xvfb server of the test's own, for tests that start the windowed program,
// and the few X11 requests those tests make of it.
#include <X11/Xlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "support/child_process.hpp"

namespace corvane::test {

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
  // A polite close request, as a window manager's close button sends it.
  void request_close(Window window);
  void iconify(Window window);
  bool is_viewable(Window window);
  // Whether the window is the topmost mapped top-level window.
  bool is_topmost(Window window);
  // A small window of the test's own that takes the input focus.
  void focus_window_of_our_own();

 private:
  std::unique_ptr<ChildProcess> server_;
  std::string name_;
  Display* display_ = nullptr;
};

}  // namespace corvane::test
