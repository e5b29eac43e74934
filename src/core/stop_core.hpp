#pragma once
// Stops the research core within a deadline. Until the supervisor exists there
// is never a core running, so the stop is always proved.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <expected>
#include <string>

#include "app/app.hpp"
#include "app/app_state.hpp"

namespace corvane::core {

boost::asio::awaitable<std::expected<void, std::string>> stop_core(AppState& state,
                                                                  std::chrono::seconds deadline);

// Unless restarts are locked, the next start gets a fresh supervisor.
void reset_core_supervisor(AppState& state);

// After a successful stop (sign-out, account deletion): the core is no longer
// wanted, and the web interface hears "stopped".
void set_core_stopped(AppState& state, const AppHandle& app);

}  // namespace corvane::core
