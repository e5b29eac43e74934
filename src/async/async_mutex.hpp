#pragma once
// An awaitable mutual-exclusion lock for tasks that hold it across waits.
// Waiters are served first in, first out; waiting never times out. Ownership
// is always held by a Guard object, also while it is on its way to a waiter, so
// a waiter that is cancelled or whose task is destroyed never leaves the lock held.
#include <boost/asio/awaitable.hpp>

#include <memory>
#include <optional>

namespace corvane {

class AsyncMutex {
  struct Core;

 public:
  class Guard {
   public:
    Guard() = default;
    Guard(Guard&& other) noexcept = default;
    Guard& operator=(Guard&& other) noexcept;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard();

    bool owns_lock() const { return core_ != nullptr; }
    // Releases the lock now (the next waiter, if any, gets it).
    void unlock();

   private:
    friend class AsyncMutex;
    friend struct AsyncMutex::Core;
    explicit Guard(std::shared_ptr<Core> core) : core_(std::move(core)) {}
    std::shared_ptr<Core> core_;
  };

  AsyncMutex();
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  // Waits for the lock. A cancelled wait throws boost::system::system_error
  // (operation_aborted) and leaves the queue.
  boost::asio::awaitable<Guard> lock();
  // Takes the lock only when it is free and nobody is queued for it.
  std::optional<Guard> try_lock();

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace corvane
