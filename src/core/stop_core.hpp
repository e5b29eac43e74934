#pragma once
// The supervisor's outward edges: stopping it within a deadline, a fresh command
// channel for the next start, and the status as callers see it.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "core/core_record.hpp"
#include "core/core_state.hpp"
#include "json/page_json.hpp"

namespace corvane::core {

// Asks a running supervisor to stop (only the first caller that finds the core
// enabled sends Stop) and waits until it has ended. Errors: "core did not stop
// within {} ms (state: {})" past the deadline (the supervisor goes on stopping),
// or "Core cleanup could not be proved; restart is locked.".
boost::asio::awaitable<std::expected<void, std::string>> stop_core(CoreState& state,
                                                                  std::chrono::seconds deadline);

// A new command channel, so that a new supervisor can start; a supervisor still
// running on the old one sees it closed and stops. Does nothing while restarts
// are locked.
void reset_core_supervisor(CoreState& state);

CoreStatus core_status_snapshot(CoreRecord& record);

// {"state", "attempts", "launch_error" (string or null), "stderr_tail"}, in this order.
PageJson serialize_core_status(const CoreStatus& status);

// After a successful stop_core (sign-out, account deletion): the core is no
// longer wanted, and the web interface hears "stopped". CoreStatus is unchanged.
void set_core_stopped(CoreState& state, const AppHandle& app);

}  // namespace corvane::core
