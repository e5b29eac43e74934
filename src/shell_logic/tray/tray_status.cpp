/*
 * Maps the core's state name to the tray's status text and hands it to the shell, writing a
 * diagnostic line first.
 */
#include "shell_logic/tray/tray_status.hpp"

#include <string>

#include "shell_logic/tray/tray_records.hpp"
#include "diag/diagnostic_log.hpp"
#include "log/log.hpp"

namespace corvane::core {

// Any state not matched here, including an empty one, reads as plain offline.
std::string_view tray_status_text(std::string_view state) {
  if (state == "starting") return "Status: starting\u2026";
  if (state == "ready") return "Status: connected";
  if (state == "restart-exhausted") return "Status: offline (relaunch failed)";
  return "Status: offline";
}

void update_tray_status_line(App& app, std::string_view state) {
  diag::append_diagnostic_line("core", "state", state);
  // Without a registered TrayStatusItem only the diagnostic line is written; a failed set is
  // logged, not returned.
  if (!app.state().get<TrayStatusItem>()) return;
  if (auto set = app.shell().set_tray_status_text(tray_status_text(state)); !set) {
    log::warn(log::kTargetTray, "tray status update failed: " + set.error());
  }
}

}  // namespace corvane::core
