// The broker-facing browser login end to end on loopback: the brokers'
// stand-in checks every token request (checksum, appIdHash, form order,
// redirect address), the scripted test browser follows the login page, and the
// answer is the exchanged credentials only for the expected account.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <map>
#include <thread>

#include "broker_stub.hpp"
#include "brokers/broker_browser_login.hpp"
#include "support/test_browser.hpp"

namespace corvane::brokers {
namespace {

using namespace std::chrono_literals;
using test::BrokerRole;
using test::BrokerStubReply;

// Binds loopback with port 0 so the kernel picks a port, reads the number back, then closes the
// socket, leaving the port free for a callback server.
std::uint16_t free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// The refusal text for a token whose account does not match the expected one, as the mismatch
// cases compare it.
const std::string kDifferent = "This token belongs to a different account. Reconnect with the original broker account.";

class BrokerBrowserLogin : public ::testing::Test {
 protected:
  // Each broker app is registered with its key, secret, account id and a redirect address on its
  // own fresh callback port.
  void SetUp() override {
    ports = CallbackPorts{free_port(), free_port(), free_port()};
    stub.register_app({"zerodha", "kite-key", "kite-secret", "AB1234",
                       "http://127.0.0.1:" + std::to_string(ports.zerodha) + "/kite"});
    stub.register_app({"upstox", "up-key", "up-secret", "UP77",
                       "http://127.0.0.1:" + std::to_string(ports.upstox) + "/broker/upstox"});
    stub.register_app({"fyers", "FY-1", "fy-secret", "XF01",
                       "http://127.0.0.1:" + std::to_string(ports.fyers) + "/broker/fyers"});
  }

  // Sends the browser callbacks to the fixture's ports and lists the stub's origins it may reach;
  // Kite's API origin is set separately.
  BrokerLoginSettings settings() const {
    BrokerLoginSettings chosen;
    chosen.browser.ports = ports;
    chosen.browser.origins = {stub.base(BrokerRole::KiteApi), stub.base(BrokerRole::KiteLogin),
                              stub.base(BrokerRole::UpstoxApi), stub.base(BrokerRole::FyersApi)};
    chosen.kite.origin = stub.base(BrokerRole::KiteApi);
    return chosen;
  }

  // Credentials that match the stub's registrations; any name other than zerodha or upstox gets
  // the Fyers app.
  static nlohmann::json app(const std::string& broker) {
    if (broker == "zerodha") return {{"api_key", "kite-key"}, {"api_secret", "kite-secret"}};
    if (broker == "upstox") return {{"api_key", "up-key"}, {"api_secret", "up-secret"}};
    return {{"api_key", "FY-1"}, {"api_secret", "fy-secret"}};
  }

  // Each login registers the next id, from 1 up, and block_on waits on runtime for the login to
  // finish; the attempt lives until it returns.
  std::expected<nlohmann::json, std::string> login(const std::string& broker, std::optional<std::string> expected,
                                                   BrokerLoginSettings chosen) {
    auto attempt = std::move(registry.register_attempt(++next_id).value());
    return block_on(runtime, broker_browser_login(runtime, attempt, host, broker, app(broker), std::move(expected),
                                                  std::move(chosen)));
  }
  std::expected<nlohmann::json, std::string> login(const std::string& broker, std::optional<std::string> expected) {
    return login(broker, std::move(expected), settings());
  }

  // Counts DELETE /session/token at the Kite API, that is, the revocations sent.
  std::size_t deletes() const { return stub.requests_to(test::broker_route(BrokerRole::KiteApi, "DELETE", "/session/token")).size(); }

  AsyncRuntime runtime{2, 4};
  std::shared_ptr<HostState> host = std::make_shared<HostState>();
  BrokerAttemptRegistry registry;
  std::uint64_t next_id = 0;
  test::BrokerStub stub;
  CallbackPorts ports;
};

TEST_F(BrokerBrowserLogin, EachBrokerAnswersItsExchangedCredentialsForTheExpectedAccount) {
  // The accounts carry spaces or a tab around them and still match, so the expected account is
  // trimmed before it is compared.
  for (const auto& [broker, account] :
       std::vector<std::pair<std::string, std::string>>{{"zerodha", "  AB1234 "}, {"upstox", "UP77"}, {"fyers", "\tXF01"}}) {
    SCOPED_TRACE(broker);
    test::TestBrowser browser("broker");
    const auto credentials = login(broker, account);
    ASSERT_TRUE(credentials) << credentials.error();
    const auto token = credentials->value("access_token", "");
    EXPECT_TRUE(stub.token_live(broker, token));
    // The answer holds only access_token, plus api_key for Zerodha and app_id for Fyers; Upstox
    // gets the token alone.
    nlohmann::json expected = {{"access_token", token}};
    if (broker == "zerodha") expected["api_key"] = "kite-key";
    if (broker == "fyers") expected["app_id"] = "FY-1";
    EXPECT_EQ(*credentials, expected);
  }
  // No request was flagged by the stub, and no token was revoked.
  EXPECT_EQ(stub.flagged_requests(), 0u);
  EXPECT_EQ(deletes(), 0u);
}

TEST_F(BrokerBrowserLogin, RefusesTheExpectedAccountBeforeAnyBrowser) {
  bool opened = false;
  auto chosen = settings();
  // open_url records that it was called and then fails, so any case that reaches the browser shows
  // up in opened.
  chosen.browser.open_url = [&](const std::string&) {
    opened = true;
    return std::expected<void, std::string>(std::unexpect, "no browser here");
  };
  // Missing or blank input asks for an id; 121 bytes is too long even once the spaces around it
  // are trimmed; a control byte is invalid.
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, "Enter the expected broker account ID before opening login."},
      {"   ", "Enter the expected broker account ID before opening login."},
      {std::string(121, 'A'), "Enter a valid broker account ID."},
      {" " + std::string(121, 'A') + " ", "Enter a valid broker account ID."},
      {"AB\x01" "1234", "Enter a valid broker account ID."},
  };
  for (const auto& [expected, text] : cases) EXPECT_EQ(login("zerodha", expected, chosen).error(), text);
  EXPECT_FALSE(opened);
  // 120 bytes pass the check and reach open_url, whose failure gives the browser error, so 120 is
  // the largest length accepted.
  EXPECT_EQ(login("zerodha", std::string(120, 'A'), chosen).error(), "Could not open broker login.")
      << "120 bytes are accepted";

  // The guard runs before any browser opens and its text is passed through unchanged.
  chosen.zerodha_guard = []() -> boost::asio::awaitable<std::expected<void, std::string>> {
    co_return std::unexpected(std::string("Zerodha disconnect is incomplete. Retry Disconnect before connecting again."));
  };
  opened = false;
  EXPECT_EQ(login("zerodha", "AB1234", chosen).error(),
            "Zerodha disconnect is incomplete. Retry Disconnect before connecting again.");
  EXPECT_FALSE(opened);
  EXPECT_EQ(login("upstox", "UP77", chosen).error(), "Could not open broker login.") << "the guard is Zerodha's only";
}

TEST_F(BrokerBrowserLogin, AnotherAccountIsRefusedAndOnlyAKiteTokenIsRevoked) {
  {
    test::TestBrowser browser("broker");
    // "ab1234" does not match AB1234 because case counts; the token is revoked once, and every
    // Zerodha token in the stub's state is dead.
    EXPECT_EQ(login("zerodha", "ab1234").error(), kDifferent) << "letter case counts; Kite confirmed the revocation";
    EXPECT_EQ(deletes(), 1u);
    const auto tokens = stub.state()["tokens"];
    for (const auto& [token, entry] : tokens.items()) {
      if (entry.value("broker", "") == "zerodha") EXPECT_FALSE(stub.token_live("zerodha", token));
    }
  }
  {
    test::TestBrowser browser("broker");
    EXPECT_EQ(login("upstox", "UP78").error(), kDifferent);
  }
  {
    test::TestBrowser browser("broker");
    // A 401 from the profile leaves the Fyers account unknown, and an unknown account is treated
    // as a different one.
    stub.push(test::broker_route(BrokerRole::FyersApi, "GET", "/api/v3/profile"),
              BrokerStubReply::json(401, {{"s", "error"}, {"code", -16}}));
    EXPECT_EQ(login("fyers", "XF01").error(), kDifferent) << "a refused profile leaves the account unknown";
  }
  {
    test::TestBrowser browser("broker");
    stub.push(test::broker_route(BrokerRole::FyersApi, "GET", "/api/v3/profile"),
              BrokerStubReply::json(200, {{"s", "ok"}, {"data", {{"name", "x"}}}}));
    EXPECT_EQ(login("fyers", "XF01").error(), kDifferent) << "no fy_id";
  }
  // Of all four refusals, only the Kite one sent a DELETE.
  EXPECT_EQ(deletes(), 1u) << "Upstox and Fyers tokens are never revoked";
  EXPECT_EQ(stub.flagged_requests(), 0u);
}

TEST_F(BrokerBrowserLogin, TokenRepliesTheBrokerRefusesOrThatCannotBeRead) {
  const auto kite_token = test::broker_route(BrokerRole::KiteApi, "POST", "/session/token");
  const auto fyers_token = test::broker_route(BrokerRole::FyersApi, "POST", "/api/v3/validate-authcode");
  const auto upstox_token = test::broker_route(BrokerRole::UpstoxApi, "POST", "/v2/login/authorization/token");
  struct Case {
    std::string name, broker, route;
    BrokerStubReply reply;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"kite status error at 200", "zerodha", kite_token,
       BrokerStubReply::json(200, {{"status", "error"}, {"message", "x"}}), "Broker login was refused."},
      {"kite 403", "zerodha", kite_token, BrokerStubReply::json(403, {{"status", "error"}}),
       "Broker login was refused. Check the developer app and callback."},
      {"kite without data", "zerodha", kite_token, BrokerStubReply::json(200, {{"status", "success"}}),
       "Broker account identity is unavailable."},
      {"kite empty token", "zerodha", kite_token,
       BrokerStubReply::json(200, {{"status", "success"}, {"data", {{"access_token", ""}, {"user_id", "AB1234"}}}}),
       "Invalid developer app field."},
      {"fyers s not ok", "fyers", fyers_token, BrokerStubReply::json(200, {{"s", "error"}}), "Broker login was refused."},
      {"upstox without token", "upstox", upstox_token, BrokerStubReply::json(200, {{"user_id", "UP77"}}),
       "Developer app credentials are incomplete."},
      {"not JSON", "upstox", upstox_token, BrokerStubReply::raw(200, "<html>"), "Invalid broker authentication response."},
      {"262145 bytes", "upstox", upstox_token,
       BrokerStubReply::padded_json(200, {{"user_id", "UP77"}, {"access_token", "t"}}, 262145),
       "Invalid broker authentication response."},
      {"closed without a reply", "upstox", upstox_token, BrokerStubReply::close_without_reply(),
       "Broker authentication could not be reached."},
      {"body broke off", "upstox", upstox_token, BrokerStubReply::head_then_stall(200, 100).after(0ms),
       "Could not read broker authentication."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestBrowser browser("broker");
    stub.push(c.route, c.reply);
    auto chosen = settings();
    // A 60 s limit keeps every case from ending as a time-out.
    chosen.time_limit = 60s;  // no case here is a time-out
    std::thread release;
    if (c.name == "body broke off") {
      // The body breaks off once the token request is there and its head is on the way.
      release = std::thread([&, seen = stub.requests_to(c.route).size()] {
        EXPECT_TRUE(stub.wait_for_request(c.route, seen, 60s)) << "no token request came";
        stub.release();
      });
    }
    // Each broker gets the account its app is registered with, so only the token reply decides the
    // outcome.
    EXPECT_EQ(login(c.broker, c.broker == "zerodha" ? "AB1234" : c.broker == "upstox" ? "UP77" : "XF01", chosen).error(),
              c.text);
    if (release.joinable()) release.join();
  }
  test::TestBrowser browser("broker");
  // 262144 bytes succeeds while 262145 fails, so the size cap includes its limit.
  stub.push(upstox_token, BrokerStubReply::padded_json(200, {{"user_id", "UP77"}, {"access_token", "t"}}, 262144));
  const auto at_cap = login("upstox", "UP77");
  ASSERT_TRUE(at_cap) << at_cap.error();
  EXPECT_EQ(*at_cap, (nlohmann::json{{"access_token", "t"}})) << "exactly 262144 bytes are read";
  EXPECT_EQ(deletes(), 0u);
}

TEST_F(BrokerBrowserLogin, ASignOutDuringTheTokenRequestEndsTheLogin) {
  for (const std::string broker : {"upstox", "fyers", "zerodha"}) {
    SCOPED_TRACE(broker);
    const auto route = broker == "zerodha"  ? test::broker_route(BrokerRole::KiteApi, "POST", "/session/token")
                       : broker == "upstox" ? test::broker_route(BrokerRole::UpstoxApi, "POST", "/v2/login/authorization/token")
                                            : test::broker_route(BrokerRole::FyersApi, "POST", "/api/v3/validate-authcode");
    const std::string key = app(broker)["api_key"];
    const auto token = stub.issue_token(broker, key);
    nlohmann::json reply = broker == "zerodha" ? nlohmann::json{{"status", "success"}, {"data", {{"access_token", token}, {"user_id", "AB1234"}}}}
                           : broker == "upstox" ? nlohmann::json{{"access_token", token}, {"user_id", "UP77"}}
                                                : nlohmann::json{{"s", "ok"}, {"access_token", token}};
    // The reply is held back 600 ms, so the account change lands while the token request is still
    // in flight.
    stub.push(route, BrokerStubReply::json(200, reply).after(600ms));
    test::TestBrowser browser("broker");
    const auto seen = stub.requests_to(route).size();
    // Waits for the token request to arrive, then changes the account generation, which is a
    // sign-out.
    std::thread sign_out([&] {
      stub.wait_for_request(route, seen, 20s);
      host->account_generation++;
    });
    const auto outcome = login(broker, broker == "zerodha" ? "AB1234" : broker == "upstox" ? "UP77" : "XF01");
    sign_out.join();
    // Zerodha revokes the fresh token and reports the changed connection; the other brokers end
    // with their own text and leave the token live.
    if (broker == "zerodha") {
      EXPECT_EQ(outcome.error(), "Account or broker connection changed.") << "revoked first, and Kite confirmed";
      EXPECT_FALSE(stub.token_live("zerodha", token));
    } else {
      EXPECT_EQ(outcome.error(), "Account changed. Start login again.");
      EXPECT_TRUE(stub.token_live(broker, token));
    }
  }
  // Across all three brokers there is one DELETE, Zerodha's.
  EXPECT_EQ(deletes(), 1u);
}

TEST(CredentialIdentity, ReadsTheAccountOfATokenReply) {
  // Zerodha's identity is data.user_id, Upstox's is a top-level string user_id, and Fyers gives
  // none from the token reply; a non-object reply gives nullopt.
  EXPECT_EQ(credential_identity("zerodha", {{"data", {{"user_id", "AB1"}}}}), "AB1");
  EXPECT_EQ(credential_identity("zerodha", {{"user_id", "AB1"}}), std::nullopt);
  EXPECT_EQ(credential_identity("upstox", {{"user_id", "U1"}}), "U1");
  EXPECT_EQ(credential_identity("upstox", {{"user_id", 5}}), std::nullopt);
  EXPECT_EQ(credential_identity("fyers", {{"user_id", "F"}}), std::nullopt);
  EXPECT_EQ(credential_identity("upstox", nlohmann::json::array()), std::nullopt);
}

}  // namespace
}  // namespace corvane::brokers
