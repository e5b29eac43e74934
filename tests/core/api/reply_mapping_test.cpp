// How call_core_op judges what the core sends: each case is a raw reply written
// by a real stand-in core over loopback.
#include <gtest/gtest.h>

#include <regex>

#include "async/async_runtime.hpp"
#include "core/api/core_ops.hpp"
#include "support/standin_core.hpp"

namespace corvane {
namespace {

using nlohmann::json;

std::string http_reply(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

std::string shown(const ops::CoreOpResult& result) {
  // One string per outcome: success as ok, status and data; failure as the error's JSON.
  if (result) return "ok " + std::to_string(result->status) + " " + result->data.dump();
  return result.error().to_json().dump();
}

ops::CoreOpResult run_op(const test::StandinCore& core, std::string op, bool as_host = false) {
  // A fresh runtime per call; stop_and_join ends it before the result is returned.
  AsyncRuntime runtime(1, 8);
  // No query and an empty object body; as_host is false unless asked, so host-only routes are
  // refused.
  auto result = block_on(runtime, ops::call_core_op(std::move(op), std::nullopt, json::object(), core.connection(), as_host));
  runtime.stop_and_join();
  return result;
}

TEST(ReplyMapping, JudgesStatusAndBody) {
  struct Case {
    std::string op;
    int status;
    std::string body;
    std::string expected;
  };
  // marketMove.run accepts a 400 body and answers it as data. For health.get every other status
  // but 200 becomes bad_status, with the core's message appended when one is found. 503 is busy,
  // keeping the body's detail or, for unreadable text, a standard retry message. plugins.install
  // is restricted to the trusted host.
  const std::vector<Case> cases = {
      {"marketMove.run", 400, R"({"detail":"no session"})", R"(ok 400 {"detail":"no session"})"},
      {"health.get", 400, R"({"detail":"no session"})",
       R"({"detail":"control API returned HTTP 400: no session","kind":"bad_status","status":400})"},
      {"health.get", 500, R"({"error":{"message":"boom"}})",
       R"({"detail":"control API returned HTTP 500: boom","kind":"bad_status","status":500})"},
      {"health.get", 500, R"({"error":7})", R"({"detail":"control API returned HTTP 500","kind":"bad_status","status":500})"},
      {"health.get", 201, R"({"ok":true})", R"({"detail":"control API returned HTTP 201","kind":"bad_status","status":201})"},
      {"health.get", 503, "<html>", R"({"detail":"Corvane is still processing the previous request. Retry shortly.","kind":"busy","status":503})"},
      {"health.get", 503, R"({"detail":"x"})", R"({"detail":"x","kind":"busy","status":503})"},
      {"health.get", 200, R"({"a":[1,2]})", R"(ok 200 {"a":[1,2]})"},
      {"plugins.install", 200, R"({"plugins":[]})", R"({"detail":"operation 'plugins.install' is restricted to the trusted host","kind":"unknown_operation","status":null})"},
  };
  for (const auto& c : cases) {
    test::StandinCore core(test::with_scenario({{"default", {{"raw_reply", http_reply(c.status, c.body)}}}}));
    EXPECT_EQ(shown(run_op(core, c.op)), c.expected) << c.op << " " << c.status << " " << c.body;
  }
}

TEST(ReplyMapping, UnreadableBodiesAreDecodingErrorsWithTheirStatus) {
  test::StandinCore core(test::with_scenario({{"default", {{"raw_reply", http_reply(200, "not json")}}}}));
  const auto result = run_op(core, "health.get");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, "decoding");
  EXPECT_EQ(result.error().status, 200);
  // The detail holds the parser's message and ends with the elapsed seconds to one decimal.
  EXPECT_TRUE(std::regex_match(result.error().detail,
                               std::regex(R"(The core sent data this build cannot read: .*parse error.* \(after \d+\.\ds\))")))
      << result.error().detail;
}

// `depth` arrays nested inside the object {"a": ...}: the whole text is depth + 1 deep.
std::string nested_reply_body(std::size_t depth) {
  // For example, nested_reply_body(2) is {"a":[[]]}, three levels deep.
  return "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

TEST(ReplyMapping, RepliesNestedPastTheLimitAreUnreadable) {
  struct Case {
    std::size_t depth;
    int status;
    std::string expected_kind;  // empty: answered
  };
  const std::vector<Case> cases = {
      {127, 200, ""}, {128, 200, ""}, {129, 200, "decoding"}, {100'000, 200, "decoding"},
      {100'000, 500, "decoding"}, {100'000, 503, "busy"},
  };
  for (const auto& c : cases) {
    const std::string body = nested_reply_body(c.depth - 1);
    test::StandinCore core(test::with_scenario({{"default", {{"raw_reply", http_reply(c.status, body)}}}}));
    const auto result = run_op(core, "health.get");
    if (c.expected_kind.empty()) {
      ASSERT_TRUE(result) << c.depth << " " << result.error().to_json().dump();
      // An accepted body comes back unchanged.
      EXPECT_EQ(result->data.dump(), body) << c.depth;
      continue;
    }
    ASSERT_FALSE(result) << c.depth;
    EXPECT_EQ(result.error().kind, c.expected_kind) << c.depth;
    EXPECT_EQ(result.error().status, c.status) << c.depth;
    if (c.expected_kind == "decoding") {
      EXPECT_TRUE(std::regex_match(
          result.error().detail,
          std::regex(R"(The core sent data this build cannot read: the JSON text nests deeper than 128 levels \(after \d+\.\ds\))")))
          << result.error().detail;
    } else {
      EXPECT_EQ(result.error().detail, "Corvane is still processing the previous request. Retry shortly.");
    }
  }
}

TEST(ReplyMapping, TheHostReachesHostOnlyRoutesThroughThePluginCall) {
  test::StandinCore core;
  AsyncRuntime runtime(1, 8);
  auto reply = block_on(runtime, ops::call_plugin_op("plugins.install", json{{"id", "acme"}}, core.connection()));
  auto refused = block_on(runtime, ops::call_plugin_op("shutdown.request", std::nullopt, core.connection()));
  runtime.stop_and_join();
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ((*reply)["op"], "plugins.install");
  EXPECT_EQ((*reply)["body"], (json{{"id", "acme"}}));
  // The shutdown.request call without a body also succeeds.
  EXPECT_TRUE(refused);
}

TEST(ReplyMapping, AStalledCoreMeetsTheRoutesDeadline) {
  test::StandinCore core(test::with_scenario({{"default", {{"stall_ms", 9000}}}}));
  AsyncRuntime runtime(1, 8);
  auto result = block_on(runtime, ops::call_core_op("market.search", std::nullopt, std::nullopt, core.connection(), false));
  runtime.stop_and_join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, "transport");
  EXPECT_EQ(result.error().detail, "The core request exceeded its deadline.");
}

}  // namespace
}  // namespace corvane
