#pragma once
// The windowing shell behind ShellInterface. Qt objects live on the GUI thread;
// calls from other threads are posted there and never waited for.
#include <QObject>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "app/app.hpp"
#include "app/shell_interface.hpp"
#include "webui/app_context.hpp"
#include "json/page_json.hpp"

class QColor;

namespace corvane::shell {

class ProfileProvider;
class TrayHost;
class WebWindow;

struct WebWindowSpec {
  std::string label;
  std::string url;  // on the application's origin
  QString title;
};

class QtShell : public QObject, public ShellInterface {
  Q_OBJECT
 public:
  QtShell(const context::AppContext& context, std::filesystem::path data_dir,
          std::optional<std::filesystem::path> acceptance_dir);
  ~QtShell() override;

  void attach(std::weak_ptr<App> app);

  // Creates a hidden window with its own page, profile and bridge (GUI thread).
  // Every window of the program is made here, so the profile rule covers all.
  WebWindow* create_window(const WebWindowSpec& spec, const QColor& background);
  WebWindow* window(const std::string& label) const;

  // Deletes every window and profile; must run before the application object ends.
  void shut_down();

  void emit_event(std::string_view name, const PageJson& payload,
                  std::optional<std::string> only_label) override;
  bool show_window(std::string_view label) override;
  bool hide_window(std::string_view label) override;
  bool focus_window(std::string_view label) override;
  bool unminimize_window(std::string_view label) override;
  bool request_exit(int code) override;

  std::expected<void, std::string> set_tray_status_text(std::string_view text) override;
  std::expected<void, std::string> create_tray_menu(const std::vector<TrayMenuItemSpec>& items) override;
  std::expected<void, std::string> create_tray_icon() override;
  std::expected<void, std::string> insert_tray_menu_item(std::size_t position, std::string_view id,
                                                         std::string_view text) override;
  std::expected<void, std::string> remove_tray_menu_item(std::string_view id) override;
  bool has_window(std::string_view label) const override;
  std::optional<bool> window_visible(std::string_view label) const override;
  std::expected<void, std::string> build_tray_popover() override;
  void position_tray_popover() override;
  bool tray_available() const override { return tray_icon_shown_.load(); }
  void save_file_dialog(SaveFileDialogRequest request, FileDialogReply reply) override;

  // Run on the GUI thread by a queued call; the reply is given there.
  void clipboard_write_text(std::string text, ShellReply<ClipboardWriteResult> reply) override;
  void clipboard_read_text(ShellReply<ClipboardReadResult> reply) override;
  // A window-modal QFileDialog over the main window, opened with open(); closing
  // the program with the dialog up drops the reply ("channel closed").
  void open_file_dialog(OpenFileDialogRequest request, FileDialogReply reply) override;

 private:
  bool on_window(std::string_view label, std::function<void(WebWindow&)> step);

  const context::AppContext& context_;
  std::weak_ptr<App> app_;
  ProfileProvider* profiles_;
  TrayHost* tray_;
  std::map<std::string, WebWindow*> windows_;  // GUI thread only
  mutable std::mutex labels_mutex_;
  std::set<std::string, std::less<>> labels_;  // readable from any thread
  bool shut_down_ = false;
  std::atomic<bool> tray_icon_shown_{false};  // the icon is up; read from any thread
};

}  // namespace corvane::shell
