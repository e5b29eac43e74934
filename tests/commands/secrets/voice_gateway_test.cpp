// Gateway values and live voice preparation through the dispatcher.
#include <string>
#include <vector>

#include "secret_harness.hpp"
#include "secrets/scopes.hpp"

namespace corvane::test {
namespace {

using nlohmann::json;

// Path of the token request on the stub; tests count the requests sent to it to tell whether the
// network was used.
constexpr const char* kTokenPath = "/v1/voice/token";

TEST_F(SecretTest, GatewayValuesNeverHoldASecretKind) {
  for (const auto& row : secrets::catalogue_rows(secrets::SecretScope::Gateway)) {
    // Stores a value for every gateway catalogue row, each value naming its row, so a listed value
    // can be matched to its key.
    put("gateway/" + std::string(row.name), "value-of-" + std::string(row.name));
  }
  // The .disabled marker pauses the operator id; the listing below still shows a paused value.
  put("gateway/TELEGRAM_OPERATOR_ID.disabled", "1");
  auto values = call("gateway_values");
  ASSERT_TRUE(values) << values.error().dump();
  // Expected number of gateway values returned once the whole catalogue is stored.
  EXPECT_EQ(values->size(), 34u);
  EXPECT_EQ((*values)["TELEGRAM_OPERATOR_ID"], "value-of-TELEGRAM_OPERATOR_ID");  // paused, still shown
  // No returned name may look like a token, password or secret, whatever the catalogue holds.
  for (const auto& [name, value] : values->items()) {
    EXPECT_EQ(name.find("TOKEN"), std::string::npos);
    EXPECT_EQ(name.find("PASSWORD"), std::string::npos);
    EXPECT_EQ(name.find("SECRET"), std::string::npos);
  }

  // Storing the empty string drops the name from the listing rather than showing an empty entry.
  put("gateway/TELEGRAM_OPERATOR_ID", "");
  values = call("gateway_values");
  ASSERT_TRUE(values);
  EXPECT_FALSE(values->contains("TELEGRAM_OPERATOR_ID"));
}

TEST_F(SecretTest, AnOwnUnpausedVoiceKeyNeedsNoNetwork) {
  put("voice/VOICE_GEMINI_API_KEY", "own");
  EXPECT_EQ(shown(call("voice_live_prepare")), answer(true));
  // The answer stays true with the stored session deleted, so an own key skips the session check
  // as well as the token request and the config push.
  ASSERT_TRUE(secrets::vault_delete_transactional("app/AUTH_SESSION_TOKEN"));
  EXPECT_EQ(shown(call("voice_live_prepare")), answer(true));  // no session gate
  EXPECT_TRUE(stub.requests_to(kTokenPath).empty());
  EXPECT_TRUE(core.config_bodies().empty());
}

TEST_F(SecretTest, VoiceTokenReplies) {
  put("voice/VOICE_GEMINI_API_KEY", "own");
  // The paused key is ignored, so preparation must fetch a token through the ready core.
  put("voice/VOICE_GEMINI_API_KEY.disabled", "1");  // paused: as if no key were stored
  make_core_ready();
  struct Case {
    StubReply reply;
    std::string expected;
  };
  const std::string prefix = "auth_tokens/";
  // Token rule traced by the cases: a 200 JSON reply whose token is a string starting with
  // auth_tokens/ followed by at most 500 characters. The bare prefix and 500 trailing characters
  // pass; 501 characters, another prefix, a number, a non-JSON body and a 403 all answer false.
  const std::vector<Case> cases = {
      {StubReply::json(200, {{"token", prefix}}), answer(true)},
      {StubReply::json(200, {{"token", prefix + std::string(500, 'x')}}), answer(true)},
      {StubReply::json(200, {{"token", prefix + std::string(501, 'x')}}), answer(false)},
      {StubReply::json(200, {{"token", "tokens/abcdefgh"}}), answer(false)},
      {StubReply::json(200, {{"token", 12}}), answer(false)},
      {StubReply::raw(200, "not json"), answer(false)},
      {StubReply::json(403, {{"token", prefix + "x"}}), answer(false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.body);
    stub.push(kTokenPath, c.reply);
    EXPECT_EQ(shown(call("voice_live_prepare")), c.expected);
  }
  const auto requests = stub.requests_to(kTokenPath);
  ASSERT_EQ(requests.size(), cases.size());
  // The token request sends the session token as its JSON body.
  EXPECT_EQ(requests.front().body, R"({"token":"session-token-for-tests"})");
  const std::vector<std::string> bodies = {
      R"({"set":[{"scope":"voice","values":{"VOICE_GEMINI_API_KEY":"auth_tokens/","VOICE_GEMINI_MODEL":"gemini-3.5-transcribe-live"}}]})",
      R"({"set":[{"scope":"voice","values":{"VOICE_GEMINI_API_KEY":"auth_tokens/)" + std::string(500, 'x') +
          R"(","VOICE_GEMINI_MODEL":"gemini-3.5-transcribe-live"}}]})"};
  // Only the two accepted tokens were pushed as runtime config, each together with the voice
  // model; rejected replies push nothing.
  EXPECT_EQ(core.config_bodies(), bodies);
  // The pushed tokens never reach the audit text.
  EXPECT_EQ(audit_text().find("auth_tokens/"), std::string::npos);

  // Only a refused push is an error.
  core.refuse_next_configs({500});
  stub.push(kTokenPath, StubReply::json(200, {{"token", prefix + "y"}}));
  // A refused push becomes an error naming the HTTP status, unlike a refused token, which only
  // answers false.
  EXPECT_EQ(shown(call("voice_live_prepare")), error("runtime config rejected (HTTP 500)"));
}

TEST_F(SecretTest, VoiceWithoutCoreOrSessionAnswersFalse) {
  EXPECT_EQ(shown(call("voice_live_prepare")), answer(false));  // no core ready
  make_core_ready();
  ASSERT_TRUE(secrets::vault_delete_transactional("app/AUTH_SESSION_TOKEN"));
  EXPECT_EQ(shown(call("voice_live_prepare")), answer(false));  // no session
  // Both refusals happen before any token request is made.
  EXPECT_TRUE(stub.requests_to(kTokenPath).empty());
}

}  // namespace
}  // namespace corvane::test
