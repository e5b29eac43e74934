#include "auth/google_callback_server.hpp"

#include <atomic>
#include <memory>
#include <optional>

#include "async/async_notify.hpp"
#include "async/async_runtime.hpp"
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

// What the server leaves to do once it ended: report a target it could not read.
struct Outcome {
  bool malformed = false;
};

net::CallbackAnswer page(std::string_view text, bool stop) { return {std::string(text), stop}; }

// The exchange runs as a task of its own, so it reports by event whatever
// happens to the browser's connection; the connection only waits for it.
struct ExchangeWatch {
  core::AsyncLatch done;
  std::atomic<bool> signed_in{false};
};

boost::asio::awaitable<void> run_exchange(AppHandle app, PendingSignIn attempt, CallbackQuery query,
                                          std::shared_ptr<ExchangeWatch> watch) {
  const bool signed_in =
      co_await exchange_google_code(app, std::move(attempt), std::move(query.code), std::move(query.error));
  watch->signed_in = signed_in;
  watch->done.set();
}

// The browser is told the outcome once there is one: the page that says it is
// signed in only after the session was stored. An exchange still running at
// the attempt's deadline gets the plain failure page; it still reports by event.
boost::asio::awaitable<net::CallbackAnswer> answer_after_exchange(AppHandle app, PendingSignIn attempt,
                                                                  CallbackQuery query,
                                                                  std::chrono::steady_clock::time_point deadline) {
  auto watch = std::make_shared<ExchangeWatch>();
  spawn_detached(app->runtime(), run_exchange(app, std::move(attempt), std::move(query), watch));
  const auto now = std::chrono::steady_clock::now();
  // Named: g++ 12 mishandles temporaries made inside a co_await.
  const std::optional<std::chrono::steady_clock::duration> left =
      deadline > now ? deadline - now : std::chrono::steady_clock::duration{};
  const bool ended = co_await watch->done.wait(left);
  const bool signed_in = ended && watch->signed_in.load();
  co_return page(signed_in ? kCallbackSignedInPage : kCallbackNotCompletedPage, true);
}

// Judges one request line: every line gets a page; the redirect of this
// attempt, or a target that cannot be read, ends the server.
boost::asio::awaitable<net::CallbackAnswer> judge_line(AppHandle app, const std::string& state, Outcome& outcome,
                                                       std::chrono::steady_clock::time_point deadline,
                                                       std::string line) {
  HostState& host = host_state(app);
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
  PendingSignIn taken = std::move(*attempt);
  auto answer = co_await answer_after_exchange(app, std::move(taken), std::move(query), deadline);
  co_return answer;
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
  const auto deadline = options.deadline;
  net::CallbackHandler handler = [&app, &state, &outcome, deadline](std::string line) {
    return judge_line(app, state, outcome, deadline, std::move(line));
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
  }
}

}  // namespace corvane::auth
