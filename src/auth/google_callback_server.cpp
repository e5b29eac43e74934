#include "auth/google_callback_server.hpp"

#include <optional>

#include "auth/account_context.hpp"
#include "auth/account_texts.hpp"
#include "auth/google_attempt.hpp"
#include "auth/google_sign_in.hpp"
#include "auth/sign_in_attempts.hpp"
#include "net/callback_server.hpp"
#include "text/unicode_text.hpp"
#include "url/url.hpp"

namespace corvane::auth {

using boost::asio::ip::tcp;

const std::string_view kCallbackSignedInPage =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n"
    "<html><body style='font-family:sans-serif;background:#0E0F17;color:#eee;display:grid;place-items:center;"
    "height:92vh'><p>Signed in &mdash; you can return to Corvane now.</p></body></html>";
const std::string_view kCallbackNotCompletedPage =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n"
    "<html><body style='font-family:sans-serif;background:#0E0F17;color:#eee;display:grid;place-items:center;"
    "height:92vh'><p>Sign-in didn't complete &mdash; return to Corvane for details.</p></body></html>";

namespace {

std::string callback_failure(std::string_view detail) {
  return std::string(kGooglePrefix) + std::string(kCallbackInvalidPrefix) + std::string(detail);
}

// Takes this server's attempt and fails it, when it was still pending, for its own generation.
boost::asio::awaitable<void> fail_own_attempt(HostState& host, const std::string& state, std::string detail) {
  auto taken = co_await take_sign_in_attempt(host, state);
  if (taken.outcome == TakeOutcome::None) co_return;
  if (taken.outcome == TakeOutcome::Expired) {
    detail = std::string(kGooglePrefix) + std::string(kGoogleTimedOutReason);
  }
  co_await fail_sign_in(host, std::move(detail), taken.attempt.attempt_generation);
}

// What the server's last connection leaves to do once its page is written.
struct Outcome {
  bool malformed = false;
  std::optional<PendingSignIn> attempt;
  CallbackQuery query;
};

net::CallbackAnswer page(std::string_view text, bool stop) { return {std::string(text), stop}; }

// Judges one request line: every line gets a page; the redirect of this
// attempt, or a target that cannot be read, ends the server.
boost::asio::awaitable<net::CallbackAnswer> judge_line(HostState& host, const std::string& state, Outcome& outcome,
                                                       std::string line) {
  if (line.size() < 14 || !line.starts_with("GET /callback?")) co_return page(kCallbackNotCompletedPage, false);
  const auto pieces = text::split_unicode_space(line);
  const std::string target = pieces.size() > 1 ? std::string(pieces[1]) : std::string();
  const auto address = url::parse("http://127.0.0.1" + target);
  if (!address) {
    outcome.malformed = true;
    co_return page(kCallbackNotCompletedPage, true);
  }
  if (address->pathname() != "/callback") co_return page(kCallbackNotCompletedPage, false);
  auto query = parse_callback_query(*address);
  if (!query.state || *query.state != state) co_return page(kCallbackNotCompletedPage, false);
  auto attempt = co_await take_live_attempt(host, state);
  if (!attempt || attempt->code_verifier.empty()) co_return page(kCallbackNotCompletedPage, true);
  const bool carries_code = query.code && !query.error;
  outcome.attempt = std::move(*attempt);
  outcome.query = std::move(query);
  co_return page(carries_code ? kCallbackSignedInPage : kCallbackNotCompletedPage, true);
}

}  // namespace

std::expected<tcp::acceptor, std::string> open_callback_listener(boost::asio::io_context& io) {
  auto listener = net::bind_callback_listener(io.get_executor());
  if (!listener) return std::unexpected("could not open a local callback port: " + listener.error());
  return listener;
}

boost::asio::awaitable<void> serve_google_callback(tcp::acceptor listener, AppHandle app, std::string state,
                                                   std::chrono::milliseconds time_limit) {
  HostState& host = host_state(app);
  Outcome outcome;
  net::CallbackServeOptions options;
  options.deadline = std::chrono::steady_clock::now() + time_limit;
  net::CallbackHandler handler = [&host, &state, &outcome](std::string line) {
    return judge_line(host, state, outcome, std::move(line));
  };
  auto served = co_await net::serve_callback(listener, std::move(handler), std::move(options));
  boost::system::error_code ignored;
  listener.close(ignored);
  if (!served) {
    if (served.error().kind != net::CallbackServeErrorKind::AcceptFailed) co_return;
    std::string detail = callback_failure(served.error().text);
    co_await fail_own_attempt(host, state, std::move(detail));
    co_return;
  }
  if (outcome.malformed) {
    std::string detail = callback_failure("malformed response");
    co_await fail_own_attempt(host, state, std::move(detail));
    co_return;
  }
  if (!outcome.attempt) co_return;
  co_await exchange_google_code(app, std::move(*outcome.attempt), std::move(outcome.query.code),
                                std::move(outcome.query.error));
}

}  // namespace corvane::auth
