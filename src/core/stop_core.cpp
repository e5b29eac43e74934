/*
 * Stops the core supervisor and reports its status. stop_core sends Stop once through the shared
 * sender, then polls the supervisor's running flag on a timer until it clears or the deadline
 * passes. reset_core_supervisor swaps in a new channel so that a later supervisor can take its
 * receiver. Status reads copy the CoreStatus under its lock.
 */
#include "core/stop_core.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

#include "core/core_events.hpp"

namespace corvane::core {

boost::asio::awaitable<std::expected<void, std::string>> stop_core(CoreState& state,
                                                                  std::chrono::seconds deadline) {
  // exchange turns enabled into disabled exactly once, so concurrent callers send Stop at most
  // once between enables.
  if (state.core_enabled.exchange(false)) {
    state.supervisor_channels.with(
        [](SupervisorChannels& channels) noexcept { channels.sender.send(SupervisorCommand::Stop); });
  }
  const auto poll_ms = state.core_timing.with([](CoreTiming& timing) noexcept { return timing.poll_ms; });
  // The poll period is the configured one clamped to 10–200 ms: a configured 5 polls every 10 ms,
  // and 500 polls every 200 ms.
  const auto poll = std::chrono::milliseconds(std::clamp<std::uint64_t>(poll_ms, 10, 200));
  const auto deadline_at = std::chrono::steady_clock::now() + deadline;
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  CoreRecord& record = *state.core;
  while (record.supervisor_running.load()) {
    // The deadline is checked before each sleep, so the wait can overrun it by up to one poll
    // period.
    if (std::chrono::steady_clock::now() >= deadline_at) {
      const auto status = core_status_snapshot(record);
      co_return std::unexpected("core did not stop within " +
                                std::to_string(std::chrono::milliseconds(deadline).count()) +
                                " ms (state: " + status.state + ")");
    }
    timer.expires_after(poll);
    co_await timer.async_wait(boost::asio::use_awaitable);
  }
  // A supervisor that has ended but locked restarts still counts as a failed stop.
  if (record.restarts_locked.load()) {
    co_return std::unexpected(std::string("Core cleanup could not be proved; restart is locked."));
  }
  co_return std::expected<void, std::string>{};
}

void reset_core_supervisor(CoreState& state) {
  if (state.core->restarts_locked.load()) return;
  SupervisorChannels fresh;
  state.supervisor_channels.with([&](SupervisorChannels& channels) noexcept { std::swap(channels, fresh); });
  // `fresh` now holds the old ends: dropping them closes the old channel.
  state.core_enabled.store(false);
}

CoreStatus core_status_snapshot(CoreRecord& record) {
  return record.status.with([](CoreStatus& status) noexcept { return status; });
}

PageJson serialize_core_status(const CoreStatus& status) {
  return {{"state", status.state},
          {"attempts", status.attempts},
          {"launch_error", status.launch_error ? PageJson(*status.launch_error) : nullptr},
          {"stderr_tail", status.stderr_tail}};
}

void set_core_stopped(CoreState& state, const AppHandle& app) {
  state.core_enabled.store(false);
  emit_core_event(app, "core://status", {{"state", "stopped"}});
}

}  // namespace corvane::core
