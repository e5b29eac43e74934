#include "shell_logic/quit.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/app_state.hpp"
#include "core/stop_core.hpp"
#include "log/log.hpp"

namespace corvane {
namespace {

std::atomic<bool> QUITTING{false};

}  // namespace

bool swap_quitting() { return QUITTING.exchange(true, std::memory_order_seq_cst); }

boost::asio::awaitable<void> stop_core_for_quit(AppHandle app, std::chrono::seconds deadline) {
  auto state = app->state().get<AppState>();
  if (!state) co_return;  // set-up never ran, so no core was ever started
  auto stopped = co_await core::stop_core(*state, deadline);
  if (!stopped) log::warn(log::kTarget, "quitting with the core not proved stopped: " + stopped.error());
}

boost::asio::awaitable<void> quit_after_core_stop(AppHandle app, int code) {
  swap_quitting();
  co_await stop_core_for_quit(app, std::chrono::seconds(QUIT_DEADLINE_SECS));
  exit_app(app, code);
}

void exit_app(const AppHandle& app, int code) {
  if (app->shell().request_exit(code)) return;
  log::error(log::kTarget, "the event loop could not take the exit request; exiting with code " + std::to_string(code));
  // Running static destructors here, on a runtime worker, would join that very
  // worker; the logs are unbuffered, so only stdio needs flushing.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace corvane
