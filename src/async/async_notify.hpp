#pragma once
// A notification that wakes every task waiting at the moment it is given. A task
// subscribes first and then looks at the state it waits for, so a notification
// given between its look and its wait is not lost.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace corvane::core {

class AsyncNotify {
  using Doorbell = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;

 public:
  class Subscription {
   public:
    // True when notified; false when `limit` passed first. Without a limit it waits
    // for the notification only. Cancellable.
    boost::asio::awaitable<bool> wait(std::optional<std::chrono::steady_clock::duration> limit = std::nullopt);

   private:
    friend class AsyncNotify;
    explicit Subscription(std::shared_ptr<Doorbell> doorbell) : doorbell_(std::move(doorbell)) {}
    std::shared_ptr<Doorbell> doorbell_;
  };

  // Registers interest from now on, for a task running on `executor`.
  Subscription subscribe(const boost::asio::any_io_executor& executor);
  // Wakes every current subscription.
  void notify_all();

 private:
  std::mutex mutex_;
  std::vector<std::weak_ptr<Doorbell>> subscribers_;
};

// Set once, waited for by any number of tasks (the end of a reader task, say).
class AsyncLatch {
 public:
  void set();
  bool is_set() const { return set_.load(); }
  // True once set; false when `limit` passed first.
  boost::asio::awaitable<bool> wait(std::optional<std::chrono::steady_clock::duration> limit = std::nullopt);

 private:
  std::atomic<bool> set_{false};
  AsyncNotify notify_;
};

}  // namespace corvane::core
