// Failed attempts, the restart limit and short runs, with the real guard and
// the sealed stand-in and a short injected timing.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "core/core_supervisor.hpp"
#include "core/stop_core.hpp"
#include "supervisor_harness.hpp"

namespace corvane::core {
namespace {

using namespace std::chrono_literals;
using test::RecordedEvent;
using test::SupervisorHarness;

std::vector<RecordedEvent> named(const std::vector<RecordedEvent>& events, const std::string& name) {
  std::vector<RecordedEvent> out;
  std::copy_if(events.begin(), events.end(), std::back_inserter(out), [&](auto& e) { return e.name == name; });
  return out;
}

bool logged(const std::string& line) {
  const auto lines = test::captured_log_lines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

CoreTiming one_second_handshake() {
  auto timing = test::fast_timing();
  timing.handshake_secs = 1;
  return timing;
}

TEST(SupervisorRestart, ThreeFailedHandshakesExhaustTheRestarts) {
  std::string long_line;
  while (long_line.size() < 400) long_line += "the core failed. ";
  long_line.resize(400);
  struct Case {
    const char* name;
    std::string stderr_text;
    std::string detail;
  };
  const std::vector<Case> cases = {
      {"the last non-empty stderr line, cut to 300", "first line\n" + long_line + "\r\n   \n", long_line.substr(0, 300)},
      {"an empty stderr", "", "Core crashed 3\u00d7; relaunch failed."},
  };
  const std::string refused = "Core started but did not complete its handshake within 1s.";
  for (const auto& c : cases) {
    SupervisorHarness harness(one_second_handshake(),
                              {{"default", {{"stdout_script", ""}, {"stderr_text", c.stderr_text}}}});
    ASSERT_TRUE(harness.start()) << c.name;
    ASSERT_TRUE(harness.wait_for_supervisor_end()) << c.name;

    const auto status = harness.status();
    EXPECT_EQ(status.state, "restart-exhausted") << c.name;
    EXPECT_EQ(status.attempts, 3u) << c.name;
    EXPECT_EQ(status.launch_error, c.detail) << c.name;
    const auto events = harness.shell().events();
    const auto crashed = named(events, "core://crashed");
    ASSERT_EQ(crashed.size(), 4u) << c.name;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(crashed[i].payload, nlohmann::json({{"detail", refused}})) << c.name;
    EXPECT_EQ(crashed[3].payload, nlohmann::json({{"detail", c.detail}})) << c.name;
    EXPECT_EQ(events.back().name, "core://restart-exhausted") << c.name;
    EXPECT_EQ(events.back().payload, nlohmann::json({{"detail", c.detail}})) << c.name;
    EXPECT_EQ(named(events, "core://starting").size(), 1u) << "retries are not new starts: " << c.name;
    // The waits after the first and second failures: the retry base, then twice it.
    EXPECT_GE(crashed[1].at - crashed[0].at, 1s) << c.name;
    EXPECT_GE(crashed[2].at - crashed[1].at, 2s) << c.name;
    for (int attempt = 1; attempt <= 3; ++attempt) {
      EXPECT_TRUE(logged("corvane::core core start failed (attempt " + std::to_string(attempt) + "): " + refused))
          << c.name << " " << attempt;
    }
  }
}

// The seal does not cover file modes: a sealed core that cannot be executed
// fails each attempt at once, and the restart-limit detail must not quote what
// an earlier run printed.
TEST(SupervisorRestart, ExecFailuresAfterAnEarlierRunGiveTheFixedDetail) {
  test::TempDir place;
  SupervisorHarness harness(test::fast_timing(), {{"default", {{"stderr_text", "an earlier run said this\n"}}}});
  const auto root = test::copy_runtime(place.path());
  harness.placement().core_root = root;
  ASSERT_TRUE(harness.start());
  ASSERT_TRUE(harness.wait_for_state("ready"));
  ASSERT_TRUE(harness.stop().has_value());
  EXPECT_EQ(harness.status().stderr_tail, "an earlier run said this\n");

  std::filesystem::permissions(root / "corvaned" / "corvaned", std::filesystem::perms::owner_exec |
                                                                    std::filesystem::perms::group_exec |
                                                                    std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::remove);
  reset_core_supervisor(harness.state());
  ASSERT_TRUE(harness.start());
  ASSERT_TRUE(harness.wait_for_supervisor_end());
  const auto status = harness.status();
  EXPECT_EQ(status.state, "restart-exhausted");
  EXPECT_EQ(status.launch_error, "Core crashed 3\u00d7; relaunch failed.");
  EXPECT_EQ(status.stderr_tail, "an earlier run said this\n") << "the old tail stays; it is only not quoted";
  const auto crashed = named(harness.shell().events(), "core://crashed");
  ASSERT_EQ(crashed.size(), 4u);
  EXPECT_EQ(crashed[0].payload, nlohmann::json({{"detail", "Could not launch core: Permission denied"}}));
}

nlohmann::json run_for(int milliseconds) { return {{"exit_after_ms", milliseconds}, {"exit_code", 3}}; }

// Short runs count while they come in a row: two short, one long, three short
// ends in "restart-exhausted" at the sixth run, not the fifth. A run is timed
// from when the host read the handshake, so the threshold keeps seconds of
// margin on either side for a loaded machine.
TEST(SupervisorRestart, ThreeShortRunsInARowExhaustTheRestarts) {
  auto timing = test::fast_timing();
  timing.short_run_secs = 3;
  const auto short_run = run_for(50);
  const auto long_run = run_for(6000);
  SupervisorHarness harness(timing, {{"launches",
                                                   {{"1", short_run},
                                                    {"2", short_run},
                                                    {"3", long_run},
                                                    {"4", short_run},
                                                    {"5", short_run},
                                                    {"6", short_run}}}});
  ASSERT_TRUE(harness.start());
  ASSERT_TRUE(harness.wait_for_supervisor_end());
  const auto status = harness.status();
  EXPECT_EQ(status.state, "restart-exhausted");
  EXPECT_EQ(status.launch_error, std::string(kShortRunText));
  const auto events = harness.shell().events();
  EXPECT_EQ(named(events, "core://starting").size(), 6u);
  EXPECT_EQ(named(events, "core://ready").size(), 6u);
  const auto crashed = named(events, "core://crashed");
  ASSERT_EQ(crashed.size(), 6u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(crashed[i].payload, nlohmann::json::object()) << i;
  EXPECT_EQ(crashed[5].payload, nlohmann::json({{"detail", std::string(kShortRunText)}}));
  EXPECT_EQ(events.back().name, "core://restart-exhausted");
  EXPECT_TRUE(logged("corvane::core core exited unexpectedly: exit status 3"));
}

// Long runs are relaunched without limit and without waiting.
TEST(SupervisorRestart, LongRunsAreRelaunchedWithoutLimit) {
  auto timing = test::fast_timing();
  timing.short_run_secs = 0;  // every run counts as long
  SupervisorHarness harness(timing, {{"default", run_for(20)}});
  ASSERT_TRUE(harness.start());
  ASSERT_TRUE(harness.wait_for_events([](const auto& events) { return named(events, "core://crashed").size() >= 5; }));
  ASSERT_TRUE(harness.stop().has_value());
  const auto events = harness.shell().events();
  for (const auto& event : named(events, "core://crashed")) EXPECT_EQ(event.payload, nlohmann::json::object());
  EXPECT_GE(named(events, "core://starting").size(), 5u);
  for (const auto& event : events) EXPECT_NE(event.name, "core://restart-exhausted");
}

}  // namespace
}  // namespace corvane::core
