#pragma once
// The host's async runtime: one io_context driven by a worker thread per
// processor, a separate pool for work that blocks (keyring prompts, seal
// checks, file reads), so a long blocking call never starves the event tasks,
// and a few single-threaded lanes for short exchanges over loopback sockets.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace corvane {

class AsyncRuntime {
 public:
  // Workers default to one per processor (at least 2); the blocking pool has at least 8 threads.
  AsyncRuntime();
  AsyncRuntime(std::size_t workers, std::size_t blocking_threads);
  ~AsyncRuntime();
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;

  boost::asio::io_context& io() { return *io_; }
  boost::asio::thread_pool& blocking() { return blocking_; }
  std::size_t worker_count() const { return worker_count_; }
  std::size_t blocking_thread_count() const { return blocking_count_; }
  std::size_t exchange_lane_count() const { return lanes_.size(); }

  // Runs the task on a strand of the first exchange lane with fewer than two
  // tasks, else of the lane with the fewest, logging an escaped exception as
  // spawn_detached does. A lane is driven by one thread, whose reactor runs the
  // completions of the task's sockets itself where the workers would hand each
  // to another thread: for a task that mostly waits on a loopback exchange and
  // never blocks.
  void spawn_on_exchange_lane(boost::asio::awaitable<void> task);

  // Stops both pools and joins every thread; idempotent. Pending tasks are not run.
  void stop_and_join();

 private:
  std::size_t worker_count_;
  std::size_t blocking_count_;
  // Shared with every worker: a runtime whose last owner lets go of it on one of
  // its own workers (a task finishing there) is torn down on that worker, which
  // is still inside run() and needs the context until run() returns.
  std::shared_ptr<boost::asio::io_context> io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> keep_running_;
  boost::asio::thread_pool blocking_;
  struct ExchangeLane;
  std::vector<std::shared_ptr<ExchangeLane>> lanes_;
  std::vector<std::thread> workers_;
  std::once_flag stopped_;
};

// Runs the task on the runtime without waiting for it; an exception that escapes
// the task is logged (level Error, target "corvane") instead of being lost.
void spawn_detached(AsyncRuntime& runtime, boost::asio::awaitable<void> task);

// Runs f on the blocking pool and resumes the caller on its own executor with
// f's result (or its exception).
template <class F>
boost::asio::awaitable<std::invoke_result_t<F>> run_blocking(AsyncRuntime& runtime, F f) {
  using Result = std::invoke_result_t<F>;
  auto caller = co_await boost::asio::this_coro::executor;
  auto on_pool = boost::asio::co_spawn(
      runtime.blocking(),
      [f = std::move(f)]() mutable -> boost::asio::awaitable<Result> { co_return f(); },
      boost::asio::bind_executor(caller, boost::asio::use_awaitable));
  // Kept apart from co_return: g++ 12 destroys the result of
  // "co_return co_await ..." twice.
  if constexpr (std::is_void_v<Result>) {
    co_await std::move(on_pool);
  } else {
    Result result = co_await std::move(on_pool);
    co_return result;
  }
}

// Blocks the calling thread (never a runtime worker) until the task has finished
// on the runtime; rethrows the task's exception.
template <class T>
T block_on(AsyncRuntime& runtime, boost::asio::awaitable<T> task) {
  return boost::asio::co_spawn(runtime.io(), std::move(task), boost::asio::use_future).get();
}

}  // namespace corvane
