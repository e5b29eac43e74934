// A good start and the ordered stop, with the real guard and the sealed stand-in.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/core_supervisor.hpp"
#include "core/stop_core.hpp"
#include "diag/diagnostic_log.hpp"
#include "supervisor_harness.hpp"

namespace corvane::core {
namespace {

using test::SupervisorHarness;
using Events = std::vector<std::pair<std::string, nlohmann::json>>;
// Payload expected for events that carry no data.
const nlohmann::json kEmpty = nlohmann::json::object();

TEST(SupervisorStart, GoodStartThenOrderedStop) {
  SupervisorHarness harness(test::fast_timing(), {{"default", {{"record", true}}}});
  ASSERT_TRUE(harness.start());
  ASSERT_TRUE(harness.wait_for_state("ready"));
  EXPECT_TRUE(current_core_connection(harness.record()).has_value());

  EXPECT_EQ(test::names_and_payloads(harness.shell().events()),
            (Events{{"core://status", {{"state", "starting"}}},
                    {"core://starting", kEmpty},
                    {"core://status", {{"state", "ready"}}},
                    {"core://ready", kEmpty}}));

  // An ordered stop succeeds, ends in "stopped", clears the connection and sends exactly one
  // shutdown request.
  ASSERT_TRUE(harness.stop().has_value());
  EXPECT_EQ(harness.status().state, "stopped");
  EXPECT_FALSE(current_core_connection(harness.record()).has_value());
  EXPECT_EQ(harness.shutdown_requests().size(), 1u);
  const auto events = test::names_and_payloads(harness.shell().events());
  // The last event is the stopped status, and no crashed event appears anywhere during an ordered
  // stop.
  EXPECT_EQ(events.back(), (std::pair<std::string, nlohmann::json>{"core://status", {{"state", "stopped"}}}));
  for (const auto& [name, payload] : events) EXPECT_NE(name, "core://crashed");
  // The tray text follows the three states in order, with "stopped" mapped to the offline text.
  EXPECT_EQ(harness.shell().tray_texts(),
            (std::vector<std::string>{"Status: starting\u2026", "Status: connected", "Status: offline"}));
}

}  // namespace
}  // namespace corvane::core
