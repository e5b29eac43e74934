/*
 * Each subscription owns a one-slot concurrent channel used as a doorbell, and AsyncNotify keeps
 * only weak references to these. notify_all takes the whole list under the lock and rings each
 * doorbell that still lives outside the lock, so only current subscribers are woken. AsyncLatch
 * subscribes before checking its flag, so a set() that races the check still wakes it.
 */
#include "async/async_notify.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

namespace corvane::core {

using namespace boost::asio::experimental::awaitable_operators;

boost::asio::awaitable<bool> AsyncNotify::Subscription::wait(std::optional<std::chrono::steady_clock::duration> limit) {
  constexpr auto token = boost::asio::as_tuple(boost::asio::use_awaitable);
  if (!limit) {
    const auto [ec] = co_await doorbell_->async_receive(token);
    co_return !ec;
  }
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, *limit);
  // Races the doorbell against the timer, and the operator cancels the loser; the wait counts as
  // notified only when the doorbell finished first without error.
  const auto outcome = co_await (doorbell_->async_receive(token) || timer.async_wait(token));
  co_return outcome.index() == 0 && !std::get<0>(std::get<0>(outcome));
}

AsyncNotify::Subscription AsyncNotify::subscribe(const boost::asio::any_io_executor& executor) {
  auto doorbell = std::make_shared<Doorbell>(executor, 1);
  std::lock_guard lock(mutex_);
  // Pruned on each subscribe, so entries of abandoned subscriptions do not accumulate.
  std::erase_if(subscribers_, [](const auto& weak) { return weak.expired(); });
  subscribers_.push_back(doorbell);
  return Subscription(std::move(doorbell));
}

void AsyncNotify::notify_all() {
  std::vector<std::weak_ptr<Doorbell>> woken;
  {
    std::lock_guard lock(mutex_);
    // Swapping empties the list, so each subscription is rung at most once and later waiters must
    // subscribe again.
    woken.swap(subscribers_);
  }
  for (const auto& weak : woken) {
    if (auto doorbell = weak.lock()) doorbell->try_send(boost::system::error_code{});
  }
}

void AsyncLatch::set() {
  set_.store(true);
  notify_.notify_all();
}

boost::asio::awaitable<bool> AsyncLatch::wait(std::optional<std::chrono::steady_clock::duration> limit) {
  auto subscription = notify_.subscribe(co_await boost::asio::this_coro::executor);
  if (set_.load()) co_return true;
  const bool notified = co_await subscription.wait(limit);
  // Rechecks the flag so that a timed-out or failed wait still reports a set() that landed
  // meanwhile.
  co_return notified || set_.load();
}

}  // namespace corvane::core
