/*
 * Runs one broker browser login as a coroutine. It checks the broker and the developer app's key
 * and secret, binds the broker's loopback callback port, opens the authorization address, then
 * hands the listener to the callback server. The server uses a judge that takes the first request
 * accepted against the plan. The host's broker epoch and account generation are read before the
 * wait and compared again by the cancel check, so a change to either ends the wait. Every failure
 * becomes a text for the user, and a wait that ends without a code is reported as an account
 * change.
 */
#include "brokers/browser_login.hpp"

#include <optional>

#include "net/browser_opener.hpp"
#include "net/callback_server.hpp"

namespace corvane::brokers {
namespace {

constexpr std::string_view kPortInUse = "The broker callback port is in use. Close the other login attempt and try again.";
constexpr std::string_view kCouldNotOpen = "Could not open broker login.";
constexpr std::string_view kTimedOut = "Broker login timed out. Start the browser login again.";
constexpr std::string_view kAccountChanged = "Account changed. Start login again.";

}  // namespace

boost::asio::awaitable<std::expected<std::string, std::string>> browser_login_code(
    AsyncRuntime& runtime, const BrokerAttempt& attempt, std::shared_ptr<HostState> host, std::string broker_id,
    nlohmann::json app_fields, BrowserLoginOptions options) {
  // Both snapshots are taken before the listener binds. The cancel predicate compares against
  // them, so a change made during setup is still seen once serving starts.
  const std::uint64_t epoch = host->broker_epoch.load();
  auto plan = browser_login_plan(broker_id, options.ports);
  if (!plan) co_return std::unexpected(plan.error());
  auto api_key = required_app_field(app_fields, "api_key");
  if (!api_key) co_return std::unexpected(api_key.error());
  auto api_secret = required_app_field(app_fields, "api_secret");
  if (!api_secret) co_return std::unexpected(api_secret.error());
  const std::uint64_t generation = host->account_generation.load();

  // Whatever the outcome, the listener closes when this frame ends.
  const auto executor = co_await boost::asio::this_coro::executor;
  auto listener = net::bind_callback_listener(executor, plan->port);
  if (!listener) co_return std::unexpected(std::string(kPortInUse));

  const auto address = broker_authorize_url(*plan, *api_key, options.origins);
  // A non-empty open_url replaces the default browser launch on the runtime.
  const auto opened = options.open_url ? options.open_url(address)
                                       : net::open_in_browser(runtime, address, "broker login page not opened: ");
  if (!opened) co_return std::unexpected(std::string(kCouldNotOpen));

  std::optional<std::string> code;
  // The judge captures plan and code by reference, which holds because the serve is awaited inside
  // this frame. A line that fails the plan's rules is answered with no page and false. An accepted
  // line stores its code and is answered with the callback page and true.
  net::CallbackHandler judge = [&plan, &code](std::string line) -> boost::asio::awaitable<net::CallbackAnswer> {
    auto accepted = accept_callback_request(line, *plan);
    if (!accepted) co_return net::CallbackAnswer{std::nullopt, false};
    code = std::move(accepted);
    co_return net::CallbackAnswer{std::string(kCallbackPage), true};
  };
  net::CallbackServeOptions serve;
  // The deadline is fixed here, after the browser was opened, so the configured 180000 ms counts
  // from the start of the wait rather than from the call.
  serve.deadline = std::chrono::steady_clock::now() + options.deadline;
  serve.poll_interval = options.accept_wait;
  serve.line_deadline = options.line_deadline;
  serve.stop_on_accept_error = false;  // an accept failure is dropped; the checks run again
  // Host is captured by value, so the shared_ptr keeps HostState alive for as long as the
  // predicate lives. The attempt's own cancel, a new account generation and a new broker epoch
  // each count as cancelled.
  serve.cancelled = [&attempt, host, generation, epoch] {
    return attempt.cancelled() || host->account_generation.load() != generation || host->broker_epoch.load() != epoch;
  };
  auto served = co_await net::serve_callback(*listener, std::move(judge), std::move(serve));
  // A successful serve counts only when it carries a code. Success without a code, and any failure
  // other than the deadline, both fall through to the account-changed text.
  if (served && code) co_return std::move(*code);
  if (!served && served.error().kind == net::CallbackServeErrorKind::DeadlinePassed) {
    co_return std::unexpected(std::string(kTimedOut));
  }
  co_return std::unexpected(std::string(kAccountChanged));
}

}  // namespace corvane::brokers
