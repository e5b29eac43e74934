// Kite session revocation against the brokers' stand-in: what confirms a
// revocation, the texts of every other reply, the client's limits, and the
// retirement that keeps an unconfirmed session for the cleanup.
#include <gtest/gtest.h>

#include <cstdlib>

#include "broker_stub.hpp"
#include "brokers/broker_records.hpp"
#include "brokers/held_kite_token.hpp"
#include "brokers/kite_revocation.hpp"
#include "secrets/memory_vault.hpp"
#include "support/child_process.hpp"
#include "support/raw_http.hpp"
#include "support/temp_dir.hpp"

namespace corvane::brokers {
namespace {

using namespace std::chrono_literals;

// The error text, or "" for a success.
template <class Outcome>
std::string error_text(const Outcome& outcome) {
  // Turns an outcome into one comparable string. A failure whose error text is empty would look
  // like a success.
  return outcome ? std::string() : outcome.error();
}
using test::BrokerRole;
using test::BrokerStubReply;

// Every request goes to the stub's Kite API role. Tests choose the stub's replies per route.
class KiteLogout : public ::testing::Test {
 protected:
  // Registers key K before each test so issue_token("zerodha", "K") yields a live token.
  void SetUp() override { stub.register_app({"zerodha", "K", "S", "AB1234", ""}); }

  std::expected<void, std::string> logout(const std::string& key, const std::string& token,
                                          std::chrono::milliseconds limit = 5s) {
    return block_on(runtime, kite_logout(runtime, key, token, KiteApi{stub.base(BrokerRole::KiteApi), limit}));
  }
  std::string retire(const std::string& key, const std::string& token, const std::string& reason) {
    // Retirement returns the text for the user rather than an expected value.
    return block_on(runtime, retire_kite_token(runtime, key, token, reason, KiteApi{stub.base(BrokerRole::KiteApi), 5s}));
  }

  AsyncRuntime runtime{2, 4};
  test::BrokerStub stub;
  // The route names DELETE /session/token on the API role and is used both to queue replies and to
  // read the recorded requests.
  const std::string route = test::broker_route(BrokerRole::KiteApi, "DELETE", "/session/token");
};

TEST_F(KiteLogout, ConfirmsALiveTokenOnceWithTheExactRequest) {
  const auto token = stub.issue_token("zerodha", "K");
  // A live token is revoked and the stub no longer treats it as live.
  ASSERT_TRUE(logout("K", token));
  EXPECT_FALSE(stub.token_live("zerodha", token));
  const auto sent = stub.requests_to(route);
  ASSERT_EQ(sent.size(), 1u);
  // The key and token travel in the query as well as in the Authorization header.
  EXPECT_EQ(sent[0].target, "/session/token?api_key=K&access_token=" + token);
  EXPECT_EQ(sent[0].header("X-Kite-Version"), "3");
  EXPECT_EQ(sent[0].header("Authorization"), "token K:" + token);
  // Without Accept-Encoding the reply is never compressed, so the size caps count raw bytes.
  EXPECT_FALSE(sent[0].header("Accept-Encoding")) << "caps count raw bytes";
  EXPECT_TRUE(sent[0].body.empty());
  // Kite no longer knows it: a repeated revocation is confirmed as well.
  EXPECT_TRUE(logout("K", token));
}

TEST_F(KiteLogout, QueryValuesArePercentEncoded) {
  // A key containing a space, a slash and an equals sign must come out as %20, %2F and %3D.
  stub.register_app({"zerodha", "a b/=", "S", "AB1234", ""});
  const auto token = stub.issue_token("zerodha", "a b/=");
  ASSERT_TRUE(logout("a b/=", token));
  EXPECT_EQ(stub.requests_to(route).at(0).target, "/session/token?api_key=a%20b%2F%3D&access_token=" + token);
}

// A reply nested past the reader's limit confirms nothing, like any unreadable body.
TEST(KiteLogoutVerdict, RepliesNestedPastTheLimitConfirmNothing) {
  // The confirming object with `depth - 1` nested arrays beside it: `depth` levels in all.
  const auto confirming = [](std::size_t depth) {
    // For example, confirming(3) gives {"status":"success","data":true,"x":[[]]}: the object plus
    // two arrays.
    return R"({"status":"success","data":true,"x":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  };
  EXPECT_EQ(error_text(kite_logout_verdict(200, confirming(127))), "");
  EXPECT_EQ(error_text(kite_logout_verdict(200, confirming(128))), "");
  // 127 and 128 levels are still read; 100000 is past the reader's limit, so the reply counts as
  // unconfirmed with its HTTP status.
  EXPECT_EQ(error_text(kite_logout_verdict(200, confirming(100'000))), "Kite did not confirm logout (HTTP 200).");
  // Here the data value itself is nested, so the reply fails in the same way.
  const std::string deep_data = R"({"status":"success","data":)" + std::string(100'000, '[') +
                                std::string(100'000, ']') + "}";
  EXPECT_EQ(error_text(kite_logout_verdict(200, deep_data)), "Kite did not confirm logout (HTTP 200).");
}

TEST_F(KiteLogout, RepliesTable) {
  struct Row {
    const char* what;
    BrokerStubReply reply;
    std::optional<std::string> error;  // nothing: confirmed
  };
  const std::string not_confirmed_200 = "Kite did not confirm logout (HTTP 200).";
  std::vector<Row> rows;
  // Only a 200 with status success and data true, or a 403 TokenException, confirms. Any other
  // status, type or unreadable body reports the HTTP code.
  rows.push_back({"data true", BrokerStubReply::json(200, {{"status", "success"}, {"data", true}}), {}});
  rows.push_back({"data false", BrokerStubReply::json(200, {{"status", "success"}, {"data", false}}), not_confirmed_200});
  rows.push_back({"status error", BrokerStubReply::json(200, {{"status", "error"}, {"data", true}}), not_confirmed_200});
  rows.push_back({"a 403 TokenException",
                  BrokerStubReply::json(403, {{"status", "error"}, {"error_type", "TokenException"}}), {}});
  rows.push_back({"a 403 of another type",
                  BrokerStubReply::json(403, {{"status", "error"}, {"error_type", "PermissionException"}}),
                  "Kite did not confirm logout (HTTP 403)."});
  rows.push_back({"a 403 not JSON", BrokerStubReply::raw(403, "TokenException"), "Kite did not confirm logout (HTTP 403)."});
  rows.push_back({"a 500", BrokerStubReply::json(500, {{"status", "success"}, {"data", true}}),
                  "Kite did not confirm logout (HTTP 500)."});
  rows.push_back({"a redirect is not followed", BrokerStubReply::trap_redirect(), "Kite did not confirm logout (HTTP 302)."});
  // The body cap sits between these two sizes: 65536 bytes are read, 65537 give the too-large
  // text.
  rows.push_back({"65536 bytes decode",
                  BrokerStubReply::padded_json(200, {{"status", "success"}, {"data", true}}, 65536), {}});
  rows.push_back({"65537 bytes are too large",
                  BrokerStubReply::padded_json(200, {{"status", "success"}, {"data", true}}, 65537),
                  "Kite logout response was too large."});
  // A head followed by a stalled body hits the 1500 ms limit while reading and gets the read text,
  // unlike the stalled head below.
  rows.push_back({"a stalled body", BrokerStubReply::head_then_stall(200, 40), "Could not read Kite logout."});
  rows.push_back({"a trickled body",
                  BrokerStubReply::trickle(200, R"({"status":"success","data":true})", 2ms), {}});
  rows.push_back({"a close without reply", BrokerStubReply::close_without_reply(),
                  "Could not reach Kite: Server returned nothing (no headers, no data)"});
  // Each row queues one reply, runs one logout with a 1500 ms limit, then releases the stub.
  for (auto& row : rows) {
    stub.push(route, std::move(row.reply));
    const auto outcome = logout("K", "T", 1500ms);
    stub.release();
    if (row.error) {
      ASSERT_FALSE(outcome) << row.what;
      EXPECT_EQ(outcome.error(), *row.error) << row.what;
    } else {
      EXPECT_TRUE(outcome) << row.what << ": " << outcome.error();
    }
  }
  // The redirect row's target was never requested, so redirects are not followed.
  EXPECT_EQ(stub.trap_hits(), 0u);
}

TEST_F(KiteLogout, AStalledHeadTimesOut) {
  stub.push(route, BrokerStubReply::hang());
  const auto outcome = logout("K", "T", 500ms);
  stub.release();
  EXPECT_EQ(error_text(outcome), "Could not reach Kite: Timeout was reached");
}

TEST_F(KiteLogout, AnUnsendableHeaderValueNeverReachesTheNetwork) {
  // CR LF, LF, NUL, DEL and 0x01 in the token. The three-argument constructor keeps the NUL that a
  // plain literal would cut off.
  for (const std::string& token : std::vector<std::string>{"T\r\nX-Injected: 1", "T\nX", std::string("T\0X", 3), "T\x7f", "T\x01"}) {
    EXPECT_EQ(error_text(logout("K", token)), "Could not reach Kite: invalid request header value");
  }
  // The stub recorded nothing, so each bad header was refused before sending.
  EXPECT_TRUE(stub.requests().empty());
}

TEST_F(KiteLogout, FailureTextsCarryNoSecretAndProxiesAreIgnored) {
  // A port nobody listens on.
  std::string dead;
  {
    // The stub is destroyed at the end of the block, leaving its address with no listener.
    test::BrokerStub gone;
    dead = gone.base(BrokerRole::KiteApi);
  }
  const auto outcome = block_on(runtime, kite_logout(runtime, "KEY-SECRET", "TOKEN-SECRET", KiteApi{dead, 2s}));
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(outcome.error().starts_with("Could not reach Kite: ")) << outcome.error();
  // The failure text leaks neither the key, the token, the parameter name nor the loopback
  // address.
  for (const char* secret : {"KEY-SECRET", "TOKEN-SECRET", "access_token", "127.0.0.1"}) {
    EXPECT_EQ(outcome.error().find(secret), std::string::npos) << outcome.error();
  }

  for (const char* variable : {"https_proxy", "HTTPS_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) {
    ::setenv(variable, dead.c_str(), 1);
  }
  const auto token = stub.issue_token("zerodha", "K");
  const auto through = logout("K", token);
  // The variables are unset before the assertion, so a failure does not leave them set for later
  // tests.
  for (const char* variable : {"https_proxy", "HTTPS_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) ::unsetenv(variable);
  EXPECT_TRUE(through) << through.error();
}

TEST_F(KiteLogout, RetirementKeepsAnUnconfirmedSessionOnce) {
  test::MemoryVault vault;
  const auto token = stub.issue_token("zerodha", "K");
  // A confirmed revocation returns the reason alone and stores nothing in the vault.
  EXPECT_EQ(retire("K", token, "Account changed."), "Account changed.");
  EXPECT_TRUE(vault.memory().snapshot().empty());

  // Every later DELETE gets a 500, so no revocation is confirmed.
  stub.set_default(route, BrokerStubReply::json(500, nlohmann::json::object()));
  const std::string kept =
      "Wrong account. Zerodha did not confirm revocation. The token is stored only for cleanup; use Disconnect to retry.";
  EXPECT_EQ(retire("K", "T2", "Wrong account."), kept);
  // Retiring the same token twice gives the same text and still only one stored item.
  EXPECT_EQ(retire("K", "T2", "Wrong account."), kept);
  const auto items = vault.memory().snapshot();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items.begin()->second.user, pending_revocation_name("K", "T2"));
  // The in-memory list also holds the pair once, despite the two retirements.
  const auto listed = unconfirmed_kite_sessions().copy();
  EXPECT_EQ(std::count(listed.begin(), listed.end(), HeldKiteToken{"K", "T2"}), 1);

  // With the vault locked nothing can be stored, yet the token is still listed.
  vault.memory().set_locked(true);
  EXPECT_EQ(retire("K", "T3", "Wrong account."),
            "Wrong account. Zerodha did not confirm revocation and the vault is unavailable. Keep the app open to retry "
            "Disconnect, or revoke the session in Zerodha's portal.");
  const auto after = unconfirmed_kite_sessions().copy();
  EXPECT_EQ(std::count(after.begin(), after.end(), HeldKiteToken{"K", "T3"}), 1) << "listed even when not stored";
}

// A TLS listener whose certificate no system authority signed (made with the
// openssl tool at test time) is refused before anything is sent.
TEST(KiteLogoutTls, ASelfSignedListenerIsRefused) {
  test::TempDir dir;
  const auto key = (dir.path() / "key.pem").string();
  const auto cert = (dir.path() / "cert.pem").string();
  const auto made = std::system(("openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + key + "' -out '" + cert +
                                 "' -subj /CN=127.0.0.1 -days 1 -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1")
                                    .c_str());
  ASSERT_EQ(made, 0);
  std::uint16_t port = 0;
  {
    // A short-lived stub picks a port that is then released for s_server.
    test::BrokerStub probe;  // a port that was free a moment ago
    port = probe.port(BrokerRole::KiteApi);
  }
  std::filesystem::create_directory(dir.path() / "capture");
  test::ChildProcess server("/usr/bin/openssl",
                            {"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert", cert,
                             "-key", key, "-www", "-quiet"},
                            {{"PATH", "/usr/bin:/bin"}}, dir.path() / "capture");
  // Waits up to 10 s until the TLS server accepts connections.
  ASSERT_TRUE(test::eventually([&] { return test::raw_http_exchange(port, "", 100ms).connected; }, 10s));

  AsyncRuntime runtime{2, 2};
  const auto outcome = block_on(
      runtime, kite_logout(runtime, "K", "T", KiteApi{"https://127.0.0.1:" + std::to_string(port), 5s}));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "Could not reach Kite: SSL peer certificate or SSH remote key was not OK");
}

}  // namespace
}  // namespace corvane::brokers
