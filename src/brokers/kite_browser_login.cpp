/*
 * Runs the Kite browser login. kite_browser_login binds the loopback listener, makes a random
 * state, opens the login address and hands each request line to classify_kite_callback until one
 * is the redirect. kite_browser_login_watched races that login against kite_login_watcher, which
 * polls the cancel flag and the host counters.
 */
#include "brokers/kite_browser_login.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <map>
#include <variant>

#include "crypto/random.hpp"
#include "net/browser_opener.hpp"
#include "net/callback_server.hpp"
#include "text/white_space.hpp"
#include "url/percent_encode.hpp"
#include "url/url.hpp"

namespace corvane::brokers {
namespace {

constexpr std::size_t kStateBytes = 32;

// Only unreserved characters stay literal, so the "=" in "state=<state>" is sent as %3D.
std::string encoded(std::string_view value) { return url::percent_encode(value, url::EncodeSet::Unreserved); }

}  // namespace

// position carries over between calls, so a second call resumes after the first match; this is how
// a repeated state is detected.
std::optional<std::string_view> find_state_param(const url::FormPairs& pairs, std::size_t& position) {
  while (position < pairs.size()) {
    const auto& [name, value] = pairs[position++];
    if (name == "state") return value;
  }
  return std::nullopt;
}

KiteCallbackOutcome classify_kite_callback(std::string_view request_line, std::string_view state) {
  const KiteCallbackOutcome not_callback;
  const auto words = text::split_white_space_words(request_line);
  // A request line is "METHOD target version"; with fewer than two words there is no target.
  if (words.size() < 2) return not_callback;
  const std::string_view target = words[1];
  // The fixed loopback origin is only there so the parser can split the path from the query; the
  // request's host is never checked.
  const auto address = url::parse("http://127.0.0.1" + std::string(target));
  if (!address) return not_callback;
  const auto pairs = url::parse_form(address->query().value_or(""));
  std::size_t position = 0;
  const auto first_state = find_state_param(pairs, position);
  // The state is checked before the method and path. A second "state" pair, even an equal one,
  // makes the line not the callback.
  if (!first_state || *first_state != state || find_state_param(pairs, position)) return not_callback;
  if (words[0] != "GET") return not_callback;
  // The parsed pathname and the raw target must both agree. For example "/kite?state=s" passes,
  // while "/kites?state=s" fails the pathname check.
  if (address->pathname() != "/kite" || !target.starts_with("/kite?")) return not_callback;

  std::map<std::string_view, std::string_view> first_values;
  for (const auto& [name, value] : pairs) first_values.emplace(name, value);  // a repeat keeps the first
  // An absent name and an empty value both read as empty, so "request_token=" falls through to the
  // message check.
  const auto value_of = [&first_values](std::string_view name) {
    const auto found = first_values.find(name);
    return found == first_values.end() ? std::string_view() : found->second;
  };
  if (const auto token = value_of("request_token"); !token.empty()) {
    return {KiteCallbackOutcome::Kind::Token, std::string(token)};
  }
  if (const auto message = value_of("message"); !message.empty()) {
    return {KiteCallbackOutcome::Kind::Refusal, std::string(message)};
  }
  // Only status=error, with no token and no message, gives the fixed refusal. Any other status
  // leaves the line as not the callback, and the wait goes on.
  if (first_values.contains("status") && value_of("status") == "error") {
    return {KiteCallbackOutcome::Kind::Refusal, std::string(kKiteRefusedLogin)};
  }
  return not_callback;
}

// The origin is joined as given, so a trailing "/" in it would produce "//connect".
std::string kite_login_address(std::string_view login_origin, std::string_view api_key, std::string_view state) {
  return std::string(login_origin) + "/connect/login?v=3&api_key=" + encoded(api_key) +
         "&redirect_params=" + encoded("state=" + std::string(state));
}

std::string kite_port_in_use_text(std::uint16_t port) {
  return "Port " + std::to_string(port) +
         " is already in use, so the redirect cannot be caught. Close whatever is using it, or paste the "
         "request_token manually.";
}

std::string kite_browser_never_came_back_text(std::uint16_t port) {
  return "The browser never came back. Check that the Redirect URL registered at " + std::string(kite_console_host()) +
         " is exactly http://127.0.0.1:" + std::to_string(port) + "/kite";
}

boost::asio::awaitable<std::expected<std::string, std::string>> kite_browser_login(AsyncRuntime& runtime,
                                                                                   std::string api_key,
                                                                                   KiteBrowserLoginOptions options) {
  // A key made only of blanks is refused before any port is bound.
  const std::string key(text::trim_white_space(api_key));
  if (key.empty()) co_return std::unexpected(std::string(kKiteApiKeyRequired));

  // The listener lives in this frame: whatever ends the login closes it.
  const auto executor = co_await boost::asio::this_coro::executor;
  auto listener = net::bind_callback_listener(executor, options.port);
  if (!listener) co_return std::unexpected(kite_port_in_use_text(options.port));
  auto state = crypto::random_hex(kStateBytes);
  if (!state) co_return std::unexpected(std::move(state.error()));
  const std::string address = kite_login_address(options.login_origin, key, *state);
  // An injected opener replaces the system browser, and only its success is used. On failure the
  // listener closes as the frame ends.
  const auto opened = options.open_url ? options.open_url(address)
                                       : net::open_in_browser(runtime, address, "Kite login page not opened: ");
  if (!opened) co_return std::unexpected(std::string(kKiteBrowserNotOpened));

  std::optional<KiteCallbackOutcome> outcome;
  // The handler captures state and outcome by reference, and both outlive serve_callback in this
  // frame. Returning true stops serving; a line that is not the callback gets the waiting page and
  // serving continues.
  net::CallbackHandler judge = [&state, &outcome](std::string line) -> boost::asio::awaitable<net::CallbackAnswer> {
    auto classified = classify_kite_callback(line, *state);
    switch (classified.kind) {
      case KiteCallbackOutcome::Kind::NotCallback:
        co_return net::CallbackAnswer{std::string(kKiteWaitingPage), false};
      case KiteCallbackOutcome::Kind::Token:
        outcome = std::move(classified);
        co_return net::CallbackAnswer{std::string(kKiteConnectedPage), true};
      case KiteCallbackOutcome::Kind::Refusal:
        outcome = std::move(classified);
        co_return net::CallbackAnswer{std::string(kKiteFailedPage), true};
    }
    co_return net::CallbackAnswer{std::nullopt, false};
  };
  net::CallbackServeOptions serve;
  // The clock starts after the browser was opened, so binding the port and opening the page do not
  // use up the deadline.
  serve.deadline = std::chrono::steady_clock::now() + options.deadline;
  serve.line_deadline = options.line_deadline;
  // Passing accept failures (a reset client, a brief shortage of descriptors)
  // are retried until the deadline; any other one ends the login.
  serve.stop_on_accept_error = true;
  auto served = co_await net::serve_callback(*listener, std::move(judge), std::move(serve));
  // outcome is set only alongside an answer that stops serving. A successful serve with outcome
  // unset falls through to the cancelled text.
  if (served && outcome) {
    if (outcome->kind == KiteCallbackOutcome::Kind::Token) co_return std::move(outcome->text);
    co_return std::unexpected(std::move(outcome->text));
  }
  if (!served && served.error().kind == net::CallbackServeErrorKind::DeadlinePassed) {
    co_return std::unexpected(kite_browser_never_came_back_text(options.port));
  }
  if (!served && served.error().kind == net::CallbackServeErrorKind::AcceptFailed) {
    co_return std::unexpected(std::move(served.error().text));
  }
  // This is reached on a serve error of any other kind, or on a successful serve without an
  // outcome.
  co_return std::unexpected(std::string(kKiteSignInCancelled));
}

boost::asio::awaitable<std::string> kite_login_watcher(CancelFlag cancel, std::shared_ptr<HostState> host,
                                                       std::uint64_t generation, std::uint64_t epoch,
                                                       std::chrono::milliseconds period) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  // The conditions are tested before the first wait, so a flag already set or a counter already
  // moved ends the watcher at once.
  while (!cancel->load() && host->account_generation.load() == generation && host->broker_epoch.load() == epoch) {
    timer.expires_after(period);
    co_await timer.async_wait(boost::asio::use_awaitable);
  }
  co_return std::string(kKiteSignInCancelled);
}

boost::asio::awaitable<std::expected<std::string, std::string>> kite_browser_login_watched(
    AsyncRuntime& runtime, const BrokerAttempt& attempt, std::shared_ptr<HostState> host, std::uint64_t generation,
    std::uint64_t epoch, std::string api_key, KiteBrowserLoginOptions options) {
  using namespace boost::asio::experimental::awaitable_operators;
  const auto period = options.watch_period;
  auto login = kite_browser_login(runtime, std::move(api_key), std::move(options));
  auto watcher = kite_login_watcher(attempt.cancel_flag(), std::move(host), generation, epoch, period);
  // Both coroutines run in the caller's task, and the loser is cancelled when the winner
  // completes. The variant's index says which one finished.
  auto raced = co_await (std::move(login) || std::move(watcher));
  if (raced.index() == 0) co_return std::move(std::get<0>(raced));
  co_return std::unexpected(std::move(std::get<1>(raced)));
}

}  // namespace corvane::brokers
