/*
 * Records each shell call as a ShellCall in one list guarded by a mutex, in the order the calls
 * arrive, and calls() returns a copy of that list taken under the same lock. Window steps record
 * and then report failure, the tray text records and succeeds, and an exit request records before
 * the optional exit handler decides the answer.
 */
#include "app/headless_shell.hpp"

namespace corvane {

void HeadlessShell::record(ShellCall call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

std::vector<ShellCall> HeadlessShell::calls() const {
  std::lock_guard lock(mutex_);
  // Returns by value, so callers can inspect the record without holding the lock while other
  // threads keep appending.
  return calls_;
}

void HeadlessShell::emit_event(std::string_view name, const nlohmann::json& payload,
                               std::optional<std::string> only_label) {
  record({ShellCall::Kind::EmitEvent, std::string(name), payload, std::move(only_label)});
}

// There are no windows, so every window step fails after being recorded.
bool HeadlessShell::record_window_step(ShellCall::Kind kind, std::string_view label) {
  record({kind, std::string(label), {}, {}});
  return false;
}

bool HeadlessShell::show_window(std::string_view label) { return record_window_step(ShellCall::Kind::ShowWindow, label); }
bool HeadlessShell::hide_window(std::string_view label) { return record_window_step(ShellCall::Kind::HideWindow, label); }
bool HeadlessShell::focus_window(std::string_view label) {
  return record_window_step(ShellCall::Kind::FocusWindow, label);
}
bool HeadlessShell::unminimize_window(std::string_view label) {
  return record_window_step(ShellCall::Kind::UnminimizeWindow, label);
}

bool HeadlessShell::request_exit(int code) {
  // Recorded before the handler runs, so the record holds the request whatever the handler does.
  record({ShellCall::Kind::RequestExit, {}, {}, {}, code});
  // Without a handler the request is accepted as true; with one, the handler's answer is returned.
  return on_exit_ ? on_exit_(code) : true;
}

std::expected<void, std::string> HeadlessShell::set_tray_status_text(std::string_view text) {
  record({ShellCall::Kind::TrayStatusText, std::string(text), {}, {}});
  return {};
}

}  // namespace corvane
