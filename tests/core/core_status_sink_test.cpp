// The event sink's side effects and redaction, the status record's JSON form and
// the launch id, with the real sink over a headless shell.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "auth/account_state.hpp"
#include "core/api/cancel_registry.hpp"
#include "core/core_readiness.hpp"
#include "core/core_status_sink.hpp"
#include "core/core_supervisor.hpp"
#include "core/stop_core.hpp"
#include "desktop/speech_control.hpp"
#include "supervisor_harness.hpp"

namespace corvane::core {
namespace {

TEST(CoreStatusSink, EventsThatEndTheCoresStateVoidWhatItHeld) {
  struct Case {
    const char* event;
    bool voids;
  };
  // Starting, crashed and restart-exhausted end the core's state and must void the held state;
  // status and ready must leave it as it was.
  const std::vector<Case> cases = {{"core://starting", true},
                                   {"core://crashed", true},
                                   {"core://restart-exhausted", true},
                                   {"core://status", false},
                                   {"core://ready", false}};
  for (const auto& c : cases) {
    // A fresh harness per case keeps one event's side effects out of the next case.
    test::SupervisorHarness harness;
    auto& host = auth::host_state(harness.app());
    auto& registry_of_requests = cancel_registry(harness.app());
    auto& speech = speech::speech_control(harness.app());
    // Hydrated is set first so that a voiding event shows up as false afterwards.
    host.hydrated.store(true);
    auto [signal, waiter] = make_cancel_signal();
    // Request 7 holds a live cancel signal; voiding takes the signal out and leaves an empty
    // optional under the key, so at(7) below still finds the entry.
    registry_of_requests.with([&](CancelRegistry& registry) noexcept { registry.entries.emplace(7, signal); });
    // The watermark is read before the event so that a rise proves speech was stopped; the wait is
    // needed because the stop may land after emit_event returns.
    const auto watermark_before = speech.stop_watermark.load();

    core_status_sink(harness.app())->emit_event(c.event, PageJson::object());

    EXPECT_EQ(host.hydrated.load(), !c.voids) << c.event;
    const bool taken = registry_of_requests.with(
        [](CancelRegistry& registry) noexcept { return !registry.entries.at(7).has_value(); });
    EXPECT_EQ(taken, c.voids) << c.event << ": the signal is taken out, the entry stays";
    if (c.voids) {
      ASSERT_TRUE(harness.wait_for_events([&](const auto&) { return speech.stop_watermark.load() > watermark_before; }))
          << c.event << ": local speech is stopped";
    }
    // Whether it voids or not, every event is forwarded to the shell under its own name.
    EXPECT_EQ(harness.shell().events().back().name, c.event);
  }
}

TEST(CoreStatusSink, DetailsAreRedactedOnTheWayOutOnly) {
  test::SupervisorHarness harness;
  auto sink = core_status_sink(harness.app());
  const std::string text = "Could not launch core: Bearer abc123secret";
  // The stored status keeps the full text while the emitted crashed event carries the redacted
  // detail: "Bearer abc123secret" goes out as "Bearer [redacted]".
  set_launch_error(harness.record(), *sink, text);
  EXPECT_EQ(harness.status().launch_error, text);
  const auto event = harness.shell().events().back();
  EXPECT_EQ(event.name, "core://crashed");
  EXPECT_EQ(event.payload, nlohmann::json({{"detail", "Could not launch core: Bearer [redacted]"}}));
}

TEST(CoreStatusSink, StateChangesDriveTheTrayLineAndTheStatusEvent) {
  // Failed and stopped share the same tray line; only restart-exhausted adds a reason.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"starting", "Status: starting\u2026"},
      {"ready", "Status: connected"},
      {"restart-exhausted", "Status: offline (relaunch failed)"},
      {"failed", "Status: offline"},
      {"stopped", "Status: offline"},
  };
  for (const auto& [state, text] : cases) {
    test::SupervisorHarness harness;
    set_core_state(harness.record(), *core_status_sink(harness.app()), state);
    EXPECT_EQ(harness.status().state, state);
    // Exactly one tray text is expected, so a state change writes the tray line once.
    EXPECT_EQ(harness.shell().tray_texts(), std::vector<std::string>{text}) << state;
    EXPECT_EQ(harness.shell().events().back().payload, nlohmann::json({{"state", state}})) << state;
  }
}

TEST(CoreStatus, SerializedWithItsKeysInTheirOrder) {
  CoreStatus status;
  // A default status serializes as stopped, zero attempts, a null launch_error (not an empty
  // string) and an empty stderr_tail, with the keys kept in this order rather than sorted.
  EXPECT_EQ(serialize_core_status(status).dump(),
            R"({"state":"stopped","attempts":0,"launch_error":null,"stderr_tail":""})");
  status = {"restart-exhausted", 3, "Core crashed", "tail\n"};
  EXPECT_EQ(serialize_core_status(status).dump(),
            R"({"state":"restart-exhausted","attempts":3,"launch_error":"Core crashed","stderr_tail":"tail\n"})");
}

TEST(CoreStatus, SetCoreStoppedLeavesTheStatusAlone) {
  test::SupervisorHarness harness;
  harness.state().core_enabled.store(true);
  // The state is set to failed directly. set_core_stopped then clears core_enabled and emits a
  // stopped payload, but the stored state stays failed.
  harness.record().status.with([](CoreStatus& status) noexcept { status.state = "failed"; });
  set_core_stopped(harness.state(), harness.app());
  EXPECT_FALSE(harness.state().core_enabled.load());
  EXPECT_EQ(harness.status().state, "failed");
  EXPECT_EQ(harness.shell().events().back().payload, nlohmann::json({{"state", "stopped"}}));
}

TEST(LaunchId, IsARandomVersionFourUuid) {
  // Lower-case hex with version digit 4 and a variant digit of 8, 9, a or b.
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const auto id = new_launch_id();
    ASSERT_TRUE(id.has_value());
    EXPECT_TRUE(std::regex_match(*id, form)) << *id;
    seen.insert(*id);
  }
  // All 64 ids must be distinct.
  EXPECT_EQ(seen.size(), 64u);
}

TEST(RestartLimitDetail, LastNonEmptyLineCutTo300Characters) {
  const std::string fixed = "Core crashed 3\u00d7; relaunch failed.";
  // No tail, an empty tail or a whitespace-only tail gives the fixed text. Otherwise the result is
  // the last line holding non-space text, trimmed of spaces, tabs and CR. The last case has 299 x
  // plus two two-byte é, which is 303 bytes. The result keeps 299 x and one é, which is 300
  // characters but 301 bytes, so the cut counts characters and never splits a character.
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, fixed},
      {"", fixed},
      {" \n\t\r\n", fixed},
      {"first\nsecond\r\n  \n", "second"},
      {"  padded  \n", "padded"},
      {"no final newline", "no final newline"},
      {std::string(301, 'x'), std::string(300, 'x')},
      {std::string(299, 'x') + "\u00e9\u00e9", std::string(299, 'x') + "\u00e9"},
  };
  // value_or labels the nullopt case in a failure message.
  for (const auto& [tail, detail] : cases) EXPECT_EQ(restart_limit_detail(tail), detail) << tail.value_or("(none)");
}

}  // namespace
}  // namespace corvane::core
