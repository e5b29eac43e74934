// kite_credentials_entry through the dispatcher, as the page calls it: a fake
// credential window answers for the user, the brokers' stand-in plays Kite, the
// keyring is real and the stand-in core answers the holdings sync.
#include "kite_harness.hpp"

namespace corvane::test {
namespace {

using nlohmann::json;

// Expected text when the window answers null: the entry reports a cancel, not an error, and
// nothing is stored.
const std::string kCancelled = R"(answer {"ok":false,"cancelled":true})";

// The answer of a stored session, with the stand-in core's canned sync as the
// core wrote it (the stand-in writes members in name order): the page reads
// every member in its written order.
std::string stored_answer(bool verified) {
  const nlohmann::ordered_json sync = {
      {"added", 0}, {"detail", "Zerodha holdings are up to date."}, {"ok", true}, {"updated", 3}};
  // The outer members must appear as ok, verified, sync, which is not name order. A plain json
  // would sort them to ok, sync, verified, so only ordered_json reproduces what the page reads.
  return "answer " + nlohmann::ordered_json{{"ok", true}, {"verified", verified}, {"sync", sync}}.dump();
}

// Drives kite_credentials_entry through app->call, with each test first choosing what the fake
// window answers.
class KiteCredentialsEntry : public KiteTest {
 protected:
  // With no expected id, expectedUserId is left out of the arguments entirely. This is how the
  // app-keys tests reach the path that needs no account.
  std::string entry(std::optional<std::string> expected = std::nullopt) {
    // request_id is static and pre-incremented, so ids never repeat within the process, even
    // across tests.
    json args = {{"requestId", ++request_id}};
    if (expected) args["expectedUserId"] = *expected;
    return shown(app->call("kite_credentials_entry", args));
  }
  static inline std::uint64_t request_id = 5'000'000;
};

TEST_F(KiteCredentialsEntry, TheWindowAsksForThreeOptionalFields) {
  window_answers("null");
  EXPECT_EQ(entry("AB1234"), kCancelled);
  // window_request() is what the fake window's script copied from its stdin. Parsing both sides
  // compares the structure, not spacing or member order.
  EXPECT_EQ(json::parse(window_request()),
            json::parse(R"J({"fields":[{"key":"api_key","label":"API key","required":false},)J"
                        R"J({"key":"api_secret","label":"API secret","required":false},)J"
                        R"J({"key":"access_token","label":"Today's access token (optional)","required":false}],)J"
                        R"J("title":"Zerodha Kite credentials"})J"));
  EXPECT_EQ(stub_requests(), 0u);
  EXPECT_TRUE(kite_entries().empty());
}

TEST_F(KiteCredentialsEntry, ATypedTokenIsCheckedTwiceStoredAndSynced) {
  StandinCore core(with_scenario({{"default", {{"record", true}}}}));
  app->use_core(core);
  const auto token = live_token();
  // The key and the expected id carry blanks, and the stored entries show both trimmed to K and
  // AB1234. The secret is stored as typed.
  window_answers(json{{"api_key", " K "}, {"api_secret", "S"}, {"access_token", token}}.dump());
  EXPECT_EQ(entry(" AB1234 "), stored_answer(true));
  EXPECT_EQ(profile_checks(), 2u);
  // ISSUED_AT is the harness clock's kNow, and the pin is the trimmed expected id.
  EXPECT_EQ(kite_entries(), (std::map<std::string, std::string>{{"PORTFOLIO_KITE_API_KEY", "K"},
                                                                {"ZERODHA_KITE_API_SECRET", "S"},
                                                                {"PORTFOLIO_KITE_ACCESS_TOKEN", token},
                                                                {"ZERODHA_KITE_ISSUED_AT", "1800000000"},
                                                                {"ZERODHA_KITE_PINNED_USER_ID", "AB1234"}}));
  // A successful entry writes exactly one kite_login audit line.
  EXPECT_EQ(audit_lines("kite_login"), 1u);
}

TEST_F(KiteCredentialsEntry, TheTokenPathNeedsAnAccountToExpectBeforeAskingKite) {
  struct Case {
    const char* name;
    std::optional<std::string> pin;
    std::optional<std::string> expected;
    std::string answer;
  };
  // The blank pin in case two stays stored for the later cases, because nothing clears the keyring
  // inside this loop. Cases three and four still hold, since a blank pin counts as none.
  const std::vector<Case> cases = {
      {"no pin, no expected id", std::nullopt, std::nullopt,
       "error \"Enter the expected Zerodha account ID before connecting.\""},
      {"a pin of blanks", "  ", std::nullopt, "error \"Enter the expected Zerodha account ID before connecting.\""},
      {"an id with a point", std::nullopt, "AB.12", "error \"Enter a valid Zerodha account ID.\""},
      {"an id of 81 bytes", std::nullopt, std::string(81, 'A'), "error \"Enter a valid Zerodha account ID.\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.pin) store_key("portfolio/ZERODHA_KITE_PINNED_USER_ID", *c.pin);
    window_answers(json{{"api_key", "K"}, {"access_token", "T1"}}.dump());
    EXPECT_EQ(entry(c.expected), c.answer);
    EXPECT_EQ(stub_requests(), 0u);
  }
}

TEST_F(KiteCredentialsEntry, AFirstProfileCheckThatFailsIsAnsweredWithoutRevokingTheTypedToken) {
  const auto token = live_token();
  // push queues the 403 for the first profile request, so the very first check fails.
  stub.push(broker_route(BrokerRole::KiteApi, "GET", "/user/profile"), BrokerStubReply::json(403, {{"status", "error"}}));
  window_answers(json{{"api_key", "K"}, {"access_token", token}}.dump());
  EXPECT_EQ(entry("AB1234"), "error \"Kite rejected today's session during verification.\"");
  // deletes() staying at zero shows that the typed token was not revoked at Kite after the failed
  // check.
  EXPECT_EQ(deletes(), 0u);
  EXPECT_TRUE(kite_entries().empty());
}

// Without a token only the app keys change; the token, issue time and pin stay.
TEST_F(KiteCredentialsEntry, TheAppKeysPathStoresOnlyKeyAndSecret) {
  // This answer means the entry succeeded with no running core: verified is false because no token
  // was checked, and the sync reports that it could not run.
  const std::string no_core =
      R"(answer {"ok":true,"verified":false,"sync":{"ok":false,"detail":"Credentials saved. Start the local core to sync holdings."}})";
  struct Case {
    const char* name;
    std::map<std::string, std::string> stored;
    json typed;
    std::string answer;
    std::map<std::string, std::string> after;
  };
  // A live session without a secret, used to test key changes while a token is stored.
  const std::map<std::string, std::string> session = {{"PORTFOLIO_KITE_API_KEY", "K"},
                                                      {"PORTFOLIO_KITE_ACCESS_TOKEN", "T0"},
                                                      {"ZERODHA_KITE_ISSUED_AT", "1700000000"},
                                                      {"ZERODHA_KITE_PINNED_USER_ID", "AB1234"}};
  // base is taken by value, so this returns a copy of the session with one entry set and leaves
  // session unchanged.
  auto with = [](std::map<std::string, std::string> base, const std::string& name, const std::string& value) {
    base[name] = value;
    return base;
  };
  // The rules under test: a key must be typed or already stored, and a different key is refused
  // while a token session exists. The same key, or any key without a session, is accepted.
  const std::vector<Case> cases = {
      {"key and secret", {}, {{"api_key", "K"}, {"api_secret", "S"}}, no_core,
       {{"PORTFOLIO_KITE_API_KEY", "K"}, {"ZERODHA_KITE_API_SECRET", "S"}}},
      {"key only", {}, {{"api_key", "K"}}, no_core, {{"PORTFOLIO_KITE_API_KEY", "K"}}},
      {"no key typed, one stored", session, {{"api_secret", "S2"}}, no_core, with(session, "ZERODHA_KITE_API_SECRET", "S2")},
      {"no key at all", {}, {{"api_secret", "S"}}, "error \"Enter the API key.\"", {}},
      {"another key while a session exists", session, {{"api_key", "K2"}},
       "error \"Disconnect the existing Kite account before changing its API key.\"", session},
      {"the same key again", session, {{"api_key", "K"}, {"api_secret", "S"}}, no_core,
       with(session, "ZERODHA_KITE_API_SECRET", "S")},
      {"another key without a session", {{"PORTFOLIO_KITE_API_KEY", "K"}}, {{"api_key", "K2"}}, no_core,
       {{"PORTFOLIO_KITE_API_KEY", "K2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case wipes the keyring and signs in again, so entries stored by one case cannot reach
    // the next.
    PrivateKeyring::current().reset();
    secret_service_disconnect();
    app->sign_in();
    for (const auto& [name, value] : c.stored) store_key("portfolio/" + name, value);
    window_answers(c.typed.dump());
    // No expected id is passed, since the app-keys path does not ask for an account, unlike the
    // token path.
    EXPECT_EQ(entry(), c.answer);
    EXPECT_EQ(kite_entries(), c.after);
    EXPECT_EQ(stub_requests(), 0u);
  }
}

TEST_F(KiteCredentialsEntry, AppKeysAreFollowedByAHoldingsSyncOfTheRunningCore) {
  StandinCore core(with_scenario({{"default", {{"record", true}}}}));
  app->use_core(core);
  window_answers(json{{"api_key", "K"}}.dump());
  // With a running core the key-only path returns the core's sync, still with verified false.
  EXPECT_EQ(entry(), stored_answer(false));
  // Nothing but the sync request reaches the core.
  EXPECT_TRUE(posted_configs(core).empty());
  const auto sent = core.recorded_requests();
  ASSERT_EQ(sent.size(), 1u);
  // head holds the request line, and the trailing space after the path rules out a longer path
  // that shares its prefix.
  EXPECT_NE(sent[0]["head"].get<std::string>().find("POST /portfolio/sync_broker "), std::string::npos);
  EXPECT_EQ(json::parse(sent[0]["body"].get<std::string>()), json({{"venue", "kite"}}));
}

TEST_F(KiteCredentialsEntry, APendingZerodhaCleanupRefusesBeforeTheWindow) {
  // The marker file alone makes the entry refuse, and its check comes before the window is opened.
  std::ofstream(zerodha_marker()) << "account-cleanup-pending-v1\n";
  window_answers(json{{"api_key", "K"}}.dump());
  EXPECT_EQ(entry("AB1234"),
            "error \"Zerodha disconnect is incomplete. Retry Disconnect before connecting again.\"");
  EXPECT_FALSE(window_opened());
  EXPECT_EQ(stub_requests(), 0u);
}

TEST_F(KiteCredentialsEntry, AnAttemptCancelledBeforeTheSaveStoresNothing) {
  window_answers(json{{"api_key", "K"}}.dump());
  // A cancel that reaches the host first wins over the later registration.
  ASSERT_EQ(shown(app->call("broker_auth_cancel", {{"requestId", request_id + 1}})), "answer null");
  // Registering the already cancelled id fails, so the window never opens and nothing is saved.
  EXPECT_EQ(entry(), "error \"That broker login was cancelled or is already running.\"");
  EXPECT_FALSE(window_opened());
  EXPECT_TRUE(kite_entries().empty());
}

}  // namespace
}  // namespace corvane::test
