#pragma once
// The tray menu's status line, following the core's state.
#include <string_view>

#include "app/shell_interface.hpp"

namespace corvane::core {

// "Status: starting…", "Status: connected", "Status: offline (relaunch failed)"
// or "Status: offline".
std::string_view tray_status_text(std::string_view state);

// Writes the diagnostic line "core state <state>", then sets the status item's text.
void update_tray_status_line(ShellInterface& shell, std::string_view state);

}  // namespace corvane::core
