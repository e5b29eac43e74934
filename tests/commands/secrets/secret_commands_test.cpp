// The secret commands through the dispatcher: refusals, saves, deletes, pauses
// and what a ready core receives after each.
#include <string>
#include <vector>

#include "secret_harness.hpp"
#include "support/vault_key_faults.hpp"

namespace corvane::test {
namespace {

using nlohmann::json;

// Builds the arguments for secret_set_many: one scope and a map of names to values.
json many(std::string_view scope, json values) { return {{"scope", scope}, {"values", std::move(values)}}; }

// Builds count distinct names from NAME_0 upward, none of them accepted credential names. This
// lets a row test the count limit apart from the name check.
json gateway_values(std::size_t count) {
  json values = json::object();
  for (std::size_t i = 0; i < count; ++i) values["NAME_" + std::to_string(i)] = "v";
  return values;
}

// The rows show the order of checks. An empty value is refused and an unknown scope is named. The
// portfolio scope is sent to the broker form even with an empty map. Then come the empty map, more
// than 64 entries, the first unaccepted name, and an empty value under an accepted name.
TEST_F(SecretTest, RefusalsComeInOrderAndChangeNothing) {
  struct Case {
    std::string command;
    json args;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"secret_set", {{"scope", "gateway"}, {"name", "EMAIL_PASSWORD"}, {"value", ""}}, "empty secret name or value"},
      {"secret_set", {{"scope", "nope"}, {"name", "X"}, {"value", "v"}}, "unknown secret scope 'nope'"},
      {"secret_set_many",
       many("portfolio", json::object()),
       "Zerodha credentials are entered in the secure Zerodha form (Settings \u203a Connections \u203a Broker)."},
      {"secret_set_many", many("gateway", json::object()), "empty secret map"},
      {"secret_set_many", many("gateway", gateway_values(65)), "too many secrets"},
      // 64 entries pass the count; the first unknown name then ends the save.
      {"secret_set_many", many("gateway", gateway_values(64)), "gateway/NAME_0 is not an accepted credential name"},
      {"secret_set_many", many("gateway", {{"EMAIL_IMAP_HOST", ""}}), "empty secret name or value"},
  };
  for (const auto& c : cases) {
    // Only the first 120 characters of the arguments are traced, since the 64- and 65-entry maps
    // are long.
    SCOPED_TRACE(c.command + " " + c.args.dump().substr(0, 120));
    EXPECT_EQ(shown(call(c.command, c.args)), error(c.expected));
  }
  // None of the refusals stored the value or wrote a config_saved audit entry.
  EXPECT_EQ(stored("gateway/EMAIL_PASSWORD"), std::nullopt);
  EXPECT_EQ(audit_count("config_saved"), 0u);
}

// With a ready core, pausing the voice key keeps it stored and reports it present but disabled. It
// audits key_paused, sends the core a drop naming both the key and its model followed by an empty
// set, and raises one change event.
TEST_F(SecretTest, PausingAVoiceKeyIsReportedAuditedAndDroppedByAReadyCore) {
  put("voice/VOICE_GEMINI_API_KEY", "own-voice-key");
  make_core_ready();
  EXPECT_EQ(shown(call("secret_set_enabled",
                       {{"scope", "voice"}, {"name", "VOICE_GEMINI_API_KEY"}, {"enabled", false}})),
            answer(nullptr));
  EXPECT_EQ(shown(call("secret_status", {{"scope", "voice"}, {"names", {"VOICE_GEMINI_API_KEY"}}})),
            answer(json::parse(
                R"({"scope":"voice","secrets":[{"enabled":false,"name":"VOICE_GEMINI_API_KEY","present":true}]})")));
  EXPECT_NE(audit_text().find(" key_paused voice/VOICE_GEMINI_API_KEY\n"), std::string::npos);
  const std::vector<std::string> bodies = {R"({"drop":{"voice":["VOICE_GEMINI_API_KEY","VOICE_GEMINI_MODEL"]}})",
                                           R"({"set":[]})"};
  EXPECT_EQ(core.config_bodies(), bodies);
  EXPECT_EQ(changed_events(), 1u);
}

// Pausing accepts any catalogued name, including the session token and a portfolio name. A name
// whose case differs from the catalogue is refused.
TEST_F(SecretTest, SetEnabledChecksCatalogueMembershipOnly) {
  struct Case {
    std::string scope, name;
    bool enabled;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"app", "AUTH_SESSION_TOKEN", false, answer(nullptr)},
      {"portfolio", "ZERODHA_KITE_PINNED_USER_ID", false, answer(nullptr)},
      {"gateway", "email_password", false, error("gateway/email_password is not an accepted credential name")},
      {"gateway", "TELEGRAM_OPERATOR_ID", true, answer(nullptr)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scope + "/" + c.name);
    EXPECT_EQ(shown(call("secret_set_enabled", {{"scope", c.scope}, {"name", c.name}, {"enabled", c.enabled}})),
              c.expected);
  }
  EXPECT_EQ(audit_count("key_resumed"), 1u);  // never paused, resumed all the same
  EXPECT_EQ(changed_events(), 0u);             // no core ready: nothing sent, nothing emitted
  EXPECT_TRUE(core.config_bodies().empty());
}

// Saving over a paused name writes the value and leaves the .disabled marker in place. It is
// audited as config_saved for the scope. With no ready core, nothing is sent and no change event
// is raised.
TEST_F(SecretTest, SavingAPausedNameKeepsItPausedAndWithoutACoreSendsNothing) {
  put("gateway/TELEGRAM_OPERATOR_ID.disabled", "1");
  EXPECT_EQ(shown(call("secret_set", {{"scope", "gateway"}, {"name", "TELEGRAM_OPERATOR_ID"}, {"value", "42"}})),
            answer(nullptr));
  EXPECT_EQ(stored("gateway/TELEGRAM_OPERATOR_ID"), "42");
  EXPECT_EQ(stored("gateway/TELEGRAM_OPERATOR_ID.disabled"), "1");
  EXPECT_NE(audit_text().find(" config_saved gateway\n"), std::string::npos);
  EXPECT_EQ(changed_events(), 0u);
  EXPECT_TRUE(core.config_bodies().empty());
}

// Provider a is active with a key and base URL. The steps check that a switch needs the new
// provider's key, that Codex needs approval, and what an approved switch removes.
TEST_F(SecretTest, ProviderSwitchesAndTheCodexApproval) {
  put("llm/LLM_PROVIDER", "a");
  put("llm/LLM_API_KEY", "sk-a");
  put("llm/LLM_BASE_URL", "https://a.example/");
  make_core_ready();

  EXPECT_EQ(shown(call("secret_set_many", many("llm", {{"LLM_PROVIDER", "b"}}))),
            error("A provider switch requires that provider's own key."));
  // The refused switch leaves LLM_PROVIDER as it was.
  EXPECT_EQ(stored("llm/LLM_PROVIDER"), "a");

  core.set_codex_status("pending");
  EXPECT_EQ(shown(call("secret_set_many", many("llm", {{"LLM_PROVIDER", "codex"}}))),
            error("Complete ChatGPT approval before activating Codex."));
  EXPECT_EQ(stored("llm/LLM_API_KEY"), "sk-a");

  // Once approved, the switch drops the llm key and base URL both in the store and at the core,
  // and sets only the provider.
  core.set_codex_status("approved");
  EXPECT_EQ(shown(call("secret_set_many", many("llm", {{"LLM_PROVIDER", "codex"}}))), answer(nullptr));
  EXPECT_EQ(stored("llm/LLM_API_KEY"), std::nullopt);
  EXPECT_EQ(stored("llm/LLM_BASE_URL"), std::nullopt);
  EXPECT_EQ(stored("llm-provider/a"), "sk-a");  // the old key stays the provider's own
  const std::vector<std::string> bodies = {
      R"({"drop":{"llm":["LLM_API_KEY","LLM_BASE_URL"]},"set":[{"scope":"llm","values":{"LLM_PROVIDER":"codex"}}]})"};
  EXPECT_EQ(core.config_bodies(), bodies);

  // Other llm saves while Codex is in effect need the approval too.
  core.set_codex_status("expired");
  // With Codex active, an llm save is refused when approval has expired, even for a setting other
  // than the provider.
  EXPECT_EQ(shown(call("secret_set", {{"scope", "llm"}, {"name", "LLM_MODEL"}, {"value", "m"}})),
            error("Complete ChatGPT approval before activating Codex."));
}

// Each llm save rehydrates the core with the whole llm scope, as the three bodies show.
TEST_F(SecretTest, BaseUrlFollowsTheProviderAndKeysAreStoredTrimmedInBothPlaces) {
  put("llm/LLM_PROVIDER", "a");
  put("llm/LLM_API_KEY", "sk-a");
  put("llm/LLM_BASE_URL", "https://a.example/");
  make_core_ready();

  // A model change alone leaves a's base URL in place.
  EXPECT_EQ(shown(call("secret_set", {{"scope", "llm"}, {"name", "LLM_MODEL"}, {"value", "m1"}})), answer(nullptr));
  EXPECT_EQ(stored("llm/LLM_BASE_URL"), "https://a.example/");

  // The key " sk-x\n" is trimmed to "sk-x" in both the llm scope and a's own entry.
  EXPECT_EQ(shown(call("secret_set", {{"scope", "llm"}, {"name", "LLM_API_KEY"}, {"value", " sk-x\n"}})),
            answer(nullptr));
  EXPECT_EQ(stored("llm/LLM_API_KEY"), "sk-x");
  EXPECT_EQ(stored("llm-provider/a"), "sk-x");

  // Switching to b with its key drops a's base URL and adds b after a in the index. The third body
  // drops LLM_BASE_URL and sets b's key, keeping the model.
  EXPECT_EQ(shown(call("secret_set_many", many("llm", {{"LLM_PROVIDER", "b"}, {"LLM_API_KEY", "sk-b"}}))),
            answer(nullptr));
  EXPECT_EQ(stored("llm/LLM_BASE_URL"), std::nullopt);
  EXPECT_EQ(stored("llm-provider/_index"), "a,b");
  const std::vector<std::string> bodies = {
      R"({"set":[{"scope":"llm","values":{"LLM_API_KEY":"sk-a","LLM_BASE_URL":"https://a.example/","LLM_MODEL":"m1","LLM_PROVIDER":"a"}}]})",
      R"({"set":[{"scope":"llm","values":{"LLM_API_KEY":"sk-x","LLM_BASE_URL":"https://a.example/","LLM_MODEL":"m1","LLM_PROVIDER":"a"}}]})",
      R"({"drop":{"llm":["LLM_BASE_URL"]},"set":[{"scope":"llm","values":{"LLM_API_KEY":"sk-b","LLM_MODEL":"m1","LLM_PROVIDER":"b"}}]})"};
  EXPECT_EQ(core.config_bodies(), bodies);
}

// Seeds a voice key with its model, a pause marker for a host that has no value, and a portfolio
// secret, then deletes each row with a ready core.
TEST_F(SecretTest, DeleteCases) {
  put("voice/VOICE_GEMINI_API_KEY", "vk");
  put("voice/VOICE_GEMINI_MODEL", "my-model");
  put("gateway/EMAIL_IMAP_HOST.disabled", "1");
  put("portfolio/ZERODHA_KITE_API_SECRET", "s");
  make_core_ready();

  struct Case {
    std::string scope, name, expected;
    std::vector<std::string> bodies;
  };
  // The paused host answers false since nothing was stored, yet its drop is sent and its marker
  // removed. The portfolio secret answers true with no drop. The access token must go through
  // Disconnect. The voice key's drop also names its model, though the stored model survives. An
  // empty name is refused.
  const std::vector<Case> cases = {
      {"gateway", "EMAIL_IMAP_HOST", answer(false), {R"({"drop":{"gateway":["EMAIL_IMAP_HOST"]}})"}},
      {"portfolio", "ZERODHA_KITE_API_SECRET", answer(true), {}},
      {"portfolio", "PORTFOLIO_KITE_ACCESS_TOKEN", error("Use Disconnect to end the Zerodha session."), {}},
      {"voice",
       "VOICE_GEMINI_API_KEY",
       answer(true),
       {R"({"drop":{"voice":["VOICE_GEMINI_API_KEY","VOICE_GEMINI_MODEL"]}})"}},
      {"gateway", "", error("gateway/ is not an accepted credential name"), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scope + "/" + c.name);
    // Bodies from earlier rows are counted so that each row compares only the ones it caused.
    const auto before = core.config_bodies().size();
    EXPECT_EQ(shown(call("secret_delete", {{"scope", c.scope}, {"name", c.name}})), c.expected);
    auto bodies = core.config_bodies();
    bodies.erase(bodies.begin(), bodies.begin() + static_cast<std::ptrdiff_t>(before));
    // Every successful delete rehydrates after its drop.
    if (c.expected.starts_with("answer")) {
      ASSERT_FALSE(bodies.empty());
      EXPECT_TRUE(bodies.back().starts_with(R"({"set":[)")) << bodies.back();
      bodies.pop_back();
    }
    EXPECT_EQ(bodies, c.bodies);
  }
  EXPECT_EQ(stored("gateway/EMAIL_IMAP_HOST.disabled"), std::nullopt);
  EXPECT_EQ(stored("voice/VOICE_GEMINI_MODEL"), "my-model");

  // While an access token is stored, the portfolio API key cannot be deleted.
  put("portfolio/PORTFOLIO_KITE_ACCESS_TOKEN", "t");
  EXPECT_EQ(shown(call("secret_delete", {{"scope", "portfolio"}, {"name", "PORTFOLIO_KITE_API_KEY"}})),
            error("Disconnect Zerodha before removing its API key or secret."));
}

// Deleting the active provider's llm key also removes its llm-provider entry and its place in the
// index, leaving q. LLM_PROVIDER stays.
TEST_F(SecretTest, DeletingTheLlmKeyRemovesTheProvidersOwnKey) {
  put("llm/LLM_PROVIDER", "p");
  put("llm/LLM_API_KEY", "sk-p");
  put("llm-provider/p", "sk-p");
  put("llm-provider/q", "sk-q");
  put("llm-provider/_index", "p,q");
  EXPECT_EQ(shown(call("secret_delete", {{"scope", "llm"}, {"name", "LLM_API_KEY"}})), answer(true));
  EXPECT_EQ(stored("llm/LLM_API_KEY"), std::nullopt);
  EXPECT_EQ(stored("llm-provider/p"), std::nullopt);
  EXPECT_EQ(stored("llm-provider/_index"), "q");
  EXPECT_EQ(stored("llm/LLM_PROVIDER"), "p");
}

// The core refuses each call after the vault commit. The local change stands, the failure is
// audited, and the command reports an error.
TEST_F(SecretTest, RefusalsAfterTheCommitKeepTheChange) {
  put("gateway/EMAIL_IMAP_HOST", "imap.example.com");
  make_core_ready();
  core.refuse_next_configs({500});
  EXPECT_EQ(shown(call("secret_delete", {{"scope", "gateway"}, {"name", "EMAIL_IMAP_HOST"}})),
            error("credential deleted locally but the running core refused to release it: runtime config rejected "
                  "(HTTP 500)"));
  EXPECT_EQ(stored("gateway/EMAIL_IMAP_HOST"), std::nullopt);
  EXPECT_NE(audit_text().find(" drop_failed gateway/EMAIL_IMAP_HOST\n"), std::string::npos);
  EXPECT_EQ(core.config_bodies().size(), 1u);  // no rehydration

  // A refused rehydration after a save keeps the new value and audits rehydrate_failed.
  core.refuse_next_configs({503});
  EXPECT_EQ(shown(call("secret_set", {{"scope", "gateway"}, {"name", "EMAIL_IMAP_HOST"}, {"value", "h"}})),
            error("the running core rejected the new credentials: runtime config rejected (HTTP 503)"));
  EXPECT_EQ(stored("gateway/EMAIL_IMAP_HOST"), "h");
  EXPECT_EQ(audit_count("rehydrate_failed"), 1u);

  // A refused pause keeps the marker and raises no change event.
  core.refuse_next_configs({500});
  EXPECT_EQ(shown(call("secret_set_enabled", {{"scope", "gateway"}, {"name", "EMAIL_IMAP_HOST"}, {"enabled", false}})),
            error("paused here, but the running core kept the key until it restarts: runtime config rejected (HTTP "
                  "500)"));
  EXPECT_EQ(stored("gateway/EMAIL_IMAP_HOST.disabled"), "1");
  EXPECT_EQ(changed_events(), 0u);
}

// Only a 200 takes the configuration: a 500 and an empty 204 (no length, as the
// core's replies must carry one) are both refusals, and neither leaves the
// command waiting for a body: the stub keeps the 204's connection open, so a
// wait would end in the deadline's error instead of the refusal.
TEST_F(SecretTest, OnlyAnOkTakesTheRuntimeConfiguration) {
  make_core_ready();
  // A 500 is reported by its status. A 204 without a length is refused for that reason alone.
  const std::vector<std::pair<int, std::string>> rows = {
      {500, "runtime config rejected (HTTP 500)"},
      {204, "Core response has no bounded length."},
  };
  for (const auto& [status, refusal] : rows) {
    core.refuse_next_configs({status});
    EXPECT_EQ(shown(call("secret_set", {{"scope", "gateway"}, {"name", "EMAIL_IMAP_HOST"}, {"value", "h"}})),
              error("the running core rejected the new credentials: " + refusal))
        << status;
    // The value stays saved after either refusal.
    EXPECT_EQ(stored("gateway/EMAIL_IMAP_HOST"), "h") << status;
  }
  // Each refused row leaves one rehydrate_failed entry.
  EXPECT_EQ(audit_count("rehydrate_failed"), 2u);
  EXPECT_EQ(changed_events(), 0u);
}

// Pausing or resuming is one vault transaction: when it fails, the marker is as
// it was, nothing is audited or sent to the core, and the page hears no change.
TEST_F(SecretTest, AFailedPauseOrResumeChangesNothing) {
  // A vault whose writes and deletes can be refused per key. The session token and host value are
  // seeded in it directly.
  KeyFaultVault vault;
  vault.put("app/AUTH_SESSION_TOKEN", "tok-1");
  vault.put("gateway/EMAIL_IMAP_HOST", "imap.example.com");
  make_core_ready();
  const auto configs_before = core.config_bodies().size();

  // Refusing the marker's write makes the pause fail with a vault error and leaves no marker.
  vault.refuse_writes_of("gateway/EMAIL_IMAP_HOST.disabled");
  const auto paused =
      call("secret_set_enabled", {{"scope", "gateway"}, {"name", "EMAIL_IMAP_HOST"}, {"enabled", false}});
  ASSERT_FALSE(paused) << shown(paused);
  EXPECT_TRUE(paused.error().get<std::string>().starts_with("vault operation failed: ")) << shown(paused);
  EXPECT_EQ(vault.value("gateway/EMAIL_IMAP_HOST.disabled"), std::nullopt);

  // With everything allowed again, the marker is seeded and its delete refused, so the resume
  // fails and the marker stays.
  vault.allow_everything();
  vault.put("gateway/EMAIL_IMAP_HOST.disabled", "1");
  vault.refuse_deletes_of("gateway/EMAIL_IMAP_HOST.disabled");
  const auto resumed =
      call("secret_set_enabled", {{"scope", "gateway"}, {"name", "EMAIL_IMAP_HOST"}, {"enabled", true}});
  ASSERT_FALSE(resumed) << shown(resumed);
  EXPECT_TRUE(resumed.error().get<std::string>().starts_with("vault operation failed: ")) << shown(resumed);
  EXPECT_EQ(vault.value("gateway/EMAIL_IMAP_HOST.disabled"), "1");

  // Neither failure is audited, sent to the core or announced to the page.
  EXPECT_EQ(audit_count("key_paused"), 0u);
  EXPECT_EQ(audit_count("key_resumed"), 0u);
  EXPECT_EQ(core.config_bodies().size(), configs_before);
  EXPECT_EQ(changed_events(), 0u);
}

// With the session token deleted, each listed command is refused with the sign-in message.
TEST_F(SecretTest, SignedOutEveryCommandAnswersTheGate) {
  ASSERT_TRUE(secrets::vault_delete_transactional("app/AUTH_SESSION_TOKEN"));
  for (const auto& [name, args] : std::vector<std::pair<std::string, json>>{
           {"secret_status", {{"scope", "voice"}, {"names", json::array()}}},
           {"secret_set", {{"scope", "gateway"}, {"name", "EMAIL_IMAP_HOST"}, {"value", "h"}}},
           {"secret_delete", {{"scope", "gateway"}, {"name", "EMAIL_IMAP_HOST"}}},
           {"secret_set_enabled", {{"scope", "gateway"}, {"name", "EMAIL_IMAP_HOST"}, {"enabled", true}}},
           {"gateway_values", json::object()},
           {"llm_provider_keys", json::object()},
           {"swift_import_status", json::object()},
           {"swift_keychain_import", json::object()}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(shown(call(name, args)), error("Sign in before using the research core."));
  }
  // swift_import is outside the gate: signed out, it still answers null.
  EXPECT_EQ(shown(call("swift_import")), answer(nullptr));
}

}  // namespace
}  // namespace corvane::test
