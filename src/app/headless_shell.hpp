#pragma once
// A shell without windows: it records every call in order. Tests inspect the
// record; the program uses it until it has windows, with the exit request
// forwarded to whoever runs the event loop.
#include <functional>
#include <mutex>
#include <vector>

#include "app/shell_interface.hpp"

namespace corvane {

struct ShellCall {
  enum class Kind { EmitEvent, ShowWindow, HideWindow, FocusWindow, UnminimizeWindow, RequestExit, TrayStatusText };
  Kind kind;
  std::string name;  // event name, window label or tray status text
  nlohmann::json payload;
  std::optional<std::string> only_label;
  int exit_code = 0;
};

class HeadlessShell : public ShellInterface {
 public:
  using ExitHandler = std::function<bool(int code)>;

  HeadlessShell() = default;
  explicit HeadlessShell(ExitHandler on_exit) : on_exit_(std::move(on_exit)) {}

  void emit_event(std::string_view name, const nlohmann::json& payload,
                  std::optional<std::string> only_label) override;
  bool show_window(std::string_view label) override;
  bool hide_window(std::string_view label) override;
  bool focus_window(std::string_view label) override;
  bool unminimize_window(std::string_view label) override;
  bool request_exit(int code) override;
  std::expected<void, std::string> set_tray_status_text(std::string_view text) override;

  std::vector<ShellCall> calls() const;

 private:
  void record(ShellCall call);
  bool record_window_step(ShellCall::Kind kind, std::string_view label);

  ExitHandler on_exit_;
  mutable std::mutex mutex_;
  std::vector<ShellCall> calls_;
};

}  // namespace corvane
