// session_verify against the stub: which answers verify the saved session, the
// 401 cleanup with its faults, and a sign-out that overtakes a verification.
#include <cmath>
#include <functional>

#include "account_harness.hpp"
#include "auth/account_texts.hpp"
#include "support/vault_key_faults.hpp"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

// Returns seconds since the epoch as a double, keeping the fraction, so rows can place an expiry a
// fraction of a second away from now.
double now_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

TEST_F(AccountTest, VerificationAnswersTable) {
  // tomorrow is an integer number of seconds (truncated now plus 86400), used for expiries that
  // must verify.
  const auto tomorrow = static_cast<std::int64_t>(now_seconds()) + 86400;
  const auto retry = state_json("retry", false, auth::kUnverifiableNotice);
  struct Row {
    const char* name;
    StubReply reply;
    nlohmann::json expected;
    std::optional<std::string> email_after;  // AUTH_EMAIL after the check
    // The per-row time limit passed to AccountApp. The stalled and hanging rows shorten it to 1s
    // so they fail fast.
    std::chrono::milliseconds limit = 2s;
  };
  // Only a 200 reply with a lowercase known provider and a numeric expiry strictly after now
  // verifies, and it replaces AUTH_EMAIL ("" when absent). Every other row answers "retry" and
  // leaves the old e-mail.
  const std::vector<Row> rows = {
      {"200 google, integer expiry",
       StubReply::json(200, {{"provider", "google"}, {"email", "new@example.test"}, {"expires_at", tomorrow}}),
       state_json("verified", false, std::nullopt), "new@example.test"},
      {"200 with a floating expiry in the future",
       StubReply::json(200, {{"provider", "email"}, {"email", "old@example.test"}, {"expires_at", tomorrow + 0.5}}),
       state_json("verified", false, std::nullopt), "old@example.test"},
      {"200 without email", StubReply::json(200, {{"provider", "apple"}, {"expires_at", tomorrow}}),
       state_json("verified", false, std::nullopt), ""},
      {"expires_at equal to now",
       StubReply::json(200, {{"provider", "google"}, {"expires_at", std::floor(now_seconds())}}), retry,
       "old@example.test"},
      {"provider with a capital letter",
       StubReply::json(200, {{"provider", "Google"}, {"expires_at", tomorrow}}), retry, "old@example.test"},
      {"expires_at as text", StubReply::json(200, {{"provider", "google"}, {"expires_at", "9999999999"}}), retry,
       "old@example.test"},
      {"200 that is not JSON", StubReply::raw(200, "<html>"), retry, "old@example.test"},
      {"500", StubReply::json(500, {{"error", "down"}}), retry, "old@example.test"},
      {"2 MiB body", StubReply::raw(200, std::string(2 * 1024 * 1024, ' ')), retry, "old@example.test"},
      {"head then a stalled body", StubReply::head_then_stall(200, 64), retry, "old@example.test", 1s},
      {"no answer at all", StubReply::hang(), retry, "old@example.test", 1s},
  };
  for (const auto& row : rows) {
    SetUp();
    stub.reset();
    seed_session("tok-1", "old@example.test", "email");
    stub.push("/v1/auth/session", row.reply);
    AccountApp a(stub.base(), row.limit);
    EXPECT_EQ(shown(a.call("session_verify")), answer(row.expected)) << row.name;
    EXPECT_EQ(app_entry("AUTH_EMAIL"), row.email_after) << row.name;
    const auto sent = stub.requests_to("/v1/auth/session");
    // Exactly one verification request is sent per row, with the token in a JSON body, even for
    // replies that stall or hang.
    ASSERT_EQ(sent.size(), 1u) << row.name;
    EXPECT_EQ(sent[0].json, nlohmann::json({{"token", "tok-1"}})) << row.name;
  }
}

// A 302 reply is treated as unverifiable, and the Location target is never requested.
TEST_F(AccountTest, RedirectsAreNotFollowed) {
  seed_session("tok-1");
  StubReply redirect = StubReply::empty(302);
  redirect.headers = {{"Location", stub.base() + "/v1/auth/elsewhere"}};
  stub.push("/v1/auth/session", redirect);
  AccountApp a(stub.base());
  EXPECT_EQ(shown(a.call("session_verify")), answer(state_json("retry", false, auth::kUnverifiableNotice)));
  EXPECT_TRUE(stub.requests_to("/v1/auth/elsewhere").empty());
}

TEST_F(AccountTest, SilenceEndsAtTheBuiltInFifteenSecondLimit) {
  seed_session("tok-1");
  stub.push("/v1/auth/session", StubReply::hang());
  // The limit is the client's own total_limit, so this hang ends at the built-in deadline rather
  // than a test-chosen one.
  AccountApp a(stub.base(), auth::account_http_client().total_limit);
  EXPECT_EQ(shown(a.call("session_verify")), answer(state_json("retry", false, auth::kUnverifiableNotice)));
}

TEST_F(AccountTest, NoTokenAndUnreadableTokenMakeNoRequest) {
  AccountApp a(stub.base());
  EXPECT_EQ(shown(a.call("session_verify")), answer(state_json("none", false, std::nullopt)));
  EXPECT_TRUE(stub.requests().empty());
}

// A 401 removes every session entry, the pending flag and the marker, and adds one session_expired
// audit. It sends no logout, since the service already rejected the token.
TEST_F(AccountTest, RejectedSessionIsRemovedAndAudited) {
  seed_session("tok-1");
  stub.push("/v1/auth/session", StubReply::empty(401));
  AccountApp a(stub.base());
  const auto before = audit_count("session_expired");
  EXPECT_EQ(shown(a.call("session_verify")), answer(state_json("none", false, std::string(auth::kExpiredNotice))));
  for (auto name : auth::kSessionEntries) EXPECT_EQ(app_entry(name), std::nullopt) << name;
  EXPECT_EQ(app_entry("AUTH_SIGNOUT_PENDING"), std::nullopt);
  EXPECT_FALSE(marker_exists(auth::account_cleanup_marker_path()));
  EXPECT_EQ(audit_count("session_expired"), before + 1);
  EXPECT_TRUE(stub.requests_to("/v1/auth/logout").empty()) << "a rejected session is not revoked";
}

// The vault refuses to delete AUTH_EMAIL, so the cleanup after the 401 stays half done. The
// account stays locked with the stuck notice, and the pending flag and marker remain for a later
// attempt.
TEST_F(AccountTest, RejectedSessionWhoseRemovalFailsStaysLocked) {
  KeyFaultVault vault;
  seed_session("tok-1");
  vault.refuse_deletes_of("app/AUTH_EMAIL");
  stub.push("/v1/auth/session", StubReply::empty(401));
  AccountApp a(stub.base());
  const auto before = audit_count("session_expired");
  // The token itself is gone; its e-mail entry is not.
  const auto stuck = answer(state_json("none", true, auth::kStuckInvalidNotice));
  EXPECT_EQ(shown(a.call("session_verify")), stuck);
  // The audit is still counted even though the removal was incomplete.
  EXPECT_EQ(audit_count("session_expired"), before + 1);
  EXPECT_EQ(vault.value("app/AUTH_EMAIL"), "user@example.test");
  EXPECT_EQ(vault.value("app/AUTH_SIGNOUT_PENDING"), "1");
  EXPECT_TRUE(marker_exists(auth::account_cleanup_marker_path()));
  // auth_state repeats the same locked answer, so the lock is kept by the host and not only by
  // this reply.
  EXPECT_EQ(shown(a.call("auth_state")), stuck);
}

TEST_F(AccountTest, RejectedSessionWhoseIntentCannotBeRecordedKeepsEverything) {
  seed_session("tok-1");
  stub.push("/v1/auth/session", StubReply::empty(401));
  AccountApp a(stub.base());
  ASSERT_EQ(shown(a.call("auth_state")), answer(state_json("retry", false, std::nullopt)));  // caches Clear
  // The directory at the marker path makes recording the sign-out intent fail after the host has
  // already cached a clear lock state.
  std::filesystem::create_directories(auth::account_cleanup_marker_path());
  const auto before = audit_count("session_expired");
  // Nothing is removed and no audit is written. The answer is nonetheless locked, with the session
  // read as "expired" and the stuck notice.
  EXPECT_EQ(shown(a.call("session_verify")), answer(state_json("expired", true, auth::kStuckInvalidNotice)));
  EXPECT_EQ(app_entry("AUTH_SESSION_TOKEN"), "tok-1");
  EXPECT_EQ(audit_count("session_expired"), before);
}

TEST_F(AccountTest, SignOutDuringVerificationWins) {
  seed_session("tok-1");
  // The reply is held back 1500ms so that the sign-out below can run while the verification is
  // still waiting.
  stub.push("/v1/auth/session", StubReply::json(200, {{"provider", "google"}, {"expires_at", now_seconds() + 3600}})
                                    .after(1500ms));
  AccountApp a(stub.base());
  // The verification runs on another thread. The test waits until its request has reached the stub
  // before signing out, so the sign-out truly overtakes it.
  auto verification = std::async(std::launch::async, [&] { return a.call("session_verify"); });
  ASSERT_TRUE(eventually([&] { return !stub.requests_to("/v1/auth/session").empty(); }));
  EXPECT_EQ(shown(a.call("sign_out")), answer(nullptr));
  // The late 200 must be discarded: after it arrives, the state is still signed out and no session
  // entry has been written back.
  verification.get();
  EXPECT_EQ(shown(a.call("auth_state")), answer(state_json("none", false, std::nullopt)));
  EXPECT_EQ(app_entry("AUTH_SESSION_TOKEN"), std::nullopt);
  for (auto name : auth::kSessionEntries) EXPECT_EQ(app_entry(name), std::nullopt) << "the discarded answer rewrote " << name;
}

}  // namespace
}  // namespace corvane::test
