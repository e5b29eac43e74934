#include "shell_logic/setup.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "diagnostics/acceptance_runner.hpp"
#include "app/audit_dir.hpp"
#include "app/events.hpp"
#include "app/paths.hpp"
#include "shell_logic/app_records.hpp"
#include "shell_logic/quit.hpp"
#include "shell_logic/tray/tray_records.hpp"
#include "corvane/version.hpp"
#include "diag/diagnostic_log.hpp"
#include "log/file_logger.hpp"
#include "log/log.hpp"

namespace corvane {
namespace {

constexpr std::string_view kOsName = "linux";
#if defined(__x86_64__)
constexpr std::string_view kArchName = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view kArchName = "aarch64";
#else
#error "unsupported processor architecture"
#endif

// A configuration that names its own account service is a walk by hand against a
// stub the caller runs (scripts/local-account.sh): no script runs and nothing quits.
bool runs_self_test() {
  const auto& config = acceptance::acceptance_config();
  return config && *config && !(*config)->account_api_base;
}

boost::asio::awaitable<void> run_self_test_then_quit(AppHandle app, acceptance::AcceptancePhase phase) {
  const int code = co_await acceptance::run_acceptance(app, phase);
  co_await quit_after_core_stop(app, code);
}

}  // namespace

std::string launch_detail() {
  // U+00B7 MIDDLE DOT between the version and the platform.
  return std::string("corvane ") + kVersion + " \u00b7 " + std::string(kOsName) + " " + std::string(kArchName);
}

bool create_private_directories(const std::filesystem::path& directory) {
  std::filesystem::path partial;
  for (const auto& component : directory) {
    partial /= component;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  std::error_code ignored;
  return std::filesystem::is_directory(directory, ignored);
}

std::expected<void, std::string> setup_app(const AppHandle& app) {
  set_app_handle(app);

  // A second registration of a record is refused; the first one stays.
  register_app_records(app->state());

  const auto logs_dir = data_dir() / "logs";
  create_private_directories(logs_dir);  // a failure only loses the logs
  record_data_logs_dir(logs_dir);
  diag::set_diagnostic_log_path(logs_dir / "app-events.log");
  diag::append_diagnostic_line("core", "app.launch", launch_detail());

  log::set_app_log_dir(logs_dir);
  log::install_sink(std::make_unique<log::FileLogger>());
  log::set_max_level(log::Level::Info);

  // Without its menu the tray could not be offered at all: that stops the build.
  if (auto menu = app->shell().create_tray_menu(core::initial_tray_menu_items()); !menu) {
    return std::unexpected(menu.error());
  }
  core::register_tray_records(app->state());
  if (auto icon = app->shell().create_tray_icon(); !icon) {
    log::warn(log::kTargetTray, "tray unavailable (" + icon.error() + "); tray actions remain in the main window");
  }

  if (auto phase = acceptance_phase(); phase && runs_self_test()) {
    spawn_detached(app->runtime(), run_self_test_then_quit(app, *phase));
  }
  return {};
}

}  // namespace corvane
