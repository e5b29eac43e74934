#pragma once
// The loopback server that catches a browser's redirect at the end of a sign-in
// or a broker login. It listens on 127.0.0.1 only, takes one connection at a
// time, reads at most the request line of each (8193 bytes within 5 s, see
// callback_request_line.hpp) and lets its caller judge that line: answer it or
// close it, and go on or stop. It stops by itself at its deadline, when its
// caller's check says so, or when the awaiting task is cancelled.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "net/callback_request_line.hpp"

namespace corvane::net {

// A close-on-exec listener on 127.0.0.1 at `port`; 0 lets the system choose.
// The error is the system's text.
std::expected<boost::asio::ip::tcp::acceptor, std::string> bind_callback_listener(
    const boost::asio::any_io_executor& executor, std::uint16_t port = 0);

// What the server does with one connection whose request line arrived.
struct CallbackAnswer {
  // Written as is, then the sending side is shut, what the browser still sends
  // is drained for a moment (so the close does not reset the page away) and the
  // connection closed. None: closed without writing a byte.
  std::optional<std::string> reply;
  bool stop = false;  // no further connection is accepted
};

// Judges a request line (with its LF) on the server's task.
using CallbackHandler = std::function<boost::asio::awaitable<CallbackAnswer>(std::string line)>;

struct CallbackServeOptions {
  std::chrono::steady_clock::time_point deadline;  // no connection is accepted from then on
  // Asked before every accept and at least every `poll_interval` while waiting;
  // true ends the server. Empty: never.
  std::function<bool()> cancelled;
  std::chrono::milliseconds poll_interval{250};
  // True: an accept failure that is not passing ends the server (AcceptFailed).
  // False: every failure is dropped and the server goes back to its checks.
  bool stop_on_accept_error = true;
  // How long a connection may take to send its request line (tests shorten it).
  std::chrono::milliseconds line_deadline{kCallbackLineDeadline};
};

enum class CallbackServeErrorKind {
  DeadlinePassed,  // no connection made the handler stop before the deadline
  Cancelled,       // `cancelled` said so, or the awaiting task was cancelled
  AcceptFailed,    // the listener failed; the text is the system's
};

struct CallbackServeError {
  CallbackServeErrorKind kind;
  std::string text;
};

// Serves until the handler answers stop (success) or one of the errors. Passing
// accept failures (interrupted, out of descriptors or memory), and every accept
// failure unless `stop_on_accept_error`, are retried after a short pause. The
// listener stays open; the caller closes it.
boost::asio::awaitable<std::expected<void, CallbackServeError>> serve_callback(boost::asio::ip::tcp::acceptor& listener,
                                                                               CallbackHandler handler,
                                                                               CallbackServeOptions options);

// Writes the reply, shuts the sending side, drains briefly and closes.
boost::asio::awaitable<void> answer_and_close(boost::asio::ip::tcp::socket& socket, std::string_view reply);

}  // namespace corvane::net
