// The Kite browser login with real loopback sockets: what each request line is,
// the pages the browser gets, the texts the user sees, the race against the
// watcher, and the port free again after every outcome. The tests catch the
// opened address themselves (it carries the state) or let the test browser
// and the brokers' stand-in play the login.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include <future>
#include <mutex>
#include <thread>

#include "broker_stub.hpp"
#include "brokers/kite_browser_login.hpp"
#include "support/raw_http.hpp"
#include "support/test_browser.hpp"
#include "url/form_urlencoded.hpp"

namespace corvane::brokers {
namespace {

using namespace std::chrono_literals;
using Kind = KiteCallbackOutcome::Kind;
using test::BrokerRole;

const std::string kState(64, 'a');
const std::string kCancelled = "Broker sign-in was cancelled.";

// Binds a loopback socket to port 0 so the kernel picks an unused port, reads that port back with
// getsockname and closes the socket. The port is only known to be free at that moment, not when
// the login later binds it.
std::uint16_t free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // getsockname reads this as the buffer size and writes back the size it filled.
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  // The kernel stores the port in network byte order, so ntohs turns it into the number the tests
  // connect to.
  return ntohs(address.sin_port);
}

// Sends nothing and gives up after 200 ms. The result is true only when the connect itself fails,
// which means nothing listens on the port any more.
bool port_refuses(std::uint16_t port) { return !test::raw_http_exchange(port, "", 200ms).connected; }

// A listener of the test's own on the port, as another program would hold it.
class HeldPort {
 public:
  // Binds and listens on the exact port, so a login that tries to bind it afterwards finds the
  // port taken.
  explicit HeldPort(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    // Like any server: a port whose last connections linger in TIME_WAIT binds.
    const int reuse = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // held_ is true only when both bind and listen succeed. Tests ASSERT on it, because without
    // the hold they cannot show the in-use text.
    held_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 4) == 0;
  }
  // Closes the descriptor even when binding failed, so the port is free again when the holder
  // leaves scope.
  ~HeldPort() { ::close(fd_); }
  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

// Builds one request line. gap varies the whitespace between method and target, e.g. line("/x",
// "GET", "\t") gives "GET\t/x HTTP/1.1\r\n".
std::string line(const std::string& target, const std::string& method = "GET", const std::string& gap = " ") {
  return method + gap + target + " HTTP/1.1\r\n";
}

// Each row pairs a raw request line with the kind and text the classifier must return when kState
// is the expected state.
TEST(KiteCallback, EachRequestLineIsClassified) {
  const std::string q = "/kite?state=" + kState;
  struct Case {
    const char* name;
    std::string line;
    Kind kind;
    std::string text;
  };
  // The rows pin the rules. The first request_token decides, and an empty first one means no
  // callback even when a later one is set. A token beats a message. Status error without a message
  // gets the default refusal text. The path must be exactly /kite, with no escape, trailing slash
  // or dot segment. The state must appear once and match in full.
  const std::vector<Case> cases = {
      {"the redirect", line(q + "&request_token=T1"), Kind::Token, "T1"},
      {"Kite's own order of pairs", line("/kite?action=login&type=login&status=success&request_token=T1&state=" + kState),
       Kind::Token, "T1"},
      {"two spaces after GET", line(q + "&request_token=T1", "GET", "  "), Kind::Token, "T1"},
      {"a tab after GET", line(q + "&request_token=T1", "GET", "\t"), Kind::Token, "T1"},
      {"no protocol word", "GET " + q + "&request_token=T1\r\n", Kind::Token, "T1"},
      {"the first request_token counts", line(q + "&request_token=A&request_token=B"), Kind::Token, "A"},
      {"an empty first request_token is none", line(q + "&request_token=&request_token=B"), Kind::NotCallback, ""},
      {"a token is not checked further", line(q + "&request_token=a%09b"), Kind::Token, "a\tb"},
      {"status error", line(q + "&status=error"), Kind::Refusal, "Kite refused the login."},
      {"a message", line(q + "&status=error&message=a+b"), Kind::Refusal, "a b"},
      {"a message without status", line(q + "&message=No%20access"), Kind::Refusal, "No access"},
      {"an empty message with status error", line(q + "&message=&status=error"), Kind::Refusal,
       "Kite refused the login."},
      {"a token wins over a message", line(q + "&message=m&request_token=T1"), Kind::Token, "T1"},
      {"the first status counts", line(q + "&status=success&status=error"), Kind::NotCallback, ""},
      {"success without a token", line(q + "&action=login&status=success"), Kind::NotCallback, ""},
      {"the favicon", line("/favicon.ico"), Kind::NotCallback, ""},
      {"a POST", line(q + "&request_token=T1", "POST"), Kind::NotCallback, ""},
      {"/kite without a query", line("/kite"), Kind::NotCallback, ""},
      {"a trailing slash", line("/kite/?state=" + kState + "&request_token=T1"), Kind::NotCallback, ""},
      {"a percent-escape in the path", line("/ki%74e?state=" + kState + "&request_token=T1"), Kind::NotCallback, ""},
      {"a dot segment", line("/x/../kite?state=" + kState + "&request_token=T1"), Kind::NotCallback, ""},
      {"a wrong state", line("/kite?state=" + std::string(64, 'b') + "&request_token=T1"), Kind::NotCallback, ""},
      {"no state", line("/kite?request_token=T1"), Kind::NotCallback, ""},
      {"the state twice", line(q + "&state=" + kState + "&request_token=T1"), Kind::NotCallback, ""},
      {"a state that only starts right", line(q + "0&request_token=T1"), Kind::NotCallback, ""},
      {"one word", "GET\r\n", Kind::NotCallback, ""},
      {"nothing", "\r\n", Kind::NotCallback, ""},
      {"another host in the target", line("@example.com/kite?state=" + kState + "&request_token=T1"),
       Kind::NotCallback, ""},
  };
  // Each expectation streams the case name, so a failure names the row instead of an index.
  for (const auto& c : cases) {
    const auto outcome = classify_kite_callback(c.line, kState);
    EXPECT_EQ(outcome.kind, c.kind) << c.name;
    EXPECT_EQ(outcome.text, c.text) << c.name;
  }
}

// position is a cursor kept between calls. Each call returns the next value whose key is exactly
// "state", empty values included, and moves the cursor past it.
TEST(KiteCallback, FindStateParamYieldsEveryStateInTurn) {
  const auto pairs = url::parse_form("a=1&state=x&b=2&state=&STATE=z&state=y");
  std::size_t position = 0;
  std::vector<std::string> seen;
  while (const auto value = find_state_param(pairs, position)) seen.emplace_back(*value);
  // STATE=z is skipped because the key match is case-sensitive, while the empty "state=" still
  // counts as a value.
  EXPECT_EQ(seen, (std::vector<std::string>{"x", "", "y"}));
  // Once the cursor is past the last pair, further calls keep returning nothing instead of
  // starting over.
  EXPECT_FALSE(find_state_param(pairs, position)) << "exhausted stays exhausted";
}

// The key is percent-encoded with a space as %20, not +, the slash as %2F and é as its UTF-8 bytes
// %C3%A9. redirect_params carries "state=" encoded as state%3D, followed by the state as is.
TEST(KiteCallback, TheLoginAddressEncodesTheKeyAndTheState) {
  EXPECT_EQ(kite_login_address("https://kite.example", "my key/é", kState),
            "https://kite.example/connect/login?v=3&api_key=my%20key%2F%C3%A9&redirect_params=state%3D" + kState);
}

// Each test gets its own runtime, host state, attempt registry, freshly chosen port and a promise
// that receives the address the login asks to open.
class KiteBrowserLogin : public ::testing::Test {
 protected:
  // Options that catch the opened address instead of starting a browser.
  KiteBrowserLoginOptions catching() {
    // These options point the login at a fake origin and the fixture's port, and replace the
    // browser launch with a callback that fulfils the promise.
    KiteBrowserLoginOptions options;
    options.login_origin = "https://kite.example";
    options.port = port;
    options.open_url = [this](const std::string& address) -> std::expected<void, std::string> {
      // The lock serialises set_value, since the callback runs on a runtime thread. A promise
      // accepts only one value, so each login round needs a fresh promise.
      std::lock_guard lock(mutex);
      opened.set_value(address);
      return {};
    };
    return options;
  }
  // The state of the opened address, once it was opened.
  std::string opened_state() {
    // Blocks until the login has called open_url. The 8 skipped characters are the length of
    // "state%3D". If the marker is missing the result is empty, and length checks then fail.
    const auto address = opened_future.get();
    const auto at = address.find("state%3D");
    return at == std::string::npos ? std::string() : address.substr(at + 8);
  }

  std::expected<std::string, std::string> run(std::string key, KiteBrowserLoginOptions options) {
    // Blocks the calling thread until the login coroutine finishes on the runtime.
    return block_on(runtime, kite_browser_login(runtime, std::move(key), std::move(options)));
  }
  std::future<std::expected<std::string, std::string>> start(std::string key, KiteBrowserLoginOptions options) {
    // Runs the login on its own thread so the test can act as the browser meanwhile. The key and
    // options are captured by value, so the caller's copies may go away.
    return std::async(std::launch::async, [this, key, options] { return run(key, options); });
  }
  std::expected<std::string, std::string> watched(const BrokerAttempt& attempt, KiteBrowserLoginOptions options) {
    // Passes the current account generation and broker epoch as the baseline. Cancelling the
    // attempt or raising either counter afterwards ends the wait.
    return block_on(runtime, kite_browser_login_watched(runtime, attempt, host, host->account_generation.load(),
                                                        host->broker_epoch.load(), "kite-key", std::move(options)));
  }

  AsyncRuntime runtime{2, 4};
  std::shared_ptr<HostState> host = std::make_shared<HostState>();
  BrokerAttemptRegistry registry;
  std::uint16_t port = free_port();
  std::mutex mutex;
  std::promise<std::string> opened;
  // A shared_future lets opened_state and direct checks call get() as often as needed.
  std::shared_future<std::string> opened_future = opened.get_future().share();
};

TEST_F(KiteBrowserLogin, OtherRequestsGetTheWaitingPageUntilTheRedirectGetsTheConnectedPage) {
  auto options = catching();
  // A short line deadline makes the silent client below time out within the test.
  options.line_deadline = 300ms;
  // The key carries leading spaces and a trailing tab. The expected address shows it trimmed to
  // kite-key.
  auto login = start("  kite-key\t", options);
  const std::string state = opened_state();
  EXPECT_EQ(opened_future.get(), "https://kite.example/connect/login?v=3&api_key=kite-key&redirect_params=state%3D" + state)
      << "the key trimmed";
  // The generated state is 64 characters long, matching kState's length in the classifier tests.
  ASSERT_EQ(state.size(), 64u);

  const std::string q = "/kite?state=" + state;
  // Each request is a near miss of the real redirect: wrong method, no query, trailing slash,
  // escaped path, wrong, missing or repeated state, success without a token, and an empty first
  // token.
  const std::vector<std::string> others = {
      test::raw_http_request("GET", "/favicon.ico"),
      test::raw_http_request("POST", q + "&request_token=T1"),
      test::raw_http_request("GET", "/kite"),
      test::raw_http_request("GET", "/kite/?state=" + state + "&request_token=T1"),
      test::raw_http_request("GET", "/ki%74e?state=" + state + "&request_token=T1"),
      test::raw_http_request("GET", "/kite?state=" + std::string(64, '0') + "&request_token=T1"),
      test::raw_http_request("GET", "/kite?request_token=T1"),
      test::raw_http_request("GET", q + "&state=" + state + "&request_token=T1"),
      test::raw_http_request("GET", q + "&action=login&status=success"),
      test::raw_http_request("GET", q + "&request_token=&request_token=T2"),
  };
  // Each near miss gets the waiting page and a closed connection, while the listener keeps waiting
  // for the real redirect.
  for (const auto& request : others) {
    const auto reply = test::raw_http_exchange(port, request);
    EXPECT_EQ(reply.bytes, std::string(kKiteWaitingPage)) << request;
    EXPECT_TRUE(reply.closed) << request;
  }
  // A silent client and an oversized line get nothing at all, and the wait goes on.
  EXPECT_EQ(test::raw_http_exchange(port, "").bytes, "");
  // A request line of over 8200 bytes with no line end is dropped without a reply, just like the
  // silent client.
  EXPECT_EQ(test::raw_http_exchange(port, "GET /" + std::string(8200, 'a')).bytes, "");

  // Two spaces follow GET and two request_tokens are present. Only the first, T1, becomes the
  // token.
  const auto redirect = test::raw_http_exchange(port, "GET  " + q + "&request_token=T1&request_token=T9 HTTP/1.1\r\n\r\n");
  EXPECT_EQ(redirect.bytes, std::string(kKiteConnectedPage));
  EXPECT_TRUE(redirect.closed);
  // A graceful close rather than a reset means the browser receives the whole connected page.
  EXPECT_FALSE(redirect.reset);
  const auto token = login.get();
  ASSERT_TRUE(token) << token.error();
  EXPECT_EQ(*token, "T1");
  // Once the token is returned the listener is gone, so connects are refused.
  EXPECT_TRUE(port_refuses(port));
}

TEST_F(KiteBrowserLogin, KitesRefusalGetsTheFailedPageAndEndsWithItsText) {
  // Both refusals run against the same fixture port, one after the other.
  for (const auto& [query, text] : std::vector<std::pair<std::string, std::string>>{
           {"&status=error", "Kite refused the login."}, {"&status=error&message=a+b", "a b"}}) {
    // The previous round already fulfilled the promise, so a new promise and future are made
    // before the next login calls open_url.
    opened = {};
    opened_future = opened.get_future().share();
    auto login = start("kite-key", catching());
    const auto reply = test::raw_http_exchange(port, test::raw_http_request("GET", "/kite?state=" + opened_state() + query));
    EXPECT_EQ(reply.bytes, std::string(kKiteFailedPage)) << query;
    const auto outcome = login.get();
    ASSERT_FALSE(outcome) << query;
    EXPECT_EQ(outcome.error(), text);
    // Refused right after the first round, which lets the second round bind the same port at once.
    EXPECT_TRUE(port_refuses(port)) << "bound again at once by the next round";
  }
}

TEST_F(KiteBrowserLogin, EndsWithTheUsersTextsAndLeavesThePortFree) {
  bool opener_called = false;
  auto counting = catching();
  // This opener only records that the login reached the step of opening the browser.
  counting.open_url = [&opener_called](const std::string&) -> std::expected<void, std::string> {
    opener_called = true;
    return {};
  };
  // The key is a space, a no-break space (UTF-8 C2 A0) and a space. Trimming leaves it empty, so
  // the login fails before binding or opening anything.
  EXPECT_EQ(run(" \xC2\xA0 ", counting).error(), "A Kite API key is required first.");
  EXPECT_FALSE(opener_called) << "nothing bound, nothing opened";

  auto failing = catching();
  // The opener's own error text does not reach the user; the fixed browser text replaces it.
  failing.open_url = [](const std::string&) { return std::expected<void, std::string>(std::unexpect, "no xdg-open"); };
  EXPECT_EQ(run("kite-key", failing).error(), "The browser could not open Kite login.");
  EXPECT_TRUE(port_refuses(port));

  // A copy of the counting options with a 300 ms wait for the redirect.
  auto quick = counting;
  quick.deadline = 300ms;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run("kite-key", quick).error(), kite_browser_never_came_back_text(port));
  // The 20 s bound separates ending at the short deadline from ending at the default one.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << "ended at the short deadline, not the default one";
  EXPECT_TRUE(port_refuses(port));

  {
    // The port is occupied before the login runs, so the login must report it in use without
    // opening the browser.
    HeldPort held(port);
    ASSERT_TRUE(held.held());
    opener_called = false;
    EXPECT_EQ(run("kite-key", counting).error(), kite_port_in_use_text(port));
    EXPECT_FALSE(opener_called);
  }
}

TEST_F(KiteBrowserLogin, AnAcceptThatFailsForWantOfDescriptorsIsRetriedUntilItClears) {
  auto login = start("kite-key", catching());
  const std::string state = opened_state();
  // The client socket is made before the limit is lowered, so it already holds its descriptor.
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);

  // Every descriptor the process may still open is taken, so the listener's
  // accept fails with EMFILE while the browser's connection waits.
  int highest = 0;
  // Finds the highest descriptor number now open, so the new limit sits just above the descriptors
  // in use.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    highest = std::max(highest, std::stoi(entry.path().filename().string()));
  }
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  // Allows about 16 more descriptors, which the dup loop then uses up until dup fails.
  lowered.rlim_cur = static_cast<rlim_t>(highest) + 16;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> fillers;
  // dup keeps taking descriptors until it fails. errno is saved at once so later calls cannot
  // overwrite it.
  for (int fd; (fd = ::dup(client)) >= 0;) fillers.push_back(fd);
  const int exhausted = errno;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  // connect needs no new descriptor, so the kernel completes the connection while the listener's
  // accept fails for want of one.
  const bool connected = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  // Leaves the login time to hit the failing accept several times.
  std::this_thread::sleep_for(350ms);
  // The descriptors and the limit are restored before any ASSERT, so a failed assertion does not
  // leave the rest of the process starved of descriptors.
  for (const int fd : fillers) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_EQ(exhausted, EMFILE);
  ASSERT_TRUE(connected);

  const std::string request = test::raw_http_request("GET", "/kite?state=" + state + "&request_token=T7");
  // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE.
  ASSERT_EQ(::send(client, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  std::string reply;
  char buffer[1024];
  // Reads until the server closes (recv returns 0) or an error occurs.
  for (ssize_t n; (n = ::recv(client, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<std::size_t>(n));
  ::close(client);
  EXPECT_EQ(reply, std::string(kKiteConnectedPage));
  const auto token = login.get();
  // Whether the login succeeded or failed, the comparison is made against T7, so a failure prints
  // the error text.
  EXPECT_EQ(token ? *token : token.error(), "T7") << "the login outlived the failed accepts";
}

TEST_F(KiteBrowserLogin, TheWatcherEndsTheWaitWithinItsPeriodAndClosesTheListener) {
  enum class Move { Cancel, Generation, Epoch };
  for (const auto move : {Move::Cancel, Move::Generation, Move::Epoch}) {
    // Each round registers an attempt with its own id (1, 2, 3). value() assumes the registration
    // succeeds.
    auto attempt = std::move(registry.register_attempt(static_cast<std::uint64_t>(move) + 1).value());
    opened = {};
    opened_future = opened.get_future().share();
    // The login thread captures attempt by reference, and attempt stays alive until login.get()
    // below.
    auto login = std::async(std::launch::async, [&] { return watched(attempt, catching()); });
    // Waiting for the opened address ensures the listener is up before the slow client connects.
    opened_state();
    // A connection that is still sending its request line is dropped with the login.
    test::RawHttpReply half;
    // This client sends a partial request line with no line end and waits up to 3 s for anything
    // back.
    auto slow = std::async(std::launch::async, [&] { half = test::raw_http_exchange(port, "GET /kite?st", 3s); });
    // Gives the listener time to accept the slow connection and start reading it before the move.
    std::this_thread::sleep_for(200ms);
    const auto moved = std::chrono::steady_clock::now();
    switch (move) {
      case Move::Cancel: ASSERT_TRUE(registry.cancel(attempt.request_id())); break;
      case Move::Generation: host->account_generation.fetch_add(1); break;
      case Move::Epoch: host->broker_epoch.fetch_add(1); break;
    }
    const auto outcome = login.get();
    // The bound proves the watcher ended the wait, not the login's own deadline.
    EXPECT_LT(std::chrono::steady_clock::now() - moved, 10s) << "a period of 100 ms, with slack for a loaded machine; "
                                                                "unwatched, the login would wait its 180 s";
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), kCancelled);
    EXPECT_TRUE(port_refuses(port));
    // Waits for the slow client's exchange so half is fully written before it is read.
    slow.get();
    EXPECT_EQ(half.bytes, "");
    // The slow connection must have been closed, reset or never connected; it must not have been
    // left open until its own 3 s timeout.
    EXPECT_FALSE(half.connected && !half.closed && !half.reset) << "the open connection ended with the login";
  }
}

// With a watched attempt and nothing moved, the real redirect still ends in the token. Putting
// request_token before state shows that the order of pairs does not matter.
TEST_F(KiteBrowserLogin, ARedirectBeforeAnyMoveIsTheToken) {
  auto attempt = std::move(registry.register_attempt(9).value());
  auto login = std::async(std::launch::async, [&] { return watched(attempt, catching()); });
  const auto reply =
      test::raw_http_exchange(port, test::raw_http_request("GET", "/kite?request_token=T5&state=" + opened_state()));
  EXPECT_EQ(reply.bytes, std::string(kKiteConnectedPage));
  // value_or turns a failure into "none", so the comparison fails instead of throwing.
  EXPECT_EQ(login.get().value_or("none"), "T5");
  EXPECT_TRUE(port_refuses(port));
}

// On the program's own port 5310, with the test browser as xdg-open and the
// brokers' stand-in as Kite's login page.
TEST(KiteBrowserLoginFixedPorts, TheBrowserComesBackToPort5310AndThePortBindsAgainAtOnce) {
  AsyncRuntime runtime{2, 4};
  test::BrokerStub stub;
  // The stub learns the app with key kite-key, so the test browser's login at the stub issues
  // codes for it.
  stub.register_app({"zerodha", "kite-key", "kite-secret", "AB1234", ""});
  KiteBrowserLoginOptions options;
  // The login origin is the stub's login role, so the address the test browser opens leads to the
  // stub, which redirects back to 5310.
  options.login_origin = stub.base(BrokerRole::KiteLogin);
  const auto run = [&](KiteBrowserLoginOptions chosen) {
    return block_on(runtime, kite_browser_login(runtime, "kite-key", std::move(chosen)));
  };
  // Two rounds show that 5310 binds again immediately after a successful login.
  for (int round = 0; round < 2; ++round) {
    test::TestBrowser browser("broker");
    const auto token = run(options);
    ASSERT_TRUE(token) << token.error();
    // The token must be one of the codes the stub issued.
    EXPECT_TRUE(stub.state()["codes"].contains(*token));
    const auto record = browser.record();
    ASSERT_TRUE(record);
    // The test browser records what came back on the callback: the connected page, followed by a
    // close.
    EXPECT_EQ((*record)["callback"]["bytes"], std::string(kKiteConnectedPage));
    EXPECT_EQ((*record)["callback"]["closed"], true);
  }

  // With 5310 held, the login fails with the in-use text that names the port and the manual
  // fallback.
  HeldPort held(5310);
  ASSERT_TRUE(held.held());
  EXPECT_EQ(run(options).error(),
            "Port 5310 is already in use, so the redirect cannot be caught. Close whatever is using it, or paste the "
            "request_token manually.");
}

TEST(KiteBrowserLoginFixedPorts, NoBrowserContactEndsWithTheRedirectAddressToCheck) {
  AsyncRuntime runtime{2, 4};
  // This test browser never contacts the callback, so the login can only end at its 200 ms
  // deadline.
  test::TestBrowser browser("nothing");
  KiteBrowserLoginOptions options;
  options.login_origin = "https://kite.example";
  options.deadline = 200ms;
  const auto outcome = block_on(runtime, kite_browser_login(runtime, "kite-key", options));
  ASSERT_FALSE(outcome);
  // The text names the console host and the exact redirect URL to check.
  EXPECT_EQ(outcome.error(), "The browser never came back. Check that the Redirect URL registered at " +
                                 std::string(kite_console_host()) + " is exactly http://127.0.0.1:5310/kite");
  EXPECT_TRUE(port_refuses(5310));
  const auto record = browser.record();
  ASSERT_TRUE(record);
  // The browser was still asked to open the login address with the trimmed key and a state.
  EXPECT_TRUE((*record)["address"].get<std::string>().starts_with(
      "https://kite.example/connect/login?v=3&api_key=kite-key&redirect_params=state%3D"));
}

}  // namespace
}  // namespace corvane::brokers
