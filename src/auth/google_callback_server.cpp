#include "auth/google_callback_server.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "auth/account_context.hpp"
#include "auth/account_texts.hpp"
#include "auth/google_attempt.hpp"
#include "auth/google_sign_in.hpp"
#include "auth/sign_in_attempts.hpp"
#include "net/callback_request_line.hpp"
#include "net/callback_server.hpp"
#include "text/unicode_text.hpp"
#include "url/url.hpp"

namespace corvane::auth {

using boost::asio::ip::tcp;
using namespace boost::asio::experimental::awaitable_operators;

const std::string_view kCallbackSignedInPage =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n"
    "<html><body style='font-family:sans-serif;background:#0E0F17;color:#eee;display:grid;place-items:center;"
    "height:92vh'><p>Signed in &mdash; you can return to Corvane now.</p></body></html>";
const std::string_view kCallbackNotCompletedPage =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n"
    "<html><body style='font-family:sans-serif;background:#0E0F17;color:#eee;display:grid;place-items:center;"
    "height:92vh'><p>Sign-in didn't complete &mdash; return to Corvane for details.</p></body></html>";

namespace {

constexpr std::chrono::milliseconds kAcceptRetryPause{100};

std::string system_text(int error) { return std::strerror(error); }

boost::asio::awaitable<void> pause_for(std::chrono::steady_clock::duration wait) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, wait);
  boost::system::error_code ignored;
  co_await timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ignored));
}

boost::asio::awaitable<void> pause_until(std::chrono::steady_clock::time_point when) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, when);
  boost::system::error_code ignored;
  co_await timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ignored));
}

bool is_passing_accept_error(const boost::system::error_code& error) {
  const int value = error.value();
  return error.category() == boost::system::system_category() &&
         (value == EINTR || value == EMFILE || value == ENFILE || value == ENOBUFS || value == ENOMEM);
}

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

enum class Step { Continue, End };

// One accepted connection: read, judge and answer it. Ends the server when the
// attempt was taken (or is gone), or the target could not be read.
boost::asio::awaitable<Step> handle_connection(tcp::socket socket, const AppHandle& app, const std::string& state) {
  HostState& host = host_state(app);
  auto line = co_await net::read_callback_request_line(socket);
  if (!line) {
    boost::system::error_code ignored;
    socket.close(ignored);
    co_return Step::Continue;
  }
  if (line->size() < 14 || !line->starts_with("GET /callback?")) {
    co_await net::answer_and_close(socket, kCallbackNotCompletedPage);
    co_return Step::Continue;
  }
  const auto pieces = text::split_unicode_space(*line);
  const std::string target = pieces.size() > 1 ? std::string(pieces[1]) : std::string();
  const auto address = url::parse("http://127.0.0.1" + target);
  if (!address) {
    co_await net::answer_and_close(socket, kCallbackNotCompletedPage);
    std::string detail = callback_failure("malformed response");
    co_await fail_own_attempt(host, state, std::move(detail));
    co_return Step::End;
  }
  if (address->pathname() != "/callback") {
    co_await net::answer_and_close(socket, kCallbackNotCompletedPage);
    co_return Step::Continue;
  }
  auto query = parse_callback_query(*address);
  if (!query.state || *query.state != state) {
    co_await net::answer_and_close(socket, kCallbackNotCompletedPage);
    co_return Step::Continue;
  }
  auto attempt = co_await take_live_attempt(host, state);
  if (!attempt || attempt->code_verifier.empty()) {
    co_await net::answer_and_close(socket, kCallbackNotCompletedPage);
    co_return Step::End;
  }
  const bool carries_code = query.code && !query.error;
  const std::string_view page = carries_code ? kCallbackSignedInPage : kCallbackNotCompletedPage;
  co_await net::answer_and_close(socket, page);
  co_await exchange_google_code(app, std::move(*attempt), std::move(query.code), std::move(query.error));
  co_return Step::End;
}

}  // namespace

std::expected<tcp::acceptor, std::string> open_callback_listener(boost::asio::io_context& io) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected("could not open a local callback port: " + system_text(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected("could not open a local callback port: " + system_text(error));
  }
  tcp::acceptor acceptor(io);
  boost::system::error_code error;
  acceptor.assign(tcp::v4(), fd, error);
  if (error) {
    ::close(fd);
    return std::unexpected("could not open a local callback port: " + error.message());
  }
  return acceptor;
}

boost::asio::awaitable<void> serve_google_callback(tcp::acceptor listener, AppHandle app, std::string state,
                                                   std::chrono::milliseconds time_limit) {
  HostState& host = host_state(app);
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  while (std::chrono::steady_clock::now() < deadline) {
    boost::system::error_code error;
    auto accepted = co_await (listener.async_accept(boost::asio::redirect_error(boost::asio::use_awaitable, error)) ||
                              pause_until(deadline));
    if (accepted.index() == 1) co_return;
    if (error) {
      if (is_passing_accept_error(error)) {
        co_await pause_for(kAcceptRetryPause);
        continue;
      }
      std::string detail = callback_failure(error.message());
      co_await fail_own_attempt(host, state, std::move(detail));
      co_return;
    }
    tcp::socket socket = std::move(std::get<0>(accepted));
    // Accepted sockets are not close-on-exec by themselves; no child may inherit one.
    ::fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC);
    if (co_await handle_connection(std::move(socket), app, state) == Step::End) co_return;
  }
}

}  // namespace corvane::auth
