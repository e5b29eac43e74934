// The provider rules on a plain map store, and the provider commands through
// the dispatcher.
#include <map>
#include <string>
#include <vector>

#include "secret_harness.hpp"
#include "secrets/llm_provider_changes.hpp"
#include "secrets/llm_providers.hpp"

namespace corvane::test {
namespace {

using nlohmann::json;

// A SecretStore over a std::map, so the provider rules can run and their writes be inspected
// without a keyring. Its get answers an empty optional for an absent key, and set and remove never
// fail, so any error a test sees comes from the rule under test.
class MapStore final : public secrets::SecretStore {
 public:
  explicit MapStore(std::map<std::string, std::string> values = {}) : values(std::move(values)) {}
  std::expected<std::optional<std::string>, std::string> get(std::string_view key) override {
    const auto found = values.find(std::string(key));
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
  std::expected<void, std::string> set(std::string_view key, std::string_view value) override {
    values[std::string(key)] = std::string(value);
    return {};
  }
  // Erasing an absent key is a no-op that still reports success.
  std::expected<void, std::string> remove(std::string_view key) override {
    values.erase(std::string(key));
    return {};
  }
  // Public so a test can seed entries before a call and compare the whole map afterwards.
  std::map<std::string, std::string> values;
};

// The cases pin the id rule: at most 40 characters, so 40 'a's pass and 41 fail. "a_" and "9a"
// pass but "_a" fails. Uppercase, a hyphen and the empty id fail. Whitespace is not trimmed, so "
// a" and "a " fail too.
TEST(ProviderIds, TheIdRuleIsExactAndUntrimmed) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {std::string(40, 'a'), true}, {std::string(41, 'a'), false}, {"_a", false},  {"a_", true},
      {"9a", true},                 {"aB", false},                 {" a", false},  {"a ", false},
      {"", false},                  {"a-b", false},                {"codex", true}};
  // The id is quoted in the failure message so the whitespace cases can be told apart.
  for (const auto& [id, valid] : cases) EXPECT_EQ(secrets::is_valid_provider_id(id), valid) << "'" << id << "'";
}

// The stored LLM_PROVIDER is trimmed before the id check, so " a\n" reads as "a". A stored value
// that fails the check, like "A", gives way to the fallback, which is itself trimmed (" c " gives
// "c"). With no fallback the result is empty rather than an error.
TEST(ProviderIds, TheStoredProviderIsTrimmedAndAnInvalidOneFallsBackToTheDefault) {
  struct Case {
    std::optional<std::string> stored, fallback, expected;
  };
  const std::vector<Case> cases = {
      {" a\n", std::nullopt, "a"},
      {"A", "b", "b"},
      {"A", std::nullopt, std::nullopt},
      {std::nullopt, " c ", "c"},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    MapStore store;
    // Rows with no stored value leave the key absent instead of writing an empty string.
    if (c.stored) store.values["llm/LLM_PROVIDER"] = *c.stored;
    const auto provider = secrets::current_llm_provider(store, c.fallback);
    // The map store never fails, so the call must succeed and only its value varies.
    ASSERT_TRUE(provider);
    EXPECT_EQ(*provider, c.expected);
  }
}

// Reading "a,,b,a, c" gives a then b. The empty entry is skipped, the second a is dropped as a
// repeat, and " c" fails the untrimmed id rule.
TEST(ProviderIndex, ReadsValidIdsOnceInFirstOrderAndIsDeletedWhenEmpty) {
  MapStore store(std::map<std::string, std::string>{{"llm-provider/_index", "a,,b,a, c"}});
  EXPECT_EQ(secrets::read_llm_provider_index(store), (std::vector<std::string>{"a", "b"}));

  MapStore keys;
  // Staging appends each new id to the index in call order, so b then a gives "b,a". It stores the
  // key trimmed, so " kb " becomes "kb".
  ASSERT_TRUE(secrets::stage_llm_provider_key(keys, "b", " kb "));
  ASSERT_TRUE(secrets::stage_llm_provider_key(keys, "a", "ka"));
  EXPECT_EQ(keys.values["llm-provider/_index"], "b,a");
  EXPECT_EQ(keys.values["llm-provider/b"], "kb");
  ASSERT_TRUE(secrets::stage_llm_provider_removal(keys, "b"));
  EXPECT_EQ(keys.values["llm-provider/_index"], "a");
  // Removing the last id deletes the index entry itself rather than leaving an empty string.
  ASSERT_TRUE(secrets::stage_llm_provider_removal(keys, "a"));
  EXPECT_FALSE(keys.values.contains("llm-provider/_index"));
  // An invalid id is named in the refusal. A key that is only whitespace counts as empty once
  // trimmed.
  EXPECT_EQ(secrets::stage_llm_provider_key(keys, "B", "k"), std::unexpected(std::string("'B' is not a provider id.")));
  EXPECT_EQ(secrets::stage_llm_provider_key(keys, "b", " \t"), std::unexpected(std::string("empty key")));
}

// Each row stages a batch of llm changes, named without the scope prefix. It expects either the
// names the caller must drop or a refusal, and then the whole store afterwards.
TEST(ProviderSettings, StagingRules) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> before;
    std::map<std::string, std::string> changes;
    std::expected<std::vector<std::string>, std::string> drops;
    std::map<std::string, std::string> after;
  };
  // Provider a is active with a key and base URL but has no entry of its own under llm-provider. A
  // successful staging therefore also backfills llm-provider/a and an index of "a", as the model
  // row shows.
  const std::map<std::string, std::string> a_active = {
      {"llm/LLM_PROVIDER", "a"}, {"llm/LLM_API_KEY", "ka"}, {"llm/LLM_BASE_URL", "u"}};
  // Traced rows: a switch to b with no key is refused, and a model change keeps a's base URL.
  // Switching to codex drops both key and base URL and ignores the key passed with it, while a's
  // own copy stays. Switching to b with " kb\n" stores "kb" in both places, drops a's base URL and
  // extends the index to "a,b". With no provider, the key is stored as received and nothing is
  // written under llm-provider.
  const std::vector<Case> cases = {
      {"switch without a key", a_active, {{"LLM_PROVIDER", "b"}},
       std::unexpected(std::string("A provider switch requires that provider's own key.")), {}},
      {"unknown provider", a_active, {{"LLM_PROVIDER", "B"}}, std::unexpected(std::string("Unknown provider.")), {}},
      {"model alone keeps the base URL",
       a_active,
       {{"LLM_MODEL", "m"}},
       std::vector<std::string>{},
       {{"llm/LLM_PROVIDER", "a"}, {"llm/LLM_API_KEY", "ka"}, {"llm/LLM_BASE_URL", "u"}, {"llm/LLM_MODEL", "m"},
        {"llm-provider/a", "ka"}, {"llm-provider/_index", "a"}}},
      {"codex drops key and base URL",
       a_active,
       {{"LLM_PROVIDER", "codex"}, {"LLM_API_KEY", "ignored"}},
       std::vector<std::string>{"LLM_API_KEY", "LLM_BASE_URL"},
       {{"llm/LLM_PROVIDER", "codex"}, {"llm-provider/a", "ka"}, {"llm-provider/_index", "a"}}},
      {"switch with a key and a trimmed copy",
       a_active,
       {{"LLM_PROVIDER", "b"}, {"LLM_API_KEY", " kb\n"}},
       std::vector<std::string>{"LLM_BASE_URL"},
       {{"llm/LLM_PROVIDER", "b"}, {"llm/LLM_API_KEY", "kb"}, {"llm-provider/a", "ka"}, {"llm-provider/b", "kb"},
        {"llm-provider/_index", "a,b"}}},
      {"no owner stores the key as received",
       {},
       {{"LLM_API_KEY", " k "}},
       std::vector<std::string>{},
       {{"llm/LLM_API_KEY", " k "}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MapStore store(c.before);
    EXPECT_EQ(secrets::stage_llm_settings(store, c.changes, std::nullopt), c.drops);
    // A refusal's store is not compared, so those rows leave their after map empty.
    if (c.drops) {
      EXPECT_EQ(store.values, c.after);
    }
  }
}

// Keys are set for b then a, and b is made active by writing LLM_PROVIDER directly. The listing
// follows index order, where b is both first and active.
TEST_F(SecretTest, ProviderKeysListInIndexOrderWithTheActiveFirst) {
  EXPECT_EQ(shown(call("llm_provider_key_set", {{"provider", "b"}, {"key", "kb"}})), answer(nullptr));
  EXPECT_EQ(shown(call("llm_provider_key_set", {{"provider", "a"}, {"key", "ka"}})), answer(nullptr));
  put("llm/LLM_PROVIDER", "b");
  EXPECT_EQ(stored("llm-provider/_index"), "b,a");
  // The wire form sorts members; the rows themselves are in order.
  EXPECT_EQ(shown(call("llm_provider_keys")),
            answer(json::parse(R"([{"active":true,"provider":"b","stored":true},)"
                               R"({"active":false,"provider":"a","stored":true}])")));
  // Dumped directly, the builder keeps the member order provider, stored, active. The a row shows
  // the second flag is stored and the third is active.
  EXPECT_EQ(secrets::provider_key_entries_json({{"b", true, true}, {"a", true, false}}).dump(),
            R"([{"provider":"b","stored":true,"active":true},{"provider":"a","stored":true,"active":false}])");
}

// A key kept only in the llm scope, with no per-provider entry, is copied under llm-provider/p and
// indexed by the listing itself, so this read command writes.
TEST_F(SecretTest, ListingBackfillsALegacyKey) {
  put("llm/LLM_PROVIDER", "p");
  put("llm/LLM_API_KEY", "sk-p");
  EXPECT_EQ(shown(call("llm_provider_keys")), answer(json::parse(R"([{"active":true,"provider":"p","stored":true}])")));
  EXPECT_EQ(stored("llm-provider/p"), "sk-p");
  EXPECT_EQ(stored("llm-provider/_index"), "p");
}

// Rows in order: a key that trims to 16384 bytes passes the check but is refused by the store.
// 16385 bytes fail the check outright, as does a tab or a U+0085 inside the key. codex takes no
// key, and "A" fails the id rule.
TEST_F(SecretTest, KeySetChecks) {
  struct Case {
    std::string provider, key, expected;
  };
  const std::vector<Case> cases = {
      // Within the check's limit but beyond the store's: the transaction restores everything.
      {"a", " " + std::string(16384, 'k') + " ", error("Credential save failed; the previous configuration was restored.")},
      {"a", std::string(16385, 'k'), error("Paste the provider's API key.")},
      {"a", "k\tk", error("Paste the provider's API key.")},
      {"a", "k\u0085k", error("Paste the provider's API key.")},
      {"codex", "k", error("This provider signs in instead of taking a key.")},
      {"A", "k", error("'A' is not a provider id.")},
  };
  for (const auto& c : cases) {
    // Each row is traced by key size, since the long keys cannot usefully be printed.
    SCOPED_TRACE(c.provider + " " + std::to_string(c.key.size()));
    EXPECT_EQ(shown(call("llm_provider_key_set", {{"provider", c.provider}, {"key", c.key}})), c.expected);
  }
  // The 16384-byte key passes the check but not the store's limit: nothing changes.
  EXPECT_EQ(stored("llm-provider/a"), std::nullopt);
  // No refused row leaves an audit entry, including the one that reached the store.
  EXPECT_EQ(audit_count("llm_provider_key_set"), 0u);
}

// With a ready core, a key for an inactive provider is stored without telling the core. A key for
// the active provider is trimmed into llm/LLM_API_KEY and sent.
TEST_F(SecretTest, KeySetForTheActiveProviderRehydrates) {
  put("llm/LLM_PROVIDER", "a");
  make_core_ready();
  EXPECT_EQ(shown(call("llm_provider_key_set", {{"provider", "b"}, {"key", "kb"}})), answer(nullptr));
  EXPECT_TRUE(core.config_bodies().empty());
  EXPECT_EQ(shown(call("llm_provider_key_set", {{"provider", "a"}, {"key", " ka "}})), answer(nullptr));
  EXPECT_EQ(stored("llm/LLM_API_KEY"), "ka");
  EXPECT_EQ(core.config_bodies(),
            std::vector<std::string>{R"({"set":[{"scope":"llm","values":{"LLM_API_KEY":"ka","LLM_PROVIDER":"a"}}]})"});
  // Removing the active provider's key drops LLM_API_KEY from the llm scope and from the core.
  // LLM_PROVIDER is kept and then sent alone.
  EXPECT_EQ(shown(call("llm_provider_remove", {{"provider", "a"}})), answer(nullptr));
  EXPECT_EQ(stored("llm/LLM_API_KEY"), std::nullopt);
  EXPECT_EQ(stored("llm/LLM_PROVIDER"), "a");
  EXPECT_EQ(core.config_bodies().back(),
            R"({"drop":{"llm":["LLM_API_KEY"]},"set":[{"scope":"llm","values":{"LLM_PROVIDER":"a"}}]})");
  EXPECT_EQ(audit_count("llm_provider_removed"), 1u);
}

// Provider a has a stored key and Codex approval is pending, so every row below is refused for its
// own reason. After the loop, nothing may have been written or sent.
TEST_F(SecretTest, ActivationChecks) {
  put("llm-provider/a", "ka");
  put("llm-provider/_index", "a");
  make_core_ready();
  core.set_codex_status("pending");
  struct Case {
    json args;
    std::string expected;
  };
  // Refused rows: a 161-character or blank model, and an ftp base URL. A base URL with a user or
  // password, or a relative one, is refused too. So are a provider id with an untrimmed leading
  // space, a valid id with no key, and codex while approval is pending.
  const std::vector<Case> cases = {
      {{{"provider", "a"}, {"model", std::string(161, 'm')}}, error("Choose a model first.")},
      {{{"provider", "a"}, {"model", "  "}}, error("Choose a model first.")},
      {{{"provider", "a"}, {"model", "m"}, {"baseUrl", "ftp://x.example/"}}, error("That is not a valid base URL.")},
      {{{"provider", "a"}, {"model", "m"}, {"baseUrl", "https://u@x.example/"}}, error("That is not a valid base URL.")},
      {{{"provider", "a"}, {"model", "m"}, {"baseUrl", "https://:p@x.example/"}}, error("That is not a valid base URL.")},
      {{{"provider", "a"}, {"model", "m"}, {"baseUrl", "/v1"}}, error("That is not a valid base URL.")},
      {{{"provider", " a"}, {"model", "m"}}, error("Unknown provider.")},
      {{{"provider", "c"}, {"model", "m"}}, error("Connect c with its own key first.")},
      {{{"provider", "codex"}, {"model", "m"}}, error("Complete ChatGPT approval before activating Codex.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(shown(call("llm_provider_activate", c.args)), c.expected);
  }
  EXPECT_EQ(stored("llm/LLM_PROVIDER"), std::nullopt);
  EXPECT_TRUE(core.config_bodies().empty());

  EXPECT_EQ(shown(call("llm_provider_activate",
                       {{"provider", "a"}, {"model", " m "}, {"baseUrl", "HTTPS://Example.COM:443"}})),
            answer(nullptr));
  EXPECT_EQ(stored("llm/LLM_BASE_URL"), "https://example.com/");
  EXPECT_EQ(stored("llm/LLM_MODEL"), "m");
  // A null baseUrl removes the stored one, and the core gets a drop for it.
  EXPECT_EQ(shown(call("llm_provider_activate", {{"provider", "a"}, {"model", "m"}, {"baseUrl", nullptr}})),
            answer(nullptr));
  EXPECT_EQ(stored("llm/LLM_BASE_URL"), std::nullopt);
  // Both bodies carry LLM_API_KEY "ka" from a's own entry, although neither activate call passed a
  // key.
  const std::vector<std::string> bodies = {
      R"({"set":[{"scope":"llm","values":{"LLM_API_KEY":"ka","LLM_BASE_URL":"https://example.com/","LLM_MODEL":"m","LLM_PROVIDER":"a"}}]})",
      R"({"drop":{"llm":["LLM_BASE_URL"]},"set":[{"scope":"llm","values":{"LLM_API_KEY":"ka","LLM_MODEL":"m","LLM_PROVIDER":"a"}}]})"};
  EXPECT_EQ(core.config_bodies(), bodies);
}

// Each row sets the stub's reply to the Codex status request. A numeric expires_at passes through
// and a string one is refused. An expired status adds a sign-in-again detail. An ok of false, a
// non-string status or a non-200 reply all read as unavailable.
TEST_F(SecretTest, CodexAuthStatus) {
  make_core_ready();
  struct Case {
    int status;
    std::string body, expected;
  };
  const std::vector<Case> cases = {
      {200, R"({"ok":true,"status":"pending","expires_at":12.5})",
       answer(json::parse(R"({"detail":null,"expires_at":12.5,"status":"pending"})"))},
      {200, R"({"ok":true,"status":"pending","expires_at":"soon"})", error("Approval deadline unavailable.")},
      {200, R"({"ok":true,"status":"expired"})",
       answer(json::parse(
           R"({"detail":"Approval expired or needs renewal. Sign in again.","expires_at":null,"status":"expired"})"))},
      {200, R"({"ok":false,"status":"approved"})", error("Approval status unavailable.")},
      {200, R"({"ok":true,"status":3})", error("Approval status unavailable.")},
      {500, R"({"ok":true,"status":"approved"})", error("Approval status unavailable.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    core.set_codex_reply(c.status, c.body);
    EXPECT_EQ(shown(call("codex_auth_status")), c.expected);
  }
  core.set_codex_status("approved");
  // The hook runs while the stub serves the request, so the account generation moves during the
  // command and the result is refused.
  core.on_codex_request([this] { app->host().account_generation.fetch_add(1); });
  EXPECT_EQ(shown(call("codex_auth_status")), error("Account changed."));
  // Here the session token disappears mid-request, and the command answers with the sign-in gate
  // instead.
  core.on_codex_request([] { ASSERT_TRUE(secrets::vault_delete_transactional("app/AUTH_SESSION_TOKEN")); });
  EXPECT_EQ(shown(call("codex_auth_status")), error("Sign in before using the research core."));
}

}  // namespace
}  // namespace corvane::test
