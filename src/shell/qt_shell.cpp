#include "shell/qt_shell.hpp"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QThread>
#include <QWebEnginePage>

#include "shell/command_bridge.hpp"
#include "shell/guarded_page.hpp"
#include "shell/profiles.hpp"
#include "shell/web_window.hpp"
#include "shell_events/window_events.hpp"

namespace corvane::shell {
namespace {

bool on_gui_thread() { return qApp && QThread::currentThread() == qApp->thread(); }

// Runs the step now on the GUI thread, or posts it there from any other thread.
void run_on_gui(QObject* context, std::function<void()> step) {
  if (on_gui_thread()) {
    step();
    return;
  }
  QMetaObject::invokeMethod(context, std::move(step), Qt::QueuedConnection);
}

}  // namespace

QtShell::QtShell(const context::AppContext& context, std::filesystem::path data_dir,
                 std::optional<std::filesystem::path> acceptance_dir)
    : context_(context), profiles_(new ProfileProvider(std::move(data_dir), std::move(acceptance_dir), this)) {}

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

  auto* page = new GuardedPage(profiles_->profile_for(spec.label), window);
  page->setBackgroundColor(background);
  window->set_bridge(install_command_bridge(page, spec.label, context_.permissions, app_));
  window->setPage(page);
  page->setUrl(QUrl(QString::fromStdString(spec.url)));

  windows_[spec.label] = window;
  std::lock_guard lock(labels_mutex_);
  labels_.insert(spec.label);
  return window;
}

WebWindow* QtShell::window(const std::string& label) const {
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

void QtShell::shut_down() {
  {
    std::lock_guard lock(labels_mutex_);
    labels_.clear();
    shut_down_ = true;
  }
  for (auto& [label, window] : windows_) delete window;
  windows_.clear();
  delete profiles_;
  profiles_ = nullptr;
}

bool QtShell::has_window(std::string_view label) const {
  std::lock_guard lock(labels_mutex_);
  return labels_.contains(label);
}

bool QtShell::on_window(std::string_view label, std::function<void(WebWindow&)> step) {
  if (!has_window(label)) return false;
  run_on_gui(this, [this, label = std::string(label), step = std::move(step)] {
    if (auto* target = window(label)) step(*target);
  });
  return true;
}

void QtShell::emit_event(std::string_view name, const nlohmann::json& payload, std::optional<std::string> only_label) {
  const auto text = QString::fromStdString(payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  run_on_gui(this, [this, name = std::string(name), text, only_label = std::move(only_label)] {
    for (auto& [label, window] : windows_) {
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
    if (shut_down_ || !qApp) return false;
  }
  QMetaObject::invokeMethod(qApp, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
  return true;
}

}  // namespace corvane::shell
