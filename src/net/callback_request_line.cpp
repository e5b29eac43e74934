/*
 * Races a bounded read of one line against a timer and keeps whichever finishes first. The
 * awaitable || operator cancels the loser, so a late client gets nothing back and an early line
 * stops the timer.
 */
#include "net/callback_request_line.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "text/utf8.hpp"

namespace corvane::net {
namespace {

using namespace boost::asio::experimental::awaitable_operators;

// The most read_until can return here is 8193 bytes. A length of 8193 is refused below, so
// accepted lines are 1 to 8192 bytes, LF included.
constexpr std::size_t kReadCap = kCallbackLineLimit + 1;

// Reads until an LF or until 8193 bytes; a streambuf capped at 8193 bytes makes
// read_until stop with not_found instead of taking more.
boost::asio::awaitable<std::optional<std::string>> read_line(boost::asio::ip::tcp::socket& socket) {
  boost::asio::streambuf buffer(kReadCap);
  boost::system::error_code error;
  const std::size_t length =
      co_await boost::asio::async_read_until(socket, buffer, '\n', boost::asio::redirect_error(boost::asio::use_awaitable, error));
  // The length counts up to and including the LF. The buffer may hold bytes past it, and only the
  // first length bytes are copied.
  if (error || length == 0 || length > kCallbackLineLimit) co_return std::nullopt;
  std::string line(boost::asio::buffers_begin(buffer.data()), boost::asio::buffers_begin(buffer.data()) + length);
  // The UTF-8 check runs on the whole line, so any request target that is not valid UTF-8 is
  // refused.
  if (line.back() != '\n' || !text::is_valid_utf8(line)) co_return std::nullopt;
  co_return line;
}

boost::asio::awaitable<void> deadline_after(std::chrono::milliseconds limit) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, limit);
  boost::system::error_code ignored;
  co_await timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ignored));
}

}  // namespace

boost::asio::awaitable<std::optional<std::string>> read_callback_request_line(boost::asio::ip::tcp::socket& socket,
                                                                              std::chrono::milliseconds deadline) {
  auto outcome = co_await (read_line(socket) || deadline_after(deadline));
  // Index 0 is the read's result, which may itself be nullopt. Index 1 means the deadline fired
  // first.
  if (outcome.index() == 0) co_return std::get<0>(std::move(outcome));
  co_return std::nullopt;
}

}  // namespace corvane::net
