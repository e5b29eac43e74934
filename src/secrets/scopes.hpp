#pragma once
// Secret scopes, the credential catalogue and the rules deciding which names
// the web interface may write.
#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvane::secrets {

enum class SecretScope { Llm, Voice, Fundamentals, Portfolio, Gateway, App };

inline constexpr std::array<SecretScope, 6> kAllScopes = {SecretScope::Llm,       SecretScope::Voice,
                                                          SecretScope::Fundamentals, SecretScope::Portfolio,
                                                          SecretScope::Gateway,   SecretScope::App};

struct CatalogueRow {
  std::string_view name;
  bool core_visible;  // handed to the research core
};

// The canonical name, used in keys, messages and audit details.
std::string_view scope_name(SecretScope scope);

// The scope's catalogue rows in catalogue order.
std::span<const CatalogueRow> catalogue_rows(SecretScope scope);
std::optional<CatalogueRow> catalogue_row(SecretScope scope, std::string_view name);

// The vault key "<scope>/<name>" and its pause marker "<key>.disabled".
std::string secret_key(SecretScope scope, std::string_view name);
std::string pause_marker_key(std::string_view key);

// Exact, case-sensitive, untrimmed; "llm-audit" and "connections" are aliases.
std::expected<SecretScope, std::string> parse_secret_scope(std::string_view text);

// Whether the web interface may write or delete the name; the row's
// core_visible flag when it may.
std::expected<bool, std::string> validate_secret_name(SecretScope scope, std::string_view name);

// "{scope}/{name} is not an accepted credential name"
std::string not_accepted_name_text(SecretScope scope, std::string_view name);

}  // namespace corvane::secrets
