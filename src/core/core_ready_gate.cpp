/*
 * Brings a core from the first request to a running process that holds its secrets.
 * ensure_core_ready runs the account check and confirms the session, verifying once if it is
 * unchecked. It then starts a supervisor and waits for the record to show ready with a connection.
 * Next it posts the runtime config between two session gates, and marks hydration only when the
 * connection is still the one it posted to. ensure_core_started_locked wraps all of this in the
 * host command lock, so two requests never hydrate at once.
 */
#include "core/core_ready_gate.hpp"

#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include "text/fill.hpp"

#include "auth/account_state.hpp"
#include "auth/account_texts.hpp"
#include "auth/session_state.hpp"
#include "auth/session_verify.hpp"
#include "core/core_events.hpp"
#include "core/core_readiness.hpp"
#include "core/core_state.hpp"
#include "core/core_supervisor.hpp"
#include "core/core_timing.hpp"
#include "core/api/plugin_refresh.hpp"
#include "core/api/runtime_config_post.hpp"
#include "auth/session_gate.hpp"
#include "secrets/runtime_config.hpp"

namespace corvane::core {
namespace {

boost::asio::awaitable<std::expected<void, std::string>> session_verified(AppHandle app, HostState& host) {
  auto status = auth::read_session_notice(host).status;
  // An unchecked session is verified once and read again; if it is still unchecked, it falls
  // through to the sign-in text below.
  if (status == auth::VerifyStatus::Unchecked) {
    co_await auth::verify_account_session(app);
    status = auth::read_session_notice(host).status;
  }
  switch (status) {
    case auth::VerifyStatus::Verified:
      co_return std::expected<void, std::string>{};
    case auth::VerifyStatus::Unverifiable:
      co_return std::unexpected(auth::kUnverifiableNotice);
    case auth::VerifyStatus::Rejected:
      co_return std::unexpected(std::string(auth::kExpiredNotice));
    case auth::VerifyStatus::Unchecked:
      break;
  }
  co_return std::unexpected(std::string(kSignInFirstText));
}

void start_supervisor_once(const AppHandle& app) {
  if (const auto placement = app->state().get<SupervisorPlacement>()) {
    // The start's answer is ignored: when a supervisor already runs, the wait below follows that
    // one instead.
    start_core_supervisor(app, *placement);
  } else {
    start_core_supervisor(app);
  }
}

// The connection of the ready core, or why none came.
boost::asio::awaitable<std::expected<CoreConnection, std::string>> wait_for_ready(CoreState& state) {
  auto& record = *state.core;
  const auto wait_ms = runtime_deadline_secs("ready_seconds") * 1000;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  const auto poll_ms = state.core_timing.with([](CoreTiming& timing) noexcept { return timing.poll_ms; });
  // Polls at least every 50 ms even when the timing asks for less; a poll_ms of 10 becomes 50.
  const auto poll = std::chrono::milliseconds(std::max<std::uint64_t>(static_cast<std::uint64_t>(poll_ms), 50));
  const auto executor = co_await boost::asio::this_coro::executor;
  for (;;) {
    // Subscribing before the record is read means a change between the read and the wait still
    // wakes it.
    auto subscription = record.state_changed.subscribe(executor);
    auto connection = current_core_connection(record);
    const auto status = record.status.with([](CoreStatus& s) noexcept { return s; });
    if (connection && status.state == "ready") co_return std::move(*connection);
    // A failed or exhausted state ends the wait only once the supervisor task has finished; while
    // the task runs, the state may still change.
    if ((status.state == "failed" || status.state == "restart-exhausted") && !record.supervisor_running.load()) {
      co_return std::unexpected(status.launch_error ? *status.launch_error
                                                    : std::string("The core could not be started."));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      // With ready_seconds of 30, for example, this reports 30000 ms and the last state seen.
      co_return std::unexpected(text::fill("core not ready after {} ms (state: {})", {std::to_string(wait_ms), status.state}));
    }
    co_await subscription.wait(poll);
  }
}

}  // namespace

boost::asio::awaitable<std::expected<void, std::string>> ensure_core_ready(AppHandle app) {
  auto checked = co_await auth::run_account_check(app);
  if (!checked) co_return checked;
  auto& state = core_state(app);
  auto& host = auth::host_state(app);
  // An already hydrated core needs no session check or config post, so the account check's success
  // is the answer.
  if (host.hydrated.load()) co_return checked;
  auto verified = co_await session_verified(app, host);
  if (!verified) co_return verified;

  start_supervisor_once(app);
  auto connection = co_await wait_for_ready(state);
  if (!connection) co_return std::unexpected("core did not become ready: " + connection.error());
  // Recorded as soon as a ready core exists, whether or not the hydration below succeeds.
  host.core_ignited.store(true);

  // The gate again before any secret is read: the ready wait is long, and an
  // update or a sign-out may have begun meanwhile.
  // Named: g++ 12 destroys a temporary argument of a co_await twice.
  auto session_gate = [app] { return require_core_session(app); };
  auto gate = co_await run_blocking(app->runtime(), session_gate);
  if (!gate) co_return gate;
  auto build = [] { return secrets::build_runtime_config(); };
  auto payload = co_await run_blocking(app->runtime(), std::move(build));
  if (!payload) co_return std::unexpected("vault unavailable: " + payload.error().display());
  auto posted = co_await post_runtime_config(*connection, std::move(*payload));
  if (!posted) co_return posted;
  // Checked again after the post, so a sign-out or update during it fails the request instead of
  // marking hydration.
  auto after = co_await run_blocking(app->runtime(), std::move(session_gate));
  if (!after) co_return after;

  const auto current = current_core_connection(*state.core);
  // The config went to the connection captured above; if the record now holds another connection
  // or none, the running process lacks the secrets and hydration stays unmarked.
  if (!current || *current != *connection) co_return std::unexpected(std::string(kRestartedDuringSetupText));
  host.hydrated.store(true);
  emit_core_event(app, "core://hydrated", PageJson::object());
  spawn_plugin_refresh(app, std::move(*connection));
  co_return std::expected<void, std::string>{};
}

boost::asio::awaitable<std::expected<void, std::string>> ensure_core_started_locked(AppHandle app) {
  const auto command_lock = auth::host_state(app).command_lock;
  // The guard holds the lock until the coroutine returns, across the whole ready wait and the
  // hydration.
  auto guard = co_await command_lock->lock();
  auto result = co_await ensure_core_ready(app);
  co_return result;
}

void spawn_plugin_refresh(AppHandle app, CoreConnection connection) {
  auto& runtime = app->runtime();
  spawn_detached(runtime, refresh_plugin_list(std::move(app), std::move(connection)));
}

}  // namespace corvane::core
