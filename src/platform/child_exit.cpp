/*
 * Awaits a child's end on the coroutine's executor. With a pidfd it waits for that descriptor to
 * become readable and then reaps the child; otherwise it polls try_wait every 50 milliseconds on a
 * timer. Either way, a failed wait such as a cancellation yields none.
 */
#include "platform/child_exit.hpp"

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fcntl.h>
#include <unistd.h>

namespace corvane::platform {

boost::asio::awaitable<std::optional<int>> async_wait_exit(ChildProcess& child) {
  auto executor = co_await boost::asio::this_coro::executor;
  // The reactor owns what it waits on, so it gets a copy of the pidfd.
  const int copy = child.pidfd() >= 0 ? ::fcntl(child.pidfd(), F_DUPFD_CLOEXEC, 3) : -1;
  if (copy >= 0) {
    boost::asio::posix::stream_descriptor ended(executor, copy);
    boost::system::error_code error;
    co_await ended.async_wait(boost::asio::posix::stream_descriptor::wait_read,
                              boost::asio::redirect_error(boost::asio::use_awaitable, error));
    if (error) co_return std::nullopt;
    co_return child.wait();
  }
  boost::asio::steady_timer timer(executor);
  while (!child.try_wait()) {
    timer.expires_after(std::chrono::milliseconds(50));
    boost::system::error_code error;
    co_await timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, error));
    if (error) co_return std::nullopt;
  }
  co_return child.try_wait();
}

}  // namespace corvane::platform
