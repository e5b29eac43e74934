#pragma once
// The tray menu's status line, following the core's state.
#include <string_view>

#include "app/app.hpp"

namespace corvane::core {

// "Status: starting…", "Status: connected", "Status: offline (relaunch failed)"
// or "Status: offline".
std::string_view tray_status_text(std::string_view state);

// Writes the diagnostic line "core state <state>" on the calling thread, then
// sets the status item's text when the tray's status item is registered (the
// shell carries the change to its GUI thread and does not wait for it).
void update_tray_status_line(App& app, std::string_view state);

}  // namespace corvane::core
