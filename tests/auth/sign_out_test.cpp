// sign_out and account_delete through the dispatcher: what they revoke, remove
// and report, how an unfinished sign-out survives a restart, and the cleanup token.
#include "account_harness.hpp"
#include "auth/account_delete.hpp"
#include "auth/account_texts.hpp"
#include "auth/sign_out.hpp"
#include "support/vault_key_faults.hpp"

namespace corvane::test {
namespace {

// The auth_state answer expected once sign-out has fully finished.
const nlohmann::json kSignedOut = state_json("none", false, std::nullopt);

// Lists the token of each logout request in arrival order. A request without a token gives an
// empty text.
std::vector<std::string> logout_tokens(const ScriptedAccountStub& stub) {
  std::vector<std::string> tokens;
  for (const auto& request : stub.requests_to("/v1/auth/logout")) tokens.push_back(request.json.value("token", ""));
  return tokens;
}

TEST_F(AccountTest, SignOutRevokesRemovesAndReportsInOrder) {
  seed_session("tok-1");
  AccountApp a(stub.base());
  const auto before = audit_count("signout");
  EXPECT_EQ(shown(a.call("sign_out")), answer(nullptr));
  EXPECT_EQ(logout_tokens(stub), std::vector<std::string>{"tok-1"});
  for (auto name : auth::kSessionEntries) EXPECT_EQ(app_entry(name), std::nullopt) << name;
  EXPECT_EQ(app_entry("AUTH_SIGNOUT_PENDING"), std::nullopt);
  EXPECT_FALSE(marker_exists(auth::account_cleanup_marker_path()));
  EXPECT_EQ(audit_count("signout"), before + 1);
  EXPECT_EQ(a.event_names(), (std::vector<std::string>{"account://signed-out", "core://status"}));
  EXPECT_EQ(a.events("account://signed-out")[0].payload, nlohmann::json::object());
  EXPECT_EQ(a.events("core://status")[0].payload, nlohmann::json({{"state", "stopped"}}));
  EXPECT_EQ(shown(a.call("auth_state")), answer(kSignedOut));
  // signed_out stays true after sign-out, keeping the core gate shut for the rest of the run.
  EXPECT_TRUE(a.host().signed_out.load()) << "the core gate stays shut for the rest of the run";
}

// Without a stored session there is nothing to revoke, so no request is made, yet the signed-out
// event is still emitted once.
TEST_F(AccountTest, SignOutWithoutSessionStillCompletes) {
  AccountApp a(stub.base());
  EXPECT_EQ(shown(a.call("sign_out")), answer(nullptr));
  EXPECT_TRUE(stub.requests().empty());
  EXPECT_EQ(a.events("account://signed-out").size(), 1u);
}

TEST_F(AccountTest, UnfinishedSignOutSurvivesARestartAndTheNextVerificationFinishesIt) {
  seed_session("tok-1");
  {
    // kDeadBase makes the logout unreachable. Sign-out then answers the locked notice and emits no
    // signed-out event.
    AccountApp a(kDeadBase);
    EXPECT_EQ(shown(a.call("sign_out")), error(auth::kLockedNotice));
    EXPECT_TRUE(a.events("account://signed-out").empty());
  }
  // The marker, the pending flag and the token are all still on disk after that app is gone, which
  // is what lets the restart below pick up the unfinished sign-out.
  EXPECT_EQ(read_file(auth::account_cleanup_marker_path()), "account-cleanup-pending-v1\n");
  EXPECT_EQ(app_entry("AUTH_SIGNOUT_PENDING"), "1");
  EXPECT_EQ(app_entry("AUTH_SESSION_TOKEN"), "tok-1");

  AccountApp restarted(stub.base());
  // The restarted app reads the lock and reports "expired", and it refuses a sign-in without
  // sending any request.
  EXPECT_EQ(shown(restarted.call("auth_state")), answer(state_json("expired", true, auth::kLockedNotice)));
  EXPECT_EQ(shown(restarted.call("account_password", R"({"intent":"signin","email":"a@b.c","password":"p"})")),
            error(auth::kLockedNotice));
  EXPECT_TRUE(stub.requests().empty());

  // session_verify finishes the pending sign-out instead of verifying. It sends the logout and
  // never asks /v1/auth/session.
  EXPECT_EQ(shown(restarted.call("session_verify")), answer(kSignedOut));
  EXPECT_EQ(logout_tokens(stub), std::vector<std::string>{"tok-1"});
  EXPECT_TRUE(stub.requests_to("/v1/auth/session").empty()) << "a locked session is not verified";
  EXPECT_FALSE(marker_exists(auth::account_cleanup_marker_path()));
  EXPECT_EQ(app_entry("AUTH_SESSION_TOKEN"), std::nullopt);
}

TEST_F(AccountTest, LogoutAnswersOtherThan204Or401AreRefusals) {
  // Both 200 and 500 must count as refusals. SetUp() and stub.reset() run per status so each case
  // starts with a fresh session and an empty request log.
  for (int status : {200, 500}) {
    SetUp();
    stub.reset();
    seed_session("tok-1");
    stub.push("/v1/auth/logout", StubReply::empty(status));
    AccountApp a(stub.base());
    EXPECT_EQ(shown(a.call("sign_out")), error(auth::kLockedNotice)) << status;
    EXPECT_EQ(app_entry("AUTH_SESSION_TOKEN"), "tok-1") << status;
    // Only the fixed prefix is searched for in the log, since the status text after it is masked.
    const auto log = read_file(logs_dir() / "app.log");
    // (The log redactor masks the "HTTP <status>" that follows.)
    EXPECT_NE(log.find("sign-out incomplete: the server session was not revoked: The account server returned "),
              std::string::npos)
        << log;
  }
}

TEST_F(AccountTest, CleanupTokenEqualToTheSessionIsRevokedOnce) {
  seed_session("tok-1");
  AccountApp a(stub.base());
  // The cleanup token is set to the same value as the session token. Only one logout may be sent
  // for it.
  a.host().cleanup_token.with([](std::optional<std::string>& kept) { kept = "tok-1"; });
  EXPECT_EQ(shown(a.call("sign_out")), answer(nullptr));
  EXPECT_EQ(logout_tokens(stub), std::vector<std::string>{"tok-1"});
}

// A revoke token kept in the vault together with the token-required marker is revoked after the
// session token. Both the token and the marker are then removed.
TEST_F(AccountTest, CleanupTokenKeptInTheVaultIsRevokedAfterARestart) {
  seed_session("tok-1");
  ASSERT_TRUE(auth::set_app_secret("AUTH_REVOKE_TOKEN", "orphan-1"));
  ASSERT_TRUE(auth::write_account_cleanup_marker(auth::token_required_marker_path()));
  AccountApp a(stub.base());
  EXPECT_EQ(shown(a.call("sign_out")), answer(nullptr));
  EXPECT_EQ(logout_tokens(stub), (std::vector<std::string>{"tok-1", "orphan-1"}));
  EXPECT_EQ(app_entry("AUTH_REVOKE_TOKEN"), std::nullopt);
  EXPECT_FALSE(marker_exists(auth::token_required_marker_path()));
  EXPECT_EQ(shown(a.call("auth_state")), answer(kSignedOut));
}

// The token-required marker exists but no revoke token is stored. revoke_and_clear_session fails
// with the lost-token text, and sign_out answers the locked notice without sending any request.
TEST_F(AccountTest, LostCleanupTokenStopsEarlyAndKeepsTheLock) {
  seed_session("tok-1");
  ASSERT_TRUE(auth::write_account_cleanup_marker(auth::token_required_marker_path()));
  AccountApp a(stub.base());
  const auto log_before = read_file(logs_dir() / "app.log");
  auto cleared = a.run(auth::revoke_and_clear_session(a.app()));
  ASSERT_FALSE(cleared);
  EXPECT_EQ(cleared.error(), auth::kCleanupTokenLostText);
  EXPECT_EQ(shown(a.call("sign_out")), error(auth::kLockedNotice));
  EXPECT_TRUE(stub.requests().empty());
  // Only log text written after log_before is examined, so earlier runs' lines cannot match.
  const auto log_after = read_file(logs_dir() / "app.log").substr(log_before.size());
  EXPECT_EQ(log_after.find("sign-out incomplete"), std::string::npos) << log_after;
  EXPECT_EQ(app_entry("AUTH_SESSION_TOKEN"), "tok-1");
}

// A directory at the marker path means the sign-out intent cannot be recorded. Sign-out stops
// before any logout and logs the reason.
TEST_F(AccountTest, PendingMarkerThatIsADirectoryStopsBeforeAnyRevocation) {
  seed_session("tok-1");
  std::filesystem::create_directories(auth::account_cleanup_marker_path());
  AccountApp a(stub.base());
  EXPECT_EQ(shown(a.call("sign_out")), error(auth::kLockedNotice));
  EXPECT_TRUE(stub.requests().empty());
  EXPECT_NE(read_file(logs_dir() / "app.log")
                .find("sign-out intent could not be recorded: Account cleanup marker is not a regular file."),
            std::string::npos);
}

TEST_F(AccountTest, CoreThatMissesItsStopDeadlineDecidesTheAnswer) {
  seed_session("tok-1");
  // CoreStopMissed makes the core miss its stop deadline. The core's error text, not the account
  // part's result, becomes the answer.
  AccountApp a(stub.base(), std::chrono::seconds(3), std::make_shared<CoreStopMissed>());
  EXPECT_EQ(shown(a.call("sign_out")), error("core did not stop within 20000 ms (state: ready)"));
  // The signed-out event is still emitted, but no stopped status follows, and the session token is
  // still removed.
  EXPECT_EQ(a.event_names(), std::vector<std::string>{"account://signed-out"}) << "no stopped status";
  EXPECT_EQ(app_entry("AUTH_SESSION_TOKEN"), std::nullopt) << "the account part's effects stay";
}

TEST_F(AccountTest, AccountDeletionOutcomes) {
  struct Row {
    const char* name;
    // The reply also decides whether a session is seeded: rows without a reply run with no stored
    // session.
    std::optional<StubReply> reply;  // nothing: no session stored
    // A non-null base replaces the stub's address. kDeadBase makes the service unreachable.
    const char* base;
    std::optional<std::string_view> error;
    bool session_kept;
  };
  const std::vector<Row> rows = {
      {"no session", std::nullopt, nullptr, auth::kNotSignedInText, false},
      {"401", StubReply::empty(401), nullptr, auth::kDeleteSessionExpiredText, true},
      {"500", StubReply::empty(500), nullptr, auth::kDeleteIncompleteText, true},
      {"unreachable", StubReply::empty(204), kDeadBase, auth::kDeleteIncompleteText, true},
      {"deleted", StubReply::empty(204), nullptr, std::nullopt, false},
  };
  for (const auto& row : rows) {
    SetUp();
    stub.reset();
    if (row.reply) {
      seed_session("tok-1");
      stub.push("/v1/auth/delete", *row.reply);
    }
    // A null base falls back to the stub's address.
    AccountApp a(row.base ? std::string(row.base) : stub.base());
    const auto before = audit_count("account-delete");
    EXPECT_EQ(shown(a.call("account_delete")), row.error ? error(*row.error) : answer(nullptr)) << row.name;
    EXPECT_EQ(app_entry("AUTH_SESSION_TOKEN").has_value(), row.session_kept) << row.name;
    // A row counts as a deletion exactly when it expects no error. Only then are an audit entry
    // and the two events expected.
    const bool deleted = !row.error;
    EXPECT_EQ(audit_count("account-delete"), before + (deleted ? 1 : 0)) << row.name;
    const std::vector<std::string> events =
        deleted ? std::vector<std::string>{"account://signed-out", "core://status"} : std::vector<std::string>{};
    EXPECT_EQ(a.event_names(), events) << row.name;
    if (!row.reply) {
      EXPECT_TRUE(stub.requests().empty()) << row.name;
    }
  }
}

// A deletion the service confirmed but the vault could not finish: the next
// sign-out meets a dead token, and 401 counts as revoked, so it unlocks.
TEST_F(AccountTest, SignOutAfterADeletionWhoseLocalRemovalFailedUnlocksTheAccount) {
  KeyFaultVault vault;
  // The stateful stub tracks live tokens, so a token the deletion has killed is answered as dead
  // later.
  stub.set_stateful(true);
  stub.add_live_token("tok-1", {"user@example.test", "google"});
  seed_session("tok-1");
  vault.refuse_deletes_of("app/AUTH_SESSION_TOKEN");
  AccountApp a(stub.base());
  // The vault refuses to delete the session token. The call reports kDeletedLocalLeftText but
  // still emits the signed-out and status events, because the service side is done.
  EXPECT_EQ(shown(a.call("account_delete")), error(auth::kDeletedLocalLeftText));
  EXPECT_EQ(a.event_names(), (std::vector<std::string>{"account://signed-out", "core://status"}));
  EXPECT_FALSE(stub.is_live("tok-1"));
  EXPECT_EQ(shown(a.call("auth_state")), answer(state_json("retry", true, std::nullopt)))
      << "the notice is left as it was";

  vault.allow_everything();
  // With the vault writable again, sign_out sends the dead token to logout, treats the answer as
  // revoked and clears the state.
  EXPECT_EQ(shown(a.call("sign_out")), answer(nullptr));
  EXPECT_EQ(logout_tokens(stub), std::vector<std::string>{"tok-1"});
  EXPECT_EQ(shown(a.call("auth_state")), answer(kSignedOut));
}

}  // namespace
}  // namespace corvane::test
