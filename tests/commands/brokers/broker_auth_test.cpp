// broker_auth_begin through the dispatcher, as the page calls it: the stand-in
// core lists the connections and answers the credential routes, fake credential
// windows (scripts) answer for the user, the brokers' stand-in and the test
// browser play the login, and the records land in the private keyring.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "broker_stub.hpp"
#include "brokers/broker_auth.hpp"
#include "brokers/broker_records.hpp"
#include "commands/core/core_host_harness.hpp"
#include "app/file_dialog.hpp"
#include "secrets/vault.hpp"
#include "support/temp_dir.hpp"
#include "support/test_browser.hpp"

namespace corvane::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The connections of the stand-in's "auth" variant.
const std::string kZerodha = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";
const std::string kZerodhaKite = "1A1B2C3D4E5F60718293A4B5C6D7E8F9";
const std::string kUpstox = "2a1b2c3d4e5f60718293a4b5c6d7e8f9";
const std::string kFyers = "3a1b2c3d4e5f60718293a4b5c6d7e8f9";
const std::string kAngel = "4a1b2c3d4e5f60718293a4b5c6d7e8f9";

// The exact answer a user cancel produces: not an error, but ok false with cancelled true.
const std::string kCancelled = R"(answer {"ok":false,"cancelled":true})";
// The suffix added to a handoff refusal when the revoke of a typed Kite token is not confirmed, so
// the user knows a cleanup record was kept.
const std::string kNotConfirmed =
    " Zerodha did not confirm revocation. The token is stored only for cleanup; use Disconnect to retry.";

// Whole file as bytes. A missing file gives an empty string rather than failing.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Binding the zero-filled address asks the kernel for any free loopback port. The port is read
// back and the socket closed, so the number can be handed to the login listener.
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

class BrokerAuth : public CoreHostTest {
 protected:
  // The answers always select the "auth" connection variant, and the core must start and answer
  // null before anything else. The login settings get three fresh callback ports and the stub's
  // four origins as allowed targets. Each broker app is registered with a callback on its port, so
  // browser logins land on listeners the product opens.
  void start(json answers = json::object()) {
    answers["brokers.connections"] = "auth";
    host = std::make_unique<CoreHostApp>(json{{"default", {{"record", true}, {"answers", answers}}}});
    sign_in(host->host());
    ASSERT_EQ(shown(host->call("core_ensure_started")), "answer null");
    auto& settings = brokers::broker_auth_settings(host->app());
    ports = brokers::CallbackPorts{free_port(), free_port(), free_port()};
    brokers::BrokerLoginSettings login;
    login.browser.ports = ports;
    login.browser.origins = {stub.base(BrokerRole::KiteApi), stub.base(BrokerRole::KiteLogin),
                             stub.base(BrokerRole::UpstoxApi), stub.base(BrokerRole::FyersApi)};
    login.kite.origin = stub.base(BrokerRole::KiteApi);
    settings.login = login;
    stub.register_app({"zerodha", "kite-key", "kite-secret", "AB1234",
                       "http://127.0.0.1:" + std::to_string(ports.zerodha) + "/kite"});
    stub.register_app({"upstox", "up-key", "up-secret", "UP77",
                       "http://127.0.0.1:" + std::to_string(ports.upstox) + "/broker/upstox"});
    stub.register_app({"fyers", "FY-1", "fy-secret", "XF01",
                       "http://127.0.0.1:" + std::to_string(ports.fyers) + "/broker/fyers"});
  }
  // Resetting the host here destroys it before the stub and temp files, which are declared after
  // it and would otherwise outlive it.
  void TearDown() override { host.reset(); }

  // The credential window: a script that keeps what it was sent and answers this.
  void window_answers(const std::string& answer) {
    // Each call writes a new numbered answer and script. Every script copies its stdin to the same
    // "request" file and touches the same "opened" file, so these always show the latest window.
    const fs::path text = files.path() / ("answer" + std::to_string(++windows));
    std::ofstream(text, std::ios::binary) << answer;
    const fs::path program = files.path() / ("window" + std::to_string(windows));
    std::ofstream(program) << "#!/bin/sh\ncat > '" << (files.path() / "request").string() << "'\ntouch '"
                           << (files.path() / "opened").string() << "'\ncat '" << text.string() << "'\n";
    ::chmod(program.c_str(), 0755);
    // The product runs this script as its credential window, so the next begin gets this answer.
    brokers::broker_auth_settings(host->app()).form_program = program;
  }
  bool window_opened() const { return fs::exists(files.path() / "opened"); }
  std::string window_request() const { return slurp(files.path() / "request"); }

  json args(const std::string& connection, json extra = json::object()) {
    // Defaults for every required key. requestId takes the next value of the shared counter, so
    // each call uses a fresh id, and the entries in extra override any default.
    json call = {{"connectionId", connection}, {"useSaved", false},      {"confirmLegacy", false},
                 {"browser", false},           {"requestId", ++request}, {"credentialFile", false}};
    call.update(extra);
    return call;
  }
  // The answer with its members in the order the page receives them.
  std::string begin(const std::string& connection, json extra = json::object()) {
    const auto outcome = host->call("broker_auth_begin", args(connection, std::move(extra)));
    // Prefixing "answer" or "error" and dumping the JSON lets one expected string check both
    // outcome and member order.
    return outcome ? "answer " + outcome->dump() : "error " + outcome.error().dump();
  }

  static secrets::CredentialAddress entry(const std::string& name) {
    // The broker vault service must exist, since .value() throws otherwise.
    return secrets::CredentialAddress{secrets::broker_vault_service().value(), name};
  }
  static std::optional<std::string> record_of(const std::string& name) {
    auto stored = secrets::credential_get(entry(name));
    // nullopt both when the lookup fails and when nothing is stored there.
    return stored ? *stored : std::nullopt;
  }
  static void save_record(const std::string& name, const std::string& text) {
    ASSERT_TRUE(secrets::credential_set(entry(name), text));
  }

  // The bodies the stand-in received on a path, in order.
  std::vector<std::string> bodies(const std::string& path) const {
    std::vector<std::string> found;
    // The core's request log is JSON lines. A record counts when its head begins "POST <path> "
    // with the trailing space, so a longer path sharing the prefix is excluded.
    for (const auto& record : standin_records("requests.jsonl")) {
      const auto head = record.value("head", std::string());
      if (head.starts_with("POST " + path + " ") && record["body"].is_string()) found.push_back(record["body"]);
    }
    return found;
  }
  std::vector<std::string> handoffs() const { return bodies("/portfolio/connections/credentials"); }
  std::vector<std::string> disconnects() const { return bodies("/portfolio/connections/disconnect"); }
  std::size_t kite_deletes() const {
    return stub.requests_to(broker_route(BrokerRole::KiteApi, "DELETE", "/session/token")).size();
  }

  std::unique_ptr<CoreHostApp> host;
  TempDir files;
  int windows = 0;
  // Ids only grow across the process: a cancelled id stays refused for good.
  static inline std::uint64_t request = 1000;
  BrokerStub stub;
  brokers::CallbackPorts ports;
};

// Builds the exact handoff text the core receives, members in alphabetical order. expires and
// attempt are raw JSON, so callers pass "null", a number or a quoted string.
std::string handoff(const std::string& connection, const std::string& credentials, const std::string& expires = "null",
                    const std::string& attempt = "null") {
  return R"({"auth_attempt_id":)" + attempt + R"(,"confirm_legacy_account":false,"connection_id":")" + connection +
         R"(","credentials":)" + credentials + R"(,"expires_at":)" + expires + "}";
}

TEST_F(BrokerAuth, TheFormSourceHandsTheCoresFieldsOverAndSavesTheRecord) {
  start();
  // The key is typed with spaces around it, and both the handoff and the saved record show it
  // trimmed to "k".
  window_answers(R"({"api_key":"  k ","api_secret":"s"})");
  const auto answer = host->call("broker_auth_begin", args(kZerodha));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["ok"], true);
  EXPECT_EQ((*answer)["connection_id"], kZerodha);
  EXPECT_EQ((*answer)["connection"]["status"], "connected") << "the core's connection as it answered it";
  // The window receives a JSON description of the required fields and a title naming the broker.
  EXPECT_EQ(window_request(),
            R"({"fields":[{"key":"api_key","label":"API key","required":true},{"key":"api_secret","label":"API secret","required":true}],"title":"Connect zerodha"})");
  EXPECT_EQ(handoffs(), std::vector<std::string>{handoff(kZerodha, R"({"api_key":"k","api_secret":"s"})")});
  EXPECT_EQ(record_of(kZerodha),
            R"({"broker_id":"zerodha","credentials":{"api_key":"k","api_secret":"s"},"expires_at":1773456000})");

  // Reconnecting from the saved record hands its expiry back and rewrites it.
  EXPECT_NE(begin(kZerodha, {{"useSaved", true}}).find(R"("ok":true)"), std::string::npos);
  EXPECT_EQ(handoffs().back(), handoff(kZerodha, R"({"api_key":"k","api_secret":"s"})", "1773456000"));
}

// Cases run in order against one connection, and save_record overwrites, so "nothing saved" must
// come first while the keyring is still empty.
TEST_F(BrokerAuth, SavedRecordsAreReadAsTheyAre) {
  start();
  const std::string credentials = R"({"access_token":"t","api_key":"k"})";
  struct Case {
    std::string name;
    std::optional<std::string> stored;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"nothing saved", std::nullopt, R"(error "No readable broker session is saved. Choose a current credential file.")"},
      {"not JSON", "{", R"(error "The saved broker session needs to be replaced.")"},
      {"cleanup only", R"({"broker_id":"upstox","cleanup_only":true,"credentials":)" + credentials + "}",
       R"(error "This session is retained only for cleanup. Use Disconnect.")"},
      {"another broker", R"({"broker_id":"fyers","credentials":)" + credentials + "}",
       R"(error "The saved credentials belong to another broker.")"},
      {"no credentials", R"({"broker_id":"upstox"})", R"(error "The saved credential record is invalid.")"},
      {"an array", "[]", R"(error "The saved credential record is invalid.")"},
      {"cleanup false", R"({"broker_id":"upstox","cleanup_only":false,"credentials":)" + credentials + "}", "ok"},
      {"no broker id", R"({"credentials":)" + credentials + R"(,"expires_at":5})", "ok"},
  };
  for (const auto& c : cases) {
    if (c.stored) save_record(kUpstox, *c.stored);
    // Browser too: a saved record needs no expected account and binds nothing.
    const auto answer = begin(kUpstox, {{"useSaved", true}, {"browser", true}});
    if (c.expected == "ok") {
      EXPECT_NE(answer.find(R"("ok":true)"), std::string::npos) << c.name << ": " << answer;
      // Each accepted record is rewritten in the canonical shape with the broker id filled in and
      // the expiry the core answered, whatever the stored record said.
      EXPECT_EQ(record_of(kUpstox), R"({"broker_id":"upstox","credentials":)" + credentials + R"(,"expires_at":1773456000})");
    } else {
      EXPECT_EQ(answer, c.expected) << c.name;
    }
  }
  // Only the two accepted cases reached the core. The last carried the stored expires_at of 5
  // back.
  EXPECT_EQ(handoffs().size(), 2u);
  EXPECT_EQ(handoffs().back(), handoff(kUpstox, credentials, "5"));
  // A saved record skips the begin_auth step, so every body on the route is a plain handoff.
  EXPECT_TRUE(bodies("/portfolio/connections/credentials").size() == 2) << "no begin-auth for a saved record";
}

TEST_F(BrokerAuth, RefusalsBeforeAnyWindowLeaveNothingBehind) {
  start();
  window_answers(R"({"api_key":"k","api_secret":"s"})");
  // Browser logins need a non-blank expected account. Two spaces count as blank, even with a
  // credential file asked for.
  EXPECT_EQ(begin(kZerodha, {{"browser", true}}), R"(error "Enter the expected broker account ID before opening login.")");
  EXPECT_EQ(begin(kZerodha, {{"browser", true}, {"credentialFile", true}, {"expectedAccount", "  "}}),
            R"(error "Enter the expected broker account ID before opening login.")");
  EXPECT_EQ(begin("ffffffffffffffffffffffffffffffff"), R"(error "Broker connection is unavailable.")");
  // Without the browser key the dispatcher rejects the call before the command runs.
  EXPECT_EQ(shown(host->call("broker_auth_begin", json{{"connectionId", kZerodha}, {"useSaved", false}, {"confirmLegacy", false},
                                                       {"requestId", 5}, {"credentialFile", false}})),
            R"(error "command broker_auth_begin missing required key browser")");
  // Ids only ever grow, so 0 is below every id already used and is refused as cancelled or
  // running.
  EXPECT_EQ(begin(kZerodha, {{"requestId", 0}}), R"(error "That broker login was cancelled or is already running.")");
  // None of these refusals opened the window or reached the core.
  EXPECT_FALSE(window_opened());
  EXPECT_TRUE(handoffs().empty());
  // With the host marked not hydrated, begin refuses before any of its other checks.
  host->host().hydrated.store(false);
  EXPECT_EQ(begin(kZerodha), R"(error "The research core is still starting.")");
}

TEST_F(BrokerAuth, ACancelledWindowAnswersCancelledAndSavesNothing) {
  start();
  // The window answering null is the user closing it: the cancelled answer, nothing handed off and
  // nothing saved.
  window_answers("null");
  EXPECT_EQ(begin(kFyers), kCancelled);
  EXPECT_TRUE(window_opened());
  EXPECT_TRUE(handoffs().empty());
  EXPECT_EQ(record_of(kFyers), std::nullopt);
  window_answers(R"({"api_key":"k","password":"p"})");
  // A field outside the broker's form is refused, even alongside a valid key.
  EXPECT_EQ(begin(kFyers), R"(error "Unexpected credential field.")");
}

TEST_F(BrokerAuth, HandoffRepliesAnswerTheirTexts) {
  struct Case {
    std::string variant;
    std::string expected;
  };
  const std::string unavailable =
      R"(error "Broker verification failed: broker_unavailable. Check the account, token and API prerequisites.")";
  const std::vector<Case> cases = {
      {"bad_token", R"(error "Broker verification failed: bad_token. Check the account, token and API prerequisites.")"},
      {"capital_error", unavailable},
      {"spaced_error", unavailable},
      {"ok_string", unavailable},
      {"long_error", unavailable},
      {"refused", R"(error "The engine refused the credential handoff.")"},
      {"not_json", R"(error "Unexpected verification response.")"},
      {"no_connection", R"(answer {"ok":true,"connection_id":")" + kAngel + R"(","connection":null})"},
  };
  // The core answers the handoffs with these variants one per call in table order, so each begin
  // meets the next variant.
  json sequence = json::array();
  for (const auto& c : cases) sequence.push_back(c.variant);
  start({{"brokers.credentials", sequence}});
  for (const auto& c : cases) {
    window_answers(R"({"api_key":"k","api_secret":"s"})");
    EXPECT_EQ(begin(kAngel), c.expected) << c.variant;
  }
  // Only the last case, no_connection, succeeded, so it alone left a record. Its null expiry comes
  // from that reply.
  EXPECT_EQ(record_of(kAngel), R"({"broker_id":"angel","credentials":{"api_key":"k","api_secret":"s"},"expires_at":null})");
  EXPECT_EQ(kite_deletes(), 0u);
  EXPECT_TRUE(disconnects().empty()) << "a refused handoff leaves the core's connection alone";
}

TEST_F(BrokerAuth, ATypedKiteTokenIsRevokedWhenTheHandoffIsRefused) {
  // The window supplies an API key and an access token the stub has issued, and the core refuses
  // every handoff with bad_token.
  start({{"brokers.detail", "kite_token"}, {"brokers.credentials", "bad_token"}});
  const auto confirmed = stub.issue_token("zerodha", "kite-key");
  window_answers(R"({"api_key":"kite-key","access_token":")" + confirmed + R"("})");
  const std::string refused =
      R"(error "Broker verification failed: bad_token. Check the account, token and API prerequisites.)";
  EXPECT_EQ(begin(kZerodha), refused + R"(")");
  // The refused typed token is revoked on Kite, so it is no longer live.
  EXPECT_FALSE(stub.token_live("zerodha", confirmed));

  // Kite does not confirm: the token is kept for the cleanup and the answer says so.
  stub.push(broker_route(BrokerRole::KiteApi, "DELETE", "/session/token"), BrokerStubReply::json(500, {{"status", "error"}}));
  const auto kept = stub.issue_token("zerodha", "kite-key");
  window_answers(R"({"api_key":"kite-key","access_token":")" + kept + R"("})");
  EXPECT_EQ(begin(kZerodhaKite), refused + kNotConfirmed + R"(")") << "zerodhaKite is Zerodha too";
  // One revoke attempt per refused typed token. The second was answered 500 and counts all the
  // same.
  EXPECT_EQ(kite_deletes(), 2u);
  // An unconfirmed revoke keeps the token under the pending revocation name as a cleanup-only
  // record holding the key and token.
  EXPECT_EQ(record_of(brokers::pending_revocation_name("kite-key", kept)),
            R"({"broker_id":"zerodha","cleanup_only":true,"credentials":{"access_token":")" + kept +
                R"(","api_key":"kite-key"}})");

  // A saved record is never revoked by a failed reconnect.
  save_record(kZerodha, R"({"broker_id":"zerodha","credentials":{"access_token":"t","api_key":"kite-key"}})");
  EXPECT_EQ(begin(kZerodha, {{"useSaved", true}}), refused + R"(")");
  // The count is unchanged, so a saved record's token is not revoked when its handoff is refused.
  EXPECT_EQ(kite_deletes(), 2u);
}

TEST_F(BrokerAuth, ZerodhaLoginsWaitForAPendingCleanup) {
  start();
  // The pending-cleanup flag alone blocks every Zerodha connection, by form or browser, before a
  // window opens. Upstox is unaffected.
  store("app/AUTH_ZERODHA_RETIRE_PENDING", "1");
  window_answers(R"({"api_key":"k","api_secret":"s"})");
  const std::string refused = R"(error "Zerodha disconnect is incomplete. Retry Disconnect before connecting again.")";
  for (const auto& connection : {kZerodha, kZerodhaKite}) EXPECT_EQ(begin(connection), refused);
  {
    TestBrowser browser("broker");
    EXPECT_EQ(begin(kZerodha, {{"browser", true}, {"expectedAccount", "AB1234"}}), refused);
    // Nothing reaches the test browser within 200ms, so the refusal comes before any login page or
    // callback listener.
    EXPECT_FALSE(browser.record(200ms)) << "no browser, so no listener either";
  }
  EXPECT_FALSE(window_opened());
  EXPECT_TRUE(handoffs().empty()) << "nothing reached the core's credential route";
  EXPECT_NE(begin(kUpstox).find(R"("ok":true)"), std::string::npos) << "other brokers go on";
}

TEST_F(BrokerAuth, BrowserLoginsSaveTheExchangedCredentials) {
  // The core answers a begin_auth handoff with "begin" and everything else with "default". The
  // final handoff then carries the attempt id the begin returned.
  start({{"brokers.credentials", {{"action=begin_auth", "begin"}, {"*", "default"}}}});
  struct Case {
    std::string connection, broker, account;
    json app;
  };
  const std::vector<Case> cases = {
      {kZerodha, "zerodha", " AB1234 ", {{"api_key", "kite-key"}, {"api_secret", "kite-secret"}}},
      {kUpstox, "upstox", "UP77", {{"api_key", "up-key"}, {"api_secret", "up-secret"}}},
      {kFyers, "fyers", "XF01", {{"api_key", "FY-1"}, {"api_secret", "fy-secret"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.broker);
    TestBrowser browser("broker");
    window_answers(c.app.dump());
    // The Zerodha account is given with spaces, so the comparison with AB1234 happens after
    // trimming.
    const auto answer = begin(c.connection, {{"browser", true}, {"expectedAccount", c.account}});
    EXPECT_NE(answer.find(R"("ok":true)"), std::string::npos) << answer;
    EXPECT_EQ(window_request(),
              R"({"fields":[{"key":"api_key","label":"Developer app API key","required":true},{"key":"api_secret","label":"Developer app API secret","required":true}],"title":"Connect )" +
                  c.broker + R"("})");
    const auto saved = json::parse(record_of(c.connection).value_or("null"));
    const std::string token = saved["credentials"].value("access_token", "");
    EXPECT_TRUE(stub.token_live(c.broker, token));
    json credentials = {{"access_token", token}};
    // The saved credentials are the exchanged token plus the app key for Zerodha and the app id
    // for Fyers. Upstox keeps the token alone.
    if (c.broker == "zerodha") credentials["api_key"] = "kite-key";
    if (c.broker == "fyers") credentials["app_id"] = "FY-1";
    EXPECT_EQ(saved["credentials"], credentials);
    const auto sent = handoffs();
    ASSERT_GE(sent.size(), 2u);
    // The begin_auth handoff comes second to last, just before the credentials handoff.
    EXPECT_EQ(sent[sent.size() - 2], R"({"action":"begin_auth","connection_id":")" + c.connection + R"("})");
    EXPECT_EQ(sent.back(), handoff(c.connection, credentials.dump(), "null", R"("auth-attempt-1")"));
  }
  EXPECT_TRUE(disconnects().empty());
  EXPECT_EQ(stub.flagged_requests(), 0u);
}

TEST_F(BrokerAuth, AFailedBrowserLoginDisconnectsTheHalfBegunConnection) {
  start({{"brokers.credentials", {{"action=begin_auth", "begin"}, {"*", "default"}}}});
  window_answers(R"({"api_key":"kite-key","api_secret":"kite-secret"})");
  {
    TestBrowser browser("broker");
    // The lowercase account does not match AB1234 after the exchange, so the comparison is
    // case-sensitive.
    EXPECT_EQ(begin(kZerodha, {{"browser", true}, {"expectedAccount", "ab1234"}}),
              R"(error "This token belongs to a different account. Reconnect with the original broker account.")");
  }
  EXPECT_EQ(kite_deletes(), 1u) << "the other account's token is revoked";
  // 121 bytes: refused after the begin-auth, which is then dropped as well.
  EXPECT_EQ(begin(kZerodha, {{"browser", true}, {"expectedAccount", std::string(121, 'A')}}),
            R"(error "Enter a valid broker account ID.")");
  const std::string dropped = R"({"connection_id":")" + kZerodha + R"("})";
  // One disconnect per failed attempt, each naming only the connection.
  EXPECT_EQ(disconnects(), (std::vector<std::string>{dropped, dropped}));
  EXPECT_EQ(record_of(kZerodha), std::nullopt);
}

TEST_F(BrokerAuth, ACancelDuringTheHandoffSavesNothingAndDisconnects) {
  // The handoff is answered late, so the cancel lands between it and the save.
  start({{"brokers.detail", "kite_token"}, {"brokers.credentials", "slow"}});
  const auto token = stub.issue_token("zerodha", "kite-key");
  window_answers(R"({"api_key":"kite-key","access_token":")" + token + R"("})");
  // args() bumps the counter before using it, so the id this begin will carry is one past the
  // current value.
  const auto id = request + 1;
  // send returns a future, so the cancel can be issued while begin is still waiting on the slow
  // handoff.
  auto pending = host->send("broker_auth_begin", args(kZerodha));
  ASSERT_TRUE(eventually([&] { return !handoffs().empty(); }, 60s));
  EXPECT_EQ(shown(host->call("broker_auth_cancel", {{"requestId", id}})), "answer null");
  ASSERT_EQ(pending.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(shown(pending.get()),
            R"(error "Credentials could not be saved in the OS vault. The session was disconnected.")");
  EXPECT_EQ(record_of(kZerodha), std::nullopt);
  EXPECT_EQ(disconnects(), std::vector<std::string>{R"({"connection_id":")" + kZerodha + R"("})"});
  // The cancel after a handoff discards the session. Nothing is saved, the core is told to
  // disconnect, and the typed token is revoked.
  EXPECT_FALSE(stub.token_live("zerodha", token)) << "the typed token is revoked";
}

TEST_F(BrokerAuth, ACoreReplacedDuringTheHandoffIsNotToldToDisconnect) {
  start({{"brokers.detail", "kite_token"}, {"brokers.credentials", "slow"}});
  const auto token = stub.issue_token("zerodha", "kite-key");
  window_answers(R"({"api_key":"kite-key","access_token":")" + token + R"("})");
  auto pending = host->send("broker_auth_begin", args(kZerodha));
  ASSERT_TRUE(eventually([&] { return !handoffs().empty(); }, 60s))
      << (pending.wait_for(0s) == std::future_status::ready ? shown(pending.get()) : "still running");
  const auto original = host->connection();
  ASSERT_TRUE(original);
  auto replaced = *original;
  // Changing the pid makes the current connection differ from the one the handoff went to, as
  // after a core restart.
  replaced.pid += 1;
  host->state().core->current_connection.with([&](std::optional<core::CoreConnection>& c) noexcept { c = replaced; });
  ASSERT_EQ(pending.wait_for(60s), std::future_status::ready);
  // The original connection is restored once begin has answered, so the host is back as start()
  // left it.
  host->state().core->current_connection.with([&](std::optional<core::CoreConnection>& c) noexcept { c = original; });
  EXPECT_EQ(shown(pending.get()), R"(error "The engine restarted. Reopen broker setup.")");
  // The handoff went to a core that is no longer current, so no disconnect is sent. The typed
  // token is still revoked.
  EXPECT_TRUE(disconnects().empty());
  EXPECT_EQ(record_of(kZerodha), std::nullopt);
  EXPECT_FALSE(stub.token_live("zerodha", token));
}

TEST_F(BrokerAuth, TheFileSourceReadsTheChosenFile) {
  start();
  auto* shell = static_cast<HeadlessShell*>(&host->app()->shell());
  const fs::path good = files.path() / "keys.json";
  // The file starts with a UTF-8 byte order mark, which must be skipped for the JSON to parse.
  std::ofstream(good, std::ios::binary) << "\xEF\xBB\xBF" << R"({"api_key":"k","api_secret":"s"})";
  const fs::path array = files.path() / "array.json";
  std::ofstream(array) << "[]";
  const fs::path empty = files.path() / "empty.json";
  std::ofstream(empty) << "{}";
  const fs::path large = files.path() / "large.json";
  // The wrapper `{"api_key":"` plus `"}` is 14 bytes, so the file is exactly 65537 bytes.
  std::ofstream(large) << R"({"api_key":")" << std::string(65537 - 14, 'k') << R"("})";
  fs::create_directory(files.path() / "folder");
  struct Case {
    std::string name;
    std::optional<FileDialogAnswer> answer;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"cancelled", FileDialogAnswer(std::nullopt), kCancelled},
      {"answer lost", std::nullopt, R"(error "Credential selection was cancelled.")"},
      {"not local", FileDialogAnswer(std::unexpected(std::string(kFileDialogNotLocal))),
       R"(error "Choose a local credential file.")"},
      {"array", FileDialogAnswer(array), R"(error "Expected a JSON object of credential fields.")"},
      {"empty object", FileDialogAnswer(empty), R"(error "The credential file contains invalid or unsupported fields.")"},
      {"65537 bytes", FileDialogAnswer(large), R"(error "Credential files must be smaller than 64 KB.")"},
      {"a folder", FileDialogAnswer(files.path() / "folder"), R"(error "Credential files must be smaller than 64 KB.")"},
      {"keys", FileDialogAnswer(good), "ok"},
  };
  for (const auto& c : cases) {
    shell->script_open_dialog(c.answer);
    const auto answer = begin(kAngel, {{"credentialFile", true}});
    if (c.expected == "ok") {
      EXPECT_NE(answer.find(R"("ok":true)"), std::string::npos) << answer;
    } else {
      EXPECT_EQ(answer, c.expected) << c.name;
    }
  }
  // Every refused file was stopped before the core, so the good file's handoff is the only one.
  EXPECT_EQ(handoffs(), std::vector<std::string>{handoff(kAngel, R"({"api_key":"k","api_secret":"s"})")})
      << "nothing reached the core before the good file";
  std::size_t opened = 0;
  for (const auto& call : shell->calls()) {
    if (call.kind != ShellCall::Kind::OpenFileDialog) continue;
    ++opened;
    EXPECT_EQ(call.payload, (json{{"extensions", {"json"}},
                                  {"name", "Broker credentials"},
                                  {"title", "Select a personal broker credential JSON file"}}));
  }
  // Each case opened the dialog once with the same filter and title, including the ones refused
  // later.
  EXPECT_EQ(opened, cases.size());
}

TEST_F(BrokerAuth, AFileFeedsTheBrowserLoginAndTheExchangedTokenIsSaved) {
  start({{"brokers.credentials", {{"action=begin_auth", "begin"}, {"*", "default"}}}});
  auto* shell = static_cast<HeadlessShell*>(&host->app()->shell());
  const fs::path app = files.path() / "app.json";
  std::ofstream(app) << R"({"api_key":"up-key","api_secret":"up-secret"})";
  // The expected account is still checked first. No dialog answer is scripted yet, and none is
  // needed for this refusal.
  EXPECT_EQ(begin(kUpstox, {{"credentialFile", true}, {"browser", true}}),
            R"(error "Enter the expected broker account ID before opening login.")");
  shell->script_open_dialog(FileDialogAnswer(app));
  TestBrowser browser("broker");
  const auto answer = begin(kUpstox, {{"credentialFile", true}, {"browser", true}, {"expectedAccount", "UP77"}});
  EXPECT_NE(answer.find(R"("ok":true)"), std::string::npos) << answer;
  const auto saved = json::parse(record_of(kUpstox).value_or("null"));
  // Only the exchanged access token is saved. The app key and secret from the file are not.
  EXPECT_EQ(saved["credentials"].size(), 1u) << saved;
  EXPECT_TRUE(stub.token_live("upstox", saved["credentials"].value("access_token", "")));
  // The file supplied the app keys, so the credential window never opened.
  EXPECT_FALSE(window_opened());
}

}  // namespace
}  // namespace corvane::test
