/*
 * Runs Google sign-in through the system browser. Starting passes the gate, makes fresh attempt
 * values, binds a loopback listener whose port goes into the redirect address, and registers a
 * pending attempt under the state text. It then spawns two detached tasks: one fails the attempt
 * at its time limit, the other is handed the listener to serve the callback. A pasted address
 * takes the attempt by the same state and passes its code to exchange_google_code, which posts it
 * to the account service and either finishes or fails the sign-in under the attempt's generation.
 * open_sign_in_page emits an event whenever the browser does not open.
 */
#include "auth/google_sign_in.hpp"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <nlohmann/json.hpp>

#include "app/events.hpp"
#include "async/async_runtime.hpp"
#include "auth/account_context.hpp"
#include "auth/account_texts.hpp"
#include "auth/google_attempt.hpp"
#include "auth/google_callback_server.hpp"
#include "auth/sign_in_attempts.hpp"
#include "net/browser_opener.hpp"
#include "net/link_policy.hpp"
#include "text/unicode_text.hpp"
#include "text/utf8.hpp"

namespace corvane::auth {
namespace {

// Every failure text here gets the Google prefix, so the screen can tell which sign-in it belongs
// to.
std::string prefixed(std::string_view reason) { return std::string(kGooglePrefix) + std::string(reason); }

// The time limit: whatever is still pending under the state then has timed out.
boost::asio::awaitable<void> expire_sign_in_after(AppHandle app, std::string state, std::chrono::milliseconds limit) {
  // The timer runs on the coroutine's own executor, so the wait needs no other thread.
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, limit);
  boost::system::error_code ignored;
  // The error is swallowed, so a cancelled wait does not throw; it goes on to the take just like
  // an expired one.
  co_await timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ignored));
  auto taken = co_await take_sign_in_attempt(host_state(app), state);
  // The attempt is taken only if it is still pending under this state. If the callback or a paste
  // has already taken it, the time limit has nothing to fail.
  if (taken.outcome == TakeOutcome::None) co_return;
  std::string detail = prefixed(kGoogleTimedOutReason);
  co_await fail_sign_in(host_state(app), std::move(detail), taken.attempt.attempt_generation);
}

// The reason the exchange answer gives, or the grant.
std::expected<SessionGrant, std::string> read_exchange_answer(const AccountPostResult& result) {
  // A transport failure keeps its own text; it is not replaced by a status text.
  if (!result) return std::unexpected(result.error());
  // 401 gets the sign-in-rejected text, and any other status except 200 gets its generic status
  // text. For example, 500 goes through http_status_text.
  if (result->status == 401) return std::unexpected(std::string(kSignInRejectedText));
  if (result->status != 200) return std::unexpected(http_status_text(result->status));
  const auto& body = result->body;
  // The token must be a non-empty string. A 200 body such as {"token": ""} or {"token": 5} counts
  // as unreadable.
  if (!body.is_object() || !body.contains("token") || !body["token"].is_string() ||
      body["token"].get_ref<const std::string&>().empty()) {
    return std::unexpected(std::string(kUnreadableResponseText));
  }
  SessionGrant grant{body["token"].get<std::string>(), std::nullopt};
  // E-mail is optional; if it is missing or not a string, the grant still stands without one.
  if (body.contains("email") && body["email"].is_string()) grant.email = body["email"].get<std::string>();
  return grant;
}

}  // namespace

boost::asio::awaitable<std::expected<std::string, std::string>> start_google_loopback_sign_in(
    AppHandle app, std::chrono::milliseconds time_limit) {
  HostState& host = host_state(app);
  // The gate may read the vault or the disk, so it runs on the blocking pool instead of the I/O
  // thread.
  auto gate = co_await on_blocking_pool(app, [&host] { return sign_in_gate(host); });
  if (!gate) co_return std::unexpected(gate.error());

  auto values = make_google_attempt_values();
  if (!values) co_return std::unexpected(values.error());

  auto listener = open_callback_listener(app->runtime().io());
  if (!listener) co_return std::unexpected(listener.error());
  boost::system::error_code error;
  const auto bound = listener->local_endpoint(error);
  if (error) co_return std::unexpected(error.message());
  // The redirect address carries the port the listener actually bound to, read back from the
  // socket.
  const std::string redirect_uri = google_redirect_uri(bound.port());

  // The deadline and the timer both come from the same time_limit. Generation 0 is a placeholder
  // that registration replaces.
  PendingSignIn attempt{values->nonce, values->code_verifier, redirect_uri,
                        std::chrono::steady_clock::now() + time_limit, 0};
  auto registered = co_await register_pending_sign_in(host, values->state, std::move(attempt));
  if (!registered) co_return std::unexpected(registered.error());  // the listener closes with it

  std::string authorization_url = google_authorization_url(redirect_uri, *values);
  // Both tasks key on the same state text. Whichever takes the attempt first decides the outcome;
  // the later one finds nothing.
  spawn_detached(app->runtime(), expire_sign_in_after(app, values->state, time_limit));
  spawn_detached(app->runtime(), serve_google_callback(std::move(*listener), app, values->state, time_limit));
  co_return authorization_url;
}

boost::asio::awaitable<std::expected<void, std::string>> complete_from_callback_address(AppHandle app,
                                                                                        std::string address) {
  const auto refuse = [](std::string_view text) { return std::unexpected(std::string(text)); };
  // Input that is not valid UTF-8 is refused before parsing, with the same text as a wrong
  // address.
  if (!text::is_valid_utf8(address)) co_return refuse(kPasteNotLoopbackText);
  const auto parsed = url::parse(text::trim_unicode_space(address));
  if (!parsed || parsed->scheme() != "http" || parsed->host_kind() != url::HostKind::IPv4 ||
      parsed->hostname() != "127.0.0.1" || parsed->pathname() != "/callback") {
    co_return refuse(kPasteNotLoopbackText);
  }
  auto query = parse_callback_query(*parsed);
  // A query without a state cannot name an attempt, so it gets the same refusal as an unknown one.
  if (!query.state) co_return refuse(kPasteOtherAttemptText);
  auto attempt = co_await take_live_attempt(host_state(app), *query.state);
  // An attempt with an empty code_verifier is refused with the other-attempt text. This happens
  // after the take, which has already removed it.
  if (!attempt || attempt->code_verifier.empty()) co_return refuse(kPasteOtherAttemptText);
  // Once an attempt is taken, the paste itself succeeds. The exchange reports its own outcome
  // through fail_sign_in or finish_sign_in.
  co_await exchange_google_code(app, std::move(*attempt), std::move(query.code), std::move(query.error));
  co_return std::expected<void, std::string>{};
}

boost::asio::awaitable<bool> exchange_google_code(AppHandle app, PendingSignIn attempt, std::optional<std::string> code,
                                                  std::optional<std::string> error) {
  HostState& host = host_state(app);
  const std::string callback_reason(kCallbackInvalidPrefix);
  // An error from the provider takes precedence over any code that came with it.
  if (error) {
    std::string detail = prefixed(callback_reason + *error);
    co_await fail_sign_in(host, std::move(detail), attempt.attempt_generation);
    co_return false;
  }
  if (!code) {
    std::string detail = prefixed(callback_reason + "no code");
    co_await fail_sign_in(host, std::move(detail), attempt.attempt_generation);
    co_return false;
  }
  // The exchange body keeps this member order (not the ascending one of other requests).
  nlohmann::ordered_json body;
  body["provider"] = "google";
  body["code"] = *code;
  body["code_verifier"] = attempt.code_verifier;
  body["redirect_uri"] = attempt.redirect_uri;
  body["nonce"] = attempt.nonce;
  auto api = account_services(app).api;  // kept alive across the wait
  // Named: g++ 12 mishandles temporaries passed to a co_await.
  const std::string_view path = "/v1/auth/exchange";
  std::string body_text = body.dump();
  // The body is serialized before the wait, so the ordered member sequence is fixed in the text
  // that gets posted.
  const auto result = co_await api->post_text(app->runtime(), path, std::move(body_text));
  auto grant = read_exchange_answer(result);
  if (!grant) {
    std::string detail = prefixed(grant.error());
    co_await fail_sign_in(host, std::move(detail), attempt.attempt_generation);
    co_return false;
  }
  // The generation is saved before the attempt is moved into finish_sign_in, so a failure
  // afterwards can still name the right attempt.
  const auto generation = attempt.attempt_generation;
  std::string provider = "google";
  auto finished = co_await finish_sign_in(app, std::move(attempt), std::move(*grant), std::move(provider));
  if (!finished) {
    co_await fail_sign_in(host, finished.error(), generation);
    co_return false;
  }
  co_return true;
}

// xdg-open may fail at once or only when it exits (no browser configured):
// either way the screen hears of it, with the address it was asked to open so
// that it can tell this attempt's failure from a late one of an older attempt.
std::expected<void, std::string> open_sign_in_page(const AppHandle& app, std::string_view address) {
  // The report keeps its own copy of the address, because the opener may call it after this
  // function returns, when the browser process exits.
  auto report = [url = std::string(address)](std::string detail) {
    emit_app_event(kBrowserNotOpenedEvent, PageJson{{"url", url}, {"detail", std::move(detail)}});
  };
  // The address must pass the outbound link policy. A refused link is reported and returned
  // without starting any process.
  const auto link = net::outbound_link(address);
  if (!link) {
    report(link.error());
    return std::unexpected(link.error());
  }
  // The report is handed to the opener for a failed exit that comes later; a failure to start is
  // reported right here.
  auto opened = net::open_in_browser(app, link->href(), "no browser opened for Google sign-in: ", report);
  if (!opened) report(opened.error());
  return opened;
}

}  // namespace corvane::auth
