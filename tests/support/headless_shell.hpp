#pragma once
// A shell without windows: it records every call in order. Tests inspect the
// record; the program uses it until it has windows, with the exit request
// forwarded to whoever runs the event loop.
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "app/shell_interface.hpp"

namespace corvane {

struct ShellCall {
  enum class Kind {
    EmitEvent,
    ShowWindow,
    HideWindow,
    FocusWindow,
    UnminimizeWindow,
    RequestExit,
    TrayStatusText,
    BuildPopover,
    PositionPopover,
    SaveFileDialog,
    OpenFileDialog
  };
  Kind kind;
  std::string name;  // event name, window label, tray status text or proposed file name
  nlohmann::json payload;  // event payload; a dialog's filter {"name", "extensions"}
  std::optional<std::string> only_label;
  int exit_code = 0;
};

class HeadlessShell : public ShellInterface {
 public:
  using ExitHandler = std::function<bool(int code)>;

  HeadlessShell() = default;
  explicit HeadlessShell(ExitHandler on_exit) : on_exit_(std::move(on_exit)) {}

  void emit_event(std::string_view name, const PageJson& payload,
                  std::optional<std::string> only_label) override;
  bool show_window(std::string_view label) override;
  bool hide_window(std::string_view label) override;
  bool focus_window(std::string_view label) override;
  bool unminimize_window(std::string_view label) override;
  bool request_exit(int code) override;
  std::expected<void, std::string> set_tray_status_text(std::string_view text) override;

  // A tray menu kept as plain items; the popover is a window "tray" that exists
  // once built and is shown by placing it.
  std::expected<void, std::string> create_tray_menu(const std::vector<TrayMenuItemSpec>& items) override;
  std::expected<void, std::string> create_tray_icon() override;
  std::expected<void, std::string> insert_tray_menu_item(std::size_t position, std::string_view id,
                                                         std::string_view text) override;
  std::expected<void, std::string> remove_tray_menu_item(std::string_view id) override;
  bool has_window(std::string_view label) const override;
  std::optional<bool> window_visible(std::string_view label) const override;
  std::expected<void, std::string> build_tray_popover() override;
  void position_tray_popover() override;

  // Answers the oldest scripted answer; nothing scripted (or a scripted nullopt)
  // drops the reply, which the waiter reads as "channel closed".
  void save_file_dialog(SaveFileDialogRequest request, FileDialogReply reply) override;
  void script_save_dialog(std::optional<FileDialogAnswer> answer);
  // An in-memory clipboard; every reply is given at once on the caller's thread.
  void clipboard_write_text(std::string text, ShellReply<ClipboardWriteResult> reply) override;
  void clipboard_read_text(ShellReply<ClipboardReadResult> reply) override;
  // Records the call (name = the filter's name, payload {"name", "extensions"} and "title" when set) and
  // answers with the next scripted answer; nothing scripted, or a scripted nullopt,
  // drops the reply ("channel closed").
  void open_file_dialog(OpenFileDialogRequest request, FileDialogReply reply) override;

  std::vector<ShellCall> calls() const;
  std::vector<TrayMenuItemSpec> tray_menu() const;
  // Test switches: the tray icon cannot be shown, the popover cannot be built.
  void set_tray_icon_error(std::string error);
  void set_popover_build_error(std::string error);
  // Clipboard switches: what it holds (nothing: no text on it), and errors its
  // writes and reads answer from now on (nothing: they work).
  void set_clipboard_text(std::optional<std::string> text);
  std::optional<std::string> clipboard_text() const;
  void set_clipboard_write_error(std::optional<std::string> error);
  void set_clipboard_read_error(std::optional<std::string> error);
  void script_open_dialog(std::optional<FileDialogAnswer> answer);

 private:
  void record(ShellCall call);
  bool record_window_step(ShellCall::Kind kind, std::string_view label);
  std::expected<void, std::string> set_tray_status_text_in_menu(std::string_view text);  // mutex held

  ExitHandler on_exit_;
  mutable std::mutex mutex_;
  std::vector<ShellCall> calls_;
  std::vector<TrayMenuItemSpec> tray_menu_;
  std::optional<std::string> tray_icon_error_;
  std::optional<std::string> popover_build_error_;
  bool popover_built_ = false;
  bool popover_visible_ = false;
  std::deque<std::optional<FileDialogAnswer>> save_dialog_script_;
  std::optional<std::string> clipboard_;
  std::optional<std::string> clipboard_write_error_;
  std::optional<std::string> clipboard_read_error_;
  std::deque<std::optional<FileDialogAnswer>> open_dialog_script_;
};

}  // namespace corvane
