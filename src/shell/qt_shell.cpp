/*
 * Implements the shell on Qt. It owns the profile provider, the tray host and every web window by
 * label. windows_ is read and changed on the GUI thread only. labels_, guarded by labels_mutex_,
 * mirrors its keys so any thread can ask whether a window exists. Calls from other threads post
 * their work to the GUI thread through run_on_gui and report success before that work runs. The
 * expected order is construction, then attach, then create_window, then shut_down after the event
 * loop ends.
 */
#include "shell/qt_shell.hpp"

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMimeData>
#include <QStringList>
#include <QUrl>
#include <QPalette>
#include <QThread>
#include <QWebEnginePage>

#include "shell/command_bridge.hpp"
#include "shell/guarded_page.hpp"
#include "shell_logic/tray/tray_placement.hpp"
#include "shell_logic/tray/tray_records.hpp"
#include "webui/app_origin.hpp"
#include "shell/profiles.hpp"
#include "shell/theme.hpp"
#include "shell/tray_host.hpp"
#include "shell/web_window.hpp"
#include "shell_logic/window_events.hpp"

namespace corvane::shell {
namespace {

// This is false before the QApplication exists as well as off its thread.
bool on_gui_thread() { return qApp && QThread::currentThread() == qApp->thread(); }

// Runs the step now on the GUI thread, or posts it there from any other thread.
void run_on_gui(QObject* context, std::function<void()> step) {
  if (on_gui_thread()) {
    step();
    return;
  }
  // Queued, so the step runs later on the context object's thread. Callers get no result from the
  // step.
  QMetaObject::invokeMethod(context, std::move(step), Qt::QueuedConnection);
}

// Qt's filter syntax: "PDF documents (*.pdf)".
QString name_filter(const FileDialogFilter& filter) {
  // With extensions {"png","jpg"} and name "Images", this gives "Images (*.png *.jpg)". With no
  // extensions, it gives "Images ()".
  QStringList patterns;
  for (const auto& extension : filter.extensions) patterns << QStringLiteral("*.") + QString::fromStdString(extension);
  return QString::fromStdString(filter.name) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
         QStringLiteral(")");
}

}  // namespace

QtShell::QtShell(const context::AppContext& context, std::filesystem::path data_dir,
                 std::optional<std::filesystem::path> acceptance_dir)
    : context_(context),
      profiles_(new ProfileProvider(std::move(data_dir), std::move(acceptance_dir), this)),
      tray_(new TrayHost(this)) {}

// Call this before create_window, because each bridge gets its own copy of app_ when it is
// installed. The close callback locks app_ only at close time.
void QtShell::attach(std::weak_ptr<App> app) {
  app_ = app;
  tray_->attach(std::move(app));
}

QtShell::~QtShell() = default;

WebWindow* QtShell::create_window(const WebWindowSpec& spec, const QColor& background) {
  auto* window = new WebWindow(spec.label, [this](const std::string& label) {
    if (auto app = app_.lock()) on_window_close_requested(app, label);
  });
  window->setWindowTitle(spec.title);
  QPalette palette = window->palette();
  palette.setColor(QPalette::Window, background);
  window->setPalette(palette);
  window->setAutoFillBackground(true);

  // The page is a child of the window, so deleting the window in shut_down deletes the page too.
  auto* page = new GuardedPage(profiles_->profile_for(spec.label), spec.label, window);
  page->setBackgroundColor(background);
  // The bridge is installed before setUrl starts the first load, so the first document already
  // gets the host object.
  window->set_bridge(install_command_bridge(page, spec.label, context_.permissions, app_));
  window->setPage(page);
  page->setUrl(QUrl(QString::fromStdString(spec.url)));

  // The label goes into labels_ only after the window is complete, so has_window never reports a
  // half-built window to another thread.
  windows_[spec.label] = window;
  std::lock_guard lock(labels_mutex_);
  labels_.insert(spec.label);
  return window;
}

WebWindow* QtShell::window(const std::string& label) const {
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

// shut_down_ is set under the lock first, so has_window and request_exit refuse new work before
// the windows are deleted.
void QtShell::shut_down() {
  {
    std::lock_guard lock(labels_mutex_);
    labels_.clear();
    shut_down_ = true;
  }
  for (auto& [label, window] : windows_) delete window;
  windows_.clear();
  delete tray_;
  // Queued tray steps check these pointers, so they do nothing once shut_down has run.
  tray_ = nullptr;
  delete profiles_;
  profiles_ = nullptr;
}

bool QtShell::has_window(std::string_view label) const {
  std::lock_guard lock(labels_mutex_);
  return labels_.contains(label);
}

// The true result only means the label was known at call time. The step runs later and looks the
// window up again. It is skipped if the window is gone by then.
bool QtShell::on_window(std::string_view label, std::function<void(WebWindow&)> step) {
  if (!has_window(label)) return false;
  run_on_gui(this, [this, label = std::string(label), step = std::move(step)] {
    if (auto* target = window(label)) step(*target);
  });
  return true;
}

void QtShell::emit_event(std::string_view name, const PageJson& payload,
                         std::optional<std::string> only_label) {
  // The payload is dumped compact, and invalid UTF-8 is replaced instead of throwing, so a bad
  // string cannot abort delivery.
  const auto text =
      QString::fromStdString(payload.dump(-1, ' ', false, PageJson::error_handler_t::replace));
  run_on_gui(this, [this, name = std::string(name), text, only_label = std::move(only_label)] {
    for (auto& [label, window] : windows_) {
      // Without only_label every window receives the event. A window without a bridge is skipped.
      if (only_label && *only_label != label) continue;
      if (auto* bridge = window->bridge()) bridge->deliver_event(name, text);
    }
  });
}

bool QtShell::show_window(std::string_view label) {
  return on_window(label, [](WebWindow& window) { window.show(); });
}

bool QtShell::hide_window(std::string_view label) {
  return on_window(label, [](WebWindow& window) { window.hide(); });
}

bool QtShell::focus_window(std::string_view label) {
  return on_window(label, [](WebWindow& window) {
    window.raise();
    window.activateWindow();
  });
}

bool QtShell::unminimize_window(std::string_view label) {
  return on_window(label, [](WebWindow& window) {
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
  });
}

bool QtShell::request_exit(int code) {
  {
    std::lock_guard lock(labels_mutex_);
    // Returns false once shut_down has run or before the QApplication exists.
    if (shut_down_ || !qApp) return false;
  }
  // Queued, so the exit code reaches the loop only after the events already pending there.
  QMetaObject::invokeMethod(qApp, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
  return true;
}

// Success is reported at once. Any failure inside the tray host is never seen by the caller.
std::expected<void, std::string> QtShell::set_tray_status_text(std::string_view text) {
  // Queued from the supervisor's thread and never waited for.
  run_on_gui(this, [this, text = std::string(text)] {
    if (tray_) tray_->set_status_text(text);
  });
  return {};
}

std::expected<void, std::string> QtShell::create_tray_menu(const std::vector<TrayMenuItemSpec>& items) {
  return tray_->create_menu(items);
}

std::expected<void, std::string> QtShell::create_tray_icon() {
  auto created = tray_->create_icon();
  // The flag is set only when the icon was actually created.
  if (created) tray_icon_shown_.store(true);
  return created;
}

std::expected<void, std::string> QtShell::insert_tray_menu_item(std::size_t position, std::string_view id,
                                                                std::string_view text) {
  run_on_gui(this, [this, position, id = std::string(id), text = std::string(text)] {
    if (tray_) tray_->insert_item(position, id, text);
  });
  return {};
}

std::expected<void, std::string> QtShell::remove_tray_menu_item(std::string_view id) {
  run_on_gui(this, [this, id = std::string(id)] {
    if (tray_) tray_->remove_item(id);
  });
  return {};
}

std::optional<bool> QtShell::window_visible(std::string_view label) const {
  // It returns nullopt both off the GUI thread and for an unknown label, so the caller cannot tell
  // these two cases apart.
  if (!on_gui_thread()) return std::nullopt;
  const auto* target = window(std::string(label));
  if (!target) return std::nullopt;
  return target->isVisible();
}

std::expected<void, std::string> QtShell::build_tray_popover() {
  if (!on_gui_thread()) return std::unexpected(std::string("the popover is built on the GUI thread only"));
  // A second call finds the label and returns success without making another popover.
  if (has_window(core::kTrayWindowLabel)) return {};
  const auto background = background_for(query_system_theme());
  auto* popover = create_window(
      {std::string(core::kTrayWindowLabel), std::string(navigation::kTrayPageUrl), QStringLiteral("Corvane")},
      background);
  // A frameless, always-on-top tool window of fixed size, which the tray host then watches and
  // places.
  popover->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  popover->setFixedSize(core::kPopoverWidth, core::kPopoverHeight);
  tray_->watch_popover(*popover);
  return {};
}

void QtShell::position_tray_popover() {
  run_on_gui(this, [this] {
    if (auto* popover = window(std::string(core::kTrayWindowLabel)); popover && tray_) tray_->position_popover(*popover);
  });
}

// A window-modal dialog over the main window, opened with open() so the event
// loop keeps running; its one answer goes through the reply. Closing the program
// with the dialog up destroys the reply unanswered ("channel closed").
void QtShell::save_file_dialog(SaveFileDialogRequest request, FileDialogReply reply) {
  run_on_gui(this, [this, request = std::move(request), reply = std::move(reply)] {
    // If there is no window labelled "main", the dialog has no parent. WA_DeleteOnClose frees the
    // dialog after it finishes.
    auto* dialog = new QFileDialog(window("main"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    QStringList patterns;
    for (const auto& extension : request.filter.extensions) patterns << QStringLiteral("*.") + QString::fromStdString(extension);
    dialog->setNameFilter(QString::fromStdString(request.filter.name) + QStringLiteral(" (") +
                          patterns.join(QLatin1Char(' ')) + QStringLiteral(")"));
    dialog->setDirectory(QDir::homePath());
    dialog->selectFile(QString::fromStdString(request.proposed_name));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, reply](int result) {
      if (result != QDialog::Accepted) return reply(std::nullopt);
      const auto urls = dialog->selectedUrls();
      if (urls.isEmpty()) return reply(std::nullopt);
      // A chosen non-local address is reported as an error, not as no choice. Cancel and an empty
      // selection both reply nullopt.
      if (!urls.front().isLocalFile()) return reply(std::unexpected(std::string(kFileDialogNotLocal)));
      // The path is taken as raw bytes in the local file-name encoding, so names that are not
      // valid UTF-8 are kept.
      const QByteArray bytes = QFile::encodeName(urls.front().toLocalFile());
      reply(std::filesystem::path(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
    });
    dialog->open();
  });
}

void QtShell::clipboard_write_text(std::string text, ShellReply<ClipboardWriteResult> reply) {
  // This is queued even when called on the GUI thread, so the reply never runs inside this call.
  QMetaObject::invokeMethod(
      this,
      [text = std::move(text), reply = std::move(reply)] {
        auto* clipboard = QGuiApplication::clipboard();
        if (!clipboard) return reply(std::unexpected(std::string("the clipboard is not available")));
        clipboard->setText(QString::fromStdString(text), QClipboard::Clipboard);
        reply({});
      },
      Qt::QueuedConnection);
}

void QtShell::clipboard_read_text(ShellReply<ClipboardReadResult> reply) {
  QMetaObject::invokeMethod(
      this,
      [reply = std::move(reply)] {
        auto* clipboard = QGuiApplication::clipboard();
        const QMimeData* data = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
        // A missing clipboard, missing data and data without text all give the same error.
        if (!data || !data->hasText()) return reply(std::unexpected(std::string("no text on the clipboard")));
        reply(data->text().toStdString());
      },
      Qt::QueuedConnection);
}

void QtShell::open_file_dialog(OpenFileDialogRequest request, FileDialogReply reply) {
  run_on_gui(this, [this, request = std::move(request), reply = std::move(reply)] {
    auto* dialog = new QFileDialog(window("main"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(name_filter(request.filter));
    // An empty title keeps Qt's default dialog title.
    if (!request.title.empty()) dialog->setWindowTitle(QString::fromStdString(request.title));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, reply](int result) {
      if (result != QDialog::Accepted) return reply(std::nullopt);
      const auto urls = dialog->selectedUrls();
      if (urls.isEmpty()) return reply(std::nullopt);
      if (!urls.front().isLocalFile()) return reply(std::unexpected(std::string(kFileDialogNotLocal)));
      const QByteArray bytes = QFile::encodeName(urls.front().toLocalFile());
      reply(std::filesystem::path(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
    });
    dialog->open();
  });
}

}  // namespace corvane::shell
