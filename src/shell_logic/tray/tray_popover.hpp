#pragma once
// The tray popover's toggle: a left click on the icon builds it the first time,
// hides it while shown, and shows it again unless it hid itself on losing the
// focus less than 400 ms ago (that focus loss was most likely this very click).
#include <chrono>
#include <functional>

#include "app/app.hpp"

namespace corvane::core {

inline constexpr std::chrono::milliseconds kPopoverReopenGuard{400};

using PopoverClock = std::function<std::chrono::steady_clock::time_point()>;

// A left click on the tray icon (the shell passes no other pointer event).
void on_tray_icon_click(const AppHandle& app);

// The popover lost the focus: remember when, and hide it.
void on_popover_focus_lost(const AppHandle& app);

// Test seams: the clock read by both handlers, and forgetting the last hide.
void set_popover_clock(PopoverClock clock);
void clear_popover_hidden_at();

}  // namespace corvane::core
