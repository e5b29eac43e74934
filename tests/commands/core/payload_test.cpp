// The hydration payload read from the test keyring, the drop merge, and the
// rehydration of a running core after a vault change.
#include "core_host_harness.hpp"
#include "core/api/core_rehydration.hpp"
#include "secrets/runtime_config.hpp"

namespace corvane::test {
namespace {

using nlohmann::json;

// Checks the runtime config built from the test keyring: which stored names reach the core, under
// which scope, and when a drop list is sent instead. It also covers merging drop lists, turning an
// approval reply from the core into a status, and rehydrating a core after the vault changes. Each
// table case starts from an empty keyring, stores its entries, builds the payload and compares the
// dumped JSON. nlohmann::json keeps object keys sorted, so "drop" comes before "set" and value
// names print alphabetically, while arrays keep their order. The rehydration test shows that
// nothing is sent until a core has been started.
TEST_F(CoreHostTest, PayloadSendsOnlyVisibleUnpausedNames) {
  // One keyring state: the "scope/NAME" entries to store and the exact payload JSON expected from
  // them.
  struct Case {
    std::vector<std::pair<std::string, std::string>> stored;
    std::string expected;
  };
  // Reading the cases: a model stored alone, or a key paused by its ".disabled" entry, gives an
  // empty set. A voice key alone also brings in the default model value. A ".disabled" entry
  // pauses its name even when its value is empty. A portfolio name outside the visible set is left
  // out. The app-scope retire-pending flag replaces the stored portfolio values with a drop of
  // both portfolio names.
  const std::vector<Case> cases = {
      {{}, R"({"set":[]})"},
      {{{"voice/VOICE_GEMINI_MODEL", "m"}}, R"({"set":[]})"},
      {{{"voice/VOICE_GEMINI_MODEL", "m"}, {"voice/VOICE_GEMINI_API_KEY", "g"}, {"voice/VOICE_GEMINI_API_KEY.disabled", "1"}},
       R"({"set":[]})"},
      {{{"voice/VOICE_GEMINI_API_KEY", "g"}},
       R"({"set":[{"scope":"voice","values":{"VOICE_GEMINI_API_KEY":"g","VOICE_GEMINI_MODEL":"gemini-3.5-transcribe-live"}}]})"},
      {{{"llm/LLM_MODEL", "x"}, {"llm/LLM_MODEL.disabled", ""}, {"llm/LLM_API_KEY", "k"}},
       R"({"set":[{"scope":"llm","values":{"LLM_API_KEY":"k"}}]})"},
      {{{"portfolio/ZERODHA_KITE_API_SECRET", "s"}, {"portfolio/PORTFOLIO_KITE_API_KEY", "a"}},
       R"({"set":[{"scope":"portfolio","values":{"PORTFOLIO_KITE_API_KEY":"a"}}]})"},
      {{{"portfolio/PORTFOLIO_KITE_API_KEY", "a"}, {"portfolio/PORTFOLIO_KITE_ACCESS_TOKEN", "t"},
        {"app/AUTH_ZERODHA_RETIRE_PENDING", "1"}},
       R"({"drop":{"portfolio":["PORTFOLIO_KITE_API_KEY","PORTFOLIO_KITE_ACCESS_TOKEN"]},"set":[]})"},
      {{{"app/AUTH_ZERODHA_RETIRE_PENDING", "1"}, {"llm/LLM_PROVIDER", "openai"}},
       R"({"drop":{"portfolio":["PORTFOLIO_KITE_API_KEY","PORTFOLIO_KITE_ACCESS_TOKEN"]},"set":[{"scope":"llm","values":{"LLM_PROVIDER":"openai"}}]})"},
  };
  // Every case must begin from an empty keyring, so that entries from an earlier case cannot leak
  // into a later payload.
  for (const auto& c : cases) {
    PrivateKeyring::current().reset();
    secret_service_disconnect();
    // Entries are written as "scope/NAME"; a "NAME.disabled" entry in the same scope pauses NAME.
    for (const auto& [key, value] : c.stored) store(key, value);
    // The result is an expected; on failure its error is printed before the test aborts, instead
    // of dereferencing an empty result.
    const auto payload = secrets::build_runtime_config();
    ASSERT_TRUE(payload) << payload.error().display();
    EXPECT_EQ(payload->dump(), c.expected);
  }
}

// Merging a drop map into a payload, and expanding one name into every name the core must drop
// with it.
TEST(DropMerge, AddsEachNameOnceAfterTheOnesThere) {
  struct Case {
    json payload, drop;
    std::string expected;
  };
  // Expected results: a name repeated in the incoming list is kept once (A,B,A gives A,B). Names
  // already in the payload stay first, and new ones follow them, so K plus X,K gives K,X. A new
  // scope is added as its own key. If the incoming drop is not an object, or the payload's "drop"
  // is not an object, the payload is left as it was.
  const std::vector<Case> cases = {
      {{{"set", json::array()}}, {{"llm", {"A", "B", "A"}}}, R"({"drop":{"llm":["A","B"]},"set":[]})"},
      {{{"drop", {{"portfolio", {"K"}}}}}, {{"portfolio", {"X", "K"}}, {"llm", {"A"}}},
       R"({"drop":{"llm":["A"],"portfolio":["K","X"]}})"},
      {{{"set", json::array()}}, json::array({"A"}), R"({"set":[]})"},
      {{{"drop", "odd"}}, {{"llm", {"A"}}}, R"({"drop":"odd"})"},
  };
  // Each case is taken by copy because merge_drop_map changes the payload in place.
  for (auto c : cases) {
    secrets::merge_drop_map(c.payload, c.drop);
    EXPECT_EQ(c.payload.dump(), c.expected);
  }
  // Dropping the voice key also drops the voice model, matching the payload case where the model
  // is only sent together with the key. The LLM key expands to itself alone.
  EXPECT_EQ(secrets::core_drop_names("VOICE_GEMINI_API_KEY"),
            (std::vector<std::string>{"VOICE_GEMINI_API_KEY", "VOICE_GEMINI_MODEL"}));
  EXPECT_EQ(secrets::core_drop_names("LLM_API_KEY"), (std::vector<std::string>{"LLM_API_KEY"}));
}

// Converts an HTTP status and JSON reply from the core into an approval status or an error text.
TEST(CodexApproval, JudgesTheCoresReply) {
  struct Case {
    std::uint16_t status;
    json data;
    std::string expected;
  };
  // Renders a result as "status expiry message". A missing expiry or message shows as "-", and an
  // error shows as "error <text>". std::to_string formats the numeric expiry with six decimals, so
  // 5 becomes "5.000000".
  const auto shown = [](const std::expected<secrets::CodexApproval, std::string>& a) -> std::string {
    if (!a) return "error " + a.error();
    return a->status + " " + (a->expires_at ? std::to_string(*a->expires_at) : "-") + " " + a->message.value_or("-");
  };
  // Any of these gives the generic unavailable error: "ok" false, a status that is not a string,
  // HTTP 500, or an unknown status word. A non-numeric expires_at gives the deadline error
  // instead. Expired and failed replies carry a message telling the user what to do next.
  const std::vector<Case> cases = {
      {200, {{"ok", false}, {"status", "approved"}}, "error Approval status unavailable."},
      {200, {{"ok", true}, {"status", 3}}, "error Approval status unavailable."},
      {500, {{"ok", true}, {"status", "approved"}}, "error Approval status unavailable."},
      {200, {{"ok", true}, {"status", "maybe"}}, "error Approval status unavailable."},
      {200, {{"ok", true}, {"status", "pending"}, {"expires_at", "soon"}}, "error Approval deadline unavailable."},
      {200, {{"ok", true}, {"status", "pending"}, {"expires_at", 5}}, "pending 5.000000 -"},
      {200, {{"ok", true}, {"status", "expired"}}, "expired - Approval expired or needs renewal. Sign in again."},
      {200, {{"ok", true}, {"status", "failed"}}, "failed - Approval could not be completed or saved. Try again."},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(secrets::codex_approval_from_reply(c.status, c.data)), c.expected);
  // Only "approved" passes the approval check; "pending" is refused with a text telling the user
  // to finish approval first.
  EXPECT_TRUE(secrets::require_codex_approval("approved"));
  EXPECT_EQ(secrets::require_codex_approval("pending").error(), "Complete ChatGPT approval before activating Codex.");
}

// Checks that rehydration is a no-op without a running core, and that with a running core it sends
// a merged payload and emits one change event.
TEST_F(CoreHostTest, RehydrationFollowsTheVaultOnlyWhileACoreRuns) {
  CoreHostApp host;
  sign_in(host.host());
  store("llm/LLM_API_KEY", "k");
  auto idle = block_on(host.app()->runtime(), secrets::rehydrate_core_secrets(host.app(), std::nullopt));
  EXPECT_TRUE(idle);
  EXPECT_EQ(host.count("secrets://changed"), 0u);

  // shown renders a successful null answer as "answer null", which means the core is ready.
  ASSERT_EQ(shown(host.call("core_ensure_started")), "answer null");
  store("llm/LLM_MODEL", "m");
  const json drop = {{"llm", {"LLM_BASE_URL"}}};
  // The drop passed in is merged into the freshly built payload, so one request carries both the
  // names to drop and the current values.
  auto sent = block_on(host.app()->runtime(), secrets::rehydrate_core_secrets(host.app(), drop));
  EXPECT_TRUE(sent) << sent.error();
  EXPECT_EQ(host.count("secrets://changed"), 1u);
  const auto configs = standin_records("runtime-config.jsonl");
  ASSERT_EQ(configs.size(), 2u);
  EXPECT_EQ(configs[1]["body"].dump(),
            R"({"drop":{"llm":["LLM_BASE_URL"]},"set":[{"scope":"llm","values":{"LLM_API_KEY":"k","LLM_MODEL":"m"}}]})");
}

}  // namespace
}  // namespace corvane::test
