/*
 * Checks AsyncRuntime. It enforces minimum thread counts, logs exceptions that escape detached
 * tasks and keeps running, places exchange-lane tasks on threads apart from the workers, and has
 * run_blocking carry results and exceptions off the workers and back. It also checks that
 * stop_and_join may be repeated and that the last owner may be a task on one of the runtime's own
 * workers. CaptureSink is installed once per process into the global log. logged_line waits on the
 * sink's condition variable until a matching line arrives.
 */
#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "async/async_runtime.hpp"
#include "log/log.hpp"

namespace corvane {
namespace {

namespace asio = boost::asio;
using asio::awaitable;

// Records every log line of this test process.
class CaptureSink : public log::Sink {
 public:
  // Every level and target is accepted, so filtering comes only from the Info maximum set in
  // capture().
  bool enabled(log::Level, std::string_view) const override { return true; }
  void write(log::Level level, std::string_view target, std::string_view message) override {
    // Lines come from runtime threads while logged_line reads under the same mutex. notify_all
    // wakes any waiting reader.
    std::lock_guard lock(mutex);
    lines.push_back({level, std::string(target), std::string(message)});
    changed.notify_all();
  }
  void flush() override {}

  struct Line {
    log::Level level;
    std::string target;
    std::string message;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Line> lines;
};

CaptureSink& capture() {
  // The static initialiser runs once per process, so only one sink is installed, however many
  // tests call capture(). The log takes ownership, and the raw pointer is kept for reading.
  static CaptureSink* sink = [] {
    auto owned = std::make_unique<CaptureSink>();
    auto* raw = owned.get();
    EXPECT_TRUE(log::install_sink(std::move(owned)));
    log::set_max_level(log::Level::Info);
    return raw;
  }();
  return *sink;
}

TEST(AsyncRuntime, HasAtLeastTwoWorkersAndEightBlockingThreads) {
  AsyncRuntime runtime;
  EXPECT_GE(runtime.worker_count(), 2u);
  // Besides the floor of 2, the default sizes the workers to at least the hardware concurrency.
  EXPECT_GE(runtime.worker_count(), std::thread::hardware_concurrency());
  EXPECT_GE(runtime.blocking_thread_count(), 8u);
  // Requests below the floors are raised: asking for (1, 1) yields 2 workers and 8 blocking
  // threads.
  AsyncRuntime small(1, 1);
  EXPECT_EQ(small.worker_count(), 2u);
  EXPECT_EQ(small.blocking_thread_count(), 8u);
}

awaitable<void> fail_with(std::string message) {
  // The post makes the throw happen after the coroutine has been resumed on a worker, not during
  // spawn_detached itself.
  co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
  throw std::runtime_error(message);
}

awaitable<void> signal_when_run(std::promise<void>& ran) {
  ran.set_value();
  co_return;
}

// The first line logged with `text` in it, once it comes.
std::optional<CaptureSink::Line> logged_line(CaptureSink& sink, std::string_view text) {
  // The predicate form of wait_for handles spurious wakeups and answers nullopt after 60 s with no
  // match.
  std::unique_lock lock(sink.mutex);
  const auto holds = [&](const CaptureSink::Line& line) { return line.message.find(text) != std::string::npos; };
  if (!sink.changed.wait_for(lock, std::chrono::seconds(60),
                             [&] { return std::any_of(sink.lines.begin(), sink.lines.end(), holds); })) {
    return std::nullopt;
  }
  // The predicate just held under this lock, so find_if is sure to find a line.
  return *std::find_if(sink.lines.begin(), sink.lines.end(), holds);
}

TEST(AsyncRuntime, SpawnDetachedLogsAnEscapedExceptionAndKeepsRunning) {
  auto& sink = capture();
  AsyncRuntime runtime(2, 8);
  spawn_detached(runtime, fail_with("disk on fire"));
  // The runtime keeps serving tasks after one failed.
  std::promise<void> ran;
  spawn_detached(runtime, signal_when_run(ran));
  // A second task that runs shows the failure did not stop the runtime. The log line is then
  // awaited separately, because it may arrive later.
  ran.get_future().wait();

  const auto found = logged_line(sink, "disk on fire");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->level, log::Level::Error);
  EXPECT_EQ(found->target, "corvane");
}

// Eight short tasks sample the ids of the workers that happen to run them. The set may miss some
// workers, so later checks cover only threads seen here.
std::set<std::thread::id> some_worker_threads(AsyncRuntime& runtime) {
  std::set<std::thread::id> workers;
  for (int i = 0; i < 8; ++i) {
    workers.insert(block_on(runtime, []() -> awaitable<std::thread::id> { co_return std::this_thread::get_id(); }()));
  }
  return workers;
}

// Tells where it runs, then waits, without holding its lane's thread, until
// the runtime ends.
awaitable<void> wait_on_lane(std::promise<std::thread::id>& where) {
  where.set_value(std::this_thread::get_id());
  // A timer at the maximum time point never fires. The coroutine stays suspended without occupying
  // a thread until the runtime ends.
  asio::steady_timer forever(co_await asio::this_coro::executor, std::chrono::steady_clock::time_point::max());
  co_await forever.async_wait(asio::use_awaitable);
}

TEST(AsyncRuntime, ExchangeLaneTasksRunOffTheWorkersTwoToALaneBeforeTheNext) {
  auto& sink = capture();
  AsyncRuntime runtime(4, 8);
  // With 4 workers, the runtime is expected to have 2 exchange lanes.
  ASSERT_EQ(runtime.exchange_lane_count(), 2u);
  const auto workers = some_worker_threads(runtime);
  std::promise<std::thread::id> places[3];
  std::thread::id threads[3];
  // Each task reports its thread before the next is spawned, so lane placement happens in a fixed
  // order.
  for (int i = 0; i < 3; ++i) {
    runtime.spawn_on_exchange_lane(wait_on_lane(places[i]));
    threads[i] = places[i].get_future().get();
  }
  // Tasks 0 and 1 share a thread, and task 2 goes elsewhere: a lane takes two tasks before the
  // next lane is used.
  EXPECT_EQ(threads[0], threads[1]) << "a lane with room takes the next task";
  EXPECT_NE(threads[1], threads[2]) << "a full lane is passed by";
  for (const auto& lane_thread : threads) {
    EXPECT_FALSE(workers.contains(lane_thread));
    EXPECT_NE(lane_thread, std::this_thread::get_id());
  }

  // An exception escaping a lane task is logged at Error, as with spawn_detached.
  runtime.spawn_on_exchange_lane(fail_with("lane on fire"));
  const auto found = logged_line(sink, "lane on fire");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->level, log::Level::Error);
}

awaitable<std::pair<std::thread::id, std::thread::id>> blocking_round_trip(AsyncRuntime& runtime) {
  // The lambda runs on the blocking pool, and the coroutine continues after the co_await on a
  // different thread.
  auto on_pool = co_await run_blocking(runtime, [] { return std::this_thread::get_id(); });
  co_return std::make_pair(on_pool, std::this_thread::get_id());
}

TEST(AsyncRuntime, RunBlockingRunsOnThePoolAndResumesOnAWorker) {
  AsyncRuntime runtime(2, 8);
  // Learn the worker thread ids by running a few tasks there.
  const auto workers = some_worker_threads(runtime);
  auto [pool_thread, resumed_thread] = block_on(runtime, blocking_round_trip(runtime));
  EXPECT_FALSE(workers.contains(pool_thread)) << "blocking work must not occupy an async worker";
  EXPECT_NE(pool_thread, std::this_thread::get_id());
  // The resumed thread is only checked against the pool thread, since the worker set is a sample.
  EXPECT_NE(resumed_thread, pool_thread);
}

awaitable<int> blocking_that_throws(AsyncRuntime& runtime) {
  // An exception from the blocking function is rethrown at the co_await and escapes through
  // block_on with its type intact.
  int value = co_await run_blocking(runtime, []() -> int { throw std::invalid_argument("bad input"); });
  co_return value;
}

awaitable<std::string> blocking_text(AsyncRuntime& runtime) {
  std::string text = co_await run_blocking(runtime, [] { return std::string(100, 'x'); });
  co_return text;
}

awaitable<void> blocking_void(AsyncRuntime& runtime, int& target) {
  co_await run_blocking(runtime, [&target] { target = 42; });
}

TEST(AsyncRuntime, RunBlockingCarriesResultsAndExceptions) {
  AsyncRuntime runtime(2, 8);
  EXPECT_THROW(block_on(runtime, blocking_that_throws(runtime)), std::invalid_argument);
  int target = 0;
  block_on(runtime, blocking_void(runtime, target));
  EXPECT_EQ(target, 42);
  EXPECT_EQ(block_on(runtime, blocking_text(runtime)), std::string(100, 'x'));
}

TEST(AsyncRuntime, StopAndJoinIsIdempotent) {
  AsyncRuntime runtime(2, 8);
  runtime.stop_and_join();
  // A second call after the threads are joined must return without error.
  runtime.stop_and_join();
}

// Yields until it holds the only share of its runtime, then ends, so that its
// frame lets go of the runtime on the worker that runs it.
awaitable<void> outlive_every_other_owner(std::shared_ptr<AsyncRuntime> owner, std::promise<void>& started) {
  // The promise lets the test drop its share only after this frame holds the other one.
  started.set_value();
  // The loop yields through post until this frame's `owner` is the only share left. When the frame
  // ends, the runtime is destroyed on the worker running it.
  auto executor = co_await asio::this_coro::executor;
  while (owner.use_count() > 1) co_await asio::post(executor, asio::use_awaitable);
}

// A command still finishing when its app goes away holds the last share: the
// runtime is then torn down on its own worker, which must get back out of run().
TEST(AsyncRuntime, ATaskHoldingTheLastShareEndsTheRuntimeFromItsWorker) {
  using namespace std::chrono_literals;
  // Fifty rounds raise the chance of hitting the teardown race.
  for (int round = 0; round < 50; ++round) {
    auto runtime = std::make_shared<AsyncRuntime>(2, 8);
    const std::weak_ptr<AsyncRuntime> watched = runtime;
    std::promise<void> started;
    auto running = started.get_future();
    spawn_detached(*runtime, outlive_every_other_owner(runtime, started));
    running.wait();
    // After reset, the coroutine's copy is the last owner.
    runtime.reset();
    // The test polls for up to 10 s for the weak_ptr to expire. Expiry shows the runtime was
    // destroyed from its own worker without hanging.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!watched.expired() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(watched.expired()) << "round " << round;
    // The worker that tore the runtime down returns from run() on its own.
    std::this_thread::sleep_for(5ms);
  }
}

}  // namespace
}  // namespace corvane
