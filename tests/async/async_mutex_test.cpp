/*
 * Checks AsyncMutex. try_lock() answers a guard that is empty when the lock is busy, and lock()
 * awaits a guard. On release, the lock goes straight to the oldest waiter, in arrival order.
 * Cancelled waits, a timer race and a grant destroyed before delivery must each leave the lock
 * free. Most tests drive one io_context by hand: poll() runs only ready handlers, so every task
 * reaches its wait before the test acts. The last test checks exclusion on a multi-threaded
 * AsyncRuntime.
 */
#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <exception>
#include <future>
#include <optional>
#include <vector>

#include "async/async_mutex.hpp"
#include "async/async_runtime.hpp"

namespace corvane {
namespace {

namespace asio = boost::asio;
using asio::awaitable;
using asio::use_awaitable;

// Outcome of one waiter: acquired, or the wait was aborted.
enum class Outcome { Pending, Acquired, Aborted };

// Appends its id once it holds the lock, so `order` records the order in which the lock was
// granted.
awaitable<void> take_and_record(AsyncMutex& mutex, std::vector<int>& order, int id) {
  auto guard = co_await mutex.lock();
  order.push_back(id);
  // Hold the lock across a suspension so later waiters really queue behind it.
  co_await asio::post(co_await asio::this_coro::executor, use_awaitable);
}

// Records Acquired or Aborted. Any other system error leaves the outcome Pending, which the
// expectations then catch.
awaitable<void> wait_for_lock(AsyncMutex& mutex, Outcome& outcome) {
  try {
    auto guard = co_await mutex.lock();
    outcome = Outcome::Acquired;
  } catch (const boost::system::system_error& e) {
    if (e.code() == asio::error::operation_aborted) outcome = Outcome::Aborted;
  }
}

TEST(AsyncMutex, ServesWaitersInArrivalOrder) {
  asio::io_context io;
  AsyncMutex mutex;
  auto holder = mutex.try_lock();
  ASSERT_TRUE(holder);
  std::vector<int> order;
  // All six tasks queue behind the held lock. poll() runs each one up to its suspended lock()
  // without blocking.
  for (int id = 0; id < 6; ++id) asio::co_spawn(io, take_and_record(mutex, order, id), asio::detached);
  io.poll();
  EXPECT_TRUE(order.empty()) << "nobody may get the lock while it is held";
  // Releasing the holder grants the lock to id 0. Each task releases after its post, handing the
  // lock to the next id, so the run finishes in order 0 to 5.
  holder.reset();
  io.run();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  // The guard from try_lock is a temporary, so it is released at the end of this statement.
  EXPECT_TRUE(mutex.try_lock()) << "the lock is free once every guard has ended";
}

TEST(AsyncMutex, TryLockRefusesWhileHeldOrQueued) {
  asio::io_context io;
  AsyncMutex mutex;
  auto first = mutex.try_lock();
  ASSERT_TRUE(first);
  EXPECT_FALSE(mutex.try_lock());
  Outcome outcome = Outcome::Pending;
  asio::co_spawn(io, wait_for_lock(mutex, outcome), asio::detached);
  io.poll();
  // Unlocking with waiters queued hands ownership to the oldest waiter at once, before it has even
  // run.
  first->unlock();
  // Ownership went to the queued waiter, not to whoever asks next.
  EXPECT_FALSE(mutex.try_lock());
  io.run();
  EXPECT_EQ(outcome, Outcome::Acquired);
  EXPECT_TRUE(mutex.try_lock());
}

// The ways a waiter can be cancelled; in each the lock must end up free.
struct CancelCase {
  const char* name;
  // When true, the grant is already posted to the waiter when the cancel arrives, so the waiter
  // may either take the lock or be aborted.
  bool release_before_cancel;  // the grant is already on its way when the cancel arrives
  friend void PrintTo(const CancelCase& c, std::ostream* out) { *out << c.name; }
};

class AsyncMutexCancel : public ::testing::TestWithParam<CancelCase> {};

TEST_P(AsyncMutexCancel, CancelledWaiterNeverLeavesTheLockHeld) {
  asio::io_context io;
  AsyncMutex mutex;
  auto holder = mutex.try_lock();
  ASSERT_TRUE(holder);

  Outcome cancelled = Outcome::Pending;
  Outcome behind = Outcome::Pending;
  asio::cancellation_signal signal;
  asio::co_spawn(io, wait_for_lock(mutex, cancelled), asio::bind_cancellation_slot(signal.slot(), asio::detached));
  asio::co_spawn(io, wait_for_lock(mutex, behind), asio::detached);
  io.poll();

  // The release posts the grant to the first waiter, then the cancel follows before io runs it.
  // Whatever the cancelled task does with the grant, it must pass the lock on.
  if (GetParam().release_before_cancel) {
    holder.reset();
    signal.emit(asio::cancellation_type::terminal);
  } else {
    // The cancel is delivered and processed first. The release then skips the aborted waiter and
    // goes to `behind`.
    signal.emit(asio::cancellation_type::terminal);
    io.poll();
    holder.reset();
  }
  io.run();

  // In the grant-first case, the cancelled waiter may still have acquired the lock, so only the
  // cancel-first case checks Aborted.
  if (!GetParam().release_before_cancel) {
    EXPECT_EQ(cancelled, Outcome::Aborted);
  }
  EXPECT_EQ(behind, Outcome::Acquired) << "the waiter behind a cancelled one still gets the lock";
  EXPECT_TRUE(mutex.try_lock()) << "no guard may be left behind";
}

INSTANTIATE_TEST_SUITE_P(Cases, AsyncMutexCancel,
                         ::testing::Values(CancelCase{"CancelWhileQueued", false},
                                           CancelCase{"CancelAfterGrant", true}),
                         [](const auto& info) { return info.param.name; });

TEST(AsyncMutex, LosingARaceAgainstATimerReleasesTheWait) {
  using namespace asio::experimental::awaitable_operators;
  asio::io_context io;
  AsyncMutex mutex;
  auto holder = mutex.try_lock();
  ASSERT_TRUE(holder);
  std::optional<std::size_t> winner;
  asio::co_spawn(
      io,
      [&]() -> awaitable<void> {
        // The expiry is now, so the timer is already due. Because the lock is held, the timer wins
        // the `||`, which cancels the pending lock().
        asio::steady_timer timer(io, std::chrono::steady_clock::now());
        auto result = co_await (mutex.lock() || timer.async_wait(use_awaitable));
        // index() 0 would be the lock and 1 the timer.
        winner = result.index();
      },
      asio::detached);
  io.run();
  ASSERT_EQ(winner, 1u) << "the expired timer wins while the lock is held";
  holder.reset();
  EXPECT_TRUE(mutex.try_lock());
}

TEST(AsyncMutex, GrantDestroyedUndeliveredReleasesTheLock) {
  AsyncMutex mutex;
  {
    asio::io_context io;
    auto holder = mutex.try_lock();
    ASSERT_TRUE(holder);
    Outcome outcome = Outcome::Pending;
    asio::co_spawn(io, wait_for_lock(mutex, outcome), asio::detached);
    io.poll();
    // Destroying the io_context destroys the undelivered grant. That alone must release the lock,
    // as the check after the block shows.
    holder.reset();  // the grant is posted but never run: the context goes away first
  }
  EXPECT_TRUE(mutex.try_lock());
}

// State for many tasks that the mutex alone protects: inside counts tasks currently holding the
// lock, and max_inside the most at once.
struct Shared {
  AsyncMutex mutex;
  int inside = 0;  // deliberately not atomic: only the lock protects these
  int max_inside = 0;
  int done = 0;
  int total = 0;
  std::promise<void> all_done;
};

awaitable<void> count_inside(Shared& shared) {
  auto guard = co_await shared.mutex.lock();
  ++shared.inside;
  // With mutual exclusion intact, inside never exceeds 1, so max_inside ends at exactly 1.
  shared.max_inside = std::max(shared.max_inside, shared.inside);
  // Yielding inside the critical section gives other workers a chance to run; a broken lock would
  // then let a second task in.
  co_await asio::post(co_await asio::this_coro::executor, use_awaitable);
  --shared.inside;
  // The task that finishes last fulfils the promise. done is counted under the lock, so exactly
  // one task sees it equal total.
  if (++shared.done == shared.total) shared.all_done.set_value();
}

TEST(AsyncMutex, ExcludesTasksOnAMultiThreadedRuntime) {
  AsyncRuntime runtime(4, 8);
  Shared shared;
  shared.total = 200;
  for (int i = 0; i < shared.total; ++i) spawn_detached(runtime, count_inside(shared));
  shared.all_done.get_future().wait();
  // Threads are joined before the plain ints are read, so the reads see every task's writes.
  runtime.stop_and_join();
  EXPECT_EQ(shared.max_inside, 1);
  EXPECT_EQ(shared.done, shared.total);
}

}  // namespace
}  // namespace corvane
