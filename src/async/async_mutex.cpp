#include "async/async_mutex.hpp"

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <list>
#include <mutex>

namespace corvane {
namespace {

using boost::system::error_code;

}  // namespace

using LockHandler = boost::asio::any_completion_handler<void(error_code, AsyncMutex::Guard)>;

// A waiter's completion and the executor it resumes on; the executor counts as
// outstanding work while the waiter is queued, as for any pending operation.
struct PendingLock {
  LockHandler handler;
  boost::asio::any_io_executor executor;
};

struct AsyncMutex::Core : std::enable_shared_from_this<AsyncMutex::Core> {
  struct Waiter {
    PendingLock pending;
    bool queued = true;
  };
  using Queue = std::list<std::shared_ptr<Waiter>>;

  std::mutex mutex;
  bool locked = false;
  Queue waiters;

  // Completion always goes through the waiter's own executor, never inline, so
  // the awaiting task resumes on its own context. If the posted completion is
  // destroyed without running, the Guard inside it releases the lock.
  static void complete(PendingLock pending, error_code ec, Guard guard) {
    auto executor = std::move(pending.executor);
    boost::asio::post(executor, [handler = std::move(pending.handler), ec, guard = std::move(guard)]() mutable {
      std::move(handler)(ec, std::move(guard));
    });
  }

  void release() {
    std::unique_lock lock(mutex);
    if (waiters.empty()) {
      locked = false;
      return;
    }
    auto next = std::move(waiters.front());
    waiters.pop_front();
    next->queued = false;
    PendingLock pending = std::move(next->pending);
    lock.unlock();
    complete(std::move(pending), {}, Guard(shared_from_this()));
  }

  void cancel(const std::shared_ptr<Waiter>& waiter) {
    std::unique_lock lock(mutex);
    if (!waiter->queued) return;  // already granted: the Guard is on its way
    waiters.remove(waiter);
    waiter->queued = false;
    PendingLock pending = std::move(waiter->pending);
    lock.unlock();
    complete(std::move(pending), boost::asio::error::operation_aborted, Guard());
  }

  void start_wait(PendingLock pending, boost::asio::cancellation_slot slot) {
    std::unique_lock lock(mutex);
    if (!locked && waiters.empty()) {
      locked = true;
      lock.unlock();
      complete(std::move(pending), {}, Guard(shared_from_this()));
      return;
    }
    auto waiter = std::make_shared<Waiter>(Waiter{std::move(pending), true});
    // The slot handler may outlive this wait (it is only replaced by the task's
    // next operation), so it holds weak references and does nothing once the
    // waiter has been served.
    if (slot.is_connected()) {
      slot.assign([core = weak_from_this(), weak_waiter = std::weak_ptr<Waiter>(waiter)](
                       boost::asio::cancellation_type type) {
        if (type == boost::asio::cancellation_type::none) return;
        auto strong_core = core.lock();
        auto strong_waiter = weak_waiter.lock();
        if (strong_core && strong_waiter) strong_core->cancel(strong_waiter);
      });
    }
    waiters.push_back(std::move(waiter));
  }
};

AsyncMutex::Guard& AsyncMutex::Guard::operator=(Guard&& other) noexcept {
  if (this != &other) {
    unlock();
    core_ = std::move(other.core_);
  }
  return *this;
}

AsyncMutex::Guard::~Guard() { unlock(); }

void AsyncMutex::Guard::unlock() {
  if (auto core = std::move(core_)) core->release();
}

AsyncMutex::AsyncMutex() : core_(std::make_shared<Core>()) {}

boost::asio::awaitable<AsyncMutex::Guard> AsyncMutex::lock() {
  auto core = core_;
  return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(error_code, Guard)>(
      [core](auto handler) {
        auto slot = boost::asio::get_associated_cancellation_slot(handler);
        boost::asio::any_io_executor executor = boost::asio::prefer(
            boost::asio::get_associated_executor(handler), boost::asio::execution::outstanding_work.tracked);
        core->start_wait(PendingLock{LockHandler(std::move(handler)), std::move(executor)}, slot);
      },
      boost::asio::use_awaitable);
}

std::optional<AsyncMutex::Guard> AsyncMutex::try_lock() {
  std::lock_guard lock(core_->mutex);
  if (core_->locked || !core_->waiters.empty()) return std::nullopt;
  core_->locked = true;
  return Guard(core_);
}

}  // namespace corvane
