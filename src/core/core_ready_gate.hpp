#pragma once
// From a request for the core to a running core that holds its secrets: the
// account gate, one supervisor, the wait for "ready", the hydration payload, and
// the check that the hydrated core is still the running one.
#include <boost/asio/awaitable.hpp>

#include <expected>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "core/core_record.hpp"

namespace corvane::core {

inline constexpr std::string_view kRestartedDuringSetupText =
    "The core restarted during credential setup. Waiting for the new process.";

// Callers hold the host command lock. Where the supervisor finds the runtime is
// the installed layout unless a SupervisorPlacement is managed in the state store.
boost::asio::awaitable<std::expected<void, std::string>> ensure_core_ready(AppHandle app);

// ensure_core_ready under the host command lock.
boost::asio::awaitable<std::expected<void, std::string>> ensure_core_started_locked(AppHandle app);

// Re-arms the core's plugins with their stored keys, as a detached task.
void spawn_plugin_refresh(AppHandle app, CoreConnection connection);

}  // namespace corvane::core
