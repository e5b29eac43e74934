#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/app_state.hpp"
#include "app/state_store.hpp"

namespace corvane {
namespace {

struct Counter {
  int value = 0;
};

TEST(StateStore, HoldsOneValuePerTypeAndKeepsTheFirst) {
  StateStore store;
  EXPECT_EQ(store.get<Counter>(), nullptr);

  auto first = std::make_shared<Counter>(Counter{1});
  EXPECT_TRUE(store.manage(first));
  EXPECT_FALSE(store.manage(std::make_shared<Counter>(Counter{2})));
  EXPECT_EQ(store.get<Counter>(), first);
  EXPECT_EQ(store.get<Counter>()->value, 1);

  // Another type has a slot of its own.
  EXPECT_TRUE(store.manage(std::make_shared<std::string>("tray")));
  EXPECT_EQ(*store.get<std::string>(), "tray");
  EXPECT_EQ(store.get<Counter>()->value, 1);

  EXPECT_FALSE(store.manage(std::shared_ptr<double>())) << "an empty value is not registered";
  EXPECT_EQ(store.get<double>(), nullptr);
}

TEST(AppState, StartsWithTheDocumentedInitialValues) {
  auto state = build_app_state();
  ASSERT_TRUE(state);

  state->core->status.with([](const core::CoreStatus& status) {
    EXPECT_EQ(status.state, "stopped");
    EXPECT_EQ(status.attempts, 0u);
    EXPECT_FALSE(status.launch_error);
    EXPECT_TRUE(status.stderr_tail.empty());
  });
  state->core->current_connection.with(
      [](const std::optional<core::CoreConnection>& connection) { EXPECT_FALSE(connection); });
  EXPECT_FALSE(state->core->supervisor_running);
  EXPECT_FALSE(state->core->restarts_locked);

  state->core_timing.with([](const core::CoreTiming& timing) {
    EXPECT_EQ(timing.handshake_secs, 10u);
    EXPECT_EQ(timing.launch_retry_secs, 2u);
    EXPECT_EQ(timing.short_run_secs, 10u);
    EXPECT_EQ(timing.stop_grace_secs, 8.0);
    EXPECT_EQ(timing.poll_ms, 200u);
  });
  EXPECT_FALSE(state->core_enabled);

  const HostState& host = *state->host;
  EXPECT_TRUE(host.command_lock->try_lock()) << "the host command lock starts unlocked";
  EXPECT_TRUE(host.pending_sign_ins.by_state.empty());
  EXPECT_EQ(host.account_generation, 0u);
  host.session_notice.with([](const auth::SessionNoticeValue& notice) {
    EXPECT_FALSE(notice.notice);
    EXPECT_EQ(notice.status, auth::VerifyStatus::Unchecked);
  });
  host.cleanup_token.with([](const std::optional<std::string>& token) { EXPECT_FALSE(token); });
  EXPECT_FALSE(host.signed_out);
  EXPECT_FALSE(host.hydrated);
  EXPECT_FALSE(host.signout_lock);
  EXPECT_FALSE(host.signout_clear_cached);

  state->updater.with([](const updates::UpdateRecord& record) {
    EXPECT_EQ(record.state.revision, 0u);
    EXPECT_EQ(record.state.phase, "idle");
    EXPECT_FALSE(record.retiring);
  });
  EXPECT_EQ(state->speech.stop_watermark, 0u);
  EXPECT_EQ(state->speech.active_request_id, 0u);
}

struct DeadlineCase {
  const char* name;
  const char* contract;
  const char* error;  // nullptr: the value 10 is read
};

TEST(RuntimeTimingContract, ReadsTheLinuxDeadlineAndRefusesValuesOutsideOneToSixty) {
  const DeadlineCase cases[] = {
      {"built in", nullptr, nullptr},
      {"zero", R"({"handshake_seconds":{"linux":0}})", "supported platform runtime deadline"},
      {"sixty one", R"({"handshake_seconds":{"linux":61}})", "supported platform runtime deadline"},
      {"negative", R"({"handshake_seconds":{"linux":-5}})", "supported platform runtime deadline"},
      {"fraction", R"({"handshake_seconds":{"linux":2.5}})", "supported platform runtime deadline"},
      {"text", R"({"handshake_seconds":{"linux":"10"}})", "supported platform runtime deadline"},
      {"other platform only", R"({"handshake_seconds":{"windows":10}})", "supported platform runtime deadline"},
      {"not json", R"({"handshake_seconds":)", "compiled runtime timing contract"},
  };
  for (const auto& c : cases) {
    auto contract = c.contract ? std::string_view(c.contract) : core::runtime_timing_contract();
    auto seconds = core::read_runtime_deadline(contract, "linux", "handshake_seconds");
    if (c.error == nullptr) {
      EXPECT_EQ(seconds, 10u) << c.name;
    } else {
      ASSERT_FALSE(seconds) << c.name;
      EXPECT_EQ(seconds.error(), c.error) << c.name;
    }
  }
  EXPECT_EQ(core::read_runtime_deadline(R"({"handshake_seconds":{"linux":1}})", "linux", "handshake_seconds"), 1u);
  EXPECT_EQ(core::read_runtime_deadline(R"({"handshake_seconds":{"linux":60}})", "linux", "handshake_seconds"), 60u);
  EXPECT_EQ(core::runtime_deadline_secs("ready_seconds"), 30u);
}

}  // namespace
}  // namespace corvane
