/*
 * Implements a shell with no windows for tests. It records calls in a mutex-guarded list and keeps
 * just enough state to answer: built and visible flags for the "tray" popover, the tray menu
 * items, clipboard text, and queues of scripted answers for the open and save dialogs. Tests set
 * failures through setters (tray icon, popover build, clipboard read and write) before running the
 * code under test, then read calls(), tray_menu() and the popover state. Window steps are recorded
 * and fail, except hiding a built tray popover. Clipboard and dialog replies run after mutex_ is
 * released.
 */
#include "support/headless_shell.hpp"

#include <algorithm>

namespace corvane {

// Every recording method appends through here, so calls() gives one ordered list across all
// threads.
void HeadlessShell::record(ShellCall call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

// Returns a copy, so a caller can iterate while other threads keep recording.
std::vector<ShellCall> HeadlessShell::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void HeadlessShell::emit_event(std::string_view name, const PageJson& payload,
                               std::optional<std::string> only_label) {
  // The payload is stored as plain json for comparison in tests, with the target label kept beside
  // it.
  record({ShellCall::Kind::EmitEvent, std::string(name), nlohmann::json(payload), std::move(only_label)});
}

// There are no windows, so every window step fails after being recorded.
bool HeadlessShell::record_window_step(ShellCall::Kind kind, std::string_view label) {
  record({kind, std::string(label), {}, {}});
  return false;
}

bool HeadlessShell::show_window(std::string_view label) { return record_window_step(ShellCall::Kind::ShowWindow, label); }
// record locks mutex_ itself, so the step is recorded before this function takes the lock.
bool HeadlessShell::hide_window(std::string_view label) {
  record_window_step(ShellCall::Kind::HideWindow, label);
  std::lock_guard lock(mutex_);
  // Only the built "tray" popover can be hidden. Any other label, or a popover not yet built,
  // answers false while still being recorded.
  if (label != "tray" || !popover_built_) return false;
  popover_visible_ = false;
  return true;
}
bool HeadlessShell::focus_window(std::string_view label) {
  return record_window_step(ShellCall::Kind::FocusWindow, label);
}
bool HeadlessShell::unminimize_window(std::string_view label) {
  return record_window_step(ShellCall::Kind::UnminimizeWindow, label);
}

// When an exit hook is set, it decides the answer; otherwise the request succeeds.
bool HeadlessShell::request_exit(int code) {
  record({ShellCall::Kind::RequestExit, {}, {}, {}, code});
  return on_exit_ ? on_exit_(code) : true;
}

// Recorded before locking, for the same reason as in hide_window, then the menu is updated under
// the lock.
std::expected<void, std::string> HeadlessShell::set_tray_status_text(std::string_view text) {
  record({ShellCall::Kind::TrayStatusText, std::string(text), {}, {}});
  std::lock_guard lock(mutex_);
  // set_tray_status_text_in_menu does not lock, so it must only run while mutex_ is held.
  return set_tray_status_text_in_menu(text);
}

std::expected<void, std::string> HeadlessShell::create_tray_menu(const std::vector<TrayMenuItemSpec>& items) {
  std::lock_guard lock(mutex_);
  // Replaces any earlier menu wholesale and never fails.
  tray_menu_ = items;
  return {};
}

std::expected<void, std::string> HeadlessShell::create_tray_icon() {
  std::lock_guard lock(mutex_);
  // A configured error fails every create_tray_icon call. Success keeps no icon state.
  if (tray_icon_error_) return std::unexpected(*tray_icon_error_);
  return {};
}

std::expected<void, std::string> HeadlessShell::insert_tray_menu_item(std::size_t position, std::string_view id,
                                                                      std::string_view text) {
  std::lock_guard lock(mutex_);
  // Clamps the position to the end, so an index past the end appends: with 3 items, position 7
  // inserts at 3.
  position = std::min(position, tray_menu_.size());
  tray_menu_.insert(tray_menu_.begin() + static_cast<std::ptrdiff_t>(position),
                    TrayMenuItemSpec{std::string(id), std::string(text), false});
  return {};
}

std::expected<void, std::string> HeadlessShell::remove_tray_menu_item(std::string_view id) {
  std::lock_guard lock(mutex_);
  // Removes every item with this id, and nothing when none matches; it always succeeds.
  std::erase_if(tray_menu_, [&](const TrayMenuItemSpec& item) { return item.id == id; });
  return {};
}

// Rewrites every item whose id is "status". Without such an item nothing changes, and the call
// still succeeds.
std::expected<void, std::string> HeadlessShell::set_tray_status_text_in_menu(std::string_view text) {
  for (auto& item : tray_menu_) {
    if (item.id == "status") item.text = text;
  }
  return {};
}

bool HeadlessShell::has_window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  // Only "tray" can exist, and only after a successful build.
  return label == "tray" && popover_built_;
}

std::optional<bool> HeadlessShell::window_visible(std::string_view label) const {
  std::lock_guard lock(mutex_);
  // nullopt for any other label and before the build; callers read it with value_or(false).
  if (label != "tray" || !popover_built_) return std::nullopt;
  return popover_visible_;
}

std::expected<void, std::string> HeadlessShell::build_tray_popover() {
  // The build is recorded even when scripted to fail; on failure popover_built_ stays false, so
  // later placement shows nothing.
  record({ShellCall::Kind::BuildPopover, "tray", {}, {}});
  std::lock_guard lock(mutex_);
  if (popover_build_error_) return std::unexpected(*popover_build_error_);
  popover_built_ = true;
  return {};
}

void HeadlessShell::position_tray_popover() {
  // Placement makes the popover visible only once it is built; otherwise it is merely recorded.
  record({ShellCall::Kind::PositionPopover, "tray", {}, {}});
  std::lock_guard lock(mutex_);
  if (popover_built_) popover_visible_ = true;
}

std::vector<TrayMenuItemSpec> HeadlessShell::tray_menu() const {
  std::lock_guard lock(mutex_);
  return tray_menu_;
}

void HeadlessShell::set_tray_icon_error(std::string error) {
  std::lock_guard lock(mutex_);
  tray_icon_error_ = std::move(error);
}

void HeadlessShell::set_popover_build_error(std::string error) {
  std::lock_guard lock(mutex_);
  popover_build_error_ = std::move(error);
}

void HeadlessShell::save_file_dialog(SaveFileDialogRequest request, FileDialogReply reply) {
  // The dialog's filter is kept as json in the recorded call, labelled with the proposed file
  // name.
  nlohmann::json filter = {{"name", request.filter.name}, {"extensions", request.filter.extensions}};
  record({ShellCall::Kind::SaveFileDialog, request.proposed_name, std::move(filter), {}});
  std::optional<FileDialogAnswer> answer;
  {
    std::lock_guard lock(mutex_);
    // Each dialog takes the front of its script. A queued nullopt, like an empty queue, leaves
    // reply uncalled, so the caller never gets an answer.
    if (!save_dialog_script_.empty()) {
      answer = std::move(save_dialog_script_.front());
      save_dialog_script_.pop_front();
    }
  }
  // reply runs after the lock is released, so it can call back into the shell.
  if (answer) reply(std::move(*answer));
}

void HeadlessShell::script_save_dialog(std::optional<FileDialogAnswer> answer) {
  std::lock_guard lock(mutex_);
  save_dialog_script_.push_back(std::move(answer));
}

void HeadlessShell::clipboard_write_text(std::string text, ShellReply<ClipboardWriteResult> reply) {
  // unique_lock so the mutex can be released before reply runs.
  std::unique_lock lock(mutex_);
  // A configured write error wins and leaves the stored text unchanged.
  if (clipboard_write_error_) {
    auto error = *clipboard_write_error_;
    lock.unlock();
    reply(std::unexpected(std::move(error)));
    return;
  }
  clipboard_ = std::move(text);
  lock.unlock();
  reply({});
}

void HeadlessShell::clipboard_read_text(ShellReply<ClipboardReadResult> reply) {
  std::unique_lock lock(mutex_);
  // A read error comes first, then any stored text; with neither, the answer is a "no text on the
  // clipboard" error.
  ClipboardReadResult answer = clipboard_read_error_ ? ClipboardReadResult(std::unexpected(*clipboard_read_error_))
                               : clipboard_ ? ClipboardReadResult(*clipboard_)
                                            : ClipboardReadResult(std::unexpected(std::string("no text on the clipboard")));
  lock.unlock();
  reply(std::move(answer));
}

void HeadlessShell::open_file_dialog(OpenFileDialogRequest request, FileDialogReply reply) {
  nlohmann::json filter = {{"name", request.filter.name}, {"extensions", request.filter.extensions}};
  // The title is added only when non-empty, so an untitled dialog records just name and
  // extensions.
  if (!request.title.empty()) filter["title"] = request.title;
  // Unlike the save dialog, the recorded label here is the filter's name.
  record({ShellCall::Kind::OpenFileDialog, request.filter.name, std::move(filter), {}});
  std::optional<FileDialogAnswer> answer;
  {
    std::lock_guard lock(mutex_);
    if (!open_dialog_script_.empty()) {
      answer = std::move(open_dialog_script_.front());
      open_dialog_script_.pop_front();
    }
  }
  if (answer) reply(std::move(*answer));
}

// Setting nullopt empties the clipboard, so the next read fails with "no text on the clipboard".
void HeadlessShell::set_clipboard_text(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  clipboard_ = std::move(text);
}

std::optional<std::string> HeadlessShell::clipboard_text() const {
  std::lock_guard lock(mutex_);
  return clipboard_;
}

void HeadlessShell::set_clipboard_write_error(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  clipboard_write_error_ = std::move(error);
}

void HeadlessShell::set_clipboard_read_error(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  clipboard_read_error_ = std::move(error);
}

void HeadlessShell::script_open_dialog(std::optional<FileDialogAnswer> answer) {
  std::lock_guard lock(mutex_);
  // Answers are consumed in the order they were queued, one per open_file_dialog call.
  open_dialog_script_.push_back(std::move(answer));
}

}  // namespace corvane
