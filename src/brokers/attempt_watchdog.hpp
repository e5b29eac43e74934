#pragma once
// The watchdog of one broker login: it sets the attempt's cancel flag when the
// account generation or the broker epoch moves, or when the attempt has run for
// its whole time, and ends at its next tick once the flag is set (a released
// attempt sets it).
#include <chrono>
#include <cstdint>
#include <memory>

#include "app/app.hpp"
#include "app/app_state.hpp"
#include "async/async_runtime.hpp"
#include "brokers/attempt_registry.hpp"

namespace corvane::brokers {

struct WatchdogTiming {
  std::chrono::milliseconds tick{100};
  std::chrono::milliseconds limit{std::chrono::seconds(300)};
};

// Starts the watchdog on the runtime with its own handle on the flag and the
// broker epoch as it is now; `generation` is the account generation the flow
// read at its start.
void spawn_attempt_watchdog(const BrokerAttempt& attempt, AsyncRuntime& runtime, std::shared_ptr<HostState> host,
                            std::uint64_t generation, WatchdogTiming timing = {});
void spawn_attempt_watchdog(const BrokerAttempt& attempt, const AppHandle& app, std::uint64_t generation);

}  // namespace corvane::brokers
