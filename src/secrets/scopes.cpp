/*
 * Holds the fixed credential catalogue, one row table per scope, and the functions built on it.
 * These name scopes, form "<scope>/<name>" keys and their ".disabled" pause markers, parse scope
 * text, and decide whether a submitted name may be written. validate_secret_name checks in order:
 * the upper-case form, the app-managed AUTH_ prefix, the account-binding names, and finally the
 * catalogue lookup. The row's core_visible flag is its answer.
 */
#include "text/concat.hpp"
#include "secrets/scopes.hpp"


namespace corvane::secrets {
namespace {

// A true core_visible marks a row that build_runtime_config may send to the research core; false
// rows stay in the vault.
constexpr CatalogueRow kLlmRows[] = {
    {"LLM_API_KEY", true},        {"LLM_BASE_URL", true},     {"LLM_MODEL", true},
    {"LLM_PROVIDER", true},       {"LLM_TIMEOUT_SECONDS", true}, {"LLM_AUDIT_API_KEY", true},
    {"LLM_JEV_API_KEY", true},    {"LLM_AUDIT_BASE_URL", true}, {"LLM_AUDIT_MODEL", true},
};
constexpr CatalogueRow kVoiceRows[] = {{"VOICE_GEMINI_API_KEY", true}, {"VOICE_GEMINI_MODEL", true}};
constexpr CatalogueRow kFundamentalsRows[] = {{"FUNDAMENTALS_GENKA_API_KEY", true},
                                              {"FUNDAMENTALS_INDIANAPI_API_KEY", true}};
// The first two rows are the names the runtime payload drops while a cleanup is pending; the last
// three are never sent to the core.
constexpr CatalogueRow kPortfolioRows[] = {
    {"PORTFOLIO_KITE_ACCESS_TOKEN", true}, {"PORTFOLIO_KITE_API_KEY", true}, {"ZERODHA_KITE_API_SECRET", false},
    {"ZERODHA_KITE_PINNED_USER_ID", false}, {"ZERODHA_KITE_ISSUED_AT", false},
};
// Not strictly alphabetical: IRC_PORT follows IRC_SHARED_SECRET.
constexpr CatalogueRow kGatewayRows[] = {
    {"DISCORD_BOT_TOKEN", true},      {"DISCORD_ENABLED", true},        {"DISCORD_OPERATOR_ID", true},
    {"EMAIL_ADDRESS", true},          {"EMAIL_ENABLED", true},          {"EMAIL_IMAP_HOST", true},
    {"EMAIL_IMAP_PORT", true},        {"EMAIL_OPERATOR_ADDRESS", true}, {"EMAIL_PASSWORD", true},
    {"EMAIL_SHARED_SECRET", true},    {"EMAIL_SMTP_HOST", true},        {"EMAIL_SMTP_PORT", true},
    {"IRC_CHANNEL", true},            {"IRC_ENABLED", true},            {"IRC_NICK", true},
    {"IRC_OPERATOR_NICK", true},      {"IRC_PASSWORD", true},           {"IRC_SHARED_SECRET", true},
    {"IRC_PORT", true},               {"IRC_SERVER", true},             {"IRC_USE_TLS", true},
    {"MATRIX_ACCESS_TOKEN", true},    {"MATRIX_ENABLED", true},         {"MATRIX_HOMESERVER", true},
    {"MATRIX_OPERATOR_ID", true},     {"NTFY_ENABLED", true},           {"NTFY_SERVER_URL", true},
    {"NTFY_SHARED_SECRET", true},     {"NTFY_TOKEN", true},             {"NTFY_TOPIC", true},
    {"SIGNAL_ACCOUNT", true},         {"SIGNAL_ALLOW_REMOTE_DAEMON", true}, {"SIGNAL_ENABLED", true},
    {"SIGNAL_HTTP_URL", true},        {"SIGNAL_OPERATOR_NUMBER", true}, {"SLACK_APP_TOKEN", true},
    {"SLACK_BOT_TOKEN", true},        {"SLACK_ENABLED", true},          {"SLACK_OPERATOR_ID", true},
    {"TELEGRAM_BOT_TOKEN", true},     {"TELEGRAM_ENABLED", true},       {"TELEGRAM_HELLO_ON_BOOT", true},
    {"TELEGRAM_NOTIFY_KINDS", true},  {"TELEGRAM_OPERATOR_ID", true},   {"TELEGRAM_QUIET_HOURS", true},
};
// No row here passes validate_secret_name: the AUTH_ names are refused for the app scope, and
// KITE_PINNED_USER_ID is refused by the binding rule.
constexpr CatalogueRow kAppRows[] = {
    {"AUTH_SESSION_TOKEN", false},   {"AUTH_EMAIL", false},        {"AUTH_PROVIDER", false},
    {"AUTH_SINCE", false},           {"AUTH_SIGNOUT_PENDING", false}, {"AUTH_REVOKE_TOKEN", false},
    {"AUTH_ZERODHA_RETIRE_PENDING", false}, {"KITE_PINNED_USER_ID", false},
};

// Only a-z counts as lower case, so digits, "_" and non-ASCII bytes pass; an empty name passes
// here and then fails at the catalogue lookup.
bool is_ascii_upper_form(std::string_view name) {
  for (char c : name) {
    if (c >= 'a' && c <= 'z') return false;
  }
  return true;
}

}  // namespace

std::string_view scope_name(SecretScope scope) {
  switch (scope) {
    case SecretScope::Llm: return "llm";
    case SecretScope::Voice: return "voice";
    case SecretScope::Fundamentals: return "fundamentals";
    case SecretScope::Portfolio: return "portfolio";
    case SecretScope::Gateway: return "gateway";
    case SecretScope::App: return "app";
  }
  return "";
}

std::span<const CatalogueRow> catalogue_rows(SecretScope scope) {
  switch (scope) {
    case SecretScope::Llm: return kLlmRows;
    case SecretScope::Voice: return kVoiceRows;
    case SecretScope::Fundamentals: return kFundamentalsRows;
    case SecretScope::Portfolio: return kPortfolioRows;
    case SecretScope::Gateway: return kGatewayRows;
    case SecretScope::App: return kAppRows;
  }
  // A scope outside the enumerators gets no rows, so every lookup in it fails.
  return {};
}

std::optional<CatalogueRow> catalogue_row(SecretScope scope, std::string_view name) {
  for (const auto& row : catalogue_rows(scope)) {
    // The match is exact and case-sensitive.
    if (row.name == name) return row;
  }
  return std::nullopt;
}

std::string secret_key(SecretScope scope, std::string_view name) { return text::concat(scope_name(scope), "/", name); }

std::string pause_marker_key(std::string_view key) { return text::concat(key, ".disabled"); }

std::expected<SecretScope, std::string> parse_secret_scope(std::string_view text) {
  // Parsing an alias loses its text: "connections" gives Gateway, whose scope_name is "gateway".
  static constexpr std::pair<std::string_view, SecretScope> kTexts[] = {
      {"llm", SecretScope::Llm},           {"llm-audit", SecretScope::Llm},
      {"voice", SecretScope::Voice},       {"fundamentals", SecretScope::Fundamentals},
      {"portfolio", SecretScope::Portfolio}, {"gateway", SecretScope::Gateway},
      {"connections", SecretScope::Gateway}, {"app", SecretScope::App},
  };
  for (const auto& [name, scope] : kTexts) {
    if (text == name) return scope;
  }
  return std::unexpected(text::concat("unknown secret scope '", text, "'"));
}

std::string not_accepted_name_text(SecretScope scope, std::string_view name) {
  return text::concat(scope_name(scope), "/", name, " is not an accepted credential name");
}

std::expected<bool, std::string> validate_secret_name(SecretScope scope, std::string_view name) {
  if (!is_ascii_upper_form(name)) {
    return std::unexpected(text::concat("secret name must be the exact upper-case credential name (got '", name, "')"));
  }
  // Only the app scope refuses the prefix here; an AUTH_ name in another scope falls through to
  // the catalogue lookup and gets not_accepted_name_text.
  if (scope == SecretScope::App && name.size() >= 5 && name.starts_with("AUTH_")) {
    return std::unexpected(std::string("AUTH_* credentials are managed by the app itself"));
  }
  // This is a substring test in every scope, so the catalogued ZERODHA_KITE_PINNED_USER_ID and
  // KITE_PINNED_USER_ID are both refused.
  if (name.find("PINNED_USER_ID") != std::string_view::npos || name == "ZERODHA_KITE_ISSUED_AT") {
    return std::unexpected(std::string("Broker account bindings are managed by the verified login flow"));
  }
  auto row = catalogue_row(scope, name);
  if (!row) return std::unexpected(not_accepted_name_text(scope, name));
  // A catalogued but core-hidden name, such as portfolio ZERODHA_KITE_API_SECRET, is accepted with
  // false.
  return row->core_visible;
}

}  // namespace corvane::secrets
