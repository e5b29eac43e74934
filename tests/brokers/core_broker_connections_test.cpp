// What the host reads of the core's broker connections and how it judges a
// disconnect, against a real stand-in core over loopback.
#include <gtest/gtest.h>

#include "async/async_runtime.hpp"
#include "brokers/core_broker_connections.hpp"
#include "support/standin_core.hpp"

namespace corvane::brokers {
namespace {

using nlohmann::json;

// Builds a complete raw HTTP response. The Content-Length equals the body size, and "Connection:
// close" ends the exchange after one reply.
std::string http_reply(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// Gives the StandinCore one default scenario that sends these exact bytes in reply to any request.
test::StandinOptions answering(int status, const json& body) {
  return test::with_scenario({{"default", {{"raw_reply", http_reply(status, body.dump())}}}});
}

// Renders an outcome as text: the error after "error: ", "ok" for a void success, and for find
// either the broker id or "none" when the optional is empty.
template <class T>
std::string shown(const std::expected<T, std::string>& outcome) {
  if (!outcome) return "error: " + outcome.error();
  if constexpr (std::is_void_v<T>) {
    return "ok";
  } else {
    return *outcome ? **outcome : "none";
  }
}

// Each test shares one AsyncRuntime. The destructor stops and joins it so no task outlives the
// fixture.
class CoreBrokerConnections : public ::testing::Test {
 protected:
  ~CoreBrokerConnections() override { runtime.stop_and_join(); }
  std::string find(const test::StandinCore& core, std::string id) {
    return shown(block_on(runtime, find_broker_connection(core.connection(), std::move(id))));
  }
  std::string disconnect(const test::StandinCore& core, std::string id) {
    return shown(block_on(runtime, core_disconnect_connection(core.connection(), std::move(id))));
  }
  AsyncRuntime runtime{1, 4};
};

// Only object elements with a string connection_id and a string broker_id are kept. A later
// duplicate replaces an earlier one, so "b" maps to "fyers". Shapes without a "connections" array
// give nullopt rather than an empty map.
TEST(CoreConnectionMap, KeepsWellFormedElementsAndTheLastDuplicate) {
  const json answer = {{"connections",
                        {{{"connection_id", "b"}, {"broker_id", "upstox"}},
                         {{"connection_id", "a"}, {"broker_id", "zerodha"}},
                         {{"connection_id", "b"}, {"broker_id", "fyers"}},
                         {{"connection_id", "c"}, {"broker_id", 7}},
                         {{"connection_id", 1}, {"broker_id", "zerodha"}},
                         "not an object",
                         {{"broker_id", "zerodha"}}}}};
  EXPECT_EQ(core_connection_map(answer), (CoreConnectionMap{{"a", "zerodha"}, {"b", "fyers"}}));
  EXPECT_EQ(core_connection_map(json{{"connections", json::array()}}), CoreConnectionMap{});
  for (const auto& shape : {json::array(), json{{"connections", json::object()}}, json{{"ok", true}}, json("x")}) {
    EXPECT_EQ(core_connection_map(shape), std::nullopt) << shape.dump();
  }
}

// Unlike core_connection_map, the lookup stops at the first element whose id matches. If that
// element's broker_id is not a string, the result is none, even when a later duplicate has a valid
// one.
TEST_F(CoreBrokerConnections, FindsTheFirstMatchingConnection) {
  const json list = {{"connections",
                      {"junk",
                       {{"connection_id", "c1"}, {"broker_id", "zerodhaKite"}},
                       {{"connection_id", "c1"}, {"broker_id", "upstox"}},
                       {{"connection_id", "c2"}, {"broker_id", 3}},
                       {{"connection_id", "c2"}, {"broker_id", "fyers"}}}}};
  test::StandinCore core(answering(200, list));
  EXPECT_EQ(find(core, "c1"), "zerodhaKite") << "the first match, not the last";
  EXPECT_EQ(find(core, "c2"), "none") << "the first match's broker id must be a string";
  EXPECT_EQ(find(core, "c3"), "none");
}

// A 200 answer of another shape reads as "no such connection". Only an HTTP failure or a dead
// process is reported as unreadable.
TEST_F(CoreBrokerConnections, AnswersOfAnotherShapeFindNothingAndFailuresAreUnreadable) {
  struct Case {
    int status;
    json body;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {200, json{{"connections", json::object()}}, "none"},
      {200, json::array(), "none"},
      {500, json{{"detail", "boom"}}, "error: Could not read broker connection."},
  };
  for (const auto& c : cases) {
    test::StandinCore core(answering(c.status, c.body));
    EXPECT_EQ(find(core, "c1"), c.expected) << c.body.dump();
  }
  // The StandinCore process is killed before the call, so the request cannot be answered.
  test::StandinCore gone;
  gone.kill_and_leave_zombie();
  EXPECT_EQ(find(gone, "c1"), "error: Could not read broker connection.");
}

// Only a JSON boolean true under "ok" confirms a disconnect: 1, "true" and an array are refused. A
// 500 gives a different message even when its body says ok true.
TEST_F(CoreBrokerConnections, DisconnectIsConfirmedOnlyByOkTrue) {
  struct Case {
    int status;
    json body;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {200, json{{"ok", true}}, "ok"},
      {200, json{{"ok", false}}, "error: Could not disconnect this account."},
      {200, json{{"ok", 1}}, "error: Could not disconnect this account."},
      {200, json{{"ok", "true"}}, "error: Could not disconnect this account."},
      {200, json::array({true}), "error: Could not disconnect this account."},
      {500, json{{"ok", true}}, "error: Could not disconnect the local broker session."},
  };
  for (const auto& c : cases) {
    test::StandinCore core(answering(c.status, c.body));
    EXPECT_EQ(disconnect(core, "c1"), c.expected) << c.status << " " << c.body.dump();
  }
}

TEST_F(CoreBrokerConnections, DisconnectSendsTheConnectionIdToTheCore) {
  // The "record" scenario stores each request and echoes it back. That echo is what confirms the
  // disconnect here.
  test::StandinCore core(test::with_scenario({{"default", {{"record", true}}}}));
  EXPECT_EQ(disconnect(core, "0123456789abcdef0123456789ABCDEF"), "ok") << "the stand-in's echo answers ok";
  const auto requests = core.recorded_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0]["head"].get<std::string>().find("POST /portfolio/connections/disconnect "), std::string::npos);
  // The id reaches the core unchanged, with its uppercase hex kept as given.
  EXPECT_EQ(json::parse(requests[0]["body"].get<std::string>()),
            (json{{"connection_id", "0123456789abcdef0123456789ABCDEF"}}));
}

}  // namespace
}  // namespace corvane::brokers
