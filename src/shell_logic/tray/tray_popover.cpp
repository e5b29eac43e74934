/*
 * Toggles the tray popover on a left click and remembers when it last hid on losing the focus, so
 * that a click which caused that focus loss does not reopen it. One process-wide HiddenAt record,
 * behind its own mutex, holds that moment and the clock that both handlers read.
 * on_popover_focus_lost writes the moment, and on_tray_icon_click reads it through
 * hid_itself_just_now.
 */
#include "shell_logic/tray/tray_popover.hpp"

#include <mutex>
#include <optional>

#include "shell_logic/tray/tray_records.hpp"
#include "log/log.hpp"

namespace corvane::core {
namespace {

using TimePoint = std::chrono::steady_clock::time_point;

// The clock can be replaced through set_popover_clock, so tests can fix the time that both
// handlers see.
struct HiddenAt {
  std::mutex mutex;
  std::optional<TimePoint> time;
  PopoverClock clock = [] { return std::chrono::steady_clock::now(); };
};

// POPOVER_HIDDEN_AT: the moment the popover last hid itself on losing the focus.
HiddenAt& popover_hidden_at() {
  static HiddenAt hidden_at;
  return hidden_at;
}

TimePoint now() {
  auto& hidden = popover_hidden_at();
  std::lock_guard lock(hidden.mutex);
  return hidden.clock();
}

// Example: hidden at t, a click at t+399 ms is swallowed and one at t+400 ms reopens the popover;
// with no recorded hide, the click always goes through.
bool hid_itself_just_now(TimePoint at) {
  auto& hidden = popover_hidden_at();
  std::lock_guard lock(hidden.mutex);
  return hidden.time && at - *hidden.time < kPopoverReopenGuard;
}

}  // namespace

void on_tray_icon_click(const AppHandle& app) {
  auto& shell = app->shell();
  if (!shell.has_window(kTrayWindowLabel)) {
    // The first click only builds and positions the popover; if the build fails, the failure is
    // logged and the click ends there.
    if (auto built = shell.build_tray_popover(); !built) {
      log::warn(log::kTargetTray, "tray popover unavailable: " + built.error());
      return;
    }
    shell.position_tray_popover();
    return;
  }
  if (shell.window_visible(kTrayWindowLabel).value_or(false)) {
    shell.hide_window(kTrayWindowLabel);
    return;
  }
  if (hid_itself_just_now(now())) return;
  shell.position_tray_popover();
}

void on_popover_focus_lost(const AppHandle& app) {
  // The time is read before the lock is taken, because now() locks the same non-recursive mutex.
  const auto at = now();
  {
    auto& hidden = popover_hidden_at();
    std::lock_guard lock(hidden.mutex);
    hidden.time = at;
  }
  app->shell().hide_window(kTrayWindowLabel);
}

void set_popover_clock(PopoverClock clock) {
  auto& hidden = popover_hidden_at();
  std::lock_guard lock(hidden.mutex);
  hidden.clock = std::move(clock);
}

void clear_popover_hidden_at() {
  auto& hidden = popover_hidden_at();
  std::lock_guard lock(hidden.mutex);
  hidden.time.reset();
}

}  // namespace corvane::core
