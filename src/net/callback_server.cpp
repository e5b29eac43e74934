/*
 * Binds a loopback listener with raw socket calls and adopts its descriptor into an Asio acceptor.
 * It also runs an accept loop in which each turn checks cancellation and the deadline, races one
 * accept against a wake-up time, and reads the accepted connection's request line. The loop then
 * awaits the caller's handler and either answers or just closes. Connections are handled strictly
 * one after another on the calling task. answer_and_close writes the reply, half-closes, and
 * drains for at most 1 s or 64 KiB before closing.
 */
#include "net/callback_server.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace corvane::net {
namespace {

using boost::asio::ip::tcp;
using namespace boost::asio::experimental::awaitable_operators;

// Draining ends at 64 KiB or 1 s, whichever comes first, so a client that keeps sending cannot
// hold the server.
constexpr std::size_t kDrainLimit = 64 * 1024;
constexpr std::chrono::seconds kDrainTime{1};
constexpr std::chrono::milliseconds kAcceptRetryPause{100};

// Timer errors are swallowed, including the cancellation caused by losing a || race, so the loser
// completes quietly.
boost::asio::awaitable<void> pause_until(std::chrono::steady_clock::time_point when) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, when);
  boost::system::error_code ignored;
  co_await timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ignored));
}

// Reads and drops what the client still sends, so that unread request bytes
// do not turn the close into a reset that hides the page.
boost::asio::awaitable<void> drain(tcp::socket& socket) {
  std::array<char, 4096> scratch{};
  std::size_t total = 0;
  // With 4096-byte reads the loop runs at most 16 times. The last read may carry the total up to
  // 4095 bytes past the cap.
  while (total < kDrainLimit) {
    boost::system::error_code error;
    const std::size_t n = co_await socket.async_read_some(boost::asio::buffer(scratch),
                                                          boost::asio::redirect_error(boost::asio::use_awaitable, error));
    // End of stream (the client closed its side) or any read error ends draining.
    if (error || n == 0) co_return;
    total += n;
  }
}

// These errors get a retry instead of ending the server: interruption, descriptor or memory
// exhaustion, and a connection aborted before it was taken. Only system-category codes qualify.
bool is_passing_accept_error(const boost::system::error_code& error) {
  const int value = error.value();
  return error.category() == boost::system::system_category() &&
         (value == EINTR || value == EMFILE || value == ENFILE || value == ENOBUFS || value == ENOMEM ||
          value == ECONNABORTED);
}

std::unexpected<CallbackServeError> ended(CallbackServeErrorKind kind, std::string text = {}) {
  return std::unexpected(CallbackServeError{kind, std::move(text)});
}

// Reads the coroutine's cancellation state, so a cancel that arrived between waits is seen before
// the next accept starts.
boost::asio::awaitable<bool> task_cancelled() {
  auto state = co_await boost::asio::this_coro::cancellation_state;
  co_return state.cancelled() != boost::asio::cancellation_type::none;
}

}  // namespace

std::expected<tcp::acceptor, std::string> bind_callback_listener(const boost::asio::any_io_executor& executor,
                                                                 std::uint16_t port) {
  // Raw calls let SOCK_CLOEXEC be set at creation, leaving no moment in which a child could
  // inherit the listener.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  // A fixed port must bind again while the last login's connections linger in TIME_WAIT.
  const int reuse = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  // No acceptor owns the descriptor yet, so either failure closes it here. errno is saved first
  // because close may change it.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(std::string(std::strerror(error)));
  }
  tcp::acceptor acceptor(executor);
  boost::system::error_code error;
  // On success the acceptor owns fd and will close it. When assign fails it does not, so the
  // descriptor is closed by hand.
  acceptor.assign(tcp::v4(), fd, error);
  if (error) {
    ::close(fd);
    return std::unexpected(error.message());
  }
  return acceptor;
}

boost::asio::awaitable<void> answer_and_close(tcp::socket& socket, std::string_view reply) {
  boost::system::error_code ignored;
  co_await boost::asio::async_write(socket, boost::asio::buffer(reply.data(), reply.size()),
                                    boost::asio::redirect_error(boost::asio::use_awaitable, ignored));
  // Shutting the sending side sends FIN, so the browser sees the end of the reply while its
  // remaining bytes are still read.
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  // The end time is fixed once, so the 1 s covers the whole drain and does not restart for each
  // read.
  const auto drain_end = std::chrono::steady_clock::now() + kDrainTime;
  co_await (drain(socket) || pause_until(drain_end));
  socket.close(ignored);
}

boost::asio::awaitable<std::expected<void, CallbackServeError>> serve_callback(tcp::acceptor& listener,
                                                                               CallbackHandler handler,
                                                                               CallbackServeOptions options) {
  using Clock = std::chrono::steady_clock;
  // The caller's check. An empty function counts as never cancelled.
  const auto check_cancelled = [&options] { return options.cancelled && options.cancelled(); };
  try {
    for (;;) {
      const bool task_ended = co_await task_cancelled();
      if (task_ended || check_cancelled()) co_return ended(CallbackServeErrorKind::Cancelled);
      const auto now = Clock::now();
      if (now >= options.deadline) co_return ended(CallbackServeErrorKind::DeadlinePassed);
      // With a caller check, the loop wakes at the sooner of the deadline and now + poll_interval
      // (e.g. now + 250 ms), so the check is asked again while no client comes. Without a check,
      // it wakes only at the deadline.
      const auto wake = options.cancelled ? std::min(options.deadline, now + options.poll_interval) : options.deadline;

      boost::system::error_code error;
      auto accepted =
          co_await (listener.async_accept(boost::asio::redirect_error(boost::asio::use_awaitable, error)) ||
                    pause_until(wake));
      // The timer won and the accept was cancelled, so the loop goes back to its checks.
      if (accepted.index() == 1) continue;
      // An accept that itself ended aborted, as when the listener is closed or cancelled from
      // outside, is treated as cancellation.
      if (error == boost::asio::error::operation_aborted) co_return ended(CallbackServeErrorKind::Cancelled);
      if (error) {
        if (options.stop_on_accept_error && !is_passing_accept_error(error)) {
          co_return ended(CallbackServeErrorKind::AcceptFailed, error.message());
        }
        // The 100 ms pause keeps a failure that repeats at once, such as running out of
        // descriptors, from spinning the loop.
        co_await pause_until(Clock::now() + kAcceptRetryPause);
        continue;
      }
      tcp::socket socket = std::move(std::get<0>(accepted));
      // Accepted sockets are not close-on-exec by themselves; no child may inherit one.
      ::fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC);

      // A missing, late, over-long or non-UTF-8 line only closes this connection, and the loop
      // goes on to the next one.
      auto line = co_await read_callback_request_line(socket, options.line_deadline);
      if (!line) {
        boost::system::error_code ignored;
        socket.close(ignored);
        continue;
      }
      // The handler runs on this task. Further clients wait in the listen backlog until its
      // awaitable finishes.
      auto judging = handler(std::move(*line));
      CallbackAnswer answer = co_await std::move(judging);
      if (answer.reply) {
        co_await answer_and_close(socket, *answer.reply);
      } else {
        boost::system::error_code ignored;
        socket.close(ignored);
      }
      // Stop ends in success even if the reply could not be written, because answer_and_close
      // ignores write errors.
      if (answer.stop) co_return std::expected<void, CallbackServeError>{};
    }
  } catch (const boost::system::system_error& failure) {
    // A cancelled task's next wait throws instead of completing.
    if (failure.code() != boost::asio::error::operation_aborted) throw;
  }
  // Reached only through the caught operation_aborted, since the loop has no other exit that falls
  // through.
  co_return ended(CallbackServeErrorKind::Cancelled);
}

}  // namespace corvane::net
