#include "async/async_runtime.hpp"
#include "async/task_strand.hpp"

#include <boost/asio/strand.hpp>

#include <algorithm>
#include <atomic>
#include <exception>
#include <string>

#include "log/log.hpp"

namespace corvane {
namespace {

std::size_t default_worker_count() {
  return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}

constexpr std::size_t kMinBlockingThreads = 8;

// Half as many exchange lanes as workers: a lane spends most of its time in
// system calls and waits, and one request at a time keeps to the first.
std::size_t lane_count(std::size_t workers) { return std::max<std::size_t>(1, workers / 2); }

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

struct AsyncRuntime::ExchangeLane {
  // A concurrency hint of 1: the lane's one thread never wakes another.
  boost::asio::io_context io{1};
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> keep_running{
      boost::asio::make_work_guard(io)};
  std::atomic<std::size_t> tasks{0};
};

AsyncRuntime::AsyncRuntime() : AsyncRuntime(default_worker_count(), kMinBlockingThreads) {}

AsyncRuntime::AsyncRuntime(std::size_t workers, std::size_t blocking_threads)
    : worker_count_(std::max<std::size_t>(2, workers)),
      blocking_count_(std::max(kMinBlockingThreads, blocking_threads)),
      io_(std::make_shared<boost::asio::io_context>(static_cast<int>(worker_count_))),
      keep_running_(boost::asio::make_work_guard(*io_)),
      blocking_(blocking_count_) {
  const auto lanes = lane_count(worker_count_);
  workers_.reserve(worker_count_ + lanes);
  for (std::size_t i = 0; i < worker_count_; ++i) workers_.emplace_back([io = io_] { run_worker(*io); });
  for (std::size_t i = 0; i < lanes; ++i) {
    auto& lane = lanes_.emplace_back(std::make_shared<ExchangeLane>());
    workers_.emplace_back([lane] { run_worker(lane->io); });
  }
}

AsyncRuntime::~AsyncRuntime() { stop_and_join(); }

void AsyncRuntime::stop_and_join() {
  std::call_once(stopped_, [this] {
    keep_running_.reset();
    io_->stop();
    for (auto& lane : lanes_) {
      lane->keep_running.reset();
      lane->io.stop();
    }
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

void AsyncRuntime::spawn_on_exchange_lane(boost::asio::awaitable<void> task) {
  // A task counts until its coroutine has ended, just after its answer went out:
  // with room for two, one request after another keeps to the first lane's warm
  // thread even while the one before is winding down.
  constexpr std::size_t kRoom = 2;
  auto lane = lanes_.front();
  for (const auto& other : lanes_) {
    const auto tasks = other->tasks.load(std::memory_order_relaxed);
    if (tasks < kRoom) {
      lane = other;
      break;
    }
    if (tasks < lane->tasks.load(std::memory_order_relaxed)) lane = other;
  }
  lane->tasks.fetch_add(1, std::memory_order_relaxed);
  // Held weakly: a handler still queued in the lane's context must not keep the
  // lane, and with it that context, alive.
  boost::asio::co_spawn(boost::asio::make_strand(lane->io), std::move(task),
                        [weak = std::weak_ptr<ExchangeLane>(lane)](std::exception_ptr error) {
                          if (const auto held = weak.lock()) held->tasks.fetch_sub(1, std::memory_order_relaxed);
                          log_failure(error);
                        });
}

}  // namespace corvane
