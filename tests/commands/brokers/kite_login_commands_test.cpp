// kite_exchange and kite_login_start through the dispatcher, as the page calls
// them: a fake request-token window (a script), the brokers' stand-in as Kite's
// login page and API, the test browser as xdg-open, the stand-in core and the
// private keyring.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "broker_stub.hpp"
#include "brokers/attempt_registry.hpp"
#include "brokers/kite_browser_login.hpp"
#include "brokers/kite_exchange.hpp"
#include "brokers/kite_settings.hpp"
#include "brokers/kite_token_exchange.hpp"
#include "commands/core/core_host_harness.hpp"
#include "support/raw_http.hpp"
#include "support/temp_dir.hpp"
#include "support/test_browser.hpp"
#include "url/form_urlencoded.hpp"

namespace corvane::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The refusal both commands give while the retire-pending marker is stored. shown() renders an
// error as "error " followed by the message as a JSON string.
const std::string kPending = R"(error "Zerodha disconnect is incomplete. Retry Disconnect before connecting again.")";

// Gets a free loopback port by binding to port 0 and reading back the number the kernel assigned.
// The socket is then closed so the login's listener can bind that port itself.
std::uint16_t unused_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // getsockname reads this as the buffer size and writes back the real size, so it must start at
  // the size of address.
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  // sin_port is in network byte order, so it is converted before being used as a number.
  return ntohs(address.sin_port);
}

// An empty request with a 200 ms limit only tests whether a TCP connection is accepted. A refusal
// means the login's listener has let go of the port.
bool port_refuses(std::uint16_t port) { return !raw_http_exchange(port, "", 200ms).connected; }

// Reads the whole file byte for byte. The tests use it to compare exactly what the window script
// received on its stdin.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class KiteLogin : public CoreHostTest {
 protected:
  // `port` is the callback port: the program's 5310, or a free one.
  void start(std::uint16_t port) {
    host = std::make_unique<CoreHostApp>(json{{"default", {{"record", true}}}});
    sign_in(host->host());
    // The core must be running before broker commands are dispatched. "answer null" is shown()'s
    // rendering of a successful null result.
    ASSERT_EQ(shown(host->call("core_ensure_started")), "answer null");
    callback_port = port;
    auto& settings = brokers::kite_settings(host->app());
    settings.api_origin = stub.base(BrokerRole::KiteApi);
    settings.login_origin = stub.base(BrokerRole::KiteLogin);
    settings.callback_port = port;
    stub.register_app({"zerodha", "kite-key", "kite-secret", "AB1234",
                       "http://127.0.0.1:" + std::to_string(port) + "/kite"});
    // Tests later blank or delete these two keys to reach the missing-credential refusals.
    store("portfolio/PORTFOLIO_KITE_API_KEY", "kite-key");
    store("portfolio/ZERODHA_KITE_API_SECRET", "kite-secret");
  }
  // Resetting here ends the host while the stub and the temp directory still exist. Members are
  // destroyed in reverse order, so without this reset host would outlive both.
  void TearDown() override { host.reset(); }

  // The request-token window: a script that keeps what it was sent and answers this.
  void window_answers(const std::string& answer) {
    // Each call writes a new numbered answer file and script, so a script that is still running
    // keeps its own answer.
    const fs::path text = files.path() / ("answer" + std::to_string(++windows));
    std::ofstream(text, std::ios::binary) << answer;
    const fs::path program = files.path() / ("window" + std::to_string(windows));
    // The script saves its stdin to "request", which is overwritten on every run. It then touches
    // "opened" and prints the answer.
    std::ofstream(program) << "#!/bin/sh\ncat > '" << (files.path() / "request").string() << "'\ntouch '"
                           << (files.path() / "opened").string() << "'\ncat '" << text.string() << "'\n";
    ::chmod(program.c_str(), 0755);
    // Only the most recently written script is run by the next exchange.
    brokers::kite_settings(host->app()).form_program = program;
  }
  // "opened" is never removed, so once any window has run this stays true for the rest of the
  // test.
  bool window_opened() const { return fs::exists(files.path() / "opened"); }

  // A request token from the stand-in's login page, as the browser address bar shows it.
  std::string issued_request_token() {
    const auto page = raw_http_exchange(stub.port(BrokerRole::KiteLogin),
                                        raw_http_request("GET", "/connect/login?v=3&api_key=kite-key"));
    const auto location = page.header("Location").value_or("");
    // If Location has no '?', find returns npos and npos + 1 wraps to 0, so the whole string is
    // parsed as a form.
    for (const auto& [name, value] : url::parse_form(location.substr(location.find('?') + 1))) {
      if (name == "request_token") return value;
    }
    // Records a non-fatal failure and returns an empty token, so the test carries on.
    ADD_FAILURE() << "no request token in " << location;
    return {};
  }

  // Every call gets the expected account and a fresh requestId. Keys in extra override these; for
  // example {"expectedUserId", nullptr} replaces the account with null.
  json args(json extra = json::object()) {
    json call = {{"expectedUserId", "AB1234"}, {"requestId", ++request}};
    call.update(extra);
    return call;
  }
  std::string exchange(json extra = json::object()) { return shown(host->call("kite_exchange", args(std::move(extra)))); }
  std::string login_start(json extra = json::object()) {
    return shown(host->call("kite_login_start", args(std::move(extra))));
  }

  std::vector<BrokerRequest> kite(const std::string& method, const std::string& path) const {
    return stub.requests_to(broker_route(BrokerRole::KiteApi, method, path));
  }
  // Flattens the vault result: an empty outer result and an absent entry both become nullopt.
  static std::optional<std::string> stored(const std::string& key) {
    auto value = secrets::vault_get_locked(key);
    return value ? *value : std::nullopt;
  }

  // A connected answer, checked member by member.
  static void expect_connected(const commands::CommandOutcome& outcome) {
    // Stops before dereferencing a failed outcome and prints its error.
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ((*outcome)["user_id"], "AB1234");
    // Only the weekday changes with the current date. The expiry time is always 06:00 IST.
    EXPECT_TRUE(std::regex_match((*outcome)["expires_display"].get<std::string>(),
                                 std::regex("(Mon|Tue|Wed|Thu|Fri|Sat|Sun) 06:00 IST")))
        << *outcome;
    // Only the presence of "sync" is checked, not its contents.
    EXPECT_TRUE((*outcome).contains("sync")) << *outcome;
  }

  std::unique_ptr<CoreHostApp> host;
  TempDir files;
  int windows = 0;
  // static inline, so ids keep rising across every test in the process and never repeat; the first
  // one issued is 5001.
  static inline std::uint64_t request = 5000;
  BrokerStub stub;
  std::uint16_t callback_port = 0;
};

TEST_F(KiteLogin, APastedTokenIsTrimmedExchangedAndConnected) {
  start(unused_port());
  const auto token = issued_request_token();
  // The pasted token is padded with spaces and a non-breaking space (U+00A0). A connected outcome
  // shows these were trimmed before the exchange.
  window_answers(R"({"request_token":" \u00a0)" + token + R"( "})");
  const auto outcome = host->call("kite_exchange", args());
  expect_connected(outcome);
  // The exact form description the window received. Its keys appear in sorted order.
  EXPECT_EQ(slurp(files.path() / "request"),
            R"({"fields":[{"key":"request_token","label":"Request token from the browser address","required":true}],"title":"Kite request token"})");
  const auto posts = kite("POST", "/session/token");
  ASSERT_EQ(posts.size(), 1u);
  // The body carries the key, the trimmed token and a checksum built from key, token and secret.
  // The secret itself is never sent.
  EXPECT_EQ(posts[0].body, "api_key=kite-key&request_token=" + token + "&checksum=" +
                               brokers::kite_exchange_checksum("kite-key", token, "kite-secret"));
  EXPECT_TRUE(stored("portfolio/PORTFOLIO_KITE_ACCESS_TOKEN").has_value());
}

TEST_F(KiteLogin, TheWindowsAnswerIsCheckedBeforeAnythingGoesToKite) {
  start(unused_port());
  const std::string refused = R"(error "Paste just the request_token= value from the browser address bar.")";
  struct Case {
    std::string answer;
    std::string expected;
  };
  // A null answer, meaning the window was dismissed, yields a null success rather than an error.
  // Every other case here is refused locally.
  const std::vector<Case> cases = {
      {"null", "answer null"},
      {R"({"request_token":")" + std::string(129, 'x') + R"("})", refused},
      {R"({"request_token":"request_token=abc"})", refused},
      {R"({"request_token":"ab cd"})", refused},
      // An empty or missing entry is the window's own refusal of a required field.
      {R"({})", R"(error "Enter a valid Request token from the browser address.")"},
      {R"({"request_token":"  "})", R"(error "Enter a valid Request token from the browser address.")"},
      {R"({"token":"abc"})", R"(error "Unexpected credential field.")"},
  };
  // Each case rewrites the window. The single POST counted later comes from the 128-character case
  // alone, so none of these cases reached Kite.
  for (const auto& c : cases) {
    window_answers(c.answer);
    EXPECT_EQ(exchange(), c.expected) << c.answer;
  }
  // 128 characters pass the check and reach Kite, which does not know them.
  window_answers(R"({"request_token":")" + std::string(128, 'x') + R"("})");
  // 129 characters are refused while 128 are sent, so the length limit sits exactly at 128.
  EXPECT_EQ(exchange(), R"(error "Token is invalid or has expired.")");
  EXPECT_EQ(kite("POST", "/session/token").size(), 1u);
  EXPECT_EQ(stored("portfolio/PORTFOLIO_KITE_ACCESS_TOKEN"), std::nullopt);
}

TEST_F(KiteLogin, ExchangeRefusalsAnswerTheirTextsAndStoreNothing) {
  start(unused_port());
  // The same route key both queues replies for this endpoint and counts its requests.
  const std::string route = broker_route(BrokerRole::KiteApi, "POST", "/session/token");
  struct Case {
    std::optional<BrokerStubReply> reply;  // none: the model answers
    std::string expected;
  };
  // A success status with null data is refused. An empty error message becomes an empty error
  // text. A redirect reply counts as unreadable.
  const std::vector<Case> cases = {
      {BrokerStubReply::json(200, {{"status", "success"}, {"data", nullptr}}), R"(error "Kite returned HTTP 200")"},
      {BrokerStubReply::json(403, {{"status", "error"}, {"message", ""}}), R"(error "")"},
      {BrokerStubReply::raw(200, "not json"), R"(error "Kite returned an unreadable response.")"},
      {BrokerStubReply::trap_redirect(), R"(error "Kite returned an unreadable response.")"},
  };
  for (const auto& c : cases) {
    // The pushed reply answers the next request to this route.
    if (c.reply) stub.push(route, *c.reply);
    window_answers(R"({"request_token":"abc"})");
    EXPECT_EQ(exchange(), c.expected);
  }
  // The redirect reply was never followed.
  EXPECT_EQ(stub.trap_hits(), 0u);
  // A failed exchange never goes on to fetch the profile.
  EXPECT_TRUE(kite("GET", "/user/profile").empty());
  EXPECT_EQ(stored("portfolio/PORTFOLIO_KITE_ACCESS_TOKEN"), std::nullopt);

  // Without a stored secret the exchange is never sent.
  ASSERT_TRUE(secrets::vault_delete_transactional("portfolio/ZERODHA_KITE_API_SECRET"));
  window_answers(R"({"request_token":"abc"})");
  // The missing secret is caught before sending, so the POST count stays at the four from the
  // cases.
  EXPECT_EQ(exchange(),
            R"(error "Save your Zerodha API secret before connecting (Settings › Connections › Broker).")");
  EXPECT_EQ(kite("POST", "/session/token").size(), cases.size());
}

TEST_F(KiteLogin, APendingCleanupRefusesBeforeAnyWindowOrListener) {
  start(unused_port());
  // With the marker stored, both commands refuse before doing any work.
  store("app/AUTH_ZERODHA_RETIRE_PENDING", "1");
  window_answers(R"({"request_token":"abc"})");
  // The test browser stands in for xdg-open. A login that reached it would also have started its
  // listener.
  TestBrowser browser("broker");
  EXPECT_EQ(exchange(), kPending);
  EXPECT_EQ(login_start(), kPending);
  EXPECT_FALSE(window_opened());
  EXPECT_FALSE(browser.record(200ms)) << "no browser, so no listener either";
  EXPECT_TRUE(stub.requests().empty());
}

TEST_F(KiteLogin, TheBrowserLoginEndsWithTheUsersTextsAndFreesThePort) {
  start(unused_port());
  {
    TestBrowser browser("nothing");
    // A short deadline makes the never-returns path end quickly. The 180 s default is restored
    // afterwards for the later blocks.
    brokers::kite_settings(host->app()).login_deadline = 300ms;
    // The never-came-back text names the callback port, so it is built with the same helper and
    // port.
    EXPECT_EQ(login_start(), "error " + json(brokers::kite_browser_never_came_back_text(callback_port)).dump());
    EXPECT_TRUE(port_refuses(callback_port));
    brokers::kite_settings(host->app()).login_deadline = 180s;
  }
  {
    TestBrowser browser("nothing");
    const std::uint64_t id = ++request;
    // send returns a future, so a cancel can be issued while the login is still waiting.
    auto answer = host->send("kite_login_start", {{"expectedUserId", "AB1234"}, {"requestId", id}});
    // The browser opening shows the listener is up before the cancel is sent.
    ASSERT_TRUE(browser.record());
    const auto cancelled_at = std::chrono::steady_clock::now();
    EXPECT_EQ(shown(host->call("broker_auth_cancel", {{"requestId", id}})), "answer null");
    ASSERT_EQ(answer.wait_for(60s), std::future_status::ready) << "the cancel never ended the login";
    // Ten seconds is far below the 180 s deadline, so the cancel must be what ended the login.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, 10s) << "ended by the cancel, not the 180 s deadline";
    EXPECT_EQ(shown(answer.get()), R"(error "Broker sign-in was cancelled.")");
    EXPECT_TRUE(port_refuses(callback_port));
  }
  {
    TestBrowser browser("broker");
    // A whitespace-only key gets a different text than a missing key does.
    store("portfolio/PORTFOLIO_KITE_API_KEY", " \t ");
    EXPECT_EQ(login_start(), R"(error "A Kite API key is required first.")");
    EXPECT_FALSE(browser.record(200ms));
    ASSERT_TRUE(secrets::vault_delete_transactional("portfolio/PORTFOLIO_KITE_API_KEY"));
    EXPECT_EQ(login_start(),
              R"(error "Save your Zerodha API key before connecting (Settings › Connections › Broker).")");
    EXPECT_EQ(login_start({{"expectedUserId", nullptr}}),
              R"(error "Enter the expected Zerodha account ID before connecting.")");
  }
  EXPECT_TRUE(stub.requests().empty());
}

TEST_F(KiteLogin, ACancelWhileTheWindowIsOpenClosesItAndAnswersNull) {
  start(unused_port());
  // A window the user never answers.
  const fs::path program = files.path() / "waiting-window";
  // Discards its input, marks itself open, then sleeps 30 s before answering null.
  std::ofstream(program) << "#!/bin/sh\ncat > /dev/null\ntouch '" << (files.path() / "opened").string()
                         << "'\nsleep 30\necho null\n";
  ::chmod(program.c_str(), 0755);
  brokers::kite_settings(host->app()).form_program = program;
  const std::uint64_t id = ++request;
  auto answer = host->send("kite_exchange", {{"expectedUserId", "AB1234"}, {"requestId", id}});
  // The cancel is only sent once the window is known to be open.
  ASSERT_TRUE(eventually([this] { return window_opened(); }, 10s));
  EXPECT_EQ(shown(host->call("broker_auth_cancel", {{"requestId", id}})), "answer null");
  // Five seconds is well below the script's 30 s sleep, so the window must have been closed early.
  ASSERT_EQ(answer.wait_for(5s), std::future_status::ready) << "the window was closed, not waited for";
  // A cancelled exchange answers null, unlike the browser login's cancel, which answers an error.
  EXPECT_EQ(shown(answer.get()), "answer null");
  EXPECT_TRUE(stub.requests().empty());
}

TEST_F(KiteLogin, TheExchangeRechecksTheAttemptTheAccountAndTheCleanupBeforeAskingKite) {
  start(unused_port());
  // These cases call kite_exchange_token directly, not through the dispatcher, so each check is
  // tested at the last step before the POST.
  const auto& app = host->app();
  enum class Change { None, Cancelled, Generation, Epoch, Cleanup };
  struct Case {
    Change change;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {Change::Cancelled, "Broker login was cancelled."},
      {Change::Generation, "Account changed. Connect again."},
      {Change::Epoch, "Account changed. Connect again."},
      {Change::Cleanup, "Zerodha disconnect is incomplete. Retry Disconnect before connecting again."},
      {Change::None, "Token is invalid or has expired."},  // it reaches Kite, which does not know the token
  };
  for (const auto& c : cases) {
    // Every case registers its own attempt under a fresh id.
    auto registered = brokers::register_broker_attempt(++request);
    ASSERT_TRUE(registered);
    const brokers::BrokerAttempt attempt = std::move(*registered);
    // The generation and epoch are read from the host now. The Generation and Epoch cases then
    // bump only these copies, so they no longer match.
    brokers::KiteExchangeRequest exchange{app, &attempt, "kite-key", "kite-secret", "rt",
                                          host->host().account_generation.load(), host->host().broker_epoch.load(),
                                          "AB1234"};
    switch (c.change) {
      case Change::None: break;
      case Change::Cancelled: ASSERT_TRUE(brokers::broker_attempt_registry().cancel(attempt.request_id())); break;
      case Change::Generation: exchange.account_generation += 1; break;
      case Change::Epoch: exchange.broker_epoch += 1; break;
      case Change::Cleanup: store("app/AUTH_ZERODHA_RETIRE_PENDING", "1"); break;
    }
    // block_on runs the exchange coroutine on the app's runtime and waits for it to finish.
    const auto outcome = block_on(app->runtime(), brokers::kite_exchange_token(std::move(exchange)));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), c.expected);
    // Only the unchanged case reaches Kite, so the POST count is 1 for it and 0 for all the
    // others.
    EXPECT_EQ(kite("POST", "/session/token").size(), c.change == Change::None ? 1u : 0u);
    // The marker is removed so the cases that follow are not refused for the cleanup.
    if (c.change == Change::Cleanup) ASSERT_TRUE(secrets::vault_delete_transactional("app/AUTH_ZERODHA_RETIRE_PENDING"));
  }
}

// The whole browser login on the program's own port 5310.
TEST_F(KiteLogin, FixedPortsTheBrowserLoginConnectsEndToEnd) {
  // Two rounds on the fixed port show that it is released and can be bound again.
  start(brokers::kKiteCallbackPort);
  for (int round = 0; round < 2; ++round) {
    TestBrowser browser("broker");
    const auto outcome = host->call("kite_login_start", args());
    expect_connected(outcome);
    const auto record = browser.record();
    ASSERT_TRUE(record);
    // The browser received exactly the connected page from the callback.
    EXPECT_EQ((*record)["callback"]["bytes"], std::string(brokers::kKiteConnectedPage));
    EXPECT_TRUE(port_refuses(brokers::kKiteCallbackPort));
  }
  const auto posts = kite("POST", "/session/token");
  ASSERT_EQ(posts.size(), 2u);
  for (const auto& post : posts) {
    const auto pairs = url::parse_form(post.body);
    ASSERT_EQ(pairs.size(), 3u);
    // The form pairs come in the order key, token, checksum, so the checksum is recomputed from
    // the token each POST actually sent.
    EXPECT_EQ(pairs[2].second, brokers::kite_exchange_checksum("kite-key", pairs[1].second, "kite-secret"));
  }
  EXPECT_EQ(kite("GET", "/user/profile").size(), 2u) << "one profile check per login";
  // A successful login never deletes the session it just created.
  EXPECT_TRUE(kite("DELETE", "/session/token").empty());
}

}  // namespace
}  // namespace corvane::test
