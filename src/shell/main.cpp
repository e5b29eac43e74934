// The process entry: main -> host_main -> run. Everything that needs no Qt lives
// in the host library; this file assembles the windowed program in the order that
// keeps each step safe: single instance before anything starts, the context on
// its own thread, the scheme before the application object, the guard on each
// page before its first load.
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/acceptance_config.hpp"
#include "app/app.hpp"
#include "app/fatal_stop.hpp"
#include "app/paths.hpp"
#include "app/restart_request.hpp"
#include "platform/self_exec.hpp"
#include "shell_logic/run_events.hpp"
#include "shell_logic/setup.hpp"
#include "platform/signal_pipe.hpp"
#include "shell_logic/startup.hpp"
#include "webui/asset_table.hpp"
#include "webui/app_context.hpp"
#include "platform/single_instance.hpp"
#include "log/log.hpp"
#include "webui/app_origin.hpp"
#include "shell/heap_settle.hpp"
#include "shell/hooks.hpp"
#include "shell/qt_log.hpp"
#include "shell/qt_shell.hpp"
#include "shell/scheme_handler.hpp"
#include "shell/theme.hpp"
#include "shell/web_window.hpp"
#include "shell/zoom_guard.hpp"
#include "shell_logic/second_instance.hpp"
#include "shell_logic/window_events.hpp"

namespace corvane {
namespace {

// The primary side of single-instance handling, or nothing (acceptance mode, or
// no usable private directory: then a warning is logged once logging exists).
struct InstanceRole {
  std::optional<instance::InstanceLock> lock;
  std::unique_ptr<instance::InstanceServer> server;
  std::optional<std::string> warning;
};

std::string current_directory() {
  std::error_code error;
  auto cwd = std::filesystem::current_path(error);
  return error ? std::string() : cwd.string();
}

// Either this process becomes the primary, or it hands its launch over and ends.
InstanceRole take_instance_role(const std::vector<std::string>& args) {
  InstanceRole role;
  auto dir = instance::prepare_instance_dir();
  if (!dir) {
    role.warning = "single-instance handling is off: " + dir.error();
    return role;
  }
  auto lock = instance::InstanceLock::try_acquire(*dir / "instance.lock");
  if (!lock) {
    role.warning = "single-instance handling is off: " + lock.error();
    return role;
  }
  if (!lock->has_value()) {
    auto handed = instance::hand_over(*dir / "instance.sock", {args, current_directory()});
    if (handed) std::exit(0);
    std::fprintf(stderr, "corvane: could not hand this launch to the running Corvane: %s\n", handed.error().c_str());
    std::exit(1);
  }
  role.lock = std::move(**lock);
  auto server = instance::InstanceServer::bind(*dir / "instance.sock");
  if (!server) role.warning = "single-instance handling is off: " + server.error();
  else role.server = std::move(*server);
  return role;
}

std::optional<std::filesystem::path> acceptance_data_dir() {
  const auto& config = acceptance::acceptance_config();
  if (!config || !config->has_value()) return std::nullopt;
  return (*config)->data_directory;
}

QIcon window_icon(const context::WindowIcon& pixels) {
  const QImage image(pixels.data(), context::kIconSize, context::kIconSize, QImage::Format_RGBA8888);
  return QIcon(QPixmap::fromImage(image.copy()));
}

void place_main_window(shell::WebWindow& window, const context::WindowConfig& config) {
  window.setMinimumSize(config.min_width, config.min_height);
  window.resize(config.width, config.height);
  if (config.center) {
    if (auto* screen = QGuiApplication::primaryScreen()) {
      const auto area = screen->availableGeometry();
      window.move(area.center() - QPoint(config.width / 2, config.height / 2));
    }
  }
}

int run(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  if (auto code = run_early_steps(args)) return *code;
  // Catch termination signals from here on: one that arrives while the window is
  // still being built waits in the pipe until the loop runs, instead of killing us.
  auto signal_pipe = SignalPipe::install();
  if (!signal_pipe) fatal_stop("error while building Corvane: signal handling: " + signal_pipe.error());
  shell::prepare_environment();
  // X11 (XWayland included) lets the tray popover be placed at global coordinates
  // and take the focus; a platform chosen by the user or a test is kept.
  if (::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  // WebEngine refuses to start as root with its sandbox on; any other user keeps it.
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);

  const auto acceptance_dir = acceptance_data_dir();
  InstanceRole instance;
  if (!acceptance_dir) instance = take_instance_role(args);

  auto runtime = std::make_shared<AsyncRuntime>();
  auto context = context::build_app_context_on_context_thread(assets::embedded_asset_table(),
                                                               shell::inject_context_failure());
  if (!context) {
    std::fprintf(stderr, "error: the built-in application context failed during creation: %s\n",
                 context.error().c_str());
    return 101;  // the exit code of a failed context build
  }

  if (acceptance_dir) {
    // An acceptance run writes only into its own directory: no shader caches under the user's cache.
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  }
  shell::register_app_scheme();
  shell::install_qt_message_handler();
  // Qt and Chromium read switches from the command line; none is theirs to take.
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  QApplication qt(qt_argc, qt_argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QGuiApplication::setDesktopFileName(QString::fromStdString(context->identifier));
  QApplication::setApplicationName(QString::fromStdString(context->package.name));
  QApplication::setWindowIcon(window_icon(context->default_window_icon));
  shell::ZoomGuard zoom_guard;
  qt.installEventFilter(&zoom_guard);

  auto shell = std::make_shared<shell::QtShell>(*context, data_dir(), acceptance_dir);
  auto app = std::make_shared<App>(shell, runtime);
  shell->attach(app);

  const auto& main_config = context->windows.front();
  const auto background = shell::background_for(shell::query_system_theme());
  auto* main_window = shell->create_window(
      {main_config.label, std::string(navigation::kMainPageUrl), QString::fromStdString(main_config.title)},
      background);
  place_main_window(*main_window, main_config);
  shell::release_heap_when_page_settles(*main_window->page());

  if (auto ready = setup_app(app); !ready) fatal_stop("error while building Corvane: " + ready.error());
  if (instance.warning) log::warn(log::kTarget, *instance.warning);
  if (instance.server) {
    std::weak_ptr<App> weak_app = app;
    instance.server->start([weak_app](instance::Handover handover) {
      if (auto app = weak_app.lock()) on_second_instance(app, handover.args, handover.cwd);
    });
  }

  QSocketNotifier signal_watch((*signal_pipe)->read_fd(), QSocketNotifier::Read);
  QObject::connect(&signal_watch, &QSocketNotifier::activated, &qt, [&] {
    if (auto signal_number = (*signal_pipe)->drain()) {
      log::info(log::kTarget, "quit requested by " + signal_name(*signal_number));
      on_exit_requested_without_code(app);
    }
  });

  shell::start_test_control(app);
  if (main_config.visible) main_window->show();
  QTimer::singleShot(0, [] { shell::mark_build_finished(); });
  const int code = qt.exec();

  on_loop_exit(app);
  instance.server.reset();
  shell->shut_down();
  // No task may still run once the application state starts to go away.
  runtime->stop_and_join();
  return code;
}

// After an installed update the program runs again once everything above has
// shut down; if that fails, the new version starts on the next launch.
int host_main(int argc, char** argv) {
  const auto image = platform::capture_self_image(argc, argv);
  const int code = run(argc, argv);
  if (!restart_requested()) return code;
  const std::string failure = platform::exec_self(image);
  log::error(log::kTarget, "could not start the updated program: " + failure);
  return 1;
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) { return corvane::host_main(argc, argv); }
