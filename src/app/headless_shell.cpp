#include "app/headless_shell.hpp"

namespace corvane {

void HeadlessShell::record(ShellCall call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

std::vector<ShellCall> HeadlessShell::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void HeadlessShell::emit_event(std::string_view name, const nlohmann::json& payload,
                               std::optional<std::string> only_label) {
  record({ShellCall::Kind::EmitEvent, std::string(name), payload, std::move(only_label)});
}

// There are no windows, so every window step fails after being recorded.
bool HeadlessShell::show_window(std::string_view label) {
  record({ShellCall::Kind::ShowWindow, std::string(label), {}, {}});
  return false;
}

bool HeadlessShell::hide_window(std::string_view label) {
  record({ShellCall::Kind::HideWindow, std::string(label), {}, {}});
  return false;
}

bool HeadlessShell::focus_window(std::string_view label) {
  record({ShellCall::Kind::FocusWindow, std::string(label), {}, {}});
  return false;
}

bool HeadlessShell::unminimize_window(std::string_view label) {
  record({ShellCall::Kind::UnminimizeWindow, std::string(label), {}, {}});
  return false;
}

bool HeadlessShell::request_exit(int code) {
  record({ShellCall::Kind::RequestExit, {}, {}, {}, code});
  return on_exit_ ? on_exit_(code) : true;
}

}  // namespace corvane
