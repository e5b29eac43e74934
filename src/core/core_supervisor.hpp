#pragma once
// The one task that owns the research core from its first launch to its end:
// it launches, publishes the connection while the core is ready, relaunches
// within fixed limits after an unexpected exit, and performs the ordered stop.
#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "async/async_runtime.hpp"
#include "core/core_event_sink.hpp"
#include "core/core_launch.hpp"
#include "core/core_record.hpp"
#include "core/core_timing.hpp"
#include "core/supervisor_channel.hpp"

namespace corvane::core {

inline constexpr std::uint32_t kLaunchAttemptLimit = 3;
inline constexpr std::uint32_t kShortRunLimit = 3;
inline constexpr std::string_view kShortRunText =
    "The core kept dying immediately after start (3 consecutive short runs). Fix the reported error and press "
    "Restart.";

struct SupervisorSettings {
  LaunchPlace place;
  CoreTiming timing;
  std::string launch_id;
  std::filesystem::path guard_program;
};

// Runs until the supervisor ends by itself: after a stop, a closed command
// channel, a fatal launch error, the restart limit or an unproved cleanup.
boost::asio::awaitable<void> run_core_supervisor(std::shared_ptr<CoreEventSink> sink,
                                                 std::shared_ptr<CoreRecord> record, CommandReceiver commands,
                                                 SupervisorSettings settings, AsyncRuntime& runtime);

// run_core_supervisor as its task runs it: afterwards the record's
// supervisor_running is cleared and every waiter for a state change is woken.
boost::asio::awaitable<void> supervise_core(std::shared_ptr<CoreEventSink> sink, std::shared_ptr<CoreRecord> record,
                                            CommandReceiver commands, SupervisorSettings settings,
                                            AsyncRuntime& runtime);

// Sets "state" ("starting" and "ready" clear the launch error, "ready" also the
// attempts), wakes the waiters, then tells the sink.
void set_core_state(CoreRecord& record, CoreEventSink& sink, std::string_view state);
void set_launch_error(CoreRecord& record, CoreEventSink& sink, std::string_view text);
// An unproved cleanup: no core starts again in this process.
void lock_core_restarts(CoreRecord& record, CoreEventSink& sink, std::string_view detail);

// A copy of the connection of the ready core, or none.
std::optional<CoreConnection> current_core_connection(CoreRecord& record);

// The restart-limit detail: the last non-empty line of the tail (a trailing CR
// dropped, white space trimmed) cut to 300 characters; without one, or without a
// tail, "Core crashed 3×; relaunch failed.".
std::string restart_limit_detail(const std::optional<std::string>& tail);

}  // namespace corvane::core
