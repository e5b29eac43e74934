// The composition root registers each area's record with its initial values.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/core_control.hpp"
#include "auth/account_state.hpp"
#include "core/api/cancel_registry.hpp"
#include "core/core_state.hpp"
#include "desktop/speech_control.hpp"
#include "shell_logic/app_records.hpp"
#include "updates/update_state.hpp"

namespace corvane {
namespace {

// The CoreState lookup is asserted non-null first, because every check below reads through
// state->core and state->core_timing.
TEST(AppRecords, EachAreaStartsWithTheDocumentedInitialValues) {
  StateStore store;
  register_app_records(store);
  auto state = store.get<core::CoreState>();
  ASSERT_TRUE(state);

  // Guarded values are read inside a with() callback, so each expectation runs within the lambda
  // rather than on a copied value.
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

  // The expected timings are 10-second handshake and short-run windows, a 2-second launch retry,
  // an 8-second stop grace and 200-millisecond polling.
  state->core_timing.with([](const core::CoreTiming& timing) {
    EXPECT_EQ(timing.handshake_secs, 10u);
    EXPECT_EQ(timing.launch_retry_secs, 2u);
    EXPECT_EQ(timing.short_run_secs, 10u);
    // stop_grace_secs is compared against the floating value 8.0, unlike the unsigned whole-number
    // timings around it.
    EXPECT_EQ(timing.stop_grace_secs, 8.0);
    EXPECT_EQ(timing.poll_ms, 200u);
  });
  EXPECT_FALSE(state->core_enabled);

  ASSERT_TRUE(store.get<HostState>());
  const HostState& host = *store.get<HostState>();
  // A successful try_lock shows that nothing holds the command lock right after registration.
  EXPECT_TRUE(host.command_lock->try_lock()) << "the host command lock starts unlocked";
  // Sign-in, session and sign-out state all start empty or false, and the account generation
  // counter starts at zero.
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

  // The update record starts at revision 0 in the Idle phase and is not retiring.
  ASSERT_TRUE((store.get<Guarded<updates::UpdateRecord>>()));
  store.get<Guarded<updates::UpdateRecord>>()->with([](const updates::UpdateRecord& record) {
    EXPECT_EQ(record.state.revision, 0u);
    EXPECT_EQ(record.state.phase, updates::UpdatePhase::Idle);
    EXPECT_FALSE(record.retiring);
  });
  // Both speech counters, the stop watermark and the active request id, start at zero.
  ASSERT_TRUE(store.get<speech::SpeechControl>());
  EXPECT_EQ(store.get<speech::SpeechControl>()->stop_watermark, 0u);
  EXPECT_EQ(store.get<speech::SpeechControl>()->active_request_id, 0u);
  ASSERT_TRUE((store.get<Guarded<core::CancelRegistry>>()));
  store.get<Guarded<core::CancelRegistry>>()->with(
      [](const core::CancelRegistry& registry) { EXPECT_TRUE(registry.entries.empty()); });
  // Registration also installs a CoreControl entry alongside the plain records.
  EXPECT_TRUE(store.get<CoreControl>()) << "the core control port is implemented by the core";
}

// The returned handles are compared by identity, so this test passes only if a repeated
// register_app_records leaves the already-registered objects in place instead of replacing them.
TEST(AppRecords, ASecondRegistrationKeepsTheFirstRecords) {
  StateStore store;
  register_app_records(store);
  const auto core_record = store.get<core::CoreState>();
  const auto host = store.get<HostState>();
  const auto control = store.get<CoreControl>();
  register_app_records(store);
  EXPECT_EQ(store.get<core::CoreState>(), core_record);
  EXPECT_EQ(store.get<HostState>(), host);
  EXPECT_EQ(store.get<CoreControl>(), control);
}

}  // namespace
}  // namespace corvane
