/*
 * Builds the JSON payload that hands credentials to the research core. The pending-cleanup check
 * runs first. Then read_scope_entries takes the vault lock, recovers, and collects each sent
 * scope's core-visible values that have no pause marker. While cleanup is pending, the two
 * kKiteNames are taken out of the portfolio values, and scopes left empty are removed. A "drop"
 * member names both so the core forgets them.
 */
#include "secrets/runtime_config.hpp"

#include "app/audit_dir.hpp"
#include "secrets/zerodha_cleanup_check.hpp"
#include "secrets/scopes.hpp"
#include "secrets/transaction.hpp"
#include "secrets/vault.hpp"
#include "secrets/vault_lock.hpp"

namespace corvane::secrets {
namespace {

// App is not listed, so AUTH_* rows never reach the core; this order is the order of the "set"
// array.
constexpr std::array<SecretScope, 5> kSentScopes = {SecretScope::Llm, SecretScope::Voice, SecretScope::Fundamentals,
                                                    SecretScope::Portfolio, SecretScope::Gateway};
constexpr std::array<std::string_view, 2> kKiteNames = {"PORTFOLIO_KITE_API_KEY", "PORTFOLIO_KITE_ACCESS_TOKEN"};

// The scope's values as the vault holds them, paused names left out.
std::expected<nlohmann::json, VaultError> scope_values(SecretScope scope) {
  nlohmann::json values = nlohmann::json::object();
  for (const auto& row : catalogue_rows(scope)) {
    if (!row.core_visible) continue;
    const std::string key = secret_key(scope, row.name);
    auto marker = vault_get(pause_marker_key(key));
    if (!marker) return std::unexpected(VaultError::operation(marker.error()));
    // A paused name is skipped even when a value is stored, and an absent value adds nothing.
    if (marker->has_value()) continue;
    auto value = vault_get(key);
    if (!value) return std::unexpected(VaultError::operation(value.error()));
    if (value->has_value()) values[std::string(row.name)] = **value;
  }
  if (scope == SecretScope::Voice) {
    // Without the API key, voice answers an empty object and is omitted; with the key, a missing
    // model falls back to kDefaultVoiceModel.
    if (!values.contains("VOICE_GEMINI_API_KEY")) return nlohmann::json::object();
    if (!values.contains("VOICE_GEMINI_MODEL")) values["VOICE_GEMINI_MODEL"] = kDefaultVoiceModel;
  }
  return values;
}

std::expected<nlohmann::json, VaultError> read_scope_entries() {
  auto lock = acquire_vault_lock();
  if (!lock) return std::unexpected(VaultError::operation(lock.error()));
  if (auto recovered = recover_vault_transaction(*lock); !recovered) {
    return std::unexpected(VaultError::operation(recovered.error()));
  }
  nlohmann::json entries = nlohmann::json::array();
  for (const auto scope : kSentScopes) {
    auto values = scope_values(scope);
    if (!values) return std::unexpected(values.error());
    if (values->empty()) continue;
    entries.push_back({{"scope", std::string(scope_name(scope))}, {"values", std::move(*values)}});
  }
  return entries;
}

}  // namespace

void retain_scopes_with_values(nlohmann::json& entries) {
  if (!entries.is_array()) return;
  nlohmann::json kept = nlohmann::json::array();
  for (auto& entry : entries) {
    // Entries that are not objects, or whose "values" is missing, not an object or empty, are
    // dropped; kept entries stay in order.
    if (!entry.is_object()) continue;
    const auto values = entry.find("values");
    if (values != entry.end() && values->is_object() && !values->empty()) kept.push_back(std::move(entry));
  }
  entries = std::move(kept);
}

std::expected<nlohmann::json, VaultError> build_runtime_config() {
  // Before the vault lock: the check reads the vault itself.
  auto pending = zerodha_cleanup_pending(recorded_data_dir());
  if (!pending) return std::unexpected(VaultError::message(pending.error()));
  auto entries = read_scope_entries();
  if (!entries) return std::unexpected(entries.error());

  nlohmann::json payload = nlohmann::json::object();
  payload["set"] = std::move(*entries);
  if (*pending) {
    for (auto& entry : payload["set"]) {
      if (entry.is_object() && entry["scope"] == "portfolio" && entry["values"].is_object()) {
        for (const auto name : kKiteNames) entry["values"].erase(std::string(name));
      }
    }
    // If the two names were the only portfolio values, the emptied portfolio entry is removed
    // here.
    retain_scopes_with_values(payload["set"]);
    // Both names are listed even when neither was stored, so the core clears any copy it holds.
    payload["drop"] = {{"portfolio", {std::string(kKiteNames[0]), std::string(kKiteNames[1])}}};
  }
  return payload;
}

}  // namespace corvane::secrets
