/*
 * Sets a process-wide atomic flag, then asks the shell to exit with code 0; restart_requested
 * reads the flag back.
 */
#include "app/restart_request.hpp"

#include <atomic>

namespace corvane {
namespace {
std::atomic<bool> requested{false};
}  // namespace

void request_restart(const AppHandle& app) {
  requested.store(true);
  app->shell().request_exit(0);
}

bool restart_requested() { return requested.load(); }

}  // namespace corvane
