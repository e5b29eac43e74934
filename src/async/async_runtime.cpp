#include "async/async_runtime.hpp"
#include "async/task_strand.hpp"

#include <boost/asio/strand.hpp>

#include <algorithm>
#include <exception>
#include <string>

#include "log/log.hpp"

namespace corvane {
namespace {

std::size_t default_worker_count() {
  return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}

constexpr std::size_t kMinBlockingThreads = 8;

std::string describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

// A handler that throws must not end its worker thread (that would terminate the
// process), so the worker logs it and goes back to running the context.
void run_worker(boost::asio::io_context& io) {
  for (;;) {
    try {
      io.run();
      return;
    } catch (...) {
      log::error(log::kTarget, "async worker caught an exception: " + describe(std::current_exception()));
    }
  }
}

}  // namespace

AsyncRuntime::AsyncRuntime() : AsyncRuntime(default_worker_count(), kMinBlockingThreads) {}

AsyncRuntime::AsyncRuntime(std::size_t workers, std::size_t blocking_threads)
    : worker_count_(std::max<std::size_t>(2, workers)),
      blocking_count_(std::max(kMinBlockingThreads, blocking_threads)),
      io_(std::make_shared<boost::asio::io_context>(static_cast<int>(worker_count_))),
      keep_running_(boost::asio::make_work_guard(*io_)),
      blocking_(blocking_count_) {
  workers_.reserve(worker_count_);
  for (std::size_t i = 0; i < worker_count_; ++i) workers_.emplace_back([io = io_] { run_worker(*io); });
}

AsyncRuntime::~AsyncRuntime() { stop_and_join(); }

void AsyncRuntime::stop_and_join() {
  std::call_once(stopped_, [this] {
    keep_running_.reset();
    io_->stop();
    blocking_.stop();
    for (auto& worker : workers_) {
      if (!worker.joinable()) continue;
      // A worker cannot join itself: it ends on its own once run() returns,
      // keeping the context alive until then.
      if (worker.get_id() == std::this_thread::get_id()) {
        worker.detach();
      } else {
        worker.join();
      }
    }
    blocking_.join();
  });
}

namespace {

void log_failure(std::exception_ptr error) {
  if (error) log::error(log::kTarget, "background task failed: " + describe(error));
}

}  // namespace

void spawn_detached(AsyncRuntime& runtime, boost::asio::awaitable<void> task) {
  boost::asio::co_spawn(runtime.io(), std::move(task), log_failure);
}

void spawn_on_own_strand(AsyncRuntime& runtime, boost::asio::awaitable<void> task) {
  boost::asio::co_spawn(boost::asio::make_strand(runtime.io()), std::move(task), log_failure);
}

}  // namespace corvane
