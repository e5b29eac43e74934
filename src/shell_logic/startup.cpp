#include "shell_logic/startup.hpp"

#include <unistd.h>

#include "app/acceptance_config.hpp"
#include "auth/account_api.hpp"
#include "shell_logic/purge.hpp"

namespace corvane {

std::optional<int> run_early_steps(const std::vector<std::string>& args) {
  // Only the first argument is looked at; every other one is ignored (Qt and its
  // web engine are given none of them).
  if (args.size() > 1 && args[1] == kPurgeSwitch) return purge_user_data() ? 0 : 1;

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
  return std::nullopt;
}

}  // namespace corvane
