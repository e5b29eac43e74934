#pragma once
// The narrow surface through which GUI-free code reaches the windowing shell.
// Window operations answer false when the window does not exist or the step failed.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/file_dialog.hpp"
#include "app/shell_reply.hpp"
#include "json/page_json.hpp"

namespace corvane {

struct TrayMenuItemSpec {
  std::string id;
  std::string text;
  bool enabled = true;
};

// The open-one-file dialog: one named filter, nothing else set (no title, no folder).
struct OpenFileDialogRequest {
  FileDialogFilter filter;
  std::string title;  // empty: the dialog's own title
};

using ClipboardWriteResult = std::expected<void, std::string>;
using ClipboardReadResult = std::expected<std::string, std::string>;

class ShellInterface {
 public:
  virtual ~ShellInterface() = default;

  // Delivers a named event to every window, or only to windows with the given
  // label. The payload reaches the page with its members in their written order.
  virtual void emit_event(std::string_view name, const PageJson& payload,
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

  // The tray menu, built once at start-up; a shell without a tray accepts it and
  // shows nothing.
  virtual std::expected<void, std::string> create_tray_menu(const std::vector<TrayMenuItemSpec>&) { return {}; }
  // Shows the tray icon with that menu; the error says why there is no tray.
  virtual std::expected<void, std::string> create_tray_icon() { return {}; }
  // A disabled line at `position` among the menu's items, and its removal by id.
  virtual std::expected<void, std::string> insert_tray_menu_item(std::size_t, std::string_view, std::string_view) {
    return {};
  }
  virtual std::expected<void, std::string> remove_tray_menu_item(std::string_view) { return {}; }

  virtual bool has_window(std::string_view) const { return false; }
  // Whether the window is shown; none when it does not exist or cannot say.
  virtual std::optional<bool> window_visible(std::string_view) const { return std::nullopt; }
  // Builds the hidden popover window "tray"; a shell without windows cannot.
  virtual std::expected<void, std::string> build_tray_popover() {
    return std::unexpected(std::string("this shell has no windows"));
  }
  // Moves the popover next to the tray icon, shows and focuses it; failures are ignored.
  virtual void position_tray_popover() {}
  // Whether the tray icon "corvane-tray" exists; a shell without a tray has none.
  virtual bool tray_available() const { return false; }

  // Asks the user where to save a file and answers through `reply` (see
  // file_dialog.hpp). A shell without windows drops the reply: "channel closed".
  virtual void save_file_dialog(SaveFileDialogRequest, FileDialogReply) {}

  // The system clipboard as plain text. The reply may come on any thread; errors are
  // the clipboard's own texts. A shell without a clipboard answers an error.
  virtual void clipboard_write_text(std::string, ShellReply<ClipboardWriteResult> reply) {
    reply(std::unexpected(std::string("this shell has no clipboard")));
  }
  virtual void clipboard_read_text(ShellReply<ClipboardReadResult> reply) {
    reply(std::unexpected(std::string("this shell has no clipboard")));
  }
  // Asks the user for one existing file and answers through `reply` (see
  // file_dialog.hpp); it does not wait for the user. A shell without windows drops
  // the reply: "channel closed".
  virtual void open_file_dialog(OpenFileDialogRequest, FileDialogReply) {}
};

}  // namespace corvane
