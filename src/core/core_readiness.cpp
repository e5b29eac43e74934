/*
 * Draws launch ids and starts the detached supervisor task, then rehydrates a core once it reports
 * ready, under the host command lock. start_core_supervisor takes the command receiver out of the
 * shared channels, so at most one supervisor holds it.
 */
#include "core/core_readiness.hpp"

#include "app/acceptance_config.hpp"
#include "app/paths.hpp"
#include "core/core_events.hpp"
#include "core/core_ready_gate.hpp"
#include "core/core_state.hpp"
#include "core/core_status_sink.hpp"
#include "core/core_supervisor.hpp"
#include "crypto/random.hpp"
#include "diag/redact.hpp"
#include "log/log.hpp"

namespace corvane::core {

SupervisorPlacement installed_supervisor_placement() {
  return {find_dev_checkout(), data_dir(), installed_guard_program()};
}

std::expected<std::string, std::string> new_launch_id() {
  auto hex = crypto::random_hex(16);
  if (!hex) return std::unexpected(hex.error());
  std::string digits = std::move(*hex);
  digits[12] = '4';  // version 4: the high four bits of byte 6
  static constexpr char kHex[] = "0123456789abcdef";
  const int byte8_high = digits[16] <= '9' ? digits[16] - '0' : digits[16] - 'a' + 10;
  // Keeps the two low bits of the 17th hex digit and sets the top one: 'f' (15) gives 3|8 = 11,
  // written 'b'; '2' gives 2|8 = 10, written 'a'.
  digits[16] = kHex[(byte8_high & 0x3) | 0x8];  // variant: the high two bits of byte 8 are 10
  // Groups the 32 digits as 8-4-4-4-12.
  const std::string uuid = digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" +
                           digits.substr(16, 4) + "-" + digits.substr(20, 12);
  return acceptance::acceptance_namespaced(uuid);
}

bool start_core_supervisor(const AppHandle& app) { return start_core_supervisor(app, installed_supervisor_placement()); }

bool start_core_supervisor(const AppHandle& app, const SupervisorPlacement& placement) {
  const auto state = app->state().get<CoreState>();
  if (!state) return false;
  const auto& record = state->core;
  if (record->restarts_locked.load()) return false;
  // The id is drawn first, so a failing random source leaves nothing taken.
  auto launch_id = new_launch_id();
  if (!launch_id) {
    log::error(log::kTargetCore, "no launch id for the core: " + launch_id.error());
    return false;
  }
  // Marks the core as asked for only after the earlier refusals, so a locked or id-less attempt
  // leaves a later start possible; a second caller finds it already true and stops here.
  if (state->core_enabled.exchange(true)) return false;
  auto receiver = state->supervisor_channels.with([](SupervisorChannels& channels) noexcept {
    return std::exchange(channels.receiver, std::nullopt);
  });
  if (!receiver) return false;

  SupervisorSettings settings{{placement.core_root, placement.data_dir},
                              state->core_timing.with([](CoreTiming& timing) noexcept { return timing; }),
                              std::move(*launch_id),
                              placement.guard_program};
  // Set before the task is spawned, so a ready waiter that reads a failed state does not take this
  // new supervisor for one that has finished.
  record->supervisor_running.store(true);
  spawn_detached(app->runtime(), supervise_core(core_status_sink(app), record, std::move(*receiver),
                                                std::move(settings), app->runtime()));
  return true;
}

boost::asio::awaitable<void> rehydrate_after_ready(AppHandle app) {
  auto hydrated = co_await ensure_core_started_locked(app);
  if (hydrated) co_return;
  // The reason is redacted before it leaves as an event payload.
  const PageJson payload = {{"detail", diag::redact_secret_tokens(hydrated.error())}};
  emit_core_event(app, "core://hydration-failed", payload);
}

}  // namespace corvane::core
