// core_request and its cancel registry against the hydrated stand-in core.
#include "core/api/cancel_registry.hpp"
#include "core/api/core_request.hpp"
#include "core_host_harness.hpp"
#include "desktop/thumbnail_allow_list.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace corvane::test {
namespace {

using nlohmann::json;

// Reads the registry under its lock. The answer is true only while the id's entry is still held.
bool registered(CoreHostApp& host, std::uint64_t id) {
  return core::cancel_registry(host.app()).with([&](core::CancelRegistry& r) noexcept { return r.entries.contains(id); });
}

// A request the stand-in answers only after a long stall.
json stalled_request(std::uint64_t id) {
  return {{"operation", "marketMove.run"}, {"body", {{"__standin", {{"stall_ms", 20000}}}}}, {"requestId", id}};
}

// Every test gets a fresh app with a signed-in account and a core that has been started.
class CoreRequestTest : public CoreHostTest {
 protected:
  void SetUp() override {
    CoreHostTest::SetUp();
    host = std::make_unique<CoreHostApp>();
    sign_in(host->host());
    // If the start fails, the test stops here, because nothing that follows can meet a ready core.
    ASSERT_EQ(shown(host->call("core_ensure_started")), "answer null");
  }
  // Resetting here runs the harness destructor, which stops the core and joins the runtime before
  // the next SetUp resets the keyring.
  void TearDown() override { host.reset(); }
  std::unique_ptr<CoreHostApp> host;
};

TEST_F(CoreRequestTest, AnswersStatusAndDataAndRefusesByOrder) {
  // A successful answer is a pair: the HTTP status first, then the data.
  auto health = host->call("core_request", {{"operation", "health.get"}});
  ASSERT_TRUE(health) << health.error();
  EXPECT_EQ((*health)[0], 200);
  EXPECT_EQ((*health)[1]["op"], "health.get");

  struct Case {
    json args;
    std::string expected;
  };
  // A case change makes the operation unknown, and two real operations are refused for the page. A
  // query sent as an array, not an object, is refused as bad_query.
  const std::vector<Case> cases = {
      {{{"operation", "Health.get"}},
       R"({"detail":"operation 'Health.get' is not in the CoreOperation allowlist","kind":"unknown_operation","status":null})"},
      {{{"operation", "runtime.config"}, {"body", json::object()}},
       R"({"detail":"operation 'runtime.config' is restricted to the trusted host","kind":"unknown_operation","status":null})"},
      {{{"operation", "plugins.install"}},
       R"({"detail":"operation 'plugins.install' is restricted to the trusted host","kind":"unknown_operation","status":null})"},
      {{{"operation", "market.search"}, {"query", json::array()}},
       R"({"detail":"Query parameters must be an object.","kind":"bad_query","status":null})"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(host->call("core_request", c.args)), "error " + c.expected);

  // An op without a canned answer, so the stand-in echoes the query it received.
  auto history =
      host->call("core_request", {{"operation", "marketMove.history"}, {"query", {{"cursor", "a b"}, {"limit", 5}}}});
  ASSERT_TRUE(history) << history.error();
  // The object's members are joined with & in key order, and the space in "a b" is encoded as +.
  EXPECT_EQ((*history)[1]["query"], "cursor=a+b&limit=5");
}

// The reply the page gets is dumped on the way out: a reply nested past the limit
// must already have been refused as unreadable.
TEST_F(CoreRequestTest, RepliesNestedPastTheLimitAreUnreadableForThePage) {
  // Depths 127 and 128 sit at or under the limit and pass through unchanged. 100000 is far past
  // the limit.
  for (const std::size_t depth : {std::size_t{127}, std::size_t{128}, std::size_t{100'000}}) {
    const std::string body = std::string(depth, '[') + std::string(depth, ']');
    const std::string raw = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    const auto outcome =
        host->call("core_request", {{"operation", "marketMove.run"}, {"body", {{"__standin", {{"raw_reply", raw}}}}}});
    const std::string page_text = shown(outcome);
    if (depth <= 128) {
      EXPECT_EQ(page_text, "answer [200," + body + "]") << depth;
      continue;
    }
    ASSERT_FALSE(outcome) << depth;
    EXPECT_EQ(outcome.error()["kind"], "decoding");
    // The exchange itself succeeded, so the refusal still carries status 200 even though its kind
    // is decoding.
    EXPECT_EQ(outcome.error()["status"], 200);
    EXPECT_TRUE(outcome.error()["detail"].get<std::string>().starts_with(
        "The core sent data this build cannot read: the JSON text nests deeper than 128 levels"))
        << page_text;
  }
}

TEST_F(CoreRequestTest, WithoutAReadyCoreTheGateAnswersFirst) {
  // Clearing the flag makes the readiness gate answer first. "not.anOp" would otherwise be refused
  // as unknown_operation.
  host->host().hydrated.store(false);
  EXPECT_EQ(shown(host->call("core_request", {{"operation", "not.anOp"}})),
            R"(error {"detail":"The research core is still starting.","kind":"transport","status":null})");
}

TEST_F(CoreRequestTest, DuplicateIdsAreRefusedAndCancelAnswersOnce) {
  auto first = host->send("core_request", stalled_request(7));
  // send does not wait for an answer. Waiting for the registration makes sure the duplicate below
  // meets an id that is really in flight.
  ASSERT_TRUE(eventually([&] { return registered(*host, 7); }));
  EXPECT_EQ(shown(host->call("core_request", {{"operation", "health.get"}, {"requestId", 7}})),
            R"(error {"detail":"Request id 7 is already in flight.","kind":"duplicate_request_id","status":null})");
  // The first cancel removes the entry and answers true, so the second one finds nothing and
  // answers false.
  EXPECT_EQ(shown(host->call("cancel_core_request", {{"requestId", 7}})), "answer true");
  EXPECT_EQ(shown(host->call("cancel_core_request", {{"requestId", 7}})), "answer false");
  ASSERT_EQ(first.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(shown(first.get()), R"(error {"detail":"Request cancelled.","kind":"cancelled","status":null})");
  EXPECT_FALSE(registered(*host, 7));
  // Once the cancelled call has answered, id 7 can be used again.
  EXPECT_TRUE(host->call("core_request", {{"operation", "health.get"}, {"requestId", 7}}));
  EXPECT_EQ(shown(host->call("cancel_core_request", {{"requestId", 99}})), "answer false");
}

TEST_F(CoreRequestTest, CancelAllEndsEveryRequestInFlight) {
  std::vector<std::future<commands::CommandOutcome>> pending;
  for (std::uint64_t id : {11, 12, 13}) pending.push_back(host->send("core_request", stalled_request(id)));
  ASSERT_TRUE(eventually([&] { return registered(*host, 11) && registered(*host, 12) && registered(*host, 13); }));
  // Called directly, not through a command, to cancel every registered request at once.
  core::cancel_all_core_requests(core::cancel_registry(host->app()));
  for (auto& answer : pending) {
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "a cancelled request never answered";
    EXPECT_EQ(answer.get().error()["kind"], "cancelled");
  }
}

// The socket inodes of this process's TCP connections to `port` on 127.0.0.1.
std::set<std::string> sockets_to(std::uint16_t port) {
  std::set<std::string> inodes;
  std::ifstream table("/proc/self/net/tcp");
  // Room for four hex digits and the terminator. The largest port, 65535, is FFFF.
  char wanted[8];
  // The table writes ports as uppercase hex, so port 8080 becomes "1F90".
  std::snprintf(wanted, sizeof wanted, "%04X", static_cast<unsigned>(port));
  std::string line;
  std::getline(table, line);  // header
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    // For port 8080, a match is a remote field ending in ":1F90". Rows with inode "0" are skipped.
    if (remote.ends_with(std::string(":") + wanted) && inode != "0") inodes.insert(inode);
  }
  std::set<std::string> open;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(entry.path(), error).string();
    if (error || !target.starts_with("socket:[")) continue;
    // Strips "socket:[" (8 characters) and the closing bracket: "socket:[12345]" has 14
    // characters, and substr(8, 5) gives "12345".
    const auto inode = target.substr(8, target.size() - 9);
    if (inodes.contains(inode)) open.insert(inode);
  }
  return open;
}

TEST_F(CoreRequestTest, CancelAllClosesEveryExchangeInFlight) {
  const auto connection = host->connection();
  ASSERT_TRUE(connection);
  constexpr std::uint64_t kInFlight = 64;
  const auto before = standin_records("requests.jsonl").size();
  std::vector<std::future<commands::CommandOutcome>> pending;
  for (std::uint64_t id = 1; id <= kInFlight; ++id) pending.push_back(host->send("core_request", stalled_request(100 + id)));
  // Every request is at the stand-in, stalled, before the cancel.
  ASSERT_TRUE(eventually([&] { return standin_records("requests.jsonl").size() >= before + kInFlight; }));
  // Exactly one open socket per request: 64 requests, 64 sockets.
  ASSERT_EQ(sockets_to(connection->port).size(), kInFlight);
  const auto cancelled_at = std::chrono::steady_clock::now();
  core::cancel_all_core_requests(core::cancel_registry(host->app()));
  // Polls for up to 30 seconds, until cancelling has closed every socket.
  while (!sockets_to(connection->port).empty() &&
         std::chrono::steady_clock::now() - cancelled_at < std::chrono::seconds(30)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(sockets_to(connection->port).empty()) << sockets_to(connection->port).size() << " still open";
  for (auto& answer : pending) {
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(answer.get().error()["kind"], "cancelled");
  }
  // The stand-in saw each connection end while it stalled, and answered none.
  ASSERT_TRUE(eventually([&] { return standin_records("connections.jsonl").size() >= kInFlight; }));
  EXPECT_EQ(standin_records("connections.jsonl").size(), kInFlight);
}

TEST_F(CoreRequestTest, NewsAnswersFillTheThumbnailAllowList) {
  // The stand-in echoes the body, so the answer carries the addresses it was sent.
  // The stand-in echoes these bodies back, so the answers carry their addresses.
  const json body = {{"__standin", {{"echo", true}}},
                     {"items", json::array({json{{"image_url", "http://news.example/one.png"}},
                                            json{{"image_url", "http://news.example/one.png"}}})}};
  // The address is sent as http, and the list is checked for its https form.
  ASSERT_TRUE(host->call("core_request", {{"operation", "news.gather"}, {"body", body}}));
  EXPECT_TRUE(thumbnails::thumbnail_allow_list().contains("https://news.example/one.png"));
  const json other = {{"__standin", {{"echo", true}}}, {"image_url", "http://news.example/not-news.png"}};
  // The same kind of address in a marketMove.run answer is not added, so only the news answer
  // fills the list.
  ASSERT_TRUE(host->call("core_request", {{"operation", "marketMove.run"}, {"body", other}}));
  EXPECT_FALSE(thumbnails::thumbnail_allow_list().contains("https://news.example/not-news.png"));
}

}  // namespace
}  // namespace corvane::test
