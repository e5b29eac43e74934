// The Google sign-in as the page and the browser meet it: the command's
// address, the loopback redirect over real sockets, the exchange with the
// account-service stub, the paste, the time limit and the device code.
#include <regex>

#include "auth/account_harness.hpp"
#include "auth/account_texts.hpp"
#include "auth/google_attempt.hpp"
#include "auth/google_callback_server.hpp"
#include "auth/google_device_sign_in.hpp"
#include "auth/google_sign_in.hpp"
#include "support/browser_double.hpp"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

// The expected failure details are built from the same prefix and reason constants that the code
// under test uses, so a change of wording there does not break these comparisons.
const std::string kPrefix(auth::kGooglePrefix);
const std::string kCallback = kPrefix + std::string(auth::kCallbackInvalidPrefix);
const std::string kTimedOut = kPrefix + std::string(auth::kGoogleTimedOutReason);
const std::string kSignedInPage(auth::kCallbackSignedInPage);
const std::string kNotCompletedPage(auth::kCallbackNotCompletedPage);

// Keeps the payloads of the named event in the order they were recorded, so whole lists can be
// compared and a duplicate report shows up.
std::vector<nlohmann::json> payloads(const AccountApp& a, std::string_view name) {
  std::vector<nlohmann::json> found;
  for (auto& call : a.events(name)) found.push_back(call.payload);
  return found;
}

nlohmann::json failed(const std::string& detail) { return {{"detail", detail}}; }

std::vector<nlohmann::json> completed_as(const std::string& email) {
  return std::vector<nlohmann::json>(1, nlohmann::json{{"email", email}});
}

// One started attempt and what the browser needs to return to it.
struct Attempt {
  std::string address;
  std::string state;
  std::string redirect_uri;
  // Stays 0 when the command failed, which the tests check before using the port.
  std::uint16_t port = 0;

  // Builds only the path and query that browser_request is given; the port is passed to visit
  // separately.
  std::string redirect(const std::string& query) const { return "/callback?" + query; }
};

// A failed or non-string outcome yields an empty Attempt, so the following asserts fail on the
// zero port rather than here.
Attempt started(const commands::CommandOutcome& outcome) {
  Attempt attempt;
  if (!outcome || !outcome->is_string()) return attempt;
  attempt.address = outcome->get<std::string>();
  auto query = query_of(attempt.address);
  attempt.state = query["state"];
  attempt.redirect_uri = query["redirect_uri"];
  attempt.port = port_of(attempt.redirect_uri);
  return attempt;
}

// Starts the loopback attempt with a chosen time limit instead of the command's own, then wraps
// the result as a command outcome so started reads it the same way.
Attempt start_directly(const AccountApp& a, std::chrono::milliseconds limit) {
  auto address = a.run(auth::start_google_loopback_sign_in(a.app(), limit));
  return started(address ? commands::CommandOutcome(corvane::PageJson(*address))
                         : commands::CommandOutcome(std::unexpected(corvane::PageJson(address.error()))));
}

StubReply granted(const std::string& token = "tok-google-1", const std::string& email = "u@example.test") {
  return StubReply::json(200, {{"token", token}, {"email", email}});
}

class GoogleTest : public AccountTest {};

TEST_F(GoogleTest, StartAnswersTheAuthorizationAddressAndOpensIt) {
  FakeXdgOpen opener;
  AccountApp a(stub.base());
  const auto outcome = a.call("oauth_google_start");
  ASSERT_TRUE(outcome) << shown(outcome);
  const auto attempt = started(outcome);
  // The whole address must match: a 12-digit and 32-character client id, the loopback redirect on
  // any port, state as 48 lowercase hex characters, nonce as 32, and a 43-character URL-safe
  // challenge, the length of an unpadded base64url SHA-256 digest (32 bytes, 43 characters).
  const std::regex shape(
      "https://accounts\\.google\\.com/o/oauth2/v2/auth\\?response_type=code&client_id=[0-9]{12}-[a-z0-9]{32}"
      "\\.apps\\.googleusercontent\\.com&redirect_uri=http%3A%2F%2F127\\.0\\.0\\.1%3A[0-9]+%2Fcallback"
      "&scope=openid%20email%20profile&state=[0-9a-f]{48}&nonce=[0-9a-f]{32}&code_challenge=[A-Za-z0-9_-]{43}"
      "&code_challenge_method=S256");
  EXPECT_TRUE(std::regex_match(attempt.address, shape)) << attempt.address;
  // Eight distinct keys, response_type through code_challenge_method, with none repeated.
  EXPECT_EQ(query_of(attempt.address).size(), 8u);
  // The opener was handed exactly the answered address as its one argument.
  EXPECT_EQ(opener.argv(), attempt.address + "\n");
  // The listener is already accepting connections when the command answers.
  EXPECT_FALSE(port_refuses(attempt.port));
}

TEST_F(GoogleTest, RedirectCompletesTheSignInWithProvedPkce) {
  FakeXdgOpen opener;
  AccountApp a(stub.base());
  stub.push("/v1/auth/exchange", granted());
  const auto attempt = started(a.call("oauth_google_start"));
  ASSERT_NE(attempt.port, 0);

  // The code arrives percent-encoded as a browser sends it; the connection must end normally with
  // the success page rather than be reset.
  const auto page = visit(attempt.port, browser_request(attempt.redirect("code=4%2F0Ab&state=" + attempt.state)));
  EXPECT_EQ(page.received, kSignedInPage);
  EXPECT_FALSE(page.reset);

  // The browser hears of the sign-in only once it has happened.
  ASSERT_FALSE(a.events("oauth://completed").empty());
  EXPECT_EQ(payloads(a, "oauth://completed"), completed_as("u@example.test"));
  EXPECT_TRUE(a.events("oauth://failed").empty());

  const auto exchanges = stub.requests_to("/v1/auth/exchange");
  ASSERT_EQ(exchanges.size(), 1u);
  const auto& body = exchanges[0].json;
  const auto query = query_of(attempt.address);
  // Member order as the service expects it, then the proof: the verifier hashes to the address's challenge.
  std::vector<std::string> keys;
  // ordered_json keeps the body's member order, which the plain json in body would sort away.
  const auto in_order = nlohmann::ordered_json::parse(exchanges[0].body);
  for (auto& [key, value] : in_order.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"provider", "code", "code_verifier", "redirect_uri", "nonce"}));
  // Hashing this 96-character verifier must give the challenge the address carried, which proves
  // the exchange used this attempt's verifier.
  EXPECT_EQ(body["code_verifier"].get<std::string>().size(), 96u);
  EXPECT_EQ(auth::code_challenge_for(body["code_verifier"].get<std::string>()), query.at("code_challenge"));
  EXPECT_EQ(body["nonce"], query.at("nonce"));
  EXPECT_EQ(body["redirect_uri"], query.at("redirect_uri"));

  EXPECT_EQ(app_entry(auth::kProvider), "google");
  EXPECT_EQ(app_entry(auth::kEmail), "u@example.test");
  // auth_state now reports a verified session.
  EXPECT_EQ(shown(a.call("auth_state")), answer(state_json("verified", false, std::nullopt)));
  EXPECT_EQ(audit_count("signin google"), 1u);
  // After completion the listener closes; eventually retries because the shutdown may trail the
  // page.
  EXPECT_TRUE(eventually([&] { return port_refuses(attempt.port); }));
}

TEST_F(GoogleTest, NoiseBeforeTheRedirectLeavesTheAttemptPending) {
  FakeXdgOpen opener;
  AccountApp a(stub.base());
  stub.push("/v1/auth/exchange", granted());
  const auto attempt = started(a.call("oauth_google_start"));

  // Each of these leaves the attempt pending: an unrelated path, then a state of the right length
  // but the wrong value.
  EXPECT_EQ(visit(attempt.port, browser_request("/favicon.ico")).received, kNotCompletedPage);
  EXPECT_EQ(visit(attempt.port, browser_request(attempt.redirect("code=x&state=" + std::string(48, 'a')))).received,
            kNotCompletedPage);
  // A redirect carrying its state twice is judged by the last value.
  EXPECT_EQ(visit(attempt.port, browser_request(attempt.redirect("code=x&state=" + attempt.state + "&state=b")))
                .received,
            kNotCompletedPage);
  // An idle connection is dropped after its 5 s without a page.
  const int idle = connect_loopback(attempt.port);
  // recv returning 0 means the server closed the idle connection without sending anything.
  ASSERT_GE(idle, 0);
  char byte;
  EXPECT_EQ(::recv(idle, &byte, 1, 0), 0);
  ::close(idle);
  // None of the noise reached the exchange or reported a failure.
  EXPECT_TRUE(stub.requests_to("/v1/auth/exchange").empty());
  EXPECT_TRUE(a.events("oauth://failed").empty());

  // A bogus first state followed by the real one passes, by the same last-value rule that refused
  // the request above.
  const auto page =
      visit(attempt.port, browser_request(attempt.redirect("state=zz&code=c1&state=" + attempt.state)));
  EXPECT_EQ(page.received, kSignedInPage);
  ASSERT_TRUE(eventually([&] { return !a.events("oauth://completed").empty(); }));
  // Exactly one exchange for the whole attempt.
  EXPECT_EQ(stub.requests_to("/v1/auth/exchange").size(), 1u);
}

struct FailureRow {
  // Printed with each failing check to name the row.
  std::string why;
  std::string query_after_state;  // appended after "state=<state>"
  // Absent means no reply is queued; with exchanged false, no exchange request is expected at all.
  std::optional<StubReply> exchange;
  std::string detail;
  bool exchanged;
};

TEST_F(GoogleTest, FailedRedirectsAndExchangesReportOnce) {
  const std::vector<FailureRow> rows = {
      {"consent refused", "&error=access_denied&code=x", std::nullopt, kCallback + "access_denied", false},
      {"no code", "", std::nullopt, kCallback + "no code", false},
      {"rejected", "&code=c", StubReply::empty(401), kPrefix + "Sign-in was rejected. Try again.", true},
      {"server error", "&code=c", StubReply::empty(503), kPrefix + "The account server returned HTTP 503.", true},
      {"empty token", "&code=c", StubReply::json(200, {{"token", ""}}),
       kPrefix + "The account server returned an unreadable response.", true},
      {"not JSON", "&code=c", StubReply::raw(200, "<html>"),
       kPrefix + "The account server returned an unreadable response.", true},
  };
  FakeXdgOpen opener;
  for (const auto& row : rows) {
    // The stub is reset and each row gets its own app, so queued replies, recorded requests and
    // attempts do not carry over.
    stub.reset();
    AccountApp a(stub.base());
    if (row.exchange) stub.push("/v1/auth/exchange", *row.exchange);
    const auto attempt = started(a.call("oauth_google_start"));
    const auto page = visit(attempt.port, browser_request(attempt.redirect("state=" + attempt.state + row.query_after_state)));
    // No success page for a sign-in that failed, and the page follows the outcome.
    EXPECT_EQ(page.received, kNotCompletedPage) << row.why;
    ASSERT_FALSE(a.events("oauth://failed").empty()) << row.why;
    // The pause gives a second report time to arrive, so comparing against a one-element list
    // catches a duplicate.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(payloads(a, "oauth://failed"), std::vector<nlohmann::json>{failed(row.detail)}) << row.why;
    EXPECT_EQ(stub.requests_to("/v1/auth/exchange").size(), row.exchanged ? 1u : 0u) << row.why;
    EXPECT_TRUE(a.events("oauth://completed").empty()) << row.why;
  }
}

TEST_F(GoogleTest, AnExchangeOutlastingTheTimeLimitLeavesTheBrowserWithThePlainPage) {
  FakeXdgOpen opener;
  AccountApp a(stub.base());
  // The exchange answer is held 8 s while the attempt's limit is 1.5 s, so the page must come from
  // the deadline, not from the exchange.
  stub.push("/v1/auth/exchange", granted().after(8000ms));
  const auto attempt = start_directly(a, 1500ms);
  ASSERT_NE(attempt.port, 0);
  const auto begun = std::chrono::steady_clock::now();
  const auto page = visit(attempt.port, browser_request(attempt.redirect("code=c&state=" + attempt.state)));
  const auto waited = std::chrono::steady_clock::now() - begun;
  EXPECT_EQ(page.received, kNotCompletedPage);
  EXPECT_LT(waited, 6s) << "the page came at the attempt's limit, not with the exchange";
  // The exchange goes on and reports its own outcome: past the attempt's
  // deadline the session is not stored, so the browser was not misled.
  ASSERT_TRUE(eventually([&] { return !a.events("oauth://failed").empty(); }));
  EXPECT_TRUE(a.events("oauth://completed").empty());
  // No session token was stored for the late exchange.
  EXPECT_FALSE(app_entry(auth::kSessionToken).has_value());
}

TEST_F(GoogleTest, AFailedBrowserStartIsReportedWithTheLinkAndTheCommandStillAnswers) {
  // Statuses 3 and 4 are two non-zero exits of the fake opener; each must give exactly one report
  // naming the link and that status.
  for (const int status : {3, 4}) {
    FakeXdgOpen opener(status);
    AccountApp a(stub.base());
    const auto outcome = a.call("oauth_google_start");
    ASSERT_TRUE(outcome) << shown(outcome);
    const auto attempt = started(outcome);
    ASSERT_TRUE(eventually([&] { return !a.events(auth::kBrowserNotOpenedEvent).empty(); }));
    const auto reports = payloads(a, auth::kBrowserNotOpenedEvent);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (nlohmann::json{{"url", attempt.address},
                                          {"detail", "xdg-open exited with status " + std::to_string(status)}}));
  }
  {
    // No opener at all.
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    TempDir empty;
    ::setenv("PATH", empty.path().c_str(), 1);
    AccountApp a(stub.base());
    const auto outcome = a.call("oauth_google_start");
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(outcome) << shown(outcome);
    const auto reports = payloads(a, auth::kBrowserNotOpenedEvent);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["url"], started(outcome).address);
    // The detail carries the system error text for the start that could not happen.
    EXPECT_EQ(reports[0]["detail"], "xdg-open could not be started: No such file or directory");
  }
  {
    // A browser that opened reports nothing.
    FakeXdgOpen opener;
    AccountApp a(stub.base());
    ASSERT_TRUE(a.call("oauth_google_start"));
    EXPECT_FALSE(opener.argv().empty());
    // The pause leaves time for a late report to appear.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(a.events(auth::kBrowserNotOpenedEvent).empty());
  }
}

TEST_F(GoogleTest, CancelWhileTheExchangeIsHeldStoresNothingAndRevokesTheToken) {
  FakeXdgOpen opener;
  AccountApp a(stub.base());
  // The exchange answer is held 1.5 s, so the cancel below lands while the exchange is in flight.
  stub.push("/v1/auth/exchange", granted("tok-held").after(1500ms));
  const auto attempt = started(a.call("oauth_google_start"));
  std::thread browser([&] { visit(attempt.port, browser_request(attempt.redirect("code=c&state=" + attempt.state))); });
  // Waits until the exchange request has reached the stub before cancelling.
  ASSERT_TRUE(eventually([&] { return !stub.requests_to("/v1/auth/exchange").empty(); }));
  EXPECT_EQ(shown(a.call("oauth_cancel")), answer(nullptr));
  browser.join();
  // The token the held exchange returns is revoked through exactly one logout; the pause and
  // recount rule out a second one.
  ASSERT_TRUE(eventually([&] { return stub.requests_to("/v1/auth/logout").size() == 1; }));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(stub.requests_to("/v1/auth/logout").size(), 1u);
  // The redirect had taken the attempt, so the cancel found nothing pending to report.
  EXPECT_TRUE(a.events("oauth://completed").empty());
  EXPECT_TRUE(a.events("oauth://failed").empty());
  // Nothing about the cancelled sign-in was stored.
  EXPECT_EQ(app_entry(auth::kProvider), std::nullopt);
}

TEST_F(GoogleTest, PastedAddressesCompleteOrAreRefused) {
  FakeXdgOpen opener;
  AccountApp a(stub.base());
  stub.push("/v1/auth/exchange", granted());
  const auto attempt = started(a.call("oauth_google_start"));
  const auto paste = [&](const std::string& address) {
    return shown(a.call("oauth_google_paste", nlohmann::json{{"address", address}}.dump()));
  };
  const std::string not_loopback = error(auth::kPasteNotLoopbackText);
  const std::string other = error(auth::kPasteOtherAttemptText);
  const std::string q = "/callback?code=c&state=" + attempt.state;
  // Refused as not loopback: a localhost host, https, a path other than /callback, and text that
  // is no address at all.
  EXPECT_EQ(paste("http://localhost:" + std::to_string(attempt.port) + q), not_loopback);
  EXPECT_EQ(paste("https://127.0.0.1:" + std::to_string(attempt.port) + q), not_loopback);
  EXPECT_EQ(paste("http://127.0.0.1:" + std::to_string(attempt.port) + "/other?code=c&state=" + attempt.state),
            not_loopback);
  EXPECT_EQ(paste("not an address"), not_loopback);
  // Port 9 is not the listener's port, yet these are refused only for their state: missing, or 48
  // characters that match no attempt.
  EXPECT_EQ(paste("http://127.0.0.1:9/callback?code=c"), other);
  EXPECT_EQ(paste("http://127.0.0.1:9/callback?code=c&state=" + std::string(48, 'b')), other);
  EXPECT_TRUE(a.events("oauth://failed").empty());

  // Surrounding spaces, tabs and a newline are trimmed, and the pasted port does not have to match
  // the listener's.
  EXPECT_EQ(paste(" \t http://127.0.0.1:9" + q + " \n"), answer(nullptr));
  EXPECT_EQ(payloads(a, "oauth://completed"), completed_as("u@example.test"));
  const auto exchanges = stub.requests_to("/v1/auth/exchange");
  ASSERT_EQ(exchanges.size(), 1u);
  // The exchange uses the attempt's own redirect_uri, not one rebuilt from the pasted port 9.
  EXPECT_EQ(exchanges[0].json["redirect_uri"], attempt.redirect_uri);
  // The same paste again finds no attempt, since the first one consumed it.
  EXPECT_EQ(paste("http://127.0.0.1:9" + q), other);
  // The redirect that comes after the paste finds nothing to complete.
  EXPECT_EQ(visit(attempt.port, browser_request(q)).received, kNotCompletedPage);
  EXPECT_TRUE(eventually([&] { return port_refuses(attempt.port); }));
}

TEST_F(GoogleTest, APasteRacingTheRedirectCompletesOnce) {
  FakeXdgOpen opener;
  AccountApp a(stub.base());
  // set_default answers every exchange, so a count of one below shows that only one was sent, not
  // that queued replies ran out.
  stub.set_default("/v1/auth/exchange", granted());
  const auto attempt = started(a.call("oauth_google_start"));
  const std::string q = "/callback?code=c&state=" + attempt.state;
  std::thread browser([&] { visit(attempt.port, browser_request(q)); });
  (void)a.call("oauth_google_paste", nlohmann::json{{"address", "http://127.0.0.1:1" + q}}.dump());
  browser.join();
  ASSERT_TRUE(eventually([&] { return !a.events("oauth://completed").empty(); }));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(stub.requests_to("/v1/auth/exchange").size(), 1u);
  EXPECT_EQ(a.events("oauth://completed").size(), 1u);
}

TEST_F(GoogleTest, TheTimeLimitReportsOnceAndNotAfterACancel) {
  {
    AccountApp a(stub.base());
    // A 400 ms limit makes the time-out come quickly.
    const auto attempt = start_directly(a, 400ms);
    ASSERT_NE(attempt.port, 0);
    ASSERT_TRUE(eventually([&] { return !a.events("oauth://failed").empty(); }));
    // The pause after the first report lets a second one show up in the list.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(payloads(a, "oauth://failed"), std::vector<nlohmann::json>{failed(kTimedOut)});
    EXPECT_TRUE(eventually([&] { return port_refuses(attempt.port); }));
  }
  {
    AccountApp a(stub.base());
    (void)start_directly(a, 400ms);
    // The cancel answers null and is itself reported as a failure, Sign-in cancelled.
    EXPECT_EQ(shown(a.call("oauth_cancel")), answer(nullptr));
    ASSERT_TRUE(eventually([&] { return !a.events("oauth://failed").empty(); })) << "no report of the cancel";
    std::this_thread::sleep_for(800ms);  // past the limit: no time-out follows the cancel
    EXPECT_EQ(payloads(a, "oauth://failed"), std::vector<nlohmann::json>{failed("Sign-in cancelled.")});
  }
}

// A redirect after the deadline but before the timer fires still gives one time-out.
TEST_F(GoogleTest, ARedirectInTheExpiryWindowReportsTheTimeOut) {
  AccountApp a(stub.base());
  const auto attempt = start_directly(a, 1500ms);
  // Move the stored deadline into the past while the listener and the timer still run.
  a.run([](HostState& host, std::string state) -> boost::asio::awaitable<void> {
    // The guard held in pending keeps the lock for the assignment; at throws if the state is not
    // pending.
    auto pending = co_await host.pending_sign_ins.lock.lock();
    host.pending_sign_ins.by_state.at(state).deadline = std::chrono::steady_clock::now();
  }(a.host(), attempt.state));
  // With the deadline passed, the redirect gets the plain page instead of starting an exchange.
  EXPECT_EQ(visit(attempt.port, browser_request(attempt.redirect("code=c&state=" + attempt.state))).received,
            kNotCompletedPage);
  ASSERT_TRUE(eventually([&] { return !a.events("oauth://failed").empty(); })) << "no time-out report";
  std::this_thread::sleep_for(500ms);  // and no second one
  EXPECT_EQ(payloads(a, "oauth://failed"), std::vector<nlohmann::json>{failed(kTimedOut)});
  // The late redirect never reached the exchange.
  EXPECT_TRUE(stub.requests_to("/v1/auth/exchange").empty());
}

// The challenge hashes the verifier's text (RFC 7636's example), unpadded and URL-safe.
TEST(GoogleAttemptValues, ChallengeAndSizes) {
  EXPECT_EQ(auth::code_challenge_for("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  // The fresh values have the sizes the address regex expects: 96, 43, 48 and 32 characters.
  const auto values = auth::make_google_attempt_values();
  ASSERT_TRUE(values);
  EXPECT_EQ(values->code_verifier.size(), 96u);
  EXPECT_EQ(values->code_challenge.size(), 43u);
  EXPECT_EQ(values->state.size(), 48u);
  EXPECT_EQ(values->nonce.size(), 32u);
}

TEST(GoogleDeviceAnswer, ExpiryAndIntervalAreClamped) {
  // Each row is answer, expiry, interval. Expiry: 900 is capped to 600, 0 and 120 are kept, and a
  // negative, string or missing value gives 600. Interval: 1 is raised to 2, 45 lowered to 30, and
  // "5" as a string, 2.5, -1 or a missing value give 5.
  const std::vector<std::tuple<nlohmann::json, std::int64_t, std::int64_t>> rows = {
      {{{"expires_in", 900}, {"interval", 1}}, 600, 2},
      {{{"interval", 45}}, 600, 30},
      {{{"expires_in", 0}, {"interval", "5"}}, 0, 5},
      {{{"expires_in", 600}, {"interval", 2.5}}, 600, 5},
      {{{"expires_in", 120}, {"interval", -1}}, 120, 5},
      {{{"expires_in", -3}}, 600, 5},
      {{{"expires_in", "60"}}, 600, 5},
      {nlohmann::json::object(), 600, 5},
  };
  for (const auto& [answer, expiry, interval] : rows) {
    EXPECT_EQ(auth::effective_device_expiry(answer), expiry) << answer.dump();
    EXPECT_EQ(auth::effective_device_interval(answer), interval) << answer.dump();
  }
}

struct DeviceStartRow {
  std::string why;
  StubReply start;
  std::string expected;
  bool cancel_event;
};

TEST_F(GoogleTest, DeviceStartAnswersOrCancels) {
  // Success rows answer a clamped expiry (900 as 600) and an empty verification_uri when none was
  // sent; an empty user code or a refusal answers an error and also reports a cancel.
  const std::vector<DeviceStartRow> rows = {
      {"codes", StubReply::json(200, {{"device_code", "d"}, {"user_code", "ABCD-EFGH"}, {"verification_uri", "https://example.test/device"}, {"expires_in", 900}}),
       answer({{"expires_in", 600}, {"user_code", "ABCD-EFGH"}, {"verification_uri", "https://example.test/device"}}), false},
      {"no verification address", StubReply::json(200, {{"device_code", "d"}, {"user_code", "U"}, {"expires_in", 0}}),
       answer({{"expires_in", 0}, {"user_code", "U"}, {"verification_uri", ""}}), false},
      {"empty user code", StubReply::json(200, {{"device_code", "d"}, {"user_code", ""}}),
       error(auth::kUnreadableResponseText), true},
      {"refused", StubReply::empty(401), error("The account server returned HTTP 401."), true},
  };
  for (const auto& row : rows) {
    stub.reset();
    // A 500 does not end polling, so polls started by the successful rows add no failure event to
    // the checks below.
    stub.set_default("/v1/auth/device/poll", StubReply::empty(500));
    AccountApp a(stub.base());
    stub.push("/v1/auth/device/start", row.start);
    EXPECT_EQ(shown(a.call("oauth_google_device_start")), row.expected) << row.why;
    EXPECT_EQ(payloads(a, "oauth://failed"),
              row.cancel_event ? std::vector<nlohmann::json>{failed("Sign-in cancelled.")} : std::vector<nlohmann::json>{})
        << row.why;
    const auto starts = stub.requests_to("/v1/auth/device/start");
    ASSERT_EQ(starts.size(), 1u);
    std::vector<std::string> keys;
    const auto in_order = nlohmann::ordered_json::parse(starts[0].body);
    for (auto& [key, value] : in_order.items()) keys.push_back(key);
    // The start body carries exactly these four members, in this order.
    EXPECT_EQ(keys, (std::vector<std::string>{"code_challenge", "nonce", "redirect_uri", "state"})) << row.why;
  }
}

TEST_F(GoogleTest, DevicePollingCompletesExpiresOrRefuses) {
  FakeXdgOpen opener;
  // interval 1, which effective_device_interval raises to 2.
  const auto codes = StubReply::json(200, {{"device_code", "dev-1"}, {"user_code", "U"}, {"interval", 1}});
  {
    // 500 first, then the address from the other device, with another port.
    AccountApp a(stub.base());
    stub.push("/v1/auth/device/start", codes);
    // The first poll gets a 500, which polling survives; the next gets the completing address.
    stub.push("/v1/auth/device/poll", StubReply::empty(500));
    stub.push("/v1/auth/exchange", granted());
    ASSERT_TRUE(a.call("oauth_google_device_start"));
    const auto start = stub.requests_to("/v1/auth/device/start").at(0).json;
    stub.push("/v1/auth/device/poll",
              StubReply::json(200, {{"address", "http://127.0.0.1:1/callback?code=c&state=" +
                                                    start["state"].get<std::string>()}}));
    ASSERT_TRUE(eventually([&] { return !a.events("oauth://completed").empty(); }));
    const auto polls = stub.requests_to("/v1/auth/device/poll");
    ASSERT_EQ(polls.size(), 2u);
    EXPECT_EQ(polls[0].json, nlohmann::json({{"device_code", "dev-1"}}));
    // The two polls are at least 2 s apart, the clamped interval.
    EXPECT_GE(polls[1].arrived - polls[0].arrived, 2s);
    // The exchange uses the redirect_uri sent at device start, not one built from port 1.
    EXPECT_EQ(stub.requests_to("/v1/auth/exchange").at(0).json["redirect_uri"], start["redirect_uri"]);
  }
  // A 404 poll means the code expired; an address naming localhost ends with the paste's
  // not-loopback text.
  const std::vector<std::pair<std::string, std::string>> endings = {
      {"", kPrefix + "the code expired. Start again."},
      {"http://localhost:1/callback?code=c&state=", kPrefix + std::string(auth::kPasteNotLoopbackText)},
  };
  for (const auto& [address, detail] : endings) {
    stub.reset();
    AccountApp a(stub.base());
    stub.push("/v1/auth/device/start", codes);
    ASSERT_TRUE(a.call("oauth_google_device_start"));
    const auto state = stub.requests_to("/v1/auth/device/start").at(0).json["state"].get<std::string>();
    stub.push("/v1/auth/device/poll",
              address.empty() ? StubReply::empty(404) : StubReply::json(200, {{"address", address + state}}));
    ASSERT_TRUE(eventually([&] { return !a.events("oauth://failed").empty(); })) << detail;
    EXPECT_EQ(payloads(a, "oauth://failed"), std::vector<nlohmann::json>{failed(detail)});
  }
  {
    // A cancel during polling: the next poll sends nothing.
    stub.reset();
    AccountApp a(stub.base());
    stub.push("/v1/auth/device/start", codes);
    ASSERT_TRUE(a.call("oauth_google_device_start"));
    EXPECT_EQ(shown(a.call("oauth_cancel")), answer(nullptr));
    // 2.5 s is past one 2 s interval, so a poll would have been sent had the cancel not stopped
    // it.
    std::this_thread::sleep_for(2500ms);
    EXPECT_TRUE(stub.requests_to("/v1/auth/device/poll").empty());
  }
}

TEST_F(GoogleTest, OpenExternalOpensOnlyWhatThePolicyAllows) {
  FakeXdgOpen opener;
  AccountApp a(stub.base());
  const auto open = [&](const std::string& link) {
    return shown(a.call("open_external", nlohmann::json{{"url", link}}.dump()));
  };
  // The http link on port 80 is handed to the opener as https without the port.
  EXPECT_EQ(open("http://example.com:80/x"), answer(nullptr));
  EXPECT_EQ(opener.argv(), "https://example.com/x\n");
  // A link to this computer and a non-web scheme are refused with their own texts.
  EXPECT_EQ(open("https://localhost/"), error("Links to this computer or the local network are not opened."));
  EXPECT_EQ(open("ftp://example.com/"), error("Only web and email links can be opened here."));
}

}  // namespace
}  // namespace corvane::test
