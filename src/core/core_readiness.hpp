#pragma once
// Starting a supervisor for the core, and what follows a core becoming ready.
// The readiness gate that calls the start builds on these.
#include <boost/asio/awaitable.hpp>

#include <expected>
#include <filesystem>
#include <string>

#include "app/app.hpp"

namespace corvane::core {

// Where a supervisor finds what it starts.
struct SupervisorPlacement {
  std::filesystem::path core_root;
  std::filesystem::path data_dir;
  std::filesystem::path guard_program;
};

// The installed layout: the runtime beside the host, the data directory, and
// the guard beside the host.
SupervisorPlacement installed_supervisor_placement();

// A random (version 4) UUID in its lower-case text form, through
// acceptance_namespaced.
std::expected<std::string, std::string> new_launch_id();

// Starts a supervisor when restarts are not locked, the core was not already
// asked for, and the command receiver is still there; answers whether it did.
// A missing receiver leaves the core asked for: only a reset makes a start
// possible again.
bool start_core_supervisor(const AppHandle& app);
bool start_core_supervisor(const AppHandle& app, const SupervisorPlacement& placement);

// Started by the event sink whenever a core becomes ready: hydrates a relaunched
// core, or reports "core://hydration-failed" with the redacted reason.
boost::asio::awaitable<void> rehydrate_after_ready(AppHandle app);

}  // namespace corvane::core
