/*
 * Runs one polling coroutine per broker login attempt. On each tick it trips the attempt's shared
 * cancel flag if the host's account generation or broker epoch no longer matches the values
 * captured at spawn, or if the time limit has passed. It ends at the first poll that finds the
 * flag already set, whoever set it.
 */
#include "brokers/attempt_watchdog.hpp"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>

#include "auth/account_context.hpp"

namespace corvane::brokers {
namespace {

boost::asio::awaitable<void> attempt_watchdog(CancelFlag flag, std::shared_ptr<HostState> host,
                                              std::uint64_t generation, std::uint64_t epoch, WatchdogTiming timing) {
  // The deadline is fixed once at start, so with the default timing (300 s limit, 100 ms tick) the
  // flag trips after about 3000 polls at most.
  const auto deadline = std::chrono::steady_clock::now() + timing.limit;
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  for (;;) {
    if (flag->load()) co_return;
    if (host->account_generation.load() != generation || host->broker_epoch.load() != epoch ||
        std::chrono::steady_clock::now() >= deadline) {
      flag->store(true);
      co_return;
    }
    timer.expires_after(timing.tick);
    boost::system::error_code ignored;
    // Wait errors such as a cancelled timer are swallowed, and the loop simply rechecks early.
    co_await timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ignored));
  }
}

}  // namespace

void spawn_attempt_watchdog(const BrokerAttempt& attempt, AsyncRuntime& runtime, std::shared_ptr<HostState> host,
                            std::uint64_t generation, WatchdogTiming timing) {
  // The epoch is read here at spawn rather than inside the coroutine, so a change between spawn
  // and the first poll still trips the flag.
  const std::uint64_t epoch = host->broker_epoch.load();
  spawn_detached(runtime, attempt_watchdog(attempt.cancel_flag(), std::move(host), generation, epoch, timing));
}

void spawn_attempt_watchdog(const BrokerAttempt& attempt, const AppHandle& app, std::uint64_t generation) {
  spawn_attempt_watchdog(attempt, app->runtime(), auth::app_state(app).host, generation);
}

}  // namespace corvane::brokers
