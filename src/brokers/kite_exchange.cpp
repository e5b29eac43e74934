/*
 * Runs the two Kite logins that need a request-token exchange. kite_exchange asks for the pasted
 * token in a credential form, and kite_login_start takes it from a watched browser login. Both
 * then call kite_exchange_token, which trades the token at Kite for an access token and passes it
 * to kite_connect. Each entry point registers a broker attempt for the request ID and starts its
 * watchdog with the current account generation. The session gate and the pending-Zerodha-cleanup
 * guard are re-run around every wait. The broker epoch and account generation are read before the
 * keys and passed down, so later steps can refuse the login if either changes.
 */
#include "brokers/kite_exchange.hpp"

#include <vector>

#include "auth/account_state.hpp"
#include "auth/session_gate.hpp"
#include "brokers/attempt_watchdog.hpp"
#include "brokers/credential_form.hpp"
#include "brokers/kite_account.hpp"
#include "brokers/kite_app_keys.hpp"
#include "brokers/kite_browser_login.hpp"
#include "brokers/kite_settings.hpp"
#include "brokers/kite_token_exchange.hpp"
#include "brokers/zerodha_cleanup_guard.hpp"

namespace corvane::brokers {
namespace {

constexpr std::string_view kAccountChanged = "Account changed. Connect again.";
constexpr std::string_view kRequestTokenTitle = "Kite request token";
constexpr std::string_view kRequestTokenLabel = "Request token from the browser address";

// Takes the text by value, so callers can move error strings in without a copy.
std::unexpected<std::string> failure(std::string text) { return std::unexpected(std::move(text)); }

boost::asio::awaitable<std::expected<void, std::string>> session_gate(AppHandle app) {
  auto check = [app] { return core::require_core_session(app); };
  auto gate = co_await run_blocking(app->runtime(), std::move(check));
  co_return gate;
}

boost::asio::awaitable<std::expected<std::string, std::string>> expected_account(
    AppHandle app, std::optional<std::string> expected_user_id) {
  // The resolved expected account becomes a plain string in KiteExchangeRequest. A resolution
  // error stops the login before any keys are read.
  auto resolve = [expected_user_id] { return resolve_expected_kite_account(expected_user_id); };
  auto resolved = co_await run_blocking(app->runtime(), std::move(resolve));
  co_return resolved;
}

boost::asio::awaitable<std::expected<KiteAppKeys, std::string>> app_keys(AppHandle app) {
  auto keys = co_await run_blocking(app->runtime(), &read_kite_app_keys);
  co_return keys;
}

CredentialForm form_of(const KiteSettings& settings) {
  // A configured form program replaces the default form beside the host.
  return settings.form_program ? CredentialForm(*settings.form_program) : CredentialForm::beside_host();
}

}  // namespace

boost::asio::awaitable<std::expected<KiteConnected, std::string>> kite_exchange_token(KiteExchangeRequest request) {
  const AppHandle app = request.app;
  // Cancellation is checked before any gate or network call.
  if (auto cancelled = check_attempt_cancelled(*request.attempt); !cancelled) co_return failure(cancelled.error());
  auto gate = co_await session_gate(app);
  if (!gate) co_return failure(std::move(gate.error()));
  const auto& host = auth::host_state(app);
  // The same comparison kite_connect repeats later. Failing here stops the login before the
  // request token is sent to Kite.
  if (host.account_generation.load() != request.account_generation ||
      host.broker_epoch.load() != request.broker_epoch) {
    co_return failure(std::string(kAccountChanged));
  }
  // Re-checked right before the exchange, because a Zerodha cleanup can become pending while the
  // token is in transit.
  auto guarded = co_await guard_no_zerodha_cleanup(app);
  if (!guarded) co_return failure(std::move(guarded.error()));

  const KiteSettings settings = kite_settings(app);
  KiteApi api = settings.api();
  // Copied because post_kite_request_token takes them by value, and api_key is needed again for
  // the connect request.
  std::string api_key = request.api_key;
  std::string request_token = request.request_token;
  std::string api_secret = request.api_secret;
  auto session = co_await post_kite_request_token(app->runtime(), std::move(api), std::move(api_key),
                                                  std::move(request_token), std::move(api_secret));
  // The exchange failed, so no access token exists to retire and nothing is stored.
  if (!session) co_return failure(std::move(session.error()));

  // Kite's reply is not compared with the expected account here: the connect
  // step verifies the session and the pin.
  KiteConnectRequest connect;
  connect.app = app;
  // The same attempt pointer is passed on, so a cancellation of the command also reaches the
  // connect step.
  connect.attempt = request.attempt;
  // api_secret stays unset, so the connect step writes no secret entry. The secret only takes part
  // in the exchange.
  connect.api_key = request.api_key;
  connect.access_token = std::move(session->access_token);
  connect.user_id = std::move(session->user_id);
  connect.expected_user_id = request.expected_user_id;
  connect.account_generation = request.account_generation;
  connect.broker_epoch = request.broker_epoch;
  auto connected = co_await kite_connect(std::move(connect));
  co_return connected;
}

boost::asio::awaitable<std::expected<std::optional<KiteConnected>, std::string>> kite_exchange(
    AppHandle app, std::optional<std::string> expected_user_id, std::uint64_t request_id) {
  auto gate = co_await session_gate(app);
  if (!gate) co_return failure(std::move(gate.error()));
  // Registration can refuse the request ID; its text is answered before any watchdog starts.
  auto registered = register_broker_attempt(request_id);
  if (!registered) co_return failure(std::move(registered.error()));
  // The attempt lives in this coroutine frame, and its address is handed down as
  // KiteExchangeRequest::attempt until this function returns.
  const BrokerAttempt attempt = std::move(*registered);
  auto& host = auth::host_state(app);
  spawn_attempt_watchdog(attempt, app, host.account_generation.load());
  const KiteSettings settings = kite_settings(app);

  // Nobody is asked to paste a token that a pending Zerodha cleanup would refuse.
  auto pending = co_await guard_no_zerodha_cleanup(app);
  if (!pending) co_return failure(std::move(pending.error()));
  const CredentialForm form = form_of(settings);
  std::string title(kRequestTokenTitle);
  std::vector<Field> fields = {{"request_token", std::string(kRequestTokenLabel), true}};
  // The form is tied to the attempt's cancel flag, so the watchdog or a cancellation can end the
  // wait.
  auto answered = co_await form.ask(std::move(title), std::move(fields), attempt.cancel_flag());
  if (!answered) co_return failure(std::move(answered.error()));
  // A closed window is not an error: it answers an empty optional, and no token is exchanged.
  if (!*answered) co_return std::optional<KiteConnected>();
  const nlohmann::json values = std::move(**answered);
  // A non-object answer, a missing field, or a non-string value all produce the
  // enter-the-request-token text.
  const auto pasted = values.is_object() ? values.find("request_token") : values.end();
  if (pasted == values.end() || !pasted->is_string()) co_return failure(std::string(kEnterTheRequestToken));

  // The user may have waited in the form for some time, so cancellation, the session gate and the
  // cleanup guard are all checked again.
  if (auto cancelled = check_attempt_cancelled(attempt); !cancelled) co_return failure(cancelled.error());
  auto again = co_await session_gate(app);
  if (!again) co_return failure(std::move(again.error()));
  auto token = check_pasted_request_token(pasted->get_ref<const std::string&>());
  if (!token) co_return failure(std::move(token.error()));
  auto guarded = co_await guard_no_zerodha_cleanup(app);
  if (!guarded) co_return failure(std::move(guarded.error()));
  // The epoch is read before the expected account is resolved and the generation after it. Both
  // travel to kite_connect to be compared again.
  const std::uint64_t epoch = host.broker_epoch.load();
  auto expected = co_await expected_account(app, std::move(expected_user_id));
  if (!expected) co_return failure(std::move(expected.error()));
  const std::uint64_t generation = host.account_generation.load();
  auto keys = co_await app_keys(app);
  if (!keys) co_return failure(std::move(keys.error()));

  // Fields are given in declaration order: app, attempt, key, secret, request token, generation,
  // epoch, expected account.
  KiteExchangeRequest exchange{app, &attempt, std::move(keys->api_key), std::move(keys->api_secret), std::move(*token),
                               generation, epoch, std::move(*expected)};
  auto connected = co_await kite_exchange_token(std::move(exchange));
  if (!connected) co_return failure(std::move(connected.error()));
  co_return std::optional<KiteConnected>(std::move(*connected));
}

boost::asio::awaitable<std::expected<KiteConnected, std::string>> kite_login_start(
    AppHandle app, std::optional<std::string> expected_user_id, std::uint64_t request_id) {
  auto gate = co_await session_gate(app);
  if (!gate) co_return failure(std::move(gate.error()));
  auto registered = register_broker_attempt(request_id);
  if (!registered) co_return failure(std::move(registered.error()));
  const BrokerAttempt attempt = std::move(*registered);
  // A shared handle is taken here, rather than a reference, because the watched browser login is
  // given the host state itself.
  const auto host = auth::shared_host_state(app);
  spawn_attempt_watchdog(attempt, app, host->account_generation.load());
  if (auto cancelled = check_attempt_cancelled(attempt); !cancelled) co_return failure(cancelled.error());
  auto again = co_await session_gate(app);
  if (!again) co_return failure(std::move(again.error()));
  auto guarded = co_await guard_no_zerodha_cleanup(app);
  if (!guarded) co_return failure(std::move(guarded.error()));
  const std::uint64_t epoch = host->broker_epoch.load();
  auto expected = co_await expected_account(app, std::move(expected_user_id));
  if (!expected) co_return failure(std::move(expected.error()));
  const std::uint64_t generation = host->account_generation.load();
  auto keys = co_await app_keys(app);
  if (!keys) co_return failure(std::move(keys.error()));

  const KiteSettings settings = kite_settings(app);
  KiteBrowserLoginOptions options;
  // All browser-login options come from the settings as they are at this point: login origin,
  // callback port, deadline and watch period.
  options.login_origin = settings.login();
  options.port = settings.callback_port;
  options.deadline = settings.login_deadline;
  options.watch_period = settings.watch_period;
  std::string stored_key = keys->api_key;
  // Only a copy of the key goes to the browser login, because the original is still needed for the
  // exchange below.
  auto token = co_await kite_browser_login_watched(app->runtime(), attempt, host, generation, epoch,
                                                   std::move(stored_key), std::move(options));
  if (!token) co_return failure(std::move(token.error()));

  // The key goes to the exchange as stored; only the login address trims it.
  KiteExchangeRequest exchange{app, &attempt, std::move(keys->api_key), std::move(keys->api_secret), std::move(*token),
                               generation, epoch, std::move(*expected)};
  auto connected = co_await kite_exchange_token(std::move(exchange));
  // Whatever the exchange and connect answer, this returns it unchanged. There is no empty case
  // here, unlike kite_exchange.
  co_return connected;
}

}  // namespace corvane::brokers
