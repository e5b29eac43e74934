/*
 * Runs the checks that may end the process before the program starts, in a fixed order: first the
 * purge switch, then the acceptance configuration and the account and broker bases it installs,
 * then whether a graphical session exists. Each refusal is written straight to standard error with
 * write, since no log exists yet.
 */
#include "shell_logic/startup.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/acceptance_config.hpp"
#include "auth/account_api.hpp"
#include "brokers/broker_endpoints.hpp"
#include "shell_logic/purge.hpp"

namespace corvane {

std::optional<int> run_early_steps(const std::vector<std::string>& args) {
  // Only the first argument is looked at; every other one is ignored (Qt and its
  // web engine are given none of them).
  if (args.size() > 1 && args[1] == kPurgeSwitch) return purge_user_data() ? 0 : 1;

  // The purge is answered before the acceptance configuration is read, so a configuration that
  // would be refused never blocks a purge.
  const auto& acceptance = acceptance::acceptance_config();
  if (!acceptance) {
    std::string line = "Acceptance isolation refused: " + acceptance.error() + "\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
    return 2;
  }
  if (auto installed = auth::install_acceptance_account_base(); !installed) {
    std::string line = "Acceptance isolation refused: " + installed.error() + "\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
    return 2;
  }
  // Acceptance runs may point the broker logins at loopback stand-ins; nothing
  // else may, and with acceptance off the variable is never read.
  const bool acceptance_on = acceptance->has_value();
  // The environment is handed in as a lookup, so the broker module reads a variable only when it
  // needs it, and an unset variable reaches it as none.
  auto broker_origins = brokers::install_acceptance_broker_origins(acceptance_on, [](const char* name) {
    const char* value = ::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  });
  if (!broker_origins) {
    std::string line = "Acceptance isolation refused: " + broker_origins.error() + "\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
    return 2;
  }
  if (auto line = no_display_line([](const char* name) { return ::getenv(name); }, self_test_beside(args))) {
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, line->data(), line->size());
    return kNoDisplayExitCode;
  }
  return std::nullopt;
}

std::filesystem::path self_test_beside(const std::vector<std::string>& args) {
  std::error_code error;
  // The running executable is found through /proc/self/exe. When that link cannot be read, args[0]
  // is made absolute instead. With no arguments at all the path is empty, leaving the bare
  // relative name "corvane-self-test".
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) self = args.empty() ? std::filesystem::path() : std::filesystem::absolute(args[0], error);
  return self.parent_path() / kSelfTestProgram;
}

std::optional<std::string> no_display_line(const std::function<const char*(const char*)>& environment,
                                           const std::filesystem::path& self_test) {
  const auto set = [&](const char* name) {
    const char* value = environment(name);
    return value != nullptr && *value != '\0';
  };
  const char* platform = environment("QT_QPA_PLATFORM");
  const std::string_view chosen = platform != nullptr ? platform : "";
  // QT_QPA_PLATFORM unset, or set to something like "wayland-egl", needs a display variable, while
  // "offscreen" returns none at once. A display variable set to the empty string counts as unset.
  const bool windowing = chosen.empty() || chosen.starts_with("xcb") || chosen.starts_with("wayland");
  if (!windowing || set("DISPLAY") || set("WAYLAND_DISPLAY")) return std::nullopt;
  return std::string(
      "corvane: Corvane needs a graphical session, and neither DISPLAY nor WAYLAND_DISPLAY is set; "
      "to run its self-test without one, run " +
      self_test.string() + ".\n");
}

}  // namespace corvane
