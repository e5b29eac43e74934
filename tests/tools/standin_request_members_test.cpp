// The stand-in's canned answers can echo members of the request: a text
// "$request.<member>" becomes that member of the request body, at any depth, and
// stays as it is when the request has no such member.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "diagnostics/raw_client.hpp"
#include "support/standin_core.hpp"

namespace corvane::test {
namespace {

nlohmann::json post(const StandinCore& core, const std::string& path, const nlohmann::json& body) {
  RawClient client(core.connection().port);
  const auto text = body.dump();
  client.send("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
              core.connection().control_token + "\r\nContent-Type: application/json\r\nContent-Length: " +
              std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text);
  const auto reply = client.read_all();
  const auto start = reply.find("\r\n\r\n");
  EXPECT_NE(start, std::string::npos) << reply;
  return nlohmann::json::parse(reply.substr(start + 4));
}

TEST(StandinRequestMembers, CannedTextsEchoTheRequest) {
  StandinCore core(with_scenario({{"default", {{"answers", {{"voice.turn", "actions"}}}}}}));
  const auto answer = post(core, "/voice/turn", {{"turn_id", "t-42"}, {"context_revision", {{"nested", true}}}});
  EXPECT_EQ(answer["turn_id"], "t-42");
  ASSERT_EQ(answer["client_actions"].size(), 2u);
  EXPECT_EQ(answer["client_actions"][1]["context_revision"], nlohmann::json({{"nested", true}}))
      << "a member of any JSON type, inside a list";

  const auto without = post(core, "/voice/turn", nlohmann::json::object());
  EXPECT_EQ(without["turn_id"], "$request.turn_id");
}

}  // namespace
}  // namespace corvane::test
