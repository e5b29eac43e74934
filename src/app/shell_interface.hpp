#pragma once
// The narrow surface through which GUI-free code reaches the windowing shell.
// Window operations answer false when the window does not exist or the step failed.
#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

class ShellInterface {
 public:
  virtual ~ShellInterface() = default;

  // Delivers a named event to every window, or only to windows with the given label.
  virtual void emit_event(std::string_view name, const nlohmann::json& payload,
                          std::optional<std::string> only_label) = 0;
  virtual bool show_window(std::string_view label) = 0;
  virtual bool hide_window(std::string_view label) = 0;
  virtual bool focus_window(std::string_view label) = 0;
  virtual bool unminimize_window(std::string_view label) = 0;
  // Asks the event loop to end with the code; false when the loop cannot take the request.
  virtual bool request_exit(int code) = 0;
  // Sets the text of the tray menu's status item. A shell without a tray has
  // nothing to set and succeeds.
  virtual std::expected<void, std::string> set_tray_status_text(std::string_view) { return {}; }
  // Whether the tray icon "corvane-tray" exists; a shell without a tray has none.
  virtual bool tray_available() const { return false; }
};

}  // namespace corvane
