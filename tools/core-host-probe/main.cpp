// corvane-core-host-probe <absolute data directory>: starts the core supervisor the way
// the host does, prints "ready <core pid>" once the core is ready (or "failed
// <state>"), then waits to be killed.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/app.hpp"
#include "app/app_state.hpp"
#include "support/headless_shell.hpp"
#include "app/paths.hpp"
#include "core/core_readiness.hpp"
#include "core/core_supervisor.hpp"
#include "core/process_guard.hpp"
#include "core/stop_core.hpp"

int main(int argc, char** argv) {
  using namespace corvane;
  // It takes no options; a word that looks like one is refused rather than taken
  // for a directory, and so is a relative directory, which would follow the
  // working directory (for a test, often the sealed runtime).
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: corvane-core-host-probe <absolute data directory>\n");
    return 2;
  }
  if (!std::filesystem::path(argv[1]).is_absolute()) {
    std::fprintf(stderr, "corvane-core-host-probe: the data directory must be an absolute path: %s\n", argv[1]);
    return 2;
  }
  auto runtime = std::make_shared<AsyncRuntime>(2, 8);
  auto app = std::make_shared<App>(std::make_shared<HeadlessShell>(), runtime);
  auto state = build_app_state();
  app->state().manage(state);
  const core::SupervisorPlacement placement{find_dev_checkout(), argv[1], core::installed_guard_program()};
  if (!core::start_core_supervisor(app, placement)) {
    std::printf("failed not-started\n");
    return 1;
  }
  while (true) {
    const auto status = core::core_status_snapshot(*state->core);
    if (status.state == "ready") break;
    if (!state->core->supervisor_running.load()) {
      std::printf("failed %s\n", status.state.c_str());
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto connection = core::current_core_connection(*state->core);
  std::printf("ready %u\n", connection ? connection->pid : 0u);
  std::fflush(stdout);
  while (true) ::pause();
}
