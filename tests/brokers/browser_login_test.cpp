// The browser-login sequence with real sockets: the brokers' stand-in as the
// login pages, the scripted test browser as the system browser, and the
// callback listener on ports the tests choose.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <map>
#include <thread>

#include "broker_stub.hpp"
#include "brokers/browser_login.hpp"
#include "support/raw_http.hpp"
#include "support/test_browser.hpp"
#include "support/test_paths.hpp"

namespace corvane::brokers {
namespace {

using namespace std::chrono_literals;

// The error text, or "" for a success.
template <class Outcome>
std::string error_text(const Outcome& outcome) {
  // Lets failure messages print an outcome's error without calling error() on a success.
  return outcome ? std::string() : outcome.error();
}
using test::BrokerRole;

// A port that was free a moment ago.
std::uint16_t free_port() {
  // Binding port 0 on loopback makes the kernel choose a port, which getsockname reads back. The
  // socket is then closed, so another process could take the port before the test binds it.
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

// An empty exchange that cannot connect within 200 ms means nothing listens on the port. The tests
// use this to show the callback listener has released its port.
bool port_refuses(std::uint16_t port) { return !test::raw_http_exchange(port, "", 200ms).connected; }

// Each test gets three fresh ports. The stub registers every broker's app with a redirect URI on
// those ports, so the stub's login pages send the browser to the listener. All four origin roles
// point at the stub.
class BrowserLogin : public ::testing::Test {
 protected:
  void SetUp() override {
    ports = CallbackPorts{free_port(), free_port(), free_port()};
    stub.register_app({"zerodha", "kite-key", "kite-secret", "AB1234", "http://127.0.0.1:" + std::to_string(ports.zerodha) + "/kite"});
    stub.register_app({"upstox", "up-key", "up-secret", "UP77", "http://127.0.0.1:" + std::to_string(ports.upstox) + "/broker/upstox"});
    stub.register_app({"fyers", "FY-1", "fy-secret", "XF01", "http://127.0.0.1:" + std::to_string(ports.fyers) + "/broker/fyers"});
    origins = {stub.base(BrokerRole::KiteApi), stub.base(BrokerRole::KiteLogin), stub.base(BrokerRole::UpstoxApi),
               stub.base(BrokerRole::FyersApi)};
  }

  BrowserLoginOptions options() const {
    BrowserLoginOptions chosen;
    chosen.ports = ports;
    chosen.origins = origins;
    return chosen;
  }

  std::expected<std::string, std::string> login(const std::string& broker, const nlohmann::json& fields,
                                                BrowserLoginOptions chosen) {
    // Each login registers a new attempt under an increasing id. value() throws if registration
    // fails. block_on runs the login coroutine to completion on the fixture's runtime.
    auto attempt = std::move(registry.register_attempt(++next_id).value());
    return block_on(runtime, browser_login_code(runtime, attempt, host, broker, fields, std::move(chosen)));
  }

  std::uint16_t port_of(const std::string& broker) const {
    // Any name other than zerodha or upstox maps to the fyers port.
    return broker == "zerodha" ? ports.zerodha : broker == "upstox" ? ports.upstox : ports.fyers;
  }

  AsyncRuntime runtime{2, 4};
  std::shared_ptr<HostState> host = std::make_shared<HostState>();
  BrokerAttemptRegistry registry;
  std::uint64_t next_id = 0;
  test::BrokerStub stub;
  CallbackPorts ports;
  BrokerOrigins origins;
};

// For each broker, the returned code must be one the stub issued for that broker. The browser must
// get exactly kCallbackPage, ended by an orderly close and not a reset, and the port must refuse
// connections afterwards.
TEST_F(BrowserLogin, EachBrokerAnswersTheCodeAndTheBrowserGetsTheExactPage) {
  const std::map<std::string, nlohmann::json> fields = {
      {"zerodha", {{"api_key", "kite-key"}, {"api_secret", "kite-secret"}}},
      {"upstox", {{"api_key", "up-key"}, {"api_secret", "up-secret"}}},
      {"fyers", {{"api_key", "FY-1"}, {"api_secret", "fy-secret"}}}};
  for (const auto& [broker, app] : fields) {
    SCOPED_TRACE(broker);
    test::TestBrowser browser("broker");
    const auto code = login(broker, app, options());
    ASSERT_TRUE(code) << code.error();
    const auto issued = stub.state()["codes"];
    ASSERT_TRUE(issued.contains(*code)) << *code;
    EXPECT_EQ(issued[*code]["broker"], broker);
    const auto record = browser.record();
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["callback"]["bytes"], std::string(kCallbackPage));
    EXPECT_EQ((*record)["callback"]["closed"], true) << "an orderly end of stream";
    EXPECT_EQ((*record)["callback"]["reset"], false);
    EXPECT_TRUE(port_refuses(port_of(broker)));
  }
}

TEST_F(BrowserLogin, RogueRequestsGetNothingAndTheServerWaitsOn) {
  test::TestBrowser browser(
      "broker-rogue:state-twice,error,trailing-slash,escaped-slash,double-slash,post,two-spaces,empty-code,tab-code,"
      "wrong-state,idle");
  auto chosen = options();
  chosen.line_deadline = 500ms;  // the idle connection is dropped sooner than a browser's 5 s
  const auto code = login("zerodha", {{"api_key", "kite-key"}, {"api_secret", "kite-secret"}}, chosen);
  ASSERT_TRUE(code) << code.error();
  const auto record = browser.record();
  ASSERT_TRUE(record);
  // All eleven rogue requests connect but get zero bytes, and the real callback still succeeds
  // afterwards, so a rogue request never ends the wait.
  ASSERT_EQ((*record)["rogues"].size(), 11u);
  for (const auto& rogue : (*record)["rogues"]) {
    EXPECT_EQ(rogue["bytes"], "") << rogue["name"];
    EXPECT_EQ(rogue["connected"], true) << rogue["name"];
  }
  EXPECT_EQ((*record)["callback"]["bytes"], std::string(kCallbackPage));
}

// Every failure path must still free the callback port: a timeout with a browser that does
// nothing, an open_url failure, and a change of account generation or broker epoch.
TEST_F(BrowserLogin, EndsWithTheUsersTextsAndFreesThePort) {
  const nlohmann::json kite = {{"api_key", "kite-key"}, {"api_secret", "kite-secret"}};
  {
    test::TestBrowser browser("nothing");
    auto chosen = options();
    chosen.deadline = 300ms;
    EXPECT_EQ(login("zerodha", kite, chosen).error(), "Broker login timed out. Start the browser login again.");
    EXPECT_TRUE(port_refuses(ports.zerodha));
  }
  {
    auto chosen = options();
    chosen.open_url = [](const std::string&) { return std::expected<void, std::string>(std::unexpect, "no browser"); };
    EXPECT_EQ(login("zerodha", kite, chosen).error(), "Could not open broker login.");
    EXPECT_TRUE(port_refuses(ports.zerodha));
  }
  for (const bool epoch : {false, true}) {
    test::TestBrowser browser("nothing");
    // Waiting for the browser record ties the change to the moment the login has opened the
    // browser, so the login is already waiting with its original values.
    std::thread change([&] {
      // Once the browser is open the login waits, with the generation and epoch it began with.
      EXPECT_TRUE(browser.record(60s)) << "the login never opened the browser";
      if (epoch) host->broker_epoch++;
      else host->account_generation++;
    });
    const auto started = std::chrono::steady_clock::now();
    const auto outcome = login("upstox", {{"api_key", "up-key"}, {"api_secret", "up-secret"}}, options());
    const auto took = std::chrono::steady_clock::now() - started;
    change.join();
    EXPECT_EQ(outcome.error(), "Account changed. Start login again.");
    // The login must notice the change within 20 s.
    EXPECT_LT(took, 20s) << "seen at a turn of the wait, not at the 180 s deadline";
    EXPECT_TRUE(port_refuses(ports.upstox));
  }
  // These texts match the ones required_app_field and browser_login_plan give in the plan tests.
  EXPECT_EQ(login("zerodha", {{"api_key", "kite-key"}}, options()).error(), "Developer app credentials are incomplete.");
  EXPECT_EQ(login("angel", kite, options()).error(), "This broker does not have a qualified browser flow.");
}

// On the program's own ports: right after a completed callback the port binds
// again, and a second login while one waits is refused with the busy text.
TEST(BrowserLoginFixedPorts, RebindsAfterACallbackAndRefusesASecondWaiter) {
  // options.ports is never set, so these logins use the program's default callback ports, and the
  // stub's apps have empty redirect URIs.
  AsyncRuntime runtime{2, 4};
  auto host = std::make_shared<HostState>();
  BrokerAttemptRegistry registry;
  test::BrokerStub stub;
  stub.register_app({"zerodha", "kite-key", "kite-secret", "AB1234", ""});
  BrowserLoginOptions options;
  options.origins = {stub.base(BrokerRole::KiteApi), stub.base(BrokerRole::KiteLogin), stub.base(BrokerRole::UpstoxApi),
                     stub.base(BrokerRole::FyersApi)};
  const nlohmann::json kite = {{"api_key", "kite-key"}, {"api_secret", "kite-secret"}};
  auto run = [&](std::uint64_t id, BrowserLoginOptions chosen) {
    auto attempt = std::move(registry.register_attempt(id).value());
    return block_on(runtime, browser_login_code(runtime, attempt, host, "zerodha", kite, std::move(chosen)));
  };
  {
    test::TestBrowser browser("broker");
    ASSERT_TRUE(run(1, options));
    ASSERT_TRUE(browser.record());
  }
  {
    test::TestBrowser browser("broker");
    const auto again = run(2, options);
    EXPECT_TRUE(again) << error_text(again) << " (a port in TIME_WAIT must bind again)";
  }
  test::TestBrowser browser("nothing");
  auto waiting = options;
  waiting.deadline = 10s;
  // The first login runs on its own thread with a 10 s deadline. The browser record shows it has
  // opened the browser and so holds the port. Login 4 then gets the busy text, and the first login
  // later times out.
  auto first = std::async(std::launch::async, [&] { return run(3, waiting); });
  ASSERT_TRUE(browser.record(60s)) << "the first login never opened the browser, so never held its port";
  EXPECT_EQ(error_text(run(4, options)),
            "The broker callback port is in use. Close the other login attempt and try again.");
  EXPECT_EQ(error_text(first.get()), "Broker login timed out. Start the browser login again.");
}

TEST(TestBrowserTool, RefusesWhatItDoesNotKnow) {
  const auto program = test::bin_dir() / "test-browser";
  // The tool exits with status 2 both for an unknown argument and for a scenario without an
  // address. std::system returns a wait status with the exit code in its high byte, hence 2 << 8.
  EXPECT_EQ(std::system((program.string() + " --verbose x 2>/dev/null").c_str()), 2 << 8);
  EXPECT_EQ(std::system((program.string() + " --scenario /dev/null --record /dev/null 2>/dev/null").c_str()), 2 << 8)
      << "no address";
}

}  // namespace
}  // namespace corvane::brokers
