// account_password: intents, the service's answers, the sign-in time kept for
// the same account, and the typed credentials kept out of every log.
#include "account_harness.hpp"
#include "auth/account_texts.hpp"

namespace corvane::test {
namespace {

// Distinctive values, so finding either in a log can only mean it was written there.
constexpr const char* kTypedEmail = "typed.person.5521@example.test";
constexpr const char* kTypedPassword = "typed-secret-pw-93817";

std::string args(std::string_view intent) {
  return nlohmann::json({{"intent", intent}, {"email", kTypedEmail}, {"password", kTypedPassword}}).dump();
}

nlohmann::json outcome(std::string_view status, std::string_view message) {
  return {{"status", status}, {"message", message}};
}

TEST_F(AccountTest, PasswordAnswersTable) {
  struct Row {
    const char* name;
    const char* intent;
    std::optional<StubReply> reply;  // nothing: no request may be sent
    std::string expected;
    // Whether a session token must be in the store after the row.
    bool stored;
  };
  // Intents must match exactly, so a capital or a leading space is refused before any request. A
  // 202 is check_email with the body's message or an empty one; a 200 whose token is empty,
  // missing or not a string is unreadable; a 401 shows the body's message, else its status; only
  // the last row stores a session.
  const std::vector<Row> rows = {
      {"intent with a capital", "SignIn", std::nullopt, error(auth::kUnknownAccountRequestText), false},
      {"intent with a space", " signin", std::nullopt, error(auth::kUnknownAccountRequestText), false},
      {"202 without message", "signup", StubReply::json(202, nlohmann::json::object()),
       answer(outcome("check_email", "")), false},
      {"202 with message", "reset", StubReply::json(202, {{"message", "Check your inbox."}}),
       answer(outcome("check_email", "Check your inbox.")), false},
      {"200 with an empty token", "signin", StubReply::json(200, {{"token", ""}}),
       error(auth::kUnreadableResponseText), false},
      {"200 without token", "signin", StubReply::json(200, {{"email", "x@example.test"}}),
       error(auth::kUnreadableResponseText), false},
      {"200 with a number for token", "signin", StubReply::json(200, {{"token", 5}}),
       error(auth::kUnreadableResponseText), false},
      {"401 with message", "signin", StubReply::json(401, {{"message", "Bad password"}}), error("Bad password"),
       false},
      {"401 without body", "signin", StubReply::empty(401), error("The account server returned HTTP 401."), false},
      {"200 with token on sign-up", "signup", StubReply::json(200, {{"token", "pw-1"}, {"email", "acct@example.test"}}),
       answer(outcome("signed_in", "")), true},
  };
  for (const auto& row : rows) {
    // Each row runs SetUp again and resets the stub before building its own app.
    SetUp();
    stub.reset();
    if (row.reply) stub.push("/v1/auth/password", *row.reply);
    AccountApp a(stub.base());
    EXPECT_EQ(shown(a.call("account_password", args(row.intent))), row.expected) << row.name;
    EXPECT_EQ(app_entry("AUTH_SESSION_TOKEN").has_value(), row.stored) << row.name;
    const auto sent = stub.requests_to("/v1/auth/password");
    ASSERT_EQ(sent.size(), row.reply ? 1u : 0u) << row.name;
    if (!sent.empty()) {
      // The expected body is a plain nlohmann::json dump, which sorts keys, so the request must
      // send email, intent and password in that order, byte for byte.
      EXPECT_EQ(sent[0].body, nlohmann::json({{"email", kTypedEmail}, {"intent", row.intent}, {"password", kTypedPassword}})
                                  .dump())
          << row.name;
    }
  }
  // Only the last row stored a session, so these are its entries; the e-mail is the one the
  // service answered, not the typed one.
  EXPECT_EQ(app_entry("AUTH_PROVIDER"), "email");
  EXPECT_EQ(app_entry("AUTH_EMAIL"), "acct@example.test");
}

// An answer nested past the reader's limit is unreadable, like any other body
// that does not parse, whatever its status.
TEST_F(AccountTest, AnswersNestedPastTheLimitAreUnreadable) {
  // An object holding a message and `depth - 1` nested arrays: `depth` levels in all.
  const auto nested = [](std::size_t depth) {
    return R"({"message":"Deep","x":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  };
  struct Row {
    std::size_t depth;
    int status;
    std::string expected;
  };
  // 127 and 128 levels still parse and show the message; 100 000 do not, so a 400 falls back to
  // its status text and a 200 is unreadable.
  const std::vector<Row> rows = {
      {127, 400, error("Deep")},
      {128, 400, error("Deep")},
      {100'000, 400, error("The account server returned HTTP 400.")},
      {100'000, 200, error(auth::kUnreadableResponseText)},
  };
  for (const auto& row : rows) {
    SetUp();
    stub.reset();
    stub.push("/v1/auth/password", StubReply::raw(row.status, nested(row.depth)));
    AccountApp a(stub.base());
    EXPECT_EQ(shown(a.call("account_password", args("signin"))), row.expected) << row.depth << " " << row.status;
    EXPECT_FALSE(app_entry("AUTH_SESSION_TOKEN").has_value()) << row.depth;
  }
}

TEST_F(AccountTest, SigningInAgainAsTheSameAccountKeepsTheSignInTime) {
  struct Row {
    const char* name;
    const char* stored_provider;
    const char* stored_since;
    bool kept;
  };
  // The stored time is kept only when provider and e-mail match and the stored time is not empty;
  // otherwise a fresh one is written.
  for (const Row& row : {Row{"same provider and e-mail", "email", "1600000000", true},
                         Row{"another provider", "google", "1600000000", false},
                         Row{"empty stored time", "email", "", false}}) {
    SetUp();
    stub.reset();
    seed_session("old", "acct@example.test", row.stored_provider, row.stored_since);
    stub.push("/v1/auth/password", StubReply::json(200, {{"token", "pw-2"}, {"email", "acct@example.test"}}));
    AccountApp a(stub.base());
    EXPECT_EQ(shown(a.call("account_password", args("signin"))), answer(outcome("signed_in", ""))) << row.name;
    const auto since = app_entry("AUTH_SINCE").value_or("");
    if (row.kept) {
      EXPECT_EQ(since, row.stored_since) << row.name;
    } else {
      EXPECT_NE(since, row.stored_since) << row.name;
      // A fresh time is a number above 1700000000, unlike the seeded one.
      EXPECT_GT(std::stoll(since), 1700000000) << row.name;
    }
  }
}

TEST_F(AccountTest, SignUpDuringAnUnfinishedSignOutIsRefusedWhenStoring) {
  // The pending sign-out entry makes storing the new session fail with the locked notice.
  ASSERT_TRUE(auth::set_app_secret("AUTH_SIGNOUT_PENDING", "1"));
  stub.push("/v1/auth/password", StubReply::json(200, {{"token", "pw-3"}}));
  AccountApp a(stub.base());
  EXPECT_EQ(shown(a.call("account_password", args("signup"))), error(auth::kLockedNotice));
  EXPECT_EQ(app_entry("AUTH_SESSION_TOKEN"), std::nullopt);
  // The session the service issued for it is revoked rather than left alive.
  ASSERT_TRUE(eventually([&] { return !stub.requests_to("/v1/auth/logout").empty(); }));
  // The logout carries exactly the token the service issued.
  EXPECT_EQ(stub.requests_to("/v1/auth/logout")[0].json, nlohmann::json({{"token", "pw-3"}}));
}

TEST_F(AccountTest, TypedCredentialsReachNoLog) {
  // A rejection, a server error and a success, each followed by a sign-out, run through the
  // logging paths.
  for (const auto& reply : {StubReply::json(401, nlohmann::json::object()), StubReply::empty(500),
                            StubReply::json(200, {{"token", "pw-4"}, {"email", "acct@example.test"}})}) {
    stub.push("/v1/auth/password", reply);
    AccountApp a(stub.base());
    a.call("account_password", args("signin"));
    a.call("sign_out");
  }
  {
    // kDeadBase covers the path where the request itself cannot be made.
    AccountApp a(kDeadBase);
    a.call("account_password", args("signup"));
  }
  for (const char* log : {"app.log", "audit.log", "app-events.log"}) {
    const auto text = read_file(logs_dir() / log);
    EXPECT_EQ(text.find(kTypedEmail), std::string::npos) << log;
    EXPECT_EQ(text.find(kTypedPassword), std::string::npos) << log;
  }
  // The audit log does hold the sign-in line, so the checks above did not pass on empty logs.
  EXPECT_NE(read_file(logs_dir() / "audit.log").find("signin email"), std::string::npos) << "the suite did log";
}

}  // namespace
}  // namespace corvane::test
