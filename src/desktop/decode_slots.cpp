/*
 * Hands out slots from a counter and a FIFO of one-place channels. acquire takes a free slot, or
 * queues a doorbell and awaits it. release gives its slot to the oldest waiter by ringing that
 * waiter's doorbell, or returns it to the counter.
 */
#include "desktop/decode_slots.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

namespace corvane::thumbnails {

boost::asio::awaitable<AsyncSlots::Slot> AsyncSlots::acquire() {
  std::shared_ptr<Doorbell> doorbell;
  {
    std::lock_guard lock(mutex_);
    if (free_ > 0) {
      --free_;
      co_return Slot(this);
    }
    auto executor = co_await boost::asio::this_coro::executor;
    // A capacity of one lets the try_send in release succeed without waiting.
    doorbell = std::make_shared<Doorbell>(executor, 1);
    waiting_.push_back(doorbell);
  }
  auto [error] = co_await doorbell->async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
  if (error) {
    // Cancelled: leave the queue, or pass on a slot that was handed over meanwhile.
    std::unique_lock lock(mutex_);
    const auto place = std::find(waiting_.begin(), waiting_.end(), doorbell);
    if (place != waiting_.end()) {
      waiting_.erase(place);
    } else {
      lock.unlock();
      // A doorbell missing from the queue means release already rang it, so the slot it carried is
      // released again.
      release();
    }
    throw boost::system::system_error(error);
  }
  co_return Slot(this);
}

void AsyncSlots::release() {
  std::lock_guard lock(mutex_);
  if (waiting_.empty()) {
    ++free_;
    return;
  }
  auto next = std::move(waiting_.front());
  waiting_.pop_front();
  next->try_send(boost::system::error_code{});  // its one place: never full
}

AsyncSlots& decode_slots() {
  static AsyncSlots slots(2);
  return slots;
}

DecodeGauge& decode_gauge() {
  static DecodeGauge gauge;
  return gauge;
}

}  // namespace corvane::thumbnails
