// stop_core and reset_core_supervisor against a running supervisor.
#include <gtest/gtest.h>

#include <future>

#include "core/core_supervisor.hpp"
#include "core/stop_core.hpp"
#include "guard_support.hpp"
#include "supervisor_harness.hpp"

namespace corvane::core {
namespace {

using namespace std::chrono_literals;
using test::SupervisorHarness;

std::size_t count_named(const std::vector<test::RecordedEvent>& events, const std::string& name) {
  return std::count_if(events.begin(), events.end(), [&](auto& e) { return e.name == name; });
}

TEST(SupervisorStop, WithoutASupervisorSucceedsAtOnce) {
  SupervisorHarness harness;
  EXPECT_TRUE(harness.stop(0s).has_value());
  EXPECT_TRUE(harness.shell().events().empty());
}

TEST(SupervisorStop, ACoreThatIgnoresShutdownIsKilledAfterTheGrace) {
  SupervisorHarness harness(test::fast_timing(), {{"default", {{"record", true}, {"shutdown_exits", false}}}});
  ASSERT_TRUE(harness.start());
  ASSERT_TRUE(harness.wait_for_state("ready"));
  const auto pid = harness.standin_records("launches.jsonl").at(0)["pid"].get<pid_t>();
  ASSERT_TRUE(harness.stop().has_value());
  EXPECT_EQ(harness.status().state, "stopped");
  EXPECT_EQ(harness.shutdown_requests().size(), 1u);
  EXPECT_FALSE(test::process_running(pid));
  EXPECT_EQ(count_named(harness.shell().events(), "core://crashed"), 0u);
}

// A hanging "/shutdown" holds the stop past a short deadline; the supervisor
// goes on and still ends in "stopped".
TEST(SupervisorStop, PastTheDeadlineTheSupervisorStillFinishes) {
  SupervisorHarness harness(test::fast_timing(), {{"default", {{"stall_ms", 60000}}}});
  ASSERT_TRUE(harness.start());
  ASSERT_TRUE(harness.wait_for_state("ready"));
  const auto stopped = harness.stop(1s);
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error(), "core did not stop within 1000 ms (state: ready)");
  ASSERT_TRUE(harness.wait_for_supervisor_end());
  EXPECT_EQ(harness.status().state, "stopped");
}

TEST(SupervisorStop, ConcurrentStopsSendOneStop) {
  SupervisorHarness harness(test::fast_timing(), {{"default", {{"record", true}}}});
  ASSERT_TRUE(harness.start());
  ASSERT_TRUE(harness.wait_for_state("ready"));
  auto first = std::async(std::launch::async, [&] { return harness.stop(); });
  auto second = std::async(std::launch::async, [&] { return harness.stop(); });
  EXPECT_TRUE(first.get().has_value());
  EXPECT_TRUE(second.get().has_value());
  EXPECT_EQ(harness.shutdown_requests().size(), 1u);
  EXPECT_EQ(harness.status().state, "stopped");
}

// A reset closes the channel of the running supervisor: it stops the core and
// ends, and does not start it again; the next start is a new supervisor.
TEST(SupervisorStop, ResetWhileReadyStopsWithoutASecondLaunch) {
  SupervisorHarness harness(test::fast_timing(), {{"default", {{"record", true}}}});
  ASSERT_TRUE(harness.start());
  ASSERT_TRUE(harness.wait_for_state("ready"));
  EXPECT_FALSE(harness.start()) << "the core is already asked for";
  reset_core_supervisor(harness.state());
  EXPECT_FALSE(harness.state().core_enabled.load());
  ASSERT_TRUE(harness.wait_for_supervisor_end());
  EXPECT_EQ(harness.status().state, "stopped");
  EXPECT_EQ(harness.standin_records("launches.jsonl").size(), 1u);
  EXPECT_EQ(count_named(harness.shell().events(), "core://starting"), 1u);
  EXPECT_EQ(harness.shutdown_requests().size(), 1u);

  ASSERT_TRUE(harness.start());
  ASSERT_TRUE(harness.wait_for_state("ready"));
  ASSERT_TRUE(harness.stop().has_value());
  EXPECT_EQ(harness.standin_records("launches.jsonl").size(), 2u);
}

// A start whose receiver is gone stays asked for; only a reset makes it possible again.
TEST(SupervisorStop, AStartAfterAStopNeedsAReset) {
  SupervisorHarness harness;
  ASSERT_TRUE(harness.start());
  ASSERT_TRUE(harness.wait_for_state("ready"));
  ASSERT_TRUE(harness.stop().has_value());
  EXPECT_FALSE(harness.start());
  EXPECT_TRUE(harness.state().core_enabled.load());
  reset_core_supervisor(harness.state());
  EXPECT_TRUE(harness.start());
  ASSERT_TRUE(harness.wait_for_state("ready"));
}

}  // namespace
}  // namespace corvane::core
