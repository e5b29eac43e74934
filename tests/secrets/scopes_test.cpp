// Scope texts, the catalogue and the name rules, as tables.
#include <gtest/gtest.h>

#include "secrets/scopes.hpp"

namespace corvane::secrets {
namespace {

TEST(SecretScopes, TextsAreExactWithTwoAliases) {
  // "llm-audit" and "connections" are the two aliases, of Llm and Gateway. Every other text is the
  // scope's own name.
  const std::pair<const char*, SecretScope> accepted[] = {
      {"llm", SecretScope::Llm},           {"llm-audit", SecretScope::Llm},       {"voice", SecretScope::Voice},
      {"fundamentals", SecretScope::Fundamentals}, {"portfolio", SecretScope::Portfolio},
      {"gateway", SecretScope::Gateway},   {"connections", SecretScope::Gateway}, {"app", SecretScope::App},
  };
  for (const auto& [text, scope] : accepted) EXPECT_EQ(parse_secret_scope(text), scope) << text;
  // Parsing is exact: case, spaces around the text, the empty text and near-misses are all refused
  // with the text quoted.
  for (const char* text : {"LLM", "Gateway", " llm", "llm ", "", "audit", "llm_audit"}) {
    EXPECT_EQ(parse_secret_scope(text), std::unexpected("unknown secret scope '" + std::string(text) + "'"));
  }
}

TEST(SecretScopes, AliasesNeverReachAKey) {
  // An alias parses to its canonical scope, so the key carries "llm/" or "gateway/", never the
  // alias text.
  EXPECT_EQ(secret_key(*parse_secret_scope("llm-audit"), "LLM_API_KEY"), "llm/LLM_API_KEY");
  EXPECT_EQ(secret_key(*parse_secret_scope("connections"), "IRC_PORT"), "gateway/IRC_PORT");
  // The pause marker is the key with ".disabled" appended.
  EXPECT_EQ(pause_marker_key("gateway/IRC_PORT"), "gateway/IRC_PORT.disabled");
}

TEST(CredentialCatalogue, HasSeventyOneRowsInCatalogueOrder) {
  // 9 + 2 + 2 + 5 + 45 + 8 = 71, checked both per scope and as a total.
  const std::pair<SecretScope, std::size_t> sizes[] = {
      {SecretScope::Llm, 9}, {SecretScope::Voice, 2}, {SecretScope::Fundamentals, 2},
      {SecretScope::Portfolio, 5}, {SecretScope::Gateway, 45}, {SecretScope::App, 8}};
  std::size_t total = 0;
  for (const auto& [scope, size] : sizes) {
    EXPECT_EQ(catalogue_rows(scope).size(), size) << scope_name(scope);
    total += catalogue_rows(scope).size();
  }
  EXPECT_EQ(total, 71u);
  const auto gateway = catalogue_rows(SecretScope::Gateway);
  // Fixed positions pin the catalogue order and not just the set of names: IRC_SHARED_SECRET
  // directly before IRC_PORT, and TELEGRAM_QUIET_HOURS last.
  EXPECT_EQ(gateway[17].name, "IRC_SHARED_SECRET");
  EXPECT_EQ(gateway[18].name, "IRC_PORT");
  EXPECT_EQ(gateway.back().name, "TELEGRAM_QUIET_HOURS");
}

TEST(CredentialNames, RulesApplyInOrder) {
  struct Case {
    SecretScope scope;
    const char* name;
    std::expected<bool, std::string> answer;
  };
  // Builds the error side of the expected answer from a message.
  const auto refused = [](std::string text) { return std::expected<bool, std::string>(std::unexpect, std::move(text)); };
  const std::string binding = "Broker account bindings are managed by the verified login flow";
  // The order is visible in the answers. The case check fires before the catalogue lookup
  // ("llm_api_key", "Irc_PORT"). In app, the AUTH_ prefix refuses even "AUTH_", while "AUTH" falls
  // through to the unknown-name text. Names with PINNED_USER_ID or ZERODHA_KITE_ISSUED_AT get the
  // binding text, and ZERODHA_KITE_API_SECRET answers false rather than an error.
  const Case cases[] = {
      {SecretScope::Llm, "llm_api_key", refused("secret name must be the exact upper-case credential name (got 'llm_api_key')")},
      {SecretScope::Llm, "LLM_API_KEY", true},
      {SecretScope::Llm, "LLM_API_KEY2", refused("llm/LLM_API_KEY2 is not an accepted credential name")},
      {SecretScope::App, "AUTH_EMAIL", refused("AUTH_* credentials are managed by the app itself")},
      {SecretScope::App, "AUTH_", refused("AUTH_* credentials are managed by the app itself")},
      {SecretScope::App, "AUTH", refused("app/AUTH is not an accepted credential name")},
      {SecretScope::App, "KITE_PINNED_USER_ID", refused(binding)},
      {SecretScope::Gateway, "X_PINNED_USER_ID_Y", refused(binding)},
      {SecretScope::Portfolio, "ZERODHA_KITE_ISSUED_AT", refused(binding)},
      {SecretScope::Portfolio, "ZERODHA_KITE_PINNED_USER_ID", refused(binding)},
      {SecretScope::Portfolio, "ZERODHA_KITE_API_SECRET", false},
      {SecretScope::Portfolio, "PORTFOLIO_KITE_API_KEY", true},
      {SecretScope::Gateway, "IRC_PORT", true},
      {SecretScope::Voice, "LLM_API_KEY", refused("voice/LLM_API_KEY is not an accepted credential name")},
      {SecretScope::Gateway, "Irc_PORT", refused("secret name must be the exact upper-case credential name (got 'Irc_PORT')")},
  };
  for (const auto& c : cases) {
    // The trace prints scope/name, so a failing row can be found in the table.
    EXPECT_EQ(validate_secret_name(c.scope, c.name), c.answer) << scope_name(c.scope) << "/" << c.name;
  }
}

}  // namespace
}  // namespace corvane::secrets
