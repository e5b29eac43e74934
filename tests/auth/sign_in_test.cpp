// The sign-in machinery: pending attempts and their generation, cancel and
// failure reports, completion by app link, and storing a new session when the
// vault refuses it.
#include "account_harness.hpp"
#include "auth/account_texts.hpp"
#include "auth/deep_link_sign_in.hpp"
#include "auth/sign_in_attempts.hpp"
#include "support/vault_key_faults.hpp"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

// Builds an attempt whose deadline is now plus life, so a life of 0s makes it due at once. Tests
// pass a verifier only for browser (Google) attempts. The default empty verifier is what the
// app-link path accepts, and an empty nonce gives an attempt that the app-link path refuses.
auth::PendingSignIn attempt(std::string verifier = "", std::string nonce = "nonce-1",
                            std::chrono::steady_clock::duration life = 5min) {
  return auth::PendingSignIn{std::move(nonce), std::move(verifier), "http://127.0.0.1:5999/callback",
                             std::chrono::steady_clock::now() + life, 0};
}

// Returns the account generation that is current right after registration. fail_sign_in uses it to
// address exactly that attempt. A refused registration throws, so the test stops with the refusal
// text instead of going on without an attempt.
std::uint64_t register_attempt(const AccountApp& a, const std::string& state, auth::PendingSignIn pending) {
  auto registered = a.run(auth::register_pending_sign_in(a.host(), state, std::move(pending)));
  if (!registered) throw std::runtime_error(registered.error());
  return a.host().account_generation.load();
}

// Collects the payloads of every event with this name, in the order they were emitted.
std::vector<nlohmann::json> payloads(const AccountApp& a, std::string_view name) {
  std::vector<nlohmann::json> found;
  for (auto& call : a.events(name)) found.push_back(call.payload);
  return found;
}

const nlohmann::json kCancelled = {{"detail", auth::kSignInCancelledText}};

// With nothing pending, a cancel answers null, keeps the generation at its starting value 1 and
// emits no event.
TEST_F(AccountTest, CancelReportsOnlyWhenAnAttemptWasPending) {
  AccountApp a(stub.base());
  EXPECT_EQ(shown(a.call("oauth_cancel")), answer(nullptr));
  EXPECT_EQ(a.host().account_generation.load(), 1u);
  EXPECT_TRUE(a.events().empty());

  register_attempt(a, "s1", attempt("verifier"));
  EXPECT_EQ(shown(a.call("oauth_cancel")), answer(nullptr));
  EXPECT_EQ(payloads(a, "oauth://failed"), std::vector<nlohmann::json>{kCancelled});

  // A failure already reported leaves nothing for a later cancel to report.
  const auto generation = register_attempt(a, "s2", attempt("verifier"));
  a.run(auth::fail_sign_in(a.host(), "Google sign-in didn't complete: boom", generation));
  a.call("oauth_cancel");
  // The list holds the earlier cancel and the failure, and nothing from the second cancel: a
  // reported failure consumes the attempt, so the cancel finds nothing pending.
  EXPECT_EQ(payloads(a, "oauth://failed"),
            (std::vector<nlohmann::json>{kCancelled, {{"detail", "Google sign-in didn't complete: boom"}}}));
}

// Taking the first attempt and then registering a second one must emit no event, and only the
// second attempt stays in by_state.
TEST_F(AccountTest, ANewAttemptSupersedesTheOldOneSilently) {
  AccountApp a(stub.base());
  const auto first_generation = register_attempt(a, "first", attempt());
  auto first = a.run(auth::take_pending_sign_in(a.host(), "first"));
  ASSERT_TRUE(first);
  register_attempt(a, "second", attempt());
  EXPECT_TRUE(a.events().empty());
  EXPECT_EQ(a.host().pending_sign_ins.by_state.size(), 1u);

  // The first attempt was taken before the second was registered, so its completion is checked
  // against a generation that has since moved, and it is refused with the stale text.
  auto late = a.run(auth::finish_sign_in(a.app(), *first, {"issued-late", "x@example.test"}, "apple"));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), auth::kAttemptStaleText);
  // The old generation no longer matches, so this failure is dropped silently and emits no event.
  a.run(auth::fail_sign_in(a.host(), "Apple sign-in didn't complete: " + late.error(), first_generation));
  EXPECT_TRUE(a.events().empty());
  EXPECT_EQ(app_entry("AUTH_SESSION_TOKEN"), std::nullopt);
  // The token the service issued for the refused completion is not left alive.
  ASSERT_TRUE(eventually([&] { return stub.requests_to("/v1/auth/logout").size() == 1; }));
  EXPECT_EQ(stub.requests_to("/v1/auth/logout")[0].json, nlohmann::json({{"token", "issued-late"}}));
}

TEST_F(AccountTest, AnAttemptTakenAtItsDeadlineHasExpired) {
  AccountApp a(stub.base());
  // With a life of 0s the deadline equals the registration time. By the time take_pending_sign_in
  // runs it has passed, so the take fails and the entry is still removed.
  register_attempt(a, "s", attempt("", "n", 0s));
  EXPECT_FALSE(a.run(auth::take_pending_sign_in(a.host(), "s")));
  EXPECT_TRUE(a.host().pending_sign_ins.by_state.empty());
}

// A row with no reply is one the code rejects before sending: no request goes to /v1/auth/signin,
// and the row expects a count of 0.
TEST_F(AccountTest, AppLinkCompletionsTable) {
  struct Row {
    const char* name;
    auth::PendingSignIn pending;
    std::optional<StubReply> reply;
    std::vector<std::pair<std::string, nlohmann::json>> events;
    std::optional<std::string> stored_email;
  };
  // Every Apple failure detail starts with this prefix, followed by the specific reason.
  const std::string apple = "Apple sign-in didn't complete: ";
  const std::vector<Row> rows = {
      {"token and e-mail", attempt(), StubReply::json(200, {{"token", "t1"}, {"email", "a@example.test"}}),
       {{"oauth://completed", {{"email", "a@example.test"}}}}, "a@example.test"},
      {"empty e-mail stays a text", attempt(), StubReply::json(200, {{"token", "t1"}, {"email", ""}}),
       {{"oauth://completed", {{"email", ""}}}}, ""},
      {"no e-mail is null", attempt(), StubReply::json(200, {{"token", "t1"}}),
       {{"oauth://completed", {{"email", nullptr}}}}, ""},
      {"empty token", attempt(), StubReply::json(200, {{"token", ""}}),
       {{"oauth://failed", {{"detail", apple + std::string(auth::kUnreadableResponseText)}}}}, std::nullopt},
      {"401", attempt(), StubReply::empty(401),
       {{"oauth://failed", {{"detail", apple + std::string(auth::kSignInRejectedText)}}}}, std::nullopt},
      {"503", attempt(), StubReply::empty(503),
       {{"oauth://failed", {{"detail", apple + "The account server returned HTTP 503."}}}}, std::nullopt},
      {"attempt without nonce", attempt("", ""), std::nullopt,
       {{"oauth://failed", {{"detail", apple + "The sign-in callback was not valid: nonce missing"}}}}, std::nullopt},
      {"a Google attempt", attempt("pkce-verifier"), std::nullopt,
       {{"oauth://failed", {{"detail", auth::kAppLinkForBrowserAttemptText}}}}, std::nullopt},
  };
  for (const auto& row : rows) {
    SetUp();
    // The fixture and the stub are both reset so that queued replies and recorded requests from
    // the previous row do not carry over.
    stub.reset();
    if (row.reply) stub.push("/v1/auth/signin", *row.reply);
    AccountApp a(stub.base());
    register_attempt(a, "state-1", row.pending);
    a.run(auth::complete_deep_link_sign_in(a.app(), "state-1", "id-token-1"));
    std::vector<std::pair<std::string, nlohmann::json>> events;
    for (auto& call : a.events()) events.emplace_back(call.name, call.payload);
    EXPECT_EQ(events, row.events) << row.name;
    // When the reply has no e-mail, the event carries null but the stored AUTH_EMAIL is an empty
    // text.
    EXPECT_EQ(app_entry("AUTH_EMAIL"), row.stored_email) << row.name;
    // The pending entry is consumed in every row, whether the completion succeeded or failed.
    EXPECT_TRUE(a.host().pending_sign_ins.by_state.empty()) << row.name;
    const auto sent = stub.requests_to("/v1/auth/signin");
    EXPECT_EQ(sent.size(), row.reply ? 1u : 0u) << row.name;
    if (!sent.empty()) {
      // The exact body pins the member order provider, id_token, nonce, with the nonce taken from
      // the pending attempt.
      EXPECT_EQ(sent[0].body, R"({"provider":"apple","id_token":"id-token-1","nonce":"nonce-1"})") << row.name;
    }
  }
  // A state that is not pending: nothing at all.
  AccountApp a(stub.base());
  // A state that was never registered emits neither a completion nor a failure.
  a.run(auth::complete_deep_link_sign_in(a.app(), "unknown", "id-token-1"));
  EXPECT_TRUE(a.events().empty());
}

TEST_F(AccountTest, ACompletedSignInIsStoredVerifiedAndOpensTheCoreGate) {
  AccountApp a(stub.base());
  // The signed_out flag is set beforehand so that its clearing by the completed sign-in can be
  // observed.
  a.host().signed_out.exchange(true);  // a sign-out earlier in this run
  const auto before = audit_count("signin");
  register_attempt(a, "s", attempt());
  stub.push("/v1/auth/signin", StubReply::json(200, {{"token", "t1"}, {"email", "a@example.test"}}));
  a.run(auth::complete_deep_link_sign_in(a.app(), "s", "id"));
  EXPECT_EQ(app_entry("AUTH_SESSION_TOKEN"), "t1");
  EXPECT_EQ(app_entry("AUTH_PROVIDER"), "apple");
  EXPECT_EQ(audit_count("signin"), before + 1);
  EXPECT_FALSE(a.host().signed_out.load());
  // After completion the same host reports "verified" with no notice, without any separate
  // session_verify call.
  EXPECT_EQ(shown(a.call("auth_state")), answer(state_json("verified", false, std::nullopt)));
}

// The vault refuses to write the new token. The command answers the revoked-save error, one
// session_store_failed audit is added, the token goes to logout, and the state returns to none.
TEST_F(AccountTest, SessionTheVaultRefusesIsRevoked) {
  KeyFaultVault vault;
  vault.refuse_writes_of("app/AUTH_SESSION_TOKEN");
  stub.push("/v1/auth/password", StubReply::json(200, {{"token", "new-1"}}));
  AccountApp a(stub.base());
  const auto before = audit_count("session_store_failed");
  EXPECT_EQ(shown(a.call("account_password", R"({"intent":"signin","email":"a@b.c","password":"p"})")),
            error(auth::kSaveRevokedText));
  EXPECT_EQ(audit_count("session_store_failed"), before + 1);
  EXPECT_EQ(stub.requests_to("/v1/auth/logout")[0].json, nlohmann::json({{"token", "new-1"}}));
  EXPECT_EQ(shown(a.call("auth_state")), answer(state_json("none", false, std::nullopt)));
}

// Here the revoking logout also fails, with a 500. The token is kept under AUTH_REVOKE_TOKEN and
// both markers are written, so the account stays locked until a later sign-out revokes it.
TEST_F(AccountTest, SessionThatCanBeNeitherStoredNorRevokedLocksTheAccount) {
  KeyFaultVault vault;
  vault.refuse_writes_of("app/AUTH_SESSION_TOKEN");
  stub.push("/v1/auth/password", StubReply::json(200, {{"token", "new-1"}}));
  stub.push("/v1/auth/logout", StubReply::empty(500));
  AccountApp a(stub.base());
  const auto signin = R"({"intent":"signin","email":"a@b.c","password":"p"})";
  EXPECT_EQ(shown(a.call("account_password", signin)), error(auth::kSaveLockedText));
  EXPECT_EQ(vault.value("app/AUTH_REVOKE_TOKEN"), "new-1");
  EXPECT_TRUE(marker_exists(auth::token_required_marker_path()));
  EXPECT_TRUE(marker_exists(auth::account_cleanup_marker_path()));
  // This host already knows about the lock but has no notice. Only a new process shows the locked
  // notice.
  EXPECT_EQ(shown(a.call("auth_state")), answer(state_json("none", true, std::nullopt)));
  EXPECT_EQ(shown(AccountApp(stub.base()).call("auth_state")), answer(state_json("none", true, auth::kLockedNotice)))
      << "a new process reads the lock from the disk and the vault";
  // While locked, both password and Apple sign-ins are refused with the locked notice.
  EXPECT_EQ(shown(a.call("account_password", signin)), error(auth::kLockedNotice));
  EXPECT_EQ(shown(a.call("oauth_apple_start")), error(auth::kLockedNotice));

  EXPECT_EQ(shown(a.call("sign_out")), answer(nullptr));
  const auto logouts = stub.requests_to("/v1/auth/logout");
  // The first logout was the refused 500. The second carries the kept token, and its success
  // clears the revoke entry and the lock.
  ASSERT_EQ(logouts.size(), 2u);
  EXPECT_EQ(logouts[1].json, nlohmann::json({{"token", "new-1"}}));
  EXPECT_EQ(vault.value("app/AUTH_REVOKE_TOKEN"), std::nullopt);
  EXPECT_EQ(shown(a.call("auth_state")), answer(state_json("none", false, std::nullopt)));
}

// Both Apple commands refuse outright: no attempt is registered and no request is sent.
TEST_F(AccountTest, AppleCommandsRefuse) {
  AccountApp a(stub.base());
  EXPECT_EQ(shown(a.call("oauth_apple_start")), error(auth::kAppleNotConfiguredText));
  EXPECT_EQ(shown(a.call("oauth_apple_native")), error(auth::kAppleNativeText));
  EXPECT_TRUE(a.host().pending_sign_ins.by_state.empty());
  EXPECT_TRUE(stub.requests().empty());
}

}  // namespace
}  // namespace corvane::test
